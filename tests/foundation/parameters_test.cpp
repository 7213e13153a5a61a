/*
 * Loading of parameters.xml is run against real files in the fixture's folder: a missing file, a
 * damaged one, a complete or partial one, and files of older and newer program versions. Each test
 * writes the bytes it needs, calls gf_readParameters, and then compares four places that must
 * agree: the global settings, the file, the log and the fake window controls. The settings are
 * globals, so tests often put a wrong value in first to prove that the load replaced it. Where
 * order matters, the whole key list or exact log positions are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "foundation/parameters.h"
#include "platform/platform.h"
#include "support/fake_shell.h"
#include "support/parameters_fixture.h"
#include "support/scoped_environment.h"
#include "traffic/traffic.h"

namespace vrx {
namespace {

using testing::FakeShell;
using testing::ParametersFixture;

// The settings of a new parameters.xml, in file order.
const std::vector<std::string> kNewFileKeys = {
    "RANDOM", "AEROWINX", "AFG_AUTOMATIC", "COLLISION_USER_AIR", "COLLISION_USER_GND", "COLLISION_LIVE_PARKED_GND",
    "SUPPRESS_STUB", "LOG", "ALWAYS_ON_TOP", "SCAN_LIVERIES", "LIG_AUTOMATIC", "LIG_PRIORITIZE", "SCAN_AIRPORTS",
    "LIGHT_AIRCRAFT", "HELICOPTERS", "HIGH_PERF_AIRCRAFT", "NAV_LIGHTS_WHILE_PARKED", "AUTO_RANGE", "LEARN_SOFT",
    "STRAIGHT_PBS_ONLY", "PARK_SOFT", "PARK_FAKE", "WEEK", "INITIAL_LOAD_ONLY", "GUID_CHANGES",
    "CUSTOM_PARKING_PERCENTAGE", "MAIN_WINDOW_X", "MAIN_WINDOW_Y", "LAST_EPOCH_TIME", "HOLDING_THRESHOLD_METERS",
    "MAX_HOLDING_MINUTES", "P3D_VERSION", "MATCHING_DEPTH", "LATERAL_RANGE", "MAX_FIT", "AUTO_RANGE_ABOVE_HEIGHT",
    "MAX_LIVE", "AIRPORT_RANGE", "AIRPORT_HEIGHT", "CUSTOM_MAX_PARK", "PROGRAM_VERSION", "SIM_INSTALL_PATH",
    "PORT_NUMBER", "PROGRAM_INSTALL_PATH", "DESTINATION", "BLOCK_CALLSIGN"};

// Wraps finished parameter elements in the declaration and root element. The argument goes in
// unescaped, so it must already be valid XML.
std::string lf_file(const std::string& parameters)
{
    return "<?xml version=\"1.0\"?>\n<parameters>\n" + parameters + "</parameters>\n";
}

// Gives one element on its own line, indented by a tab. Key and value are not escaped, so they
// must not contain quotes, ampersands or angle brackets.
std::string lf_parameter(const std::string& key, const std::string& value)
{
    return "\t<parameter name=\"" + key + "\" value=\"" + value + "\" />\n";
}

class ParametersTest : public ParametersFixture {
protected:
    // The log lines of the load, from the banner to the closing line.
    std::vector<std::string> loadLines() const
    {
        const std::vector<std::string> lines = logLines();
        // Both searches take the first match in the log, so a log that holds several loads yields
        // the lines of the first. The closing row of asterisks has to come after the banner, or
        // the returned range would be invalid.
        const auto first = std::find(lines.begin(), lines.end(), gf_banner(70, 0, false, false, "parameters"));
        const auto last = std::find(lines.begin(), lines.end(), std::string(80, '*'));
        if (first == lines.end() || last == lines.end()) {
            // An empty result makes the size checks of the callers fail before they index into the
            // lines.
            return {};
        }
        return {first, last + 1};
    }
};

TEST_F(ParametersTest, MissingFileIsWrittenWithTheDefaults)
{
    MAX_LIVE.value = 99;  // a value left from before: the load replaces it
    gf_readParameters();

    const std::vector<std::string> lines = loadLines();
    // The 4 extra lines are the banner, the "not found" line, the "saved" line and the closing
    // asterisks. With 46 keys that makes 50 lines.
    ASSERT_EQ(lines.size(), kNewFileKeys.size() + 4);
    EXPECT_EQ(lines[1], parametersFile().string() + " not found, default values taken:");
    EXPECT_EQ(lines[2], "RANDOM=true");
    EXPECT_EQ(lines[38], "MAX_LIVE=-1");
    EXPECT_EQ(lines[44], "PORT_NUMBER=10747");
    EXPECT_EQ(lines[lines.size() - 2], "\"" + parametersFile().string() + "\" saved");
    const std::vector<std::string> all = logLines();
    const auto banner = std::find(all.begin(), all.end(), lines.front());
    // The banner must not be the first line of the log, as the line before it is read next.
    ASSERT_NE(banner, all.begin());
    EXPECT_EQ(*(banner - 1), "");  // an empty line before the banner
    const auto closing = std::find(all.begin(), all.end(), lines.back());
    ASSERT_NE(closing + 1, all.end());
    EXPECT_EQ(*(closing + 1), "");  // and one after the closing line
    EXPECT_EQ(*(closing + 2), "PROGRAM_VERSION=10.8.2");  // the migration of a new file

    EXPECT_EQ(keysInFile(), kNewFileKeys);
    EXPECT_EQ(valueInFile("PROGRAM_VERSION"), "10.8.2");
    EXPECT_EQ(valueInFile("MAX_LIVE"), "-1");
    EXPECT_EQ(valueInFile("LOG"), "true");
    EXPECT_EQ(valueInFile("PORT_NUMBER"), "10747");
    EXPECT_EQ(MAX_LIVE.value, -1);
    // A new file gets its version written without being reported as an update from an older
    // program.
    EXPECT_FALSE(logHas("This is a version update from 0.0.0 -> 10.8.2"));

    const FakeShell& shell = FakeShell::instance();
    EXPECT_TRUE(shell.control(LOG.controlId)->checked);
    EXPECT_FALSE(shell.control(ALWAYS_ON_TOP.controlId)->checked);
    EXPECT_EQ(shell.control(MAX_LIVE.controlId)->text, "-1");
    EXPECT_EQ(shell.control(LATERAL_RANGE.controlId)->text, "40");
    // The edit shows hours worked out from MAX_FIT: its default of 47 stands for (47 + 1) / 2 =
    // 24.
    EXPECT_EQ(shell.control(MAX_FIT_FL.controlId)->text, "24");
    EXPECT_TRUE(shell.control(BLOCK_CALLSIGN.controlId).has_value());
    EXPECT_FALSE(shell.control(DESTINATION.controlId).has_value());  // the load does not fill its edit
    EXPECT_EQ(g_trafficRadiusNm, 40.0);
    // 40 nautical miles of 1852 metres each are 74080 metres.
    EXPECT_EQ(g_trafficRadiusMetres, 74080);
}

// Four kinds of damage must all end the same way: the original bytes moved to
// parameters.broken.xml, a complete new file in their place and the defaults in memory.
TEST_F(ParametersTest, UnreadableFileIsKeptAsideBeforeTheDefaultsAreWritten)
{
    const std::filesystem::path copy = parametersFile().parent_path() / "parameters.broken.xml";
    const std::string valid = lf_file(lf_parameter("LOG", "false") + lf_parameter("MAX_LIVE", "12"));
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"hand-broken", "<parameters><parameter name=\"LOG\" value=\"false\"></parameters>"},
        {"not xml at all", "\x89PNG\r\n\x1a\n"},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        // A copy left by the previous case could otherwise hide that this one made none.
        std::filesystem::remove(copy);
        writeParameters(bytes);
        // The default of LOG is true, so starting from false shows that the load really set it.
        LOG.value = false;
        gf_readParameters();

        EXPECT_EQ(testing::readFileBytes(copy), bytes);  // the user's file survives, byte for byte
        EXPECT_EQ(keysInFile(), kNewFileKeys);
        EXPECT_TRUE(LOG.value);
        EXPECT_EQ(MAX_LIVE.value, -1);
        const std::vector<std::string> lines = loadLines();
        ASSERT_GE(lines.size(), 3U);
        // rfind with position 0 only tries the start of the string, which makes this a "starts
        // with" check. The parser's reason in the brackets differs from case to case, so only the
        // text around it is compared.
        EXPECT_EQ(lines[1].rfind("===> " + parametersFile().string() + " cannot be read (", 0), 0U) << lines[1];
        EXPECT_NE(lines[1].find("), kept as " + copy.string()), std::string::npos) << lines[1];
        EXPECT_EQ(lines[2], parametersFile().string() + " not found, default values taken:");
        EXPECT_EQ(valueInFile("PROGRAM_VERSION"), "10.8.2");
    }
    // The parser's own description names the fault.
    EXPECT_TRUE(logContains("Start-end tags mismatch at offset"));
}

// When the damaged file cannot be moved away, keeping it wins over having a valid file: the load
// and a later save both leave its bytes untouched, and the defaults live in memory only.
TEST_F(ParametersTest, UnreadableFileThatCannotBeKeptAsideIsLeftAlone)
{
    const std::filesystem::path copy = parametersFile().parent_path() / "parameters.broken.xml";
    std::filesystem::create_directories(copy / "in_the_way");  // a folder that a rename cannot replace
    const std::string bytes = "<parameters><parameter name=\"MAX_LIVE\" value=\"12\"";
    writeParameters(bytes);
    gf_readParameters();

    EXPECT_EQ(readParameters(), bytes);
    EXPECT_EQ(MAX_LIVE.value, -1);  // the run goes on with the defaults
    // The version still reaches its current value in memory although nothing can be written.
    EXPECT_EQ(PROGRAM_VERSION.getValue(), "10.8.2");
    EXPECT_TRUE(logContains("could not be kept aside"));
    EXPECT_TRUE(logHas(parametersFile().string() + " not found, default values taken:"));
    MAX_LIVE.value = 7;
    MAX_LIVE.save();  // a single save does not write over it either
    EXPECT_EQ(readParameters(), bytes);
}

// Covers a file of the current version, so no migration interferes. It mixes a value out of range,
// a key the program does not know, an empty folder entry and many missing settings.
TEST_F(ParametersTest, ExistingFileIsReadAndCompleted)
{
    writeParameters(lf_file(lf_parameter("PROGRAM_VERSION", "10.8.2") + lf_parameter("MY_OWN", "kept") +
                            lf_parameter("LOG", "no") + lf_parameter("MAX_LIVE", "500") +
                            lf_parameter("lfolder0", "D:\\Liveries") + lf_parameter("lfolder3", "") +
                            lf_parameter("BLOCK_CALLSIGN", "KLM123") + lf_parameter("DESTINATION", "EHAM")));
    gf_readParameters();

    EXPECT_FALSE(LOG.value);
    // 500 is above the upper limit of 300, so it is clamped in memory.
    EXPECT_EQ(MAX_LIVE.value, 300);
    EXPECT_EQ(valueInFile("MAX_LIVE"), "500");  // the file keeps its text until the setting is saved
    // MAX_FIT is not in the file and therefore takes its default.
    EXPECT_EQ(MAX_FIT.value, 47);
    EXPECT_EQ(lfolder0.getValue(), "D:\\Liveries");
    EXPECT_EQ(BLOCK_CALLSIGN.getValue(), "KLM123");
    EXPECT_EQ(DESTINATION.getValue(), "EHAM");
    EXPECT_EQ(valueInFile("MY_OWN"), "kept");

    // Keys already in the file keep their order, including the unknown MY_OWN. lfolder3 is left
    // out because its empty value makes the load remove it. 5 of these 7 keys are also in the list
    // of 46, so 41 are appended and 48 are expected.
    std::vector<std::string> expectedKeys = {"PROGRAM_VERSION", "MY_OWN",         "LOG",
                                             "MAX_LIVE",        "lfolder0",       "BLOCK_CALLSIGN",
                                             "DESTINATION"};
    for (const std::string& key : kNewFileKeys) {
        if (std::find(expectedKeys.begin(), expectedKeys.end(), key) == expectedKeys.end()) {
            expectedKeys.push_back(key);  // missing settings are appended in list order
        }
    }
    EXPECT_EQ(keysInFile(), expectedKeys);

    const std::vector<std::string> lines = loadLines();
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[1], "from \"" + parametersFile().string() + "\"");
    EXPECT_TRUE(logHas("lfolder0=D:\\Liveries"));
    EXPECT_TRUE(logHas("Parameter lfolder3 removed"));
    // A folder key that was absent from the file is neither logged nor reported as removed; only
    // the empty lfolder3 leaves a line.
    EXPECT_FALSE(logHas("lfolder1="));
    EXPECT_FALSE(logHas("Parameter lfolder1 removed"));
    EXPECT_TRUE(logHas("MAX_LIVE=300"));
    EXPECT_TRUE(logHas("LOG=false"));
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("This is a version update", 0) == 0; }));
    EXPECT_FALSE(FakeShell::instance().control(LOG.controlId)->checked);
    EXPECT_EQ(FakeShell::instance().control(BLOCK_CALLSIGN.controlId)->text, "KLM123");
    // The control shows the clamped number, not the 500 that is still in the file.
    EXPECT_EQ(FakeShell::instance().control(MAX_LIVE.controlId)->text, "300");
}

// With a different root element there is no place to append missing settings, so the load must
// leave that element with the one parameter it had.
TEST_F(ParametersTest, FileWithoutParametersElementGetsNothingAppendedByTheLoad)
{
    writeParameters("<settings><parameter name='LOG' value='false'/></settings>");
    gf_readParameters();
    EXPECT_TRUE(LOG.value);  // not a /parameters/parameter element
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(parametersFile().c_str()));
    EXPECT_TRUE(document.child("settings"));
    EXPECT_EQ(document.child("settings").select_nodes("parameter").size(), 1U);
}

// Runs the load on files of different versions. A file with a version text that counts as lower
// than 10.8.2 is migrated, and "garbage" counts as such. An equal, newer, empty or absent version
// only has its version text brought to 10.8.2, while the other settings and the obsolete keys
// stay.
TEST_F(ParametersTest, VersionMigration)
{
    // Keys that a migration deletes from the file. They stay there when no migration takes place.
    const std::string obsolete = lf_parameter("ARCHIVE_VERSION", "1") + lf_parameter("AIG_VERSION", "2") +
                                 lf_parameter("DBASE_VERSION", "3") + lf_parameter("DATA_CHECKED_AT_DATE", "4") +
                                 lf_parameter("AUTO_RANGE_FLIGHT_LEVEL", "5") +
                                 lf_parameter("DEFAULT_PARKING_PERCENTAGR", "6");
    struct Case {
        const char* label;
        std::string version;  // "(none)": no element
        std::string autoRangeHeight;  // "(none)": no element
        bool update;
        std::string versionAfter;
        std::int32_t heightAfter;
        std::int32_t maxLiveAfter;
    };
    const Case cases[] = {
        {"update from 10.7.9", "10.7.9", "350", true, "10.8.2", 35000, -1},
        {"flight level 400", "10.7.9", "400", true, "10.8.2", 40000, -1},
        {"flight level 401 is a height", "10.7.9", "401", true, "10.8.2", 18000, -1},
        {"flight level 0", "10.7.9", "0", true, "10.8.2", 18000, -1},
        {"very negative", "10.7.9", "-99999999999", true, "10.8.2", 18000, -1},
        {"no height in the file", "10.7.9", "(none)", true, "10.8.2", 46000, -1},
        {"not a version text", "garbage", "350", true, "10.8.2", 35000, -1},
        {"newer program wrote it", "11.0.0", "350", false, "10.8.2", 18000, 300},
        {"same version", "10.8.2", "350", false, "10.8.2", 18000, 300},
        {"empty version", "", "350", false, "10.8.2", 18000, 300},
        {"no version", "(none)", "350", false, "10.8.2", 18000, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Settings and log are started anew for each case, so that values and update lines of one
        // case cannot satisfy the checks of the next.
        gf_resetSettings();
        gf_closeLog();
        gf_openLog();
        // An update deletes this file and other loads leave it, so it is created again for each
        // case.
        testing::writeFileBytes("install_new_version.exe", "MZ");
        // These four values differ from what a migration sets (-1, 250, true, true), so each check
        // below tells the two outcomes apart.
        std::string parameters = lf_parameter("MAX_LIVE", "300") + lf_parameter("HOLDING_THRESHOLD_METERS", "1000") +
                                 lf_parameter("SCAN_LIVERIES", "false") + lf_parameter("SCAN_AIRPORTS", "false") +
                                 obsolete;
        if (c.version != "(none)") {
            parameters += lf_parameter("PROGRAM_VERSION", c.version);
        }
        if (c.autoRangeHeight != "(none)") {
            parameters += lf_parameter("AUTO_RANGE_ABOVE_HEIGHT", c.autoRangeHeight);
        }
        writeParameters(lf_file(parameters));
        gf_readParameters();

        EXPECT_EQ(PROGRAM_VERSION.getValue(), c.versionAfter);
        EXPECT_EQ(valueInFile("PROGRAM_VERSION"), c.versionAfter);
        EXPECT_EQ(AUTO_RANGE_ABOVE_HEIGHT.value, c.heightAfter);
        EXPECT_EQ(MAX_LIVE.value, c.maxLiveAfter);
        EXPECT_EQ(SCAN_LIVERIES.value, c.update);
        EXPECT_EQ(SCAN_AIRPORTS.value, c.update);
        EXPECT_EQ(HOLDING_THRESHOLD_METERS.value, c.update ? 250 : 1000);
        EXPECT_EQ(std::filesystem::exists("install_new_version.exe"), !c.update);
        EXPECT_EQ(valueInFile("AIG_VERSION").has_value(), !c.update);
        EXPECT_EQ(valueInFile("DEFAULT_PARKING_PERCENTAGR").has_value(), !c.update);
        const std::string updateLine =
            "This is a version update from " + Version(c.version).toString() + " -> 10.8.2";
        EXPECT_EQ(logHas(updateLine), c.update);
        if (c.update) {
            EXPECT_EQ(valueInFile("MAX_LIVE"), "-1");
            EXPECT_EQ(valueInFile("HOLDING_THRESHOLD_METERS"), "250");
            EXPECT_EQ(valueInFile("SCAN_LIVERIES"), "true");
            EXPECT_EQ(valueInFile("SCAN_AIRPORTS"), "true");
            EXPECT_TRUE(logHas("Changed the old default Max Live value 300 into the new default value of -1"));
            EXPECT_TRUE(logHas("Parameter DBASE_VERSION removed"));
            EXPECT_TRUE(FakeShell::instance().control(SCAN_LIVERIES.controlId)->checked);
            EXPECT_EQ(FakeShell::instance().control(MAX_LIVE.controlId)->text, "-1");
        }
        // The converted height is written back except in two update cases: no height in the file,
        // where the default of 46000 applies, and 401, which is not a flight level.
        if (c.update && c.heightAfter != 46000 && c.autoRangeHeight != "401") {
            EXPECT_EQ(valueInFile("AUTO_RANGE_ABOVE_HEIGHT"), std::to_string(c.heightAfter));
            EXPECT_EQ(FakeShell::instance().control(AUTO_RANGE_ABOVE_HEIGHT.controlId)->text,
                      std::to_string(c.heightAfter));
        } else if (c.autoRangeHeight != "(none)") {
            EXPECT_EQ(valueInFile("AUTO_RANGE_ABOVE_HEIGHT"), c.autoRangeHeight);  // not saved: the file's text
        }
    }
    // The last cases do not update and so leave the file behind.
    std::filesystem::remove("install_new_version.exe");
}

TEST_F(ParametersTest, InstallerThatCannotBeRemovedEndsTheLoadWithAFileSystemError)
{
    // A folder with something in it cannot be deleted by a plain remove, so the migration from
    // 10.0.0 fails at that step and the exception reaches the caller.
    std::filesystem::create_directories("install_new_version.exe/not_empty");
    writeParameters(lf_file(lf_parameter("PROGRAM_VERSION", "10.0.0")));
    EXPECT_THROW(gf_readParameters(), std::filesystem::filesystem_error);
    std::filesystem::remove_all("install_new_version.exe");
}

TEST_F(ParametersTest, TrafficRadiusFollowsLateralRange)
{
    const std::pair<const char*, std::pair<double, std::int32_t>> cases[] = {
        {"40", {40.0, 74080}}, {"250", {100.0, 185200}}, {"1", {2.0, 3704}}, {"x", {2.0, 3704}}};
    for (const auto& [text, expected] : cases) {
        writeParameters(lf_file(lf_parameter("PROGRAM_VERSION", "10.8.2") + lf_parameter("LATERAL_RANGE", text)));
        gf_readParameters();
        EXPECT_EQ(g_trafficRadiusNm, expected.first) << text;
        EXPECT_EQ(g_trafficRadiusMetres, expected.second) << text;
    }
}

// A user name that is not ASCII: parameters.xml is written, saved and read again in that user's
// folder, under the same letters on the disk.
TEST_F(ParametersTest, NonAsciiApplicationDataFolder)
{
    const std::filesystem::path roaming =
        std::filesystem::current_path() / "users" / std::filesystem::path(U"J\u00fcrgen \u0141ukasz") / "Roaming";
    // Leftovers of an earlier run would disturb the folder listing at the end.
    std::filesystem::remove_all(roaming.parent_path());
    std::filesystem::create_directories(roaming / "Tarnwick_P3D");
    {
        test::ScopedEnvironment environment;
        environment.set("TARNWICK_APPDATA", platform::utf8FromPath(roaming));
        // The environment variable has to be set before this call, which works out the folder and
        // path globals again.
        gf_resetDataFolders();
        EXPECT_EQ(g_dataFolder, roaming / "Tarnwick_P3D");
        EXPECT_EQ(g_parametersPath, platform::utf8FromPath(roaming / "Tarnwick_P3D" / "parameters.xml"));

        gf_readParameters();
        ASSERT_TRUE(std::filesystem::is_regular_file(roaming / "Tarnwick_P3D" / "parameters.xml"));
        MAX_LIVE.value = 123;
        MAX_LIVE.save();
        // Memory is changed after the save, so getting 123 back proves that the value came from
        // the file.
        MAX_LIVE.value = 7;
        gf_readParameters();
        EXPECT_EQ(MAX_LIVE.value, 123);
        EXPECT_TRUE(logHas("\"" + g_parametersPath + "\" saved"));
        // Only the one file, no copy under a name of other letters.
        std::vector<std::filesystem::path> users;
        for (const auto& entry : std::filesystem::directory_iterator(roaming.parent_path().parent_path())) {
            users.push_back(entry.path().filename());
        }
        EXPECT_EQ(users, std::vector<std::filesystem::path>{std::filesystem::path(U"J\u00fcrgen \u0141ukasz")});
    }
    // Done after the block, when the changed environment has gone out of scope, so that later
    // tests do not keep paths into the folder deleted next.
    gf_resetDataFolders();
    std::filesystem::remove_all(roaming.parent_path());
}

}  // namespace
}  // namespace vrx
