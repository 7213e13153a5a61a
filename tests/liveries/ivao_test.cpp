// The IVAO livery set: the type from the folder path, one record per section, the airline code
// from the title.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "scan_fixture.h"

namespace vrx::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The type lookup is called on bare path text, readIvao on a cfg file written under the test root.
// What each call leaves in the global lists is checked as closely as its return value.
class Ivao : public ScanFixture {
protected:
    // Sim and texture are fixed, so a test varies the title and then the fields it needs.
    // PlacesAreTestedModelAirTexture relies on both values: sim B738 asks for B738.air, texture 1
    // for the folder texture.1.
    static FltsimSpec livery(const std::string& title)
    {
        FltsimSpec section;
        section.title = title;
        section.sim = "B738";
        section.texture = "1";
        return section;
    }
};

TEST_F(Ivao, TypeFromThePath)
{
    // The B73H case gives B738 through this entry. It is set once, before the loop, so it has to
    // survive the clearing at the start of each pass.
    g_modelFixes["B73H"] = "B738";
    struct Case {
        std::string path;
        std::string type;
        std::string invalidCode;  // the code of the invalid aircraft line; "-" none
    };
    const std::string base = root().string();
    // No file has to exist for these paths. Case matters in the variant suffix: IVAO_B738w gives
    // B738, while IVAO_B738W is reported as the invalid code B738W. An invalidCode of two blanks
    // marks a path without the set's form, such as one with a hyphen in the type folder, nothing
    // after IVAO_, or an extra folder below IVAO_MTL.
    const std::vector<Case> cases = {
        {base + "/IVAO_MTL/IVAO_B738w/aircraft.cfg", "B738", "-"},
        {base + "/IVAO_MTL/IVAO_T154B2/aircraft.cfg", "T154", "-"},
        {base + "/IVAO_MTL/IVAO_T154M/aircraft.cfg", "T154", "-"},
        {base + "/IVAO_MTL/IVAO_B744F/aircraft.cfg", "B744", "-"},
        {base + "/IVAO_MTL/IVAO_GLID_KA8/aircraft.cfg", "GLID", "-"},
        {base + "/IVAO_MTL/IVAO_GLID_SH/aircraft.cfg", "GLID", "-"},
        {base + "/IVAO_MTL/IVAO_A320/aircraft.cfg", "A320", "-"},
        {base + "/IVAO_MTL/IVAO_B73H/aircraft.cfg", "B738", "-"},
        {"C:\\AI\\IVAO_MTL\\IVAO_A320\\aircraft.cfg", "A320", "-"},
        {base + "/ivao_mtl/ivao_E190/AIRCRAFT.CFG", "E190", "-"},
        {base + "/IVAO_MTL/IVAO_B738/aircraft_cfg", "B738", "-"},
        {base + "/IVAO_MTL/IVAO_B738W/aircraft.cfg", "", "B738W"},
        {base + "/IVAO_MTL/IVAO_XYZ/aircraft.cfg", "", "XYZ"},
        {base + "/IVAO_MTL/IVAO_A320/sim.cfg", "", "  "},
        {base + "/ivao_x-csl/B738/aircraft.cfg", "", "  "},
        {base + "/IVAO_MTL/IVAO_B737-800/aircraft.cfg", "", "  "},
        {base + "/IVAO_MTL/IVAO_/aircraft.cfg", "", "  "},
        {base + "/IVAO_MTL/x/IVAO_A320/aircraft.cfg", "", "  "},
        {"/IVAO_MTL/IVAO_A320/aircraft.cfg", "", "  "},
    };
    for (const Case& c : cases) {
        gf_clearScanCollections();
        EXPECT_EQ(lf_ivaoTypeFromPath(c.path), c.type) << c.path;
        if (c.invalidCode == "-") {
            EXPECT_THAT(lines(g_invalidAircraftCodes), IsEmpty()) << c.path;
        } else {
            // The code is padded to 16 columns: XYZ is followed by 13 blanks, then " in " and the
            // path. For a path of the wrong form the whole field is blank.
            EXPECT_THAT(lines(g_invalidAircraftCodes), ElementsAre(fmt::format("{:16} in {}", c.invalidCode, c.path)));
        }
    }
    gf_clearScanCollections();
    // The return value is ignored here; what counts is the single note naming the old code, the
    // path and the new code.
    lf_ivaoTypeFromPath(base + "/IVAO_MTL/IVAO_B73H/aircraft.cfg");
    EXPECT_THAT(g_codeFixes, ElementsAre("Model fix: B73H found in " + base + "/IVAO_MTL/IVAO_B73H/aircraft.cfg changed into B738"));
}

