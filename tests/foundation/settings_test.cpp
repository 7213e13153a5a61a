/*
 * Single settings are exercised without the full load: reading from an XML document, adding
 * defaults, saving to and removing from parameters.xml, and driving their window controls. Most
 * tests change the global setting objects directly, call one method, and compare the value in
 * memory with the file, the log or the fake shell. A group of failure tests checks that a save
 * never damages what is already on disk. The last tests pin the catalogue of keys, defaults,
 * limits and control positions, and the clamping on settings of their own.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <pugixml.hpp>

#include "foundation/foundation.h"
#include "support/fake_shell.h"
#include "support/parameters_fixture.h"

namespace vrx {
namespace {

using testing::FakeShell;
using testing::ParametersFixture;

// Puts the elements inside a parameters root. An empty argument therefore gives a valid document
// in which every key is missing, which the tests use to reach the defaults.
pugi::xml_document lf_document(const std::string& parameters)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(("<parameters>" + parameters + "</parameters>").c_str()));
    return document;
}

class SettingsTest : public ParametersFixture {};

// Reading goes through two steps: the text is converted to a number and the number is then clamped
// to the limits of the setting. The result tells whether the element exists, not whether its text
// was a usable number.
TEST_F(SettingsTest, IntegersAreReadWithTheXmlConversionAndClamped)
{
    struct Case {
        IntParameter* setting;
        const char* element;  // inside <parameters>
        std::int32_t expected;
        // What read returns: true as soon as an element with the key exists, even without a value.
        bool found;
    };
    const Case cases[] = {
        {&LATERAL_RANGE, "<parameter name='LATERAL_RANGE' value='40'/>", 40, true},
        {&LATERAL_RANGE, "<parameter name='LATERAL_RANGE' value='1'/>", 2, true},
        {&LATERAL_RANGE, "<parameter name='LATERAL_RANGE' value='250'/>", 100, true},
        {&LATERAL_RANGE, "<parameter name='LATERAL_RANGE' value='abc'/>", 2, true},
        {&LATERAL_RANGE, "<parameter name='LATERAL_RANGE'/>", 2, true},
        {&LATERAL_RANGE, "<parameter name='LATERAL_RANGE' value=' 0x20'/>", 32, true},
        {&LATERAL_RANGE, "<parameter name='LATERAL_RANGE' value='99999999999'/>", 100, true},
        {&LATERAL_RANGE, "<parameter name='LATERAL_RANGE' value='55 NM'/>", 55, true},
        {&LATERAL_RANGE, "<parameter name='OTHER' value='7'/>", 40, false},
        {&MAX_LIVE, "<parameter name='MAX_LIVE' value='-5'/>", -1, true},
        {&MAX_LIVE, "<parameter name='MAX_LIVE' value=''/>", 0, true},
        {&MAX_LIVE, "<parameter name='MAX_LIVE' value='-99999999999'/>", -1, true},
        // The first element of a key counts.
        {&MAX_LIVE, "<parameter name='MAX_LIVE' value='12'/><parameter name='MAX_LIVE' value='13'/>", 12, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // 17 is not the expected result of any case, so a read that left the value alone would be
        // noticed.
        c.setting->value = 17;
        const pugi::xml_document document = lf_document(c.element);
        EXPECT_EQ(c.setting->read(document, false), c.found);
        EXPECT_EQ(c.setting->value, c.expected);
    }
    EXPECT_TRUE(logLines().empty());  // read without the log flag writes nothing

    // With the flag set, the line shows the clamped value and not the -5 of the document.
    MAX_LIVE.read(lf_document("<parameter name='MAX_LIVE' value='-5'/>"), true);
    EXPECT_EQ(logLines(), std::vector<std::string>{"MAX_LIVE=-1"});
}

// Unlike the integers, these two kinds have no log flag: each read writes one line, also when the
// element is missing and the default is used.
TEST_F(SettingsTest, BoolsAndTextsAreReadAndAlwaysLogged)
{
    struct Case {
        const char* element;
        bool expected;
        bool found;
    };
    const Case cases[] = {
        {"<parameter name='WEEK' value='yes'/>", true, true}, {"<parameter name='WEEK' value='TRUE'/>", true, true},
        {"<parameter name='WEEK' value='1'/>", true, true},   {"<parameter name='WEEK' value='Yes'/>", true, true},
        {"<parameter name='WEEK' value='no'/>", false, true}, {"<parameter name='WEEK' value='0'/>", false, true},
        {"<parameter name='WEEK' value=''/>", false, true},   {"<parameter name='WEEK'/>", false, true},
        {"<parameter name='WEAK' value='true'/>", false, false},  // missing: the default of WEEK
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // Starting from the opposite value shows that read really assigned the result.
        WEEK.value = !c.expected;
        EXPECT_EQ(WEEK.read(lf_document(c.element)), c.found);
        EXPECT_EQ(WEEK.value, c.expected);
    }
    EXPECT_EQ(logLines().size(), std::size(cases));
    EXPECT_EQ(logLines().front(), "WEEK=true");

    EXPECT_TRUE(PORT_NUMBER.read(lf_document("<parameter name='PORT_NUMBER' value='10800'/>")));
    EXPECT_EQ(PORT_NUMBER.getValue(), "10800");
    // An element without a value gives an empty text and counts as found. Only a missing element
    // brings back the default of 10747.
    EXPECT_TRUE(PORT_NUMBER.read(lf_document("<parameter name='PORT_NUMBER'/>")));
    EXPECT_EQ(PORT_NUMBER.getValue(), "");
    EXPECT_FALSE(PORT_NUMBER.read(lf_document("")));
    EXPECT_EQ(PORT_NUMBER.getValue(), "10747");
    EXPECT_TRUE(logHas("PORT_NUMBER=10800"));
    EXPECT_TRUE(logHas("PORT_NUMBER=10747"));
}

// The result again tells whether the element exists, while the log line depends on there being a
// folder text. An empty entry is thus found but silent, and a missing one is neither found nor
// logged.
TEST_F(SettingsTest, FolderReadLogsOnlyAFolder)
{
    const std::size_t before = logLines().size();
    EXPECT_TRUE(lfolder3.readFolder(lf_document("<parameter name='lfolder3' value=''/>")));
    EXPECT_FALSE(lfolder4.readFolder(lf_document("")));
    EXPECT_EQ(logLines().size(), before);
    EXPECT_TRUE(lfolder0.readFolder(lf_document("<parameter name='lfolder0' value='D:\\AI'/>")));
    EXPECT_EQ(logLines().back(), "lfolder0=D:\\AI");
}

// addDefault works in both directions: the setting in memory goes back to its default, and an
// element with that default is appended to the given node. Values set beforehand, such as 7 for
// MAX_LIVE, must not reach the document.
TEST_F(SettingsTest, AddDefaultAppendsTheDefaultAndLogsIt)
{
    pugi::xml_document document;
    const pugi::xml_node root = document.append_child("parameters");
    MAX_LIVE.value = 7;
    MAX_LIVE.addDefault(root);
    LOG.value = false;
    LOG.addDefault(root);
    PORT_NUMBER.value = std::string("1");
    PORT_NUMBER.addDefault(root);
    EXPECT_EQ(MAX_LIVE.value, -1);
    EXPECT_TRUE(LOG.value);
    EXPECT_EQ(PORT_NUMBER.getValue(), "10747");
    EXPECT_STREQ(root.find_child_by_attribute("parameter", "name", "MAX_LIVE").attribute("value").value(), "-1");
    EXPECT_STREQ(root.find_child_by_attribute("parameter", "name", "LOG").attribute("value").value(), "true");
    EXPECT_EQ(logLines(), (std::vector<std::string>{"MAX_LIVE=-1", "LOG=true", "PORT_NUMBER=10747"}));

    // Appending to no element fails: the warning names the value the setting had, then the default is taken.
    AIRPORT_RANGE.value = 9;
    // A null node cannot take children. The setting still ends with its default, so the program
    // can go on without the file entry.
    AIRPORT_RANGE.addDefault(pugi::xml_node());
    EXPECT_EQ(AIRPORT_RANGE.value, 20);
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 2U);
    // The warning is written before the value changes, which is why it shows 9 while the line
    // after it shows 20.
    EXPECT_EQ(lines[lines.size() - 2], "===> adding init xml parameter AIRPORT_RANGE with 9 failed!");
    EXPECT_EQ(lines.back(), "AIRPORT_RANGE=20");
}

// A save reads the present file, changes the one element and writes the whole document back. Other
// elements, also unknown ones, have to survive in their old order.
TEST_F(SettingsTest, SaveWritesOneSettingIntoTheFile)
{
    struct Case {
        const char* label;
        const char* before;  // nullptr: no file
        std::vector<std::string> keysAfter;
        // No value means that the element has no value attribute after the save.
        std::optional<std::string> maxLiveAfter;
    };
    const Case cases[] = {
        {"existing element", "<parameters><parameter name='LOG' value='true'/><parameter name='MAX_LIVE' value='5'/>"
                             "<parameter name='UNKNOWN' value='x'/></parameters>",
         {"LOG", "MAX_LIVE", "UNKNOWN"}, "42"},
        {"missing element is appended", "<parameters><parameter name='LOG' value='true'/></parameters>",
         {"LOG", "MAX_LIVE"}, "42"},
        {"element without value stays", "<parameters><parameter name='MAX_LIVE'/></parameters>", {"MAX_LIVE"},
         std::nullopt},
        {"file lost while running", nullptr, {"MAX_LIVE"}, "42"},
        {"no parameters element", "<other/>", {"MAX_LIVE"}, "42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts without a file, which is what the nullptr case relies on.
        std::filesystem::remove(parametersFile());
        if (c.before != nullptr) {
            writeParameters(c.before);
        }
        MAX_LIVE.value = 42;
        MAX_LIVE.save();
        EXPECT_EQ(keysInFile(), c.keysAfter);
        EXPECT_EQ(valueInFile("MAX_LIVE"), c.maxLiveAfter);
        EXPECT_EQ(logLines().back(), "MAX_LIVE=42");
    }
    EXPECT_EQ(valueInFile("UNKNOWN"), std::nullopt);  // the last file had none
    // The file is the one left by the last case. The check covers the written form: a declaration
    // on the first line and elements indented by a tab.
    const std::string written = readParameters();
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\"?>\n", 0), 0U) << written;
    EXPECT_NE(written.find("\n\t<parameter name=\"MAX_LIVE\" value=\"42\" />"), std::string::npos) << written;

    // For a text setting, set changes the value and saves it in one call. The bool below is
    // assigned first and needs its own save.
    BLOCK_CALLSIGN.set("KLM123");
    LIG_PRIORITIZE.value = true;
    LIG_PRIORITIZE.save();
    EXPECT_EQ(valueInFile("BLOCK_CALLSIGN"), "KLM123");
    EXPECT_EQ(valueInFile("LIG_PRIORITIZE"), "true");
    EXPECT_TRUE(logHas("BLOCK_CALLSIGN=KLM123"));
}

// A file that does not parse may still hold the user's settings. The save must therefore stop
// before writing, keep the bytes, keep the new value in memory and log a warning with the parser's
// reason.
TEST_F(SettingsTest, SaveNeverWritesOverAFileThatCannotBeRead)
{
    // In order: an empty file, a missing end tag of the root, a parameter element that is opened
    // but not closed, and bytes that are not XML.
    const char* broken[] = {"", "<parameters><parameter name='LOG' value='false'/>",
                            "<parameters><parameter name='LOG' value='false'></parameters>", "\x01\x02 not xml"};
    for (const char* bytes : broken) {
        SCOPED_TRACE(bytes);
        writeParameters(bytes);
        MAX_LIVE.value = 12;
        MAX_LIVE.save();
        EXPECT_EQ(readParameters(), bytes);
        EXPECT_EQ(MAX_LIVE.value, 12);  // the value in memory stays
        // The warning has to be the last line, so no "saved" message or value may follow it.
        const std::string warning = logLines().back();
        EXPECT_EQ(warning.rfind("===> " + parametersFile().string() + " cannot be read (", 0), 0U) << warning;
        EXPECT_NE(warning.find("MAX_LIVE not saved"), std::string::npos) << warning;
    }
}

// Forces a real write error from the system and checks that the old file is still complete, that
// the log names the reason, and that no extra file remains in the folder.
TEST_F(SettingsTest, FailedWriteLeavesTheOldFileWhole)
{
    // A big file and a write limit below its size: the rewrite fails part way through.
    std::string padding(64 * 1024, 'x');
    const std::string before = "<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"MAX_LIVE\" value=\"5\" />\n"
                               "\t<parameter name=\"PAD\" value=\"" + padding + "\" />\n</parameters>\n";
    // Written before the limit is set, because the file itself is larger than 16 KiB.
    writeParameters(before);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it makes
    // the write fail with the error "File too large", which the save can report.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without special rights.
    limited.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    MAX_LIVE.value = 6;
    MAX_LIVE.save();
    // Restored directly after the save, so the checks and any failure output are not limited. The
    // limit goes back first, while the signal is still ignored.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readParameters(), before);
    EXPECT_EQ(logLines().back(), "saving xml did not work? " + parametersFile().string() + ": File too large")
        << "the file and the system's reason";
    // A partly written file under another name would show up here.
    for (const auto& entry : std::filesystem::directory_iterator(parametersFile().parent_path())) {
        EXPECT_EQ(entry.path().filename(), "parameters.xml") << "left behind: " << entry.path();
    }
}

// Covers three outcomes: the key is there and is removed with a log line, the key is absent and
// nothing is logged, and the file is missing and is not created.
TEST_F(SettingsTest, RemoveFromFile)
{
    writeParameters("<parameters><parameter name='AIG_VERSION' value='3'/><parameter name='LOG' value='true'/>"
                    "</parameters>");
    // A temporary object with just the key is enough to remove an entry, so obsolete keys need no
    // setting of their own.
    EXPECT_TRUE(ParameterBase("AIG_VERSION").removeFromFile());
    EXPECT_EQ(keysInFile(), std::vector<std::string>{"LOG"});
    EXPECT_EQ(logLines(), std::vector<std::string>{"Parameter AIG_VERSION removed"});

    // The second call finds nothing, so it returns false and the log stays at its one line.
    EXPECT_FALSE(ParameterBase("AIG_VERSION").removeFromFile());
    EXPECT_EQ(logLines().size(), 1U);
    EXPECT_NE(readParameters().find("<?xml"), std::string::npos);  // rewritten in the library's form

    std::filesystem::remove(parametersFile());
    EXPECT_FALSE(LOG.removeFromFile());
    EXPECT_FALSE(std::filesystem::exists(parametersFile()));
}

// Creates one control of each kind and reads back what the fake shell recorded. The caller gives
// the horizontal position and, for buttons and edits, the width; the control's own id and row
// supply the rest.
TEST_F(SettingsTest, ControlsAreCreatedAndShowTheirValues)
{
    FakeShell& shell = FakeShell::instance();
    LOG.value = false;
    LOG.createCheckBox(nullptr, nullptr, 652);
    g_rereadButton.createButton(nullptr, nullptr, 758, 90);
    auto procedure = [](WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) -> std::intptr_t { return 7; };
    MAX_LIVE.createEdit(nullptr, nullptr, 100, 40, procedure);

    // Look-ups go by control id: 32779 is LOG, 32838 the re-read button and 32821 MAX_LIVE.
    const auto box = shell.control(32779);
    ASSERT_TRUE(box && box->created);
    EXPECT_EQ(box->kind, ControlKind::CheckBox);
    // A check box has a fixed size of 12 by 12 and sits 2 below its row: 147 + 2 = 149. Buttons
    // and edits start exactly on their row.
    EXPECT_EQ(std::make_tuple(box->x, box->y, box->width, box->height), std::make_tuple(652, 149, 12, 12));
    EXPECT_TRUE(box->enabled);
    EXPECT_FALSE(box->checked);
    EXPECT_NE(LOG.hwnd, nullptr);

    const auto button = shell.control(32838);
    ASSERT_TRUE(button && button->created);
    EXPECT_EQ(button->kind, ControlKind::PushButton);
    EXPECT_EQ(button->caption, "Re-read");
    EXPECT_EQ(std::make_tuple(button->x, button->y, button->width, button->height), std::make_tuple(758, 341, 90, 20));
    // Buttons and edits are created disabled, unlike check boxes, and need a call of enable before
    // they can be used.
    EXPECT_FALSE(button->enabled);

    const auto edit = shell.control(32821);
    ASSERT_TRUE(edit && edit->created);
    EXPECT_EQ(edit->kind, ControlKind::Edit);
    EXPECT_EQ(std::make_tuple(edit->x, edit->y, edit->width, edit->height), std::make_tuple(100, 315, 40, 16));
    EXPECT_FALSE(edit->enabled);
    EXPECT_EQ(edit->procedure, static_cast<WindowProcedure>(procedure));
    // The procedure that the edit had before is kept when the new one is installed, so it is still
    // available for messages that are to be passed on.
    EXPECT_EQ(MAX_LIVE.oldWndProc, FakeShell::defaultProcedure());

    LOG.value = true;
    // The tests change value directly, so refresh or showValue has to be called to bring the
    // control in line.
    LOG.refresh();
    EXPECT_TRUE(shell.control(32779)->checked);
    MAX_LIVE.value = -1;
    MAX_LIVE.showValue();
    EXPECT_EQ(shell.control(32821)->text, "-1");
    DESTINATION.value = std::string("EHAM");
    DESTINATION.refresh();
    EXPECT_EQ(shell.control(32840)->text, "EHAM");
    MAX_LIVE.enable();
    EXPECT_TRUE(shell.control(32821)->enabled);

    // MAX_FIT counts half hours from 0, and the edit shows (MAX_FIT + 1) / 2 hours: 14 gives 7.5
    // and 1 gives 1. Whole numbers appear without a decimal part.
    const std::pair<std::int32_t, const char*> hours[] = {{0, "0.5"}, {47, "24"}, {14, "7.5"}, {1, "1"}};
    for (const auto& [maxFit, shown] : hours) {
        MAX_FIT.value = maxFit;
        gf_setMaxFitHours();
        EXPECT_EQ(shell.control(32855)->text, shown) << maxFit;
    }
}

// Pins the catalogue to literal values. Keys are what existing files contain, so a renamed key
// would lose the user's entry, and a changed id or row would move or disconnect a control. A
// deliberate change has to be made here as well.
TEST(SettingsCatalogue, KeysDefaultsLimitsAndControls)
{
    struct IntCase {
        const IntParameter* setting;
        const char* key;
        std::int32_t defaultValue, minValue, maxValue;
    };
    // Each default lies within its limits. One outside them would be altered by the clamp as soon
    // as it was read back from the file.
    const IntCase ints[] = {
        {&MATCHING_DEPTH, "MATCHING_DEPTH", 4, 1, 4},
        {&LATERAL_RANGE, "LATERAL_RANGE", 40, 2, 100},
        {&AUTO_RANGE_ABOVE_HEIGHT, "AUTO_RANGE_ABOVE_HEIGHT", 46000, 18000, 46000},
        {&MAX_LIVE, "MAX_LIVE", -1, -1, 300},
        {&AIRPORT_RANGE, "AIRPORT_RANGE", 20, 8, 30},
        {&AIRPORT_HEIGHT, "AIRPORT_HEIGHT", 18000, 2000, 45000},
        {&parking_percentage, "parking_percentage", 30, 0, 100},
        {&MAX_FIT, "MAX_FIT", 47, 0, 47},
        {&CUSTOM_MAX_PARK, "CUSTOM_MAX_PARK", -1, -1, 500},
        {&MAIN_WINDOW_X, "MAIN_WINDOW_X", 400, -30000, 30000},
        {&MAIN_WINDOW_Y, "MAIN_WINDOW_Y", 20, -30000, 30000},
        {&LAST_EPOCH_TIME, "LAST_EPOCH_TIME", 0, 0, 2147483647},
        {&HOLDING_THRESHOLD_METERS, "HOLDING_THRESHOLD_METERS", 250, 10, 4000},
        {&MAX_HOLDING_MINUTES, "MAX_HOLDING_MINUTES", 20, 1, 60},
        {&CUSTOM_PARKING_PERCENTAGE, "CUSTOM_PARKING_PERCENTAGE", -1, -1, 100},
        {&P3D_VERSION, "P3D_VERSION", 5, 5, 6},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(c.setting->name, c.key);
        EXPECT_EQ(std::make_tuple(c.setting->defaultValue, c.setting->minValue, c.setting->maxValue),
                  std::make_tuple(c.defaultValue, c.minValue, c.maxValue))
            << c.key;
    }

    // The same object appears twice in a row of the table because a setting with a control is both
    // a GuiControl and a ParameterBase; the two pointers reach the two sides.
    struct ControlCase {
        const GuiControl* control;
        const ParameterBase* setting;
        const char* key;
        std::uint16_t id;
        std::int32_t row;
    };
    // Rows are 28 apart, starting at 119. The three buttons at the end sit 2 higher than the row
    // they belong to: 257 beside 259, 341 beside 343 and 369 beside 371. A button uses its name as
    // its caption.
    const ControlCase controls[] = {
        {&ALWAYS_ON_TOP, &ALWAYS_ON_TOP, "ALWAYS_ON_TOP", 32771, 147},
        {&GUID_CHANGES, &GUID_CHANGES, "GUID_CHANGES", 32773, 203},
        {&AEROWINX, &AEROWINX, "AEROWINX", 32775, 203},
        {&LEARN_SOFT, &LEARN_SOFT, "LEARN_SOFT", 32777, 175},
        {&NAV_LIGHTS_WHILE_PARKED, &NAV_LIGHTS_WHILE_PARKED, "NAV_LIGHTS_WHILE_PARKED", 32778, 175},
        {&LOG, &LOG, "LOG", 32779, 147},
        {&SCAN_LIVERIES, &SCAN_LIVERIES, "SCAN_LIVERIES", 32797, 147},
        {&LIG_AUTOMATIC, &LIG_AUTOMATIC, "LIG_AUTOMATIC", 32798, 147},
        {&LIG_PRIORITIZE, &LIG_PRIORITIZE, "LIG_PRIORITIZE", 32799, 147},
        {&SUPPRESS_STUB, &SUPPRESS_STUB, "SUPPRESS_STUB", 32800, 147},
        {&SCAN_AIRPORTS, &SCAN_AIRPORTS, "SCAN_AIRPORTS", 32802, 175},
        {&AFG_AUTOMATIC, &AFG_AUTOMATIC, "AFG_AUTOMATIC", 32803, 175},
        {&LIGHT_AIRCRAFT, &LIGHT_AIRCRAFT, "LIGHT_AIRCRAFT", 32809, 203},
        {&HELICOPTERS, &HELICOPTERS, "HELICOPTERS", 32810, 203},
        {&HIGH_PERF_AIRCRAFT, &HIGH_PERF_AIRCRAFT, "HIGH_PERF_AIRCRAFT", 32811, 203},
        {&AUTO_RANGE, &AUTO_RANGE, "AUTO_RANGE", 32819, 231},
        {&COLLISION_USER_AIR, &COLLISION_USER_AIR, "COLLISION_USER_AIR", 32833, 287},
        {&COLLISION_USER_GND, &COLLISION_USER_GND, "COLLISION_USER_GND", 32834, 287},
        {&COLLISION_LIVE_PARKED_GND, &COLLISION_LIVE_PARKED_GND, "COLLISION_LIVE_PARKED_GND", 32835, 287},
        {&INITIAL_LOAD_ONLY, &INITIAL_LOAD_ONLY, "INITIAL_LOAD_ONLY", 32850, 371},
        {&PARK_SOFT, &PARK_SOFT, "PARK_SOFT", 32851, 371},
        {&PARK_FAKE, &PARK_FAKE, "PARK_FAKE", 32852, 371},
        {&WEEK, &WEEK, "WEEK", 32854, 371},
        {&STRAIGHT_PBS_ONLY, &STRAIGHT_PBS_ONLY, "STRAIGHT_PBS_ONLY", 32856, 315},
        {&MATCHING_DEPTH, &MATCHING_DEPTH, "MATCHING_DEPTH", 32808, 203},
        {&LATERAL_RANGE, &LATERAL_RANGE, "LATERAL_RANGE", 32818, 231},
        {&AUTO_RANGE_ABOVE_HEIGHT, &AUTO_RANGE_ABOVE_HEIGHT, "AUTO_RANGE_ABOVE_HEIGHT", 32820, 231},
        {&MAX_LIVE, &MAX_LIVE, "MAX_LIVE", 32821, 315},
        {&AIRPORT_RANGE, &AIRPORT_RANGE, "AIRPORT_RANGE", 32841, 343},
        {&AIRPORT_HEIGHT, &AIRPORT_HEIGHT, "AIRPORT_HEIGHT", 32842, 343},
        {&parking_percentage, &parking_percentage, "parking_percentage", 32848, 371},
        {&MAX_FIT, &MAX_FIT, "MAX_FIT", 32853, 371},
        {&CUSTOM_MAX_PARK, &CUSTOM_MAX_PARK, "CUSTOM_MAX_PARK", 32865, 315},
        {&MAX_FIT_FL, &MAX_FIT_FL, "MAX_FIT_FL", 32855, 371},
        {&ALL_INSTALL_PATH, &ALL_INSTALL_PATH, "ALL_INSTALL_PATH", 32788, 119},
        {&BLOCK_CALLSIGN, &BLOCK_CALLSIGN, "BLOCK_CALLSIGN", 32828, 259},
        {&DESTINATION, &DESTINATION, "DESTINATION", 32840, 343},
        {&g_unblockButton, &g_unblockButton, "Unblock", 32829, 257},
        {&g_rereadButton, &g_rereadButton, "Re-read", 32838, 341},
        {&g_flushStaticButton, &g_flushStaticButton, "Flush static", 32858, 369},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.setting->name, c.key);
        EXPECT_EQ(c.control->controlId, c.id) << c.key;
        EXPECT_EQ(c.control->rowY, c.row) << c.key;
    }

    const std::pair<const BoolParameter*, bool> bools[] = {
        {&ALWAYS_ON_TOP, false},  {&GUID_CHANGES, true},       {&AEROWINX, false},           {&LEARN_SOFT, true},
        {&NAV_LIGHTS_WHILE_PARKED, true}, {&LOG, true},        {&SCAN_LIVERIES, true},       {&LIG_AUTOMATIC, true},
        {&LIG_PRIORITIZE, false}, {&SUPPRESS_STUB, true},      {&SCAN_AIRPORTS, true},       {&AFG_AUTOMATIC, true},
        {&LIGHT_AIRCRAFT, true},  {&HELICOPTERS, true},        {&HIGH_PERF_AIRCRAFT, true},  {&AUTO_RANGE, true},
        {&COLLISION_USER_AIR, true}, {&COLLISION_USER_GND, true}, {&COLLISION_LIVE_PARKED_GND, false},
        {&INITIAL_LOAD_ONLY, false}, {&PARK_SOFT, true},       {&PARK_FAKE, false},          {&WEEK, false},
        {&STRAIGHT_PBS_ONLY, false}, {&RANDOM, true},
    };
    // A bool has no range of its own, so both limits simply repeat the default.
    for (const auto& [setting, expected] : bools) {
        EXPECT_EQ(setting->defaultValue, expected) << setting->name;
        EXPECT_EQ(setting->minValue, expected) << setting->name;
        EXPECT_EQ(setting->maxValue, expected) << setting->name;
    }
    // The limits in hours match those of MAX_FIT: 0 gives 0.5 and 47 gives 24.
    EXPECT_FLOAT_EQ(MAX_FIT_FL.defaultValue, 24.0F);
    EXPECT_FLOAT_EQ(MAX_FIT_FL.minValue, 0.5F);
    EXPECT_FLOAT_EQ(MAX_FIT_FL.maxValue, 24.0F);
    EXPECT_EQ(PORT_NUMBER.defaultValue, "10747");
    // One index runs over both folder lists, so the airport list must be at least as long as the
    // livery list. The number in the key has to equal the position.
    for (std::size_t i = 0; i < g_liveryFolders.size(); ++i) {
        EXPECT_EQ(g_liveryFolders[i]->name, "lfolder" + std::to_string(i));
        EXPECT_EQ(g_airportFolders[i]->name, "afolder" + std::to_string(i));
    }
}

// Uses settings built here, so the limits are known and no global is changed.
TEST(SettingsObjects, IntClampKeepsTheLimits)
{
    IntParameter setting("X", 5, -3, 9);
    const std::pair<std::int64_t, std::int32_t> cases[] = {
        {-4, -3}, {-3, -3}, {0, 0}, {9, 9}, {10, 9}, {INT64_MIN, -3}, {INT64_MAX, 9}};
    for (const auto& [number, expected] : cases) {
        setting.setClamped(number);
        EXPECT_EQ(setting.value, expected) << number;
    }
    FloatParameter hours("H", 24.0F, 0.5F, 24.0F);
    // Here clamp returns the limited number, in contrast to setClamped above, which stores it in
    // the setting.
    EXPECT_FLOAT_EQ(hours.clamp(0.2F), 0.5F);
    EXPECT_FLOAT_EQ(hours.clamp(30.0F), 24.0F);
    EXPECT_FLOAT_EQ(hours.clamp(7.5F), 7.5F);
}

}  // namespace
}  // namespace vrx
