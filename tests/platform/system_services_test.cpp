// The small system services of the platform layer: environment, files written to disk and
// replaced, the single-instance guard, the registry, the timer resolution and close requests.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/scoped_environment.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vrx {
namespace {

namespace fs = std::filesystem;

// Exercises the platform services against the real system: each test writes a state, reads it back
// through the platform functions and then checks how a missing or failing case is reported. Names
// of variables, folders, locks and keys carry the process id, so that test runs side by side do
// not disturb each other. File tests work inside a scratch folder that lives as long as its
// object. The registry tests come in two forms, a JSON file outside Windows and a real key on
// Windows, and both expect text values to be returned and other types to be refused.
std::string lf_read(const fs::path& path)
{
    // Binary mode keeps the bytes as they are on disk, without translated line ends on Windows. A
    // file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder of this test run, emptied at its start and at its end.
class Scratch {
public:
    // The name depends on the process alone, so two of these objects alive at once would share one
    // folder and empty it for each other.
    Scratch() : m_folder(fs::temp_directory_path() / fmt::format("tarnwick_services_{}", platform::processId()))
    {
        // A process id can come round again, so files left by an earlier run are cleared before
        // the folder is made.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    ~Scratch()
    {
        // The overload with an error code does not report failure by throwing; an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    const fs::path& folder() const { return m_folder; }

private:
    fs::path m_folder;
};

TEST(Environment, SetReadAndRemoveUtf8Values)
{
    const std::string name = fmt::format("TARNWICK_TEST_VALUE_{}", platform::processId());
    test::ScopedEnvironment environment;
    // Starts from an unset variable, where the two readers differ: environmentValue gives nullopt
    // and environmentText gives an empty string.
    environment.set(name, std::nullopt);
    EXPECT_EQ(platform::environmentValue(name), std::nullopt);
    EXPECT_EQ(platform::environmentText(name), "");
    // Covers plain text, backslashes, characters of two and three UTF-8 bytes, and 3000
    // characters, which a short fixed buffer would cut.
    const std::vector<std::string> values = {"plain", "C:\\Users\\J\u00fcrgen\\AppData", "\u0141ukasz \u65e5\u672c",
                                             std::string(3000, 'x')};
    for (const std::string& value : values) {
        ASSERT_TRUE(platform::setEnvironmentValue(name, value));
        EXPECT_EQ(platform::environmentValue(name), value);
    }
    ASSERT_TRUE(platform::setEnvironmentValue(name, std::nullopt));
    EXPECT_EQ(platform::environmentValue(name), std::nullopt);
}

TEST(Files, WriteToDiskAndReplaceInOneStep)
{
    const Scratch scratch;
    const fs::path target = scratch.folder() / "parameters.xml";
    // The temporary file lies in the target's folder and so on the same volume, where a rename can
    // replace the target without copying.
    const fs::path temp = scratch.folder() / "parameters.xml.1.tmp";

    ASSERT_TRUE(platform::writeFileToDisk(target, "old"));
    EXPECT_EQ(lf_read(target), "old");
    // A write empties what was there first.
    ASSERT_TRUE(platform::writeFileToDisk(temp, "a much longer new text"));
    // Shorter than the text before it on purpose: without truncation the file would now read
    // "newuch longer new text".
    ASSERT_TRUE(platform::writeFileToDisk(temp, "new"));
    ASSERT_TRUE(platform::replaceFile(temp, target));
    EXPECT_EQ(lf_read(target), "new");
    // The temporary file is moved, not copied, so nothing is left to clean up after a successful
    // replace.
    EXPECT_FALSE(fs::exists(temp));

    // Failures leave what is there as it was.
    EXPECT_FALSE(platform::replaceFile(scratch.folder() / "missing.tmp", target));
    EXPECT_EQ(lf_read(target), "new");
    // The parent folder is not created on the way; a caller has to make it first.
    EXPECT_FALSE(platform::writeFileToDisk(scratch.folder() / "no folder" / "file.txt", "x"));
    ASSERT_TRUE(platform::writeFileToDisk(temp, "other"));
    EXPECT_FALSE(platform::replaceFile(temp, scratch.folder() / "no folder" / "file.txt"));
    // After a failed replace the new text is still in the temporary file, so the caller can try
    // again or delete it.
    EXPECT_EQ(lf_read(temp), "other");

    std::FILE* missing = platform::openFile(scratch.folder() / "missing.txt", "rb");
    EXPECT_EQ(missing, nullptr);
    // EXPECT_EQ lets the test go on after a failure, so a file that was opened against expectation
    // is closed here.
    if (missing != nullptr) std::fclose(missing);
}

TEST(InstanceLock, ASecondGuardOfTheSameNameFindsTheFirst)
{
    // A name of this process only, so that parallel runs do not meet.
    const std::string name = fmt::format("Tarnwick_P3D_test_{}", platform::processId());
    {
        const platform::InstanceLock first(name);
        ASSERT_EQ(first.result(), platform::InstanceLock::Result::Held) << first.error();
        // Both guards live in the same process, so the lock has to count per object; one that
        // merely tells processes apart would report Held twice.
        const platform::InstanceLock second(name);
        EXPECT_EQ(second.result(), platform::InstanceLock::Result::OtherInstance);
        const platform::InstanceLock other(name + "_other");
        EXPECT_EQ(other.result(), platform::InstanceLock::Result::Held) << other.error();
    }
    // Released with its owner.
    const platform::InstanceLock again(name);
    EXPECT_EQ(again.result(), platform::InstanceLock::Result::Held) << again.error();
#ifdef _WIN32
    // The name is set between dollar signs behind the Local prefix, with which Windows limits a
    // named kernel object to the current session.
    EXPECT_EQ(platform::InstanceLock::nameFor("Tarnwick_P3D"), "Local\\$Tarnwick_P3D$");
#endif
}

TEST(TimerResolution, OneMillisecondIsGranted)
{
    const platform::TimerResolution resolution(1);
    EXPECT_TRUE(resolution.granted());
}

#ifndef _WIN32
TEST(CloseRequests, SigintAndSigtermAreCountedWhileTheObjectLives)
{
    // The count is static and outlives the objects, so the test compares with the value found at
    // its start: from 0 it must reach 2.
    const int before = platform::CloseRequests::count();
    {
        // Has to exist before the signals are raised, since the default action of either one ends
        // the process.
        const platform::CloseRequests requests;
        // raise returns after the handler has run in this thread, so the count can be checked
        // without waiting.
        std::raise(SIGINT);
        std::raise(SIGTERM);
        EXPECT_EQ(platform::CloseRequests::count(), before + 2);
    }
}
#endif

#ifndef _WIN32
// The stand-in: a JSON file named by TARNWICK_REGISTRY.
TEST(Registry, ReadsStringValuesOfTheFileAndNothingElse)
{
    const Scratch scratch;
    const fs::path file = scratch.folder() / "registry.json";
    // The raw string passes both backslashes on to the JSON parser, which turns each pair into
    // one; the key then matches v5 below, where C++ escaping does the same.
    ASSERT_TRUE(platform::writeFileToDisk(file, R"({"HKEY_LOCAL_MACHINE": {"SOFTWARE\\Lockheed Martin\\Prepar3D v5":
        {"SetupPath": "/opt/P3D v5/", "Number": 5}}})"));
    test::ScopedEnvironment environment;
    environment.set("TARNWICK_REGISTRY", platform::utf8FromPath(file));
    const std::string v5 = "SOFTWARE\\Lockheed Martin\\Prepar3D v5";
    EXPECT_TRUE(platform::registryKeyExists("HKEY_LOCAL_MACHINE", v5));
    // Hive and key are compared without regard to case, as in the Windows registry.
    EXPECT_TRUE(platform::registryKeyExists("hkey_local_machine", "software\\lockheed martin\\prepar3d V5"));
    EXPECT_FALSE(platform::registryKeyExists("HKEY_LOCAL_MACHINE", "SOFTWARE\\Lockheed Martin\\Prepar3D v6"));
    EXPECT_FALSE(platform::registryKeyExists("HKEY_CURRENT_USER", v5));
    EXPECT_EQ(platform::registryReadString("HKEY_LOCAL_MACHINE", v5, "SetupPath"), "/opt/P3D v5/");
    // The number 5 is not turned into the text "5"; a value of another type looks the same to the
    // caller as a missing one.
    EXPECT_EQ(platform::registryReadString("HKEY_LOCAL_MACHINE", v5, "Number"), std::nullopt);
    EXPECT_EQ(platform::registryReadString("HKEY_LOCAL_MACHINE", v5, "Missing"), std::nullopt);

    ASSERT_TRUE(platform::writeFileToDisk(file, "{ broken"));
    // The variable still names the same file, so this answer shows that its new content is read
    // and no earlier result is kept. Text that does not parse counts as a registry without keys.
    EXPECT_FALSE(platform::registryKeyExists("HKEY_LOCAL_MACHINE", v5));
    environment.set("TARNWICK_REGISTRY", std::nullopt);
    EXPECT_FALSE(platform::registryKeyExists("HKEY_LOCAL_MACHINE", v5));
}
#else
// A key of this test under HKEY_CURRENT_USER, removed again at the end.
class TestKey {
public:
    explicit TestKey(const std::wstring& path) : m_path(path)
    {
        HKEY key = nullptr;
        // Asks for the 64-bit view, so that a 32-bit build does not get redirected to a separate
        // place. On failure m_key stays null, which open reports.
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                              &key, nullptr) == ERROR_SUCCESS) {
            m_key = key;
        }
    }
    ~TestKey()
    {
        // Windows removes a deleted key when its last handle is closed, so the handle goes first
        // and the tree is then deleted by its path.
        if (m_key != nullptr) ::RegCloseKey(m_key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    bool setString(const wchar_t* name, const std::wstring& value)
    {
        // The size is in bytes and includes the terminating null: "abc" gives (3 + 1) * 2 = 8.
        return ::RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    // Takes type and size as given, so a test can store values that setString cannot, such as
    // numbers or text without its null.
    bool set(const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        return ::RegSetValueExW(m_key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    }
    bool open() const { return m_key != nullptr; }

private:
    std::wstring m_path;
    HKEY m_key = nullptr;
};

TEST(Registry, ReadsStringValuesOfTheRegistryAndNothingElse)
{
    const std::string key = fmt::format("Software\\Tarnwick_P3D_test_{}", platform::processId());
    // Widens byte by byte, which is correct because the key name is pure ASCII; other UTF-8 text
    // would come out wrong.
    TestKey created(std::wstring(key.begin(), key.end()));
    ASSERT_TRUE(created.open());
    ASSERT_TRUE(created.setString(L"SetupPath", L"D:\\Prepar3D v5 J\u00fcrgen\\"));
    const DWORD number = 5;
    ASSERT_TRUE(created.set(L"Number", REG_DWORD, &number, sizeof number));
    const std::wstring expandable = L"%ProgramFiles%\\P3D";
    // Text with variables has its own type, and the reader refuses it rather than return the
    // percent signs unexpanded.
    ASSERT_TRUE(created.set(L"Expandable", REG_EXPAND_SZ, expandable.c_str(),
                            static_cast<DWORD>((expandable.size() + 1) * sizeof(wchar_t))));
    // Stored without its terminating null.
    const std::wstring bare = L"C:\\P3D";
    // Six characters are stored as 12 bytes with no null behind them. A reader that always dropped
    // the last character would return "C:\P3" here.
    ASSERT_TRUE(created.set(L"Bare", REG_SZ, bare.c_str(), static_cast<DWORD>(bare.size() * sizeof(wchar_t))));

    EXPECT_TRUE(platform::registryKeyExists("HKEY_CURRENT_USER", key));
    EXPECT_FALSE(platform::registryKeyExists("HKEY_CURRENT_USER", key + "\\Missing"));
    // An unknown hive name counts as a key that does not exist.
    EXPECT_FALSE(platform::registryKeyExists("HKEY_NO_SUCH_HIVE", key));
    EXPECT_EQ(platform::registryReadString("HKEY_CURRENT_USER", key, "SetupPath"), "D:\\Prepar3D v5 J\u00fcrgen\\");
    EXPECT_EQ(platform::registryReadString("HKEY_CURRENT_USER", key, "setuppath"), "D:\\Prepar3D v5 J\u00fcrgen\\");
    EXPECT_EQ(platform::registryReadString("HKEY_CURRENT_USER", key, "Bare"), "C:\\P3D");
    EXPECT_EQ(platform::registryReadString("HKEY_CURRENT_USER", key, "Number"), std::nullopt);
    EXPECT_EQ(platform::registryReadString("HKEY_CURRENT_USER", key, "Expandable"), std::nullopt);
    EXPECT_EQ(platform::registryReadString("HKEY_CURRENT_USER", key, "Missing"), std::nullopt);
    EXPECT_EQ(platform::registryReadString("HKEY_CURRENT_USER", key + "\\Missing", "SetupPath"), std::nullopt);
}

// Depends on the machine: where the simulator is installed, its key exists and these checks fail.
TEST(Registry, NoPrepar3dUnderWine)
{
    // Wine installs no simulator: both keys are missing, and so is their value.
    for (const char* key : {"SOFTWARE\\Lockheed Martin\\Prepar3D v5", "SOFTWARE\\Lockheed Martin\\Prepar3D v6"}) {
        EXPECT_FALSE(platform::registryKeyExists("HKEY_LOCAL_MACHINE", key)) << key;
        EXPECT_EQ(platform::registryReadString("HKEY_LOCAL_MACHINE", key, "SetupPath"), std::nullopt) << key;
    }
    // A key that every Windows has is found in the same view.
    EXPECT_TRUE(platform::registryKeyExists("HKEY_LOCAL_MACHINE", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"));
}
#endif

}  // namespace
}  // namespace vrx
