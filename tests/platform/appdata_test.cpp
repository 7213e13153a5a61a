// Where the application-data and common-data folders are found.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;

// Sets (or unsets, with nullopt) environment variables for the life of the object.
class Environment {
public:
    void set(const char* name, std::optional<std::string> value)
    {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~Environment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(AppData, FirstSetVariableWins)
{
    struct Case {
        std::optional<std::string> appData;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"/a/roaming", "/x/data", "/home/u", "/a/roaming"},
        {std::nullopt, "/x/data", "/home/u", "/x/data"},
        {"", "/x/data", "/home/u", "/x/data"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share"},
        {std::nullopt, "", "/home/u", "/home/u/.local/share"},
        {std::nullopt, std::nullopt, std::nullopt, fs::path()},
    };
    for (const Case& c : cases) {
        Environment environment;
        environment.set("TARNWICK_APPDATA", c.appData);
        environment.set("XDG_DATA_HOME", c.xdg);
        environment.set("HOME", c.home);
        EXPECT_EQ(platform::appDataFolder(), c.expected);
    }
}

TEST(AppData, CommonDataRootAndWindowsPaths)
{
    Environment environment;
    environment.set("TARNWICK_APPDATA", "/a/roaming");
    environment.set("TARNWICK_COMMON_DATA", std::nullopt);
    EXPECT_EQ(platform::commonDataFolder(), fs::path("/a/roaming/ProgramData"));
    environment.set("TARNWICK_COMMON_DATA", "/srv/common");
    EXPECT_EQ(platform::commonDataFolder(), fs::path("/srv/common"));

    const std::vector<std::pair<std::string, fs::path>> cases = {
        {"C:\\ProgramData\\Lockheed Martin\\Prepar3D v5\\simobjects.cfg",
         "/srv/common/Lockheed Martin/Prepar3D v5/simobjects.cfg"},
        {"c:\\programdata\\Lockheed Martin\\Prepar3D v6\\scenery.cfg", "/srv/common/Lockheed Martin/Prepar3D v6/scenery.cfg"},
        {"C:\\ProgramData", "/srv/common"},
        {"C:\\ProgramDataX\\a", "C:/ProgramDataX/a"},
        {"relative\\a\\\\b", "relative/a/b"},
        {"\\root\\x", "/root/x"},
        {"", fs::path()},
    };
    for (const auto& [text, path] : cases) {
        EXPECT_EQ(platform::commonDataPath(text), path) << text;
    }
}

}  // namespace
}  // namespace vrx