TEST_F(Ivao, AirlineFromTheTitle)
{
    struct Case {
        std::string title;
        std::string airline;     // empty: no record
        std::string incomplete;  // after "<folder> [fltsim.0]"; empty: none
        std::string invalid;     // code in the invalid airline list; empty: none
    };
    // The title has to start with the type, and blanks after it are optional: B738DLH gives DLH.
    // The type is matched in either case, the airline is not: dlh is taken as a code but listed as
    // invalid. D and D-AB do not count as a code at all.
    const std::vector<Case> cases = {
        {"B738 DLH Lufthansa", "DLH", "", ""},
        {"B738DLH", "DLH", "", ""},
        {"b738  KLM", "KLM", "", ""},
        {"Lufthansa B738", "", " misses airlinecode in title", ""},
        {"B738 D", "", " misses airlinecode in title", ""},
        {"B738 D-AB", "", " misses airlinecode in title", ""},
        {"B738 dlh", "", "", "dlh"},
        {"B738 FOO Airways", "", "", "FOO"},
    };
    int n = 0;
    for (const Case& c : cases) {
        gf_clearScanCollections();
        // Each case gets a folder of its own (t0, t1, ...), but the last two parts stay the same
        // because the type is read from them.
        const fs::path typed = root() / ("t" + std::to_string(n++)) / "IVAO_MTL" / "IVAO_B738";
        const std::list<LiveryData> records = readIvao(writeAircraft(typed, AircraftSpec{"aircraft.cfg", "", {livery(c.title)}}));
        EXPECT_EQ(airlines(records), c.airline.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.airline})
            << c.title;
        // Both problem lists are checked for every title, so a title without a record has to
        // appear in the expected one and not in the other. Rows here start with the folder, rows
        // of the invalid list name the cfg file.
        EXPECT_EQ(lines(g_incompleteSections),
                  c.incomplete.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{typed.string() + " [fltsim.0]" + c.incomplete})
            << c.title;
        EXPECT_EQ(lines(g_invalidAirlineCodes),
                  c.invalid.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{fmt::format("{:12} in {} [fltsim.0]", c.invalid,
                                                                           (typed / "aircraft.cfg").string())})
            << c.title;
        for (const LiveryData& record : records) {
            EXPECT_EQ(record.type, "B738");
            EXPECT_EQ(record.title, c.title);
            EXPECT_FALSE(record.cargo);
        }
    }
}

TEST_F(Ivao, OneRecordPerSectionWithItsRegistration)
{
    struct Case {
        std::string atcId;
        std::string registration;
        std::string logLine;
    };
    // The limit is 12 characters: D-ABCDEFGHIJK has 13 and is dropped with a log line. A comma
    // makes the value a list, which gives no registration. A semicolon is no separator, so
    // D-ABCD;x is kept as it stands. The record itself survives in each case.
    const std::vector<Case> cases = {
        {"D-ABCD;x", "D-ABCD;x", ""},
        {"D-ABCD, D-ABCE", "", ""},
        {"D-ABCD,,D-ABCE", "", " empty regcode in: D-ABCD,,D-ABCE"},
        {"D-ABCDEFGHIJK", "", "regcode: D-ABCDEFGHIJK, has more than 12 chars in title: B738 DLH 0"},
        {"D-AB*", "", "===> B738 DLH 0 D-AB* wild cards no longer supported, atc_id skipped "},
    };
    int n = 0;
    for (const Case& c : cases) {
        gf_clearScanCollections();
        gf_closeLog();
        gf_openLog();
        FltsimSpec first = livery("B738 DLH 0");
        first.atcId = c.atcId;
        first.parkingTypes = "CARGO";  // never a cargo livery
        // ZZZ marks a generic livery: its record must come out without a registration, though
        // D-AIBL is well formed.
        FltsimSpec generic = livery("B738 ZZZ generic");
        generic.atcId = "D-AIBL";
        generic.extraLines = {"atc_parking_codes=DLH"};  // not read
        const fs::path file = writeAircraft(root() / ("r" + std::to_string(n++)) / "IVAO_MTL" / "IVAO_B738",
                                            AircraftSpec{"aircraft.cfg", "", {first, generic}});
        const std::list<LiveryData> records = readIvao(file);
        ASSERT_EQ(records.size(), 2u) << c.atcId;
        EXPECT_EQ(records.front().atc_id, c.registration) << c.atcId;
        EXPECT_FALSE(records.front().cargo);
        EXPECT_EQ(records.back().airline, "ZZZ");
        EXPECT_EQ(records.back().atc_id, "");
        if (c.logLine.empty()) {
            EXPECT_THAT(logLines(), IsEmpty());
        } else {
            EXPECT_TRUE(logHas(c.logLine)) << c.logLine;
        }
    }
}

TEST_F(Ivao, SectionRulesOfTheSet)
{
    // A bracket anywhere in a line ends the section; the lines after it are not part of the livery.
    const std::vector<std::string> cfg = {
        "[fltsim.0]", "title=B738 DLH first", "sim=B738", "description=Delivered [2019]", "title=B738 DLH second",
        "[fltsim.1]", "title=B738 BAW", "title=B738 BAW again", "sim=B738",
        "[fltsim.2]", "sim=B738",
        "[fltsim.3]", "title=B738 KLM", "atc_parking_types=GATE", "atc_parking_types=CARGO", "sim=B738",
        "[fltsim.4]", "title=B738 DLH first", "sim=B738",
    };
    const fs::path folder = root() / "rules" / "IVAO_MTL" / "IVAO_B738";
    writeTextLines(folder / "aircraft.cfg", cfg, CfgEncoding::Utf16Le);
    // These sections have no texture key, so the plain texture folder serves them. Without the
    // three places section 0 would be dropped too, and no record would be left.
    fs::create_directories(folder / "model");
    fs::create_directories(folder / "texture");
    std::ofstream(folder / "B738.air") << "air";
    const std::list<LiveryData> records = readIvao(folder / "aircraft.cfg");
    // The bracket in the description ends section 0 before its second title, which would otherwise
    // get it rejected like section 1. Section 4 fails because section 0 already holds its title.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().title, "B738 DLH first");
    const std::string f = folder.string();
    EXPECT_THAT(lines(g_incompleteSections),
                ElementsAre(f + " [fltsim.1] has more than one title key", f + " [fltsim.2] misses title",
                            f + " [fltsim.3] has more than one atc_parking_types key",
                            f + " [fltsim.4] title already exists: B738 DLH first"));
}

TEST_F(Ivao, PlacesAreTestedModelAirTexture)
{
    const fs::path folder = root() / "places" / "IVAO_MTL" / "IVAO_B738";
    AircraftSpec spec{"aircraft.cfg", "", {livery("B738 DLH")}};
    // The places are left out so that the test can add them one at a time, each in another letter
    // case than the name sought.
    spec.makePlaces = false;
    const fs::path file = writeAircraft(folder, spec);
    fs::create_directories(folder / "Model");
    EXPECT_THAT(readIvao(file), IsEmpty());
    fs::create_directories(folder / "TEXTURE.1");
    // The list is not cleared between the reads, so this second miss is added to the first and
    // both show up below.
    EXPECT_THAT(readIvao(file), IsEmpty());
    std::ofstream(folder / "b738.air") << "air";
    EXPECT_THAT(airlines(readIvao(file)), ElementsAre("DLH"));
    // Both misses name the .air file: it is tested before the texture folder.
    EXPECT_THAT(lines(g_incompleteSections), ElementsAre((folder / "B738.air").string() + " [fltsim.0] does not exist",
                                                         (folder / "B738.air").string() + " [fltsim.0] does not exist"));
    EXPECT_EQ(g_runningTasks.load(), 0);
}

TEST_F(Ivao, FilesThatYieldNothing)
{
    // A path of another form ends the task before the file is looked at; a missing file is no error.
    EXPECT_THAT(readIvao(root() / "ivao_x-csl" / "B738" / "aircraft.cfg"), IsEmpty());
    // This path has the right form, so the task gets as far as the file; the log line about the
    // character set is the trace of that.
    EXPECT_THAT(readIvao(root() / "IVAO_MTL" / "IVAO_A320" / "aircraft.cfg"), IsEmpty());
    EXPECT_TRUE(logContains("===> no character set found for "));
    const fs::path gap = root() / "gap" / "IVAO_MTL" / "IVAO_A320" / "aircraft.cfg";
    // Section numbers have to start at 0, so this file is rejected as a whole and listed with the
    // number 1.
    writeTextLines(gap, {"[fltsim.1]", "title=A320 DLH"});
    EXPECT_THAT(readIvao(gap), IsEmpty());
    EXPECT_THAT(lines(g_invalidCfgFiles), ElementsAre(gap.string() + " contains non-consecutive [fltsim.x] numbers at .x=1"));
    EXPECT_EQ(g_runningTasks.load(), 0);
}

}  // namespace
}  // namespace vrx::testing
