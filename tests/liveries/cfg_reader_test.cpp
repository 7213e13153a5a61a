// aircraft.cfg and sim.cfg into livery records: key and header lines, the numbering check, the type
// from atc_model, the section rules, the airline codes, the registration rule, places in any letter
// case and the text encodings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "scan_fixture.h"

namespace vrx::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// lf_keyValue() strips blanks, tabs and a final carriage return around the value and splits at the
// first equals sign, so title==x gives =x. The key must be the whole word before that sign:
// atc_model=B738 is no model line. An empty result means either no match or an empty value; the
// caller cannot tell which.
TEST(CfgLines, KeyLinesMatchTheWholeLineInAnyLetterCase)
{
    struct Case {
        std::string line;
        KeyPattern key;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"title=Boeing 737-800 Lufthansa", g_titleKey, "Boeing 737-800 Lufthansa"},
        {"  TITLE  =  Airbus A320 Air France  ", g_titleKey, "Airbus A320 Air France"},
        {"Title=\t x y\t\r", g_titleKey, "x y"},
        {"title==x", g_titleKey, "=x"},
        {"title=", g_titleKey, ""},
        {"title=  \t", g_titleKey, ""},
        {"titles=x", g_titleKey, ""},
        {"ui_title=x", g_titleKey, ""},
        {"//title=x", g_titleKey, ""},
        {"title x", g_titleKey, ""},
        {"title=a\rb", g_titleKey, ""},  // a line end inside the value: no key line
        {"sim=B738", g_simKey, "B738"},
        {"simulator=B738", g_simKey, ""},
        {"atc_id = D-ABCD ; remark", g_atcIdKey, "D-ABCD ; remark"},
        {"ATC_PARKING_CODES=DLH, BAW", g_parkingCodesKey, "DLH, BAW"},
        {"atc_model=B738", g_atcModelKey, "B738"},
        {"atc_model=B738", g_modelKey, ""},
        {"model=", g_modelKey, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lf_keyValue(c.line, c.key), c.value) << c.line;
    }
    // The extract functions return false for an empty value and leave the caller's variable alone,
    // so an earlier value is not wiped out.
    std::string value = "kept";
    EXPECT_FALSE(lf_extractTitle("title=", value));
    EXPECT_EQ(value, "kept");
    EXPECT_TRUE(lf_extractTexture("texture = DLH ", value));
    EXPECT_EQ(value, "DLH");
}

// A matcher that recurses for each character, as some regular expression libraries do, can exhaust
// the stack on such a line. The three inputs put the length in the value, in the leading blanks of
// a line that has no equals sign, and in the digits of a header. The number is returned as text,
// so its size cannot overflow here.
TEST(CfgLines, AHundredThousandCharacterLineIsReadWithoutRecursion)
{
    const std::string value(100000, 'x');
    EXPECT_EQ(lf_keyValue("title=" + value + "  ", g_titleKey), value);
    EXPECT_EQ(lf_keyValue(std::string(100000, ' ') + "title", g_titleKey), "");
    EXPECT_EQ(lf_fltsimNumber("[fltsim." + std::string(100000, '7') + "]"), std::string(100000, '7'));
}

TEST(CfgLines, HeaderLines)
{
    // Three results are possible: the digits as written, with leading zeros kept; 10000 for a
    // header whose number cannot be used, for instance because other text stands on the line; and
    // an empty string for a line that is no header, which includes a commented one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[fltsim.0]", "0"},
        {"  [FLTSIM.12]  ", "12"},
        {"[Fltsim.01]", "01"},
        {"[fltsim.]", "10000"},
        {"[fltsim.3] // remark", "10000"},
        {"x[FLTSIM.2]", "10000"},
        {"//[fltsim.0]", ""},
        {"[Fltsim.x]", ""},
        {"[General]", ""},
        {"/", ""},
        {"", ""},
    };
    for (const auto& [line, number] : cases) {
        EXPECT_EQ(lf_fltsimNumber(line), number) << line;
    }
}

// Writes small aircraft folders below the scan root and reads them with the real reader. Results
// come back as records, while rejections go to global report lists, so a test that loops over
// cases clears those collections before each one.
class CfgReader : public ScanFixture {
protected:
    // A section of one file in the tree, with its places made; returns the file.
    fs::path writeOne(const std::vector<FltsimSpec>& sections, const std::string& atcModel = "B738",
                      const std::string& folder = "plane")
    {
        AircraftSpec spec;
        spec.atcModel = atcModel;
        spec.sections = sections;
        return writeAircraft(root() / folder, spec);
    }
    // Gives a section that passes the rules when title and codes are good, so a test only has to
    // change the part it is about. No model is set, so the reader looks for a folder named plain
    // model, next to texture.DLH and B738.air.
    static FltsimSpec livery(const std::string& title, const std::string& codes)
    {
        FltsimSpec section;
        section.title = title;
        section.parkingCodes = codes;
        section.sim = "B738";
        section.texture = "DLH";
        return section;
    }
};

TEST_F(CfgReader, NumberingOfTheHeaders)
{
    struct Case {
        std::vector<std::string> headers;
        bool passes;
        std::string invalidLine;  // after the path; empty: none
    };
    // The numbers must be 0, 1, 2 and so on without gap or repeat, in any order in the file. The
    // report names the number that is out of place: for 0, 1, 3 it is 3, for 1, 2 it is 1, and for
    // a repeated 0 it is 0. Numbers are compared by value, so 01 counts as 1. Text after the
    // bracket makes the header one without a number.
    const std::vector<Case> cases = {
        {{"[fltsim.0]", "[fltsim.1]", "[fltsim.2]"}, true, ""},
        {{"[fltsim.1]", "[fltsim.0]"}, true, ""},
        {{"[fltsim.0]", "[fltsim.1]", "[fltsim.3]"}, false, " contains non-consecutive [fltsim.x] numbers at .x=3"},
        {{"[fltsim.1]", "[fltsim.2]"}, false, " contains non-consecutive [fltsim.x] numbers at .x=1"},
        {{"[fltsim.0]", "[fltsim.0]"}, false, " contains non-consecutive [fltsim.x] numbers at .x=0"},
        {{"[fltsim.0]", "[fltsim.01]"}, true, ""},
        {{"[fltsim.0]", "[fltsim.1] remark"}, false, " contains a [fltsim.] section without a number"},
    };
    for (const Case& c : cases) {
        gf_clearScanCollections();
        std::vector<std::string> cfgLines = c.headers;
        // A line that is no fltsim header must not disturb the numbering.
        cfgLines.push_back("[General]");
        EXPECT_EQ(lf_checkFltsimNumbering(cfgLines, "f.cfg"), c.passes) << c.headers.back();
        if (c.invalidLine.empty()) {
            EXPECT_THAT(lines(g_invalidCfgFiles), IsEmpty());
        } else {
            EXPECT_THAT(lines(g_invalidCfgFiles), ElementsAre("f.cfg" + c.invalidLine));
        }
        EXPECT_THAT(lines(g_noFltsimFiles), IsEmpty());
    }

    gf_clearScanCollections();
    // A file without headers passes the check but is listed, which lets the caller go on to test
    // its atc_model.
    EXPECT_TRUE(lf_checkFltsimNumbering({"[General]", "atc_model=B738"}, "none.cfg"));
    EXPECT_THAT(lines(g_noFltsimFiles), ElementsAre("none.cfg"));

    gf_clearScanCollections();
    // 99999999999 is larger than a 32-bit int can hold (2147483647). The file fails, but the
    // reason goes to the log only, not to the list of invalid files.
    EXPECT_FALSE(lf_checkFltsimNumbering({"[fltsim.0]", "[fltsim.99999999999]"}, "big.cfg"));
    EXPECT_TRUE(logHas("===> fltsim num [fltsim.99999999999] incorrect"));
    EXPECT_THAT(lines(g_invalidCfgFiles), IsEmpty());
}

TEST_F(CfgReader, TypeFromAtcModel)
{
    // The first atc_model line in the file decides, whatever section it stands in, so the later
    // A320 is ignored.
    EXPECT_EQ(lf_typeFromAtcModel("a.cfg", {"[fltsim.0]", "  Atc_Model = B744 ", "atc_model=A320"}), "B744");
    EXPECT_EQ(lf_typeFromAtcModel("b.cfg", {"atc_model=B737-800"}), "B738");
    EXPECT_EQ(lf_typeFromAtcModel("c.cfg", {"atc_model=Boeing"}), "");
    EXPECT_EQ(lf_typeFromAtcModel("d.cfg", {"[General]", "atc_model="}), "");
    EXPECT_EQ(lf_typeFromAtcModel("e.cfg", {"atc_model=b738"}), "");  // codes are case-sensitive
    // A known misspelling is corrected and noted; it does not appear among the invalid codes.
    EXPECT_THAT(g_codeFixes, ElementsAre("Model fix: B737-800 found in b.cfg changed into B738"));
    // The code is padded to 16 characters so that the file names line up in the report.
    EXPECT_THAT(lines(g_invalidAircraftCodes), ElementsAre("Boeing           in c.cfg", "b738             in e.cfg"));
    // An atc_model line without a value is reported in the same way as a missing line.
    EXPECT_THAT(lines(g_invalidCfgFiles), ElementsAre("Line atc_model= is missing in [General] section of d.cfg"));
}

TEST_F(CfgReader, EveryEncodingAndLineEndGivesTheSameRecords)
{
    struct Case {
        CfgEncoding encoding;
        LineEnd lineEnd;
        std::string title;  // as written
    };
    // The titles all differ because the collections are not cleared between these cases, and a
    // title met a second time gives no record. The last literal is split because the letters b, e
    // and c after FC would otherwise be read as more hexadecimal digits.
    const std::vector<Case> cases = {
        {CfgEncoding::Utf16Le, LineEnd::CrLf, "Boeing 737-800 Lufthansa B\xC3\xB6rdeland"},
        {CfgEncoding::Utf16Le, LineEnd::Lf, "Boeing 737-800 Lufthansa \xE2\x9C\x88 Jet"},
        {CfgEncoding::Utf8Bom, LineEnd::CrLf, "Boeing 737-800 Lufthansa M\xC3\xBCnchen"},
        {CfgEncoding::Utf8, LineEnd::CrLf, "Boeing 737-800 Lufthansa K\xC3\xB6ln"},
        {CfgEncoding::Utf8, LineEnd::Lf, "Boeing 737-800 Lufthansa Plain"},
        {CfgEncoding::EightBit, LineEnd::CrLf, "Boeing 737-800 Lufthansa L\xFC" "beck"},  // Latin-1 byte kept
    };
    int n = 0;
    for (const Case& c : cases) {
        AircraftSpec spec;
        spec.atcModel = "B738";
        spec.encoding = c.encoding;
        spec.lineEnd = c.lineEnd;
        FltsimSpec section = livery(c.title, "DLH, EWG");
        section.atcId = "D-ABCD";
        section.parkingTypes = "GATE";
        spec.sections = {section};
        const fs::path file = writeAircraft(root() / ("enc" + std::to_string(n++)), spec);
        const std::list<LiveryData> records = readCfg(file, 3);
        // One section with two airline codes gives two records that share the other values.
        ASSERT_EQ(records.size(), 2u) << c.title;
        for (const LiveryData& record : records) {
            EXPECT_EQ(record.title, c.title);
            EXPECT_EQ(record.type, "B738");
            EXPECT_EQ(record.atc_id, "D-ABCD");
            // The number passed to readCfg() has to arrive in the records unchanged.
            EXPECT_EQ(record.priority, 3);
            EXPECT_FALSE(record.cargo);
        }
        EXPECT_THAT(airlines(records), ElementsAre("DLH", "EWG"));
    }
    EXPECT_THAT(lines(g_incompleteSections), IsEmpty());
    // The task counter is back at zero once the files have been read; a file that forgot to count
    // down would show here.
    EXPECT_EQ(g_runningTasks.load(), 0);
}

// A UTF-16 file with a unit that cannot be converted keeps all its sections: the unit becomes
// U+FFFD, and a warning and a report line name the file. Both readers alike.
TEST_F(CfgReader, AnInvalidUtf16UnitIsReplacedAndTheSectionsStay)
{
    struct Case {
        const char* name;
        bool ivao;
        std::string (*spoil)(std::string bytes);  // the file's bytes with one fault
        std::string secondTitle;                  // as read
    };
    // The UTF-16 little-endian bytes of an ASCII text.
    static const auto wide = [](std::string_view text) {
        std::string bytes;
        for (const char c : text) bytes += {c, '\0'};
        return bytes;
    };
    // Swaps the t of the second title for another unit, so only that character is lost. UTF-16
    // little endian stores the low byte first: 00 D8 is the unit D800. Both helpers are static
    // because the lambdas in the table become plain function pointers and so cannot capture local
    // variables.
    static const auto replaceUnit = [](std::string bytes, const char* lowByte, const char* highByte) {
        const std::size_t at = bytes.find(wide("two"));
        bytes[at] = *lowByte;
        bytes[at + 1] = *highByte;
        return bytes;
    };
    // U+FFFD in UTF-8, the form in which the titles are compared.
    const std::string replacement = "\xEF\xBF\xBD";
    // With an odd byte at the end of the file both titles stay whole, yet it still counts as one
    // invalid unit. A high surrogate without its partner and a low one on its own are each
    // replaced by one character.
    const std::vector<Case> cases = {
        {"odd final byte", false, [](std::string bytes) { return bytes + "x"; }, "B738 DLH two"},
        {"lone high surrogate", false, [](std::string bytes) { return replaceUnit(bytes, "\x00", "\xD8"); },
         "B738 DLH " + replacement + "wo"},
        {"lone low surrogate", false, [](std::string bytes) { return replaceUnit(bytes, "\x00", "\xDC"); },
         "B738 DLH " + replacement + "wo"},
        {"IVAO file, lone high surrogate", true, [](std::string bytes) { return replaceUnit(bytes, "\x00", "\xD8"); },
         "B738 DLH " + replacement + "wo"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also forgets the registered titles; without this the second case would get no records,
        // since the titles repeat.
        gf_clearScanCollections();
        AircraftSpec spec;
        spec.atcModel = "B738";
        spec.encoding = CfgEncoding::Utf16Le;
        spec.sections = {livery("B738 DLH one", "DLH"), livery("B738 DLH two", "DLH")};
        // The IVAO reader gets its own folder layout, below a separate parent for each case.
        const fs::path folder = c.ivao ? root() / ("v" + std::to_string(n++)) / "IVAO_MTL" / "IVAO_B738"
                                       : root() / ("u" + std::to_string(n++));
        const fs::path file = writeAircraft(folder, spec);
        // The file is first written correctly and then overwritten with the damaged bytes, so the
        // fault is the only difference.
        writeFileBytes(file, c.spoil(readFileBytes(file)));
        const std::list<LiveryData> records = c.ivao ? readIvao(file) : readCfg(file);
        std::vector<std::string> read;
        for (const LiveryData& record : records) read.push_back(record.title);
        EXPECT_THAT(read, ElementsAre("B738 DLH one", c.secondTitle));
        const std::string line = file.string() + " contains 1 invalid UTF-16 unit, replaced by U+FFFD";
        EXPECT_TRUE(logHas("===> " + line));
        // The report holds this one line, so the damage is reported once for the file and not for
        // each section.
        EXPECT_THAT(lines(g_invalidCfgFiles), ElementsAre(line));
    }
    EXPECT_EQ(g_runningTasks.load(), 0);
}

TEST_F(CfgReader, PlacesAreFoundInAnyLetterCase)
{
    AircraftSpec spec;
    spec.atcModel = "A320";
    FltsimSpec section = livery("Airbus A320 Air France", "AFR");
    section.model = "Fan";
    section.texture = "afr";
    section.sim = "A320";
    spec.sections = {section};
    // The places are made by hand below, in a letter case that differs from the one in the file.
    spec.makePlaces = false;
    const fs::path file = writeAircraft(root() / "airbus", spec);
    // The section asks for Fan, afr and A320. On a file system that tells upper from lower case,
    // none of these names would be found by simply opening them.
    fs::create_directories(root() / "airbus" / "MODEL.fan");
    fs::create_directories(root() / "airbus" / "Texture.AFR");
    std::ofstream(root() / "airbus" / "a320.AIR") << "air";
    EXPECT_THAT(airlines(readCfg(file)), ElementsAre("AFR"));

    // A name with a sub-folder in either separator and letter case.
    gf_clearScanCollections();
    section.title = "Airbus A320 Air France shared";
    // The name is relative to the aircraft folder, so the file looked for is SHARED/A320.air
    // beside it. Every part of the path, and not just the last, has to be matched without regard
    // to case.
    section.sim = "..\\Shared\\a320";
    spec.sections = {section};
    // Rewrites the configuration only; the model and texture folders made above are used again.
    writeAircraft(root() / "airbus", spec);
    fs::create_directories(root() / "SHARED");
    std::ofstream(root() / "SHARED" / "A320.air") << "air";
    EXPECT_THAT(airlines(readCfg(file)), ElementsAre("AFR"));
}

TEST_F(CfgReader, TheFirstMissingPlaceRejectsTheSection)
{
    struct Case {
        const char* make;  // places made: m(odel), t(exture), a(ir)
        std::string missing;
    };
    // The places are tested in the order model, texture, air file, and the first one missing ends
    // the test. With only the air file made, model is reported and the texture, missing as well,
    // is not.
    const std::vector<Case> cases = {
        {"ta", "model"}, {"ma", "texture.DLH"}, {"mt", "B738.air"}, {"a", "model"}, {"mta", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        gf_clearScanCollections();
        AircraftSpec spec;
        spec.atcModel = "B738";
        spec.sections = {livery("Boeing 737-800 Lufthansa " + std::to_string(n), "DLH")};
        spec.makePlaces = false;
        const fs::path folder = root() / ("places" + std::to_string(n++));
        const fs::path file = writeAircraft(folder, spec);
        const std::string make = c.make;
        if (make.find('m') != std::string::npos) fs::create_directories(folder / "model");
        if (make.find('t') != std::string::npos) fs::create_directories(folder / "texture.DLH");
        if (make.find('a') != std::string::npos) std::ofstream(folder / "B738.air") << "air";
        const std::list<LiveryData> records = readCfg(file);
        if (c.missing.empty()) {
            EXPECT_EQ(records.size(), 1u);
            EXPECT_THAT(lines(g_incompleteSections), IsEmpty());
        } else {
            EXPECT_THAT(records, IsEmpty()) << c.make;
            // One line for the section, naming the full path that was looked for.
            EXPECT_THAT(lines(g_incompleteSections), ElementsAre((folder / c.missing).string() + " [fltsim.0] does not exist"));
        }
    }
}

TEST_F(CfgReader, SectionRulesAndTheirRejections)
{
    struct Case {
        std::string name;
        std::vector<std::string> extra;  // lines after title, sim, texture
        std::vector<std::string> airlines;
        std::vector<std::string> incomplete;  // after "<folder> [fltsim.0]"
    };
    const std::string defaultCodes = "atc_parking_codes=DLH";
    // A commented second title is ignored, but for the codes, types and atc_id keys a further line
    // counts even when it is commented out, or when it merely begins with the key as
    // atc_parking_types_x does. Any such repeat rejects the whole section, including codes already
    // read. A code repeated within one line, as DLH in the first case, gives a single record.
    const std::vector<Case> cases = {
        {"two codes", {"atc_parking_codes=DLH, BAW,DLH"}, {"BAW", "DLH"}, {}},
        {"second title", {"title=Other", defaultCodes}, {}, {" has more than one title key"}},
        {"commented second title", {"//title=Other", defaultCodes}, {"DLH"}, {}},
        {"second codes line", {defaultCodes, "// atc_parking_codes=BAW", "atc_parking_types=GATE"}, {}, {" has more than one atc_parking_codes key"}},
        {"second types line", {"atc_parking_types=GATE", "atc_parking_types_x", defaultCodes}, {}, {" has more than one atc_parking_types key"}},
        {"second atc_id line", {"atc_id=D-ABCD", "//atc_id=D-ABCE", defaultCodes}, {}, {", has more than one atc_id key"}},
        {"no codes", {}, {}, {" empty atc_parking_codes="}},
        {"codes after a rejecting line are not read", {"title=x", defaultCodes}, {}, {" has more than one title key"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        gf_clearScanCollections();
        // The codes are left empty here and come from the extra lines, which lets a case decide
        // where they stand or leave them out.
        FltsimSpec section = livery("Boeing 737-800 " + c.name, "");
        section.extraLines = c.extra;
        const std::string folderName = "rules" + std::to_string(n++);
        const fs::path file = writeOne({section}, "B738", folderName);
        EXPECT_EQ(airlines(readCfg(file)), c.airlines) << c.name;
        std::vector<std::string> incomplete;
        for (const std::string& tail : c.incomplete) {
            // The atc_id message has a comma after the folder as well, so the separator depends on
            // how the tail begins.
            const std::string separator = tail.starts_with(",") ? ", [fltsim.0]" : " [fltsim.0]";
            incomplete.push_back((root() / folderName).string() + separator + tail);
        }
        // An accepted section must leave the report empty, and a rejected one adds exactly one
        // line.
        EXPECT_EQ(lines(g_incompleteSections), incomplete) << c.name;
    }

    gf_clearScanCollections();
    FltsimSpec untitled = livery("", "DLH");
    const fs::path file = writeOne({untitled}, "B738", "untitled");
    EXPECT_THAT(readCfg(file), IsEmpty());
    EXPECT_THAT(lines(g_incompleteSections), ElementsAre((root() / "untitled").string() + " [fltsim.0] misses title"));

    gf_clearScanCollections();
    // A title on this list is dropped on purpose, so it gives neither a record nor a report line.
    g_dontUseTitles = {"Boeing 737-800 Lufthansa retro"};
    const fs::path dontUse = writeOne({livery("Boeing 737-800 Lufthansa retro", "DLH")}, "B738", "dontuse");
    EXPECT_THAT(readCfg(dontUse), IsEmpty());
    EXPECT_THAT(lines(g_incompleteSections), IsEmpty());
}

TEST_F(CfgReader, AirlineCodesOfOneSection)
{
    struct Case {
        std::string codes;
        std::string parkingTypes;
        std::vector<std::string> airlines;
        std::vector<std::string> atcIds;
        bool cargo;
        std::vector<std::string> invalid;  // codes in the invalid airline list
        std::vector<std::string> fixes;
    };
    // A known code followed by X or C loses that letter: DLHX becomes DLH, while DLHY and
    // lower-case codes are invalid. Repeats are dropped before that step, so ZZZ,ZZZX still gives
    // two ZZZ records. With ZZZ in the list some registrations stay empty: one for ZZZ,AAL and two
    // for ZZZ,ZZZX,DLH. Cargo comes from the parking types in any letter case, not from the C. A
    // bad code, even an empty one, is listed without harm to the good ones.
    const std::vector<Case> cases = {
        {"DLH, BAW,DLH", "", {"BAW", "DLH"}, {"D-ABCD", "D-ABCD"}, false, {}, {}},
        {"DLHX", "", {"DLH"}, {"D-ABCD"}, false, {}, {}},
        {"DLHC", "", {"DLH"}, {"D-ABCD"}, false, {}, {}},
        {"DLHY", "", {}, {}, false, {"DLHY"}, {}},
        {"dlhx", "", {}, {}, false, {"dlhx"}, {}},
        {"PRV", "", {"PVT"}, {"D-ABCD"}, false, {}, {"PRV"}},
        {"ZZZ,AAL", "", {"AAL", "ZZZ"}, {"D-ABCD", ""}, false, {}, {}},
        {"AAL,ZZZ,BAW", "", {"AAL", "BAW", "ZZZ"}, {"D-ABCD", "D-ABCD", ""}, false, {}, {}},
        {"ZZZ,ZZZX,DLH", "", {"DLH", "ZZZ", "ZZZ"}, {"D-ABCD", "", ""}, false, {}, {}},
        {"DLH", "gate, cargo", {"DLH"}, {"D-ABCD"}, true, {}, {}},
        {",DLH", "", {"DLH"}, {"D-ABCD"}, false, {""}, {}},
        {"GEC, FOO", "CARGO_PROP", {"GEC"}, {"D-ABCD"}, true, {"FOO"}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        gf_clearScanCollections();
        FltsimSpec section = livery("Boeing 737-800 codes " + std::to_string(n), c.codes);
        section.atcId = "D-ABCD";
        section.parkingTypes = c.parkingTypes;
        const fs::path file = writeOne({section}, "B738", "codes" + std::to_string(n++));
        const std::list<LiveryData> records = readCfg(file);
        // With FOO in the list GEC must still come through, so the comparison covers the complete
        // set of airlines.
        EXPECT_EQ(airlines(records), c.airlines) << c.codes;
        std::vector<std::string> atcIds;
        for (const LiveryData& record : records) {
            atcIds.push_back(record.atc_id);
            EXPECT_EQ(record.cargo, c.cargo) << c.codes;
            EXPECT_EQ(record.title, section.title);
        }
        // The registrations are compared in the order of the records.
        EXPECT_EQ(atcIds, c.atcIds) << c.codes;
        std::vector<std::string> invalid;
        // This list pads the code to 12 characters, not to 16 as the aircraft codes.
        for (const std::string& code : c.invalid) invalid.push_back(fmt::format("{:12} in {} [fltsim.0]", code, file.string()));
        EXPECT_EQ(lines(g_invalidAirlineCodes), invalid) << c.codes;
        std::vector<std::string> fixes;
        for (const std::string& code : c.fixes) fixes.push_back("Airl Fix: " + code + " found in " + file.string() + " changed into PVT");
        EXPECT_EQ(g_codeFixes, fixes) << c.codes;
        // The title is registered once, with the first record.
        EXPECT_EQ(g_liveryTitles.count(section.title), records.empty() ? 0u : 1u);
    }

    // A fixed code whose PVT is not an ICAO code of the database gives no record.
    gf_clearScanCollections();
    // The correction comes before the test against the database: XXX is first turned into PVT, and
    // PVT is then found to be unknown. This is why the report names PVT and not the code in the
    // file.
    g_icaoAirlines.erase("PVT");
    const fs::path file = writeOne({livery("Boeing 737-800 private", "XXX")}, "B738", "private");
    EXPECT_THAT(readCfg(file), IsEmpty());
    EXPECT_THAT(lines(g_invalidAirlineCodes), ElementsAre(fmt::format("{:12} in {} [fltsim.0]", "PVT", file.string())));
}

TEST_F(CfgReader, RegistrationRule)
{
    struct Case {
        std::vector<std::string> atcLines;
        std::string atcId;
        std::string logLine;  // empty: none expected
    };
    const std::string title = "Boeing 737-800 Lufthansa";
    // Text after a semicolon is a remark and is cut off. Two registrations in one line leave the
    // field empty without a word, whereas a wild card, a missing value and an empty part between
    // commas are logged. D-ABCDEFGHIJK has 13 characters, one more than the 12 allowed. In the
    // last two cases a second atc_id line is accepted; after a line that did set a value it would
    // reject the section.
    const std::vector<Case> cases = {
        {{"atc_id=D-ABCD ; remark"}, "D-ABCD", ""},
        {{"atc_id=D-ABCD,D-ABCE"}, "", ""},
        {{"atc_id=D-AB*"}, "", "===> " + title + " D-AB* wild cards no longer supported, atc_id skipped "},
        {{"atc_id=D-ABCDEFGHIJK"}, "", "regcode: D-ABCDEFGHIJK, has more than 12 chars or contains UTF16 chars in \"" + title + "\"?"},
        {{"atc_id=;remark"}, "", "invalid atc_id= ==> in: " + title},
        {{"atc_id=D-ABCD,,D-ABCE"}, "", "empty regcode in " + title + " D-ABCD,,D-ABCE"},
        // A line that leaves atc_id empty does not count as set: the next one is read.
        {{"atc_id=D-ABCD,D-ABCE", "atc_id=D-AIBL"}, "D-AIBL", ""},
        {{"atc_id=;x", "atc_id=D-AIBL"}, "D-AIBL", "invalid atc_id= ==> in: " + title},
    };
    int n = 0;
    for (const Case& c : cases) {
        gf_clearScanCollections();
        // Starts an empty log for each case, since some cases require that nothing is logged.
        gf_closeLog();
        gf_openLog();
        FltsimSpec section = livery(title, "");
        section.extraLines = c.atcLines;
        // Without a codes line the section would be rejected for empty codes, and there would be
        // no record whose registration could be checked.
        section.extraLines.push_back("atc_parking_codes=DLH");
        const fs::path file = writeOne({section}, "B738", "reg" + std::to_string(n++));
        const std::list<LiveryData> records = readCfg(file);
        // A bad registration costs only the field, not the livery.
        ASSERT_EQ(records.size(), 1u) << c.atcLines.front();
        EXPECT_EQ(records.front().atc_id, c.atcId) << c.atcLines.front();
        if (c.logLine.empty()) {
            EXPECT_THAT(logLines(), IsEmpty()) << c.atcLines.front();
        } else {
            EXPECT_TRUE(logHas(c.logLine)) << c.logLine;
        }
    }
}

TEST_F(CfgReader, SectionsEndAtABracketNearTheLineStart)
{
    // A bracket after at most five blanks ends a section. The remark with six blanks therefore
    // stays inside the first section, and its DLH line is still read. In the second section the
    // bracket after five blanks ends it before its codes. The BAW line under [General] belongs to
    // no livery, so it does not count as a second codes line for the first section.
    const std::vector<std::string> cfg = {
        "; comment before any section",
        "title=Not in a section",
        "  [fltsim.0]",
        "title=Boeing 737-800 first",
        "sim=B738",
        "      [remark] six blanks before the bracket: still the section",
        "atc_parking_codes=DLH",
        "",
        "\r",
        "// trailing comment",
        "[General]",
        "atc_model=B738",
        "atc_parking_codes=BAW",
        "[fltsim.1]",
        "title=Boeing 737-800 second",
        "sim=B738",
        "     [x] five blanks: ends the section",
        "atc_parking_codes=BAW",
    };
    writeTextLines(root() / "split" / "aircraft.cfg", cfg);
    // The sections name no model or texture, so the plain folder names are needed; without them
    // both sections would be rejected for a missing place.
    fs::create_directories(root() / "split" / "model");
    fs::create_directories(root() / "split" / "texture");
    std::ofstream(root() / "split" / "B738.air") << "air";
    const std::list<LiveryData> records = readCfg(root() / "split" / "aircraft.cfg");
    EXPECT_THAT(airlines(records), ElementsAre("DLH"));
    EXPECT_EQ(records.front().title, "Boeing 737-800 first");
    // The title and sim of the second section were read, but its codes fell outside, so that is
    // the reason reported.
    EXPECT_THAT(lines(g_incompleteSections), ElementsAre((root() / "split").string() + " [fltsim.1] empty atc_parking_codes="));

    // The trailing empty and comment lines are dropped before the section is read.
    std::vector<std::string> section = {"[fltsim.0]", "title=x", "", "\r", "//c", "// d", ""};
    lf_dropTrailingLines(section);
    // Lines are taken off from the end up to the first one with content; a line that holds just a
    // carriage return counts as empty.
    EXPECT_THAT(section, ElementsAre("[fltsim.0]", "title=x"));
}

TEST_F(CfgReader, FilesThatYieldNothing)
{
    // Missing file; no headers (listed, and its atc_model still tested); bad numbering; no atc_model.
    EXPECT_THAT(readCfg(root() / "missing" / "aircraft.cfg"), IsEmpty());
    // Concorde is no known type. It must be listed even though the file has no livery section to
    // use it.
    writeTextLines(root() / "empty" / "aircraft.cfg", {"[General]", "atc_model=Concorde"});
    EXPECT_THAT(readCfg(root() / "empty" / "aircraft.cfg"), IsEmpty());
    AircraftSpec gap;
    gap.atcModel = "B738";
    gap.sections = {livery("t0", "DLH"), livery("t1", "DLH")};
    // Written as a valid file first, so its model, texture and air file exist and the numbering is
    // the only thing wrong.
    const fs::path gapFile = writeAircraft(root() / "gap", gap);
    std::vector<std::string> gapLines = aircraftCfgLines(gap);
    // Turns the headers 0 and 1 into 0 and 2.
    std::replace(gapLines.begin(), gapLines.end(), std::string("[fltsim.1]"), std::string("[fltsim.2]"));
    writeTextLines(gapFile, gapLines);
    EXPECT_THAT(readCfg(gapFile), IsEmpty());
    // An empty model value stands for a file without a usable atc_model line.
    const fs::path noModel = writeOne({livery("t2", "DLH")}, "", "nomodel");
    EXPECT_THAT(readCfg(noModel), IsEmpty());

    const std::string empty = (root() / "empty" / "aircraft.cfg").string();
    // The lists are compared in full, so the missing file must not appear in any of them.
    EXPECT_THAT(lines(g_noFltsimFiles), ElementsAre(empty));
    EXPECT_THAT(lines(g_invalidAircraftCodes), ElementsAre(fmt::format("{:16} in {}", "Concorde", empty)));
    EXPECT_THAT(lines(g_invalidCfgFiles),
                ElementsAre(gapFile.string() + " contains non-consecutive [fltsim.x] numbers at .x=2",
                            "Line atc_model= is missing in [General] section of " + noModel.string()));
    // Leaving early, for whatever reason, must still bring the task counter back to zero.
    EXPECT_EQ(g_runningTasks.load(), 0);
}

// Titles are unique over all files of a scan, and the file read first keeps its title. The
// collections are deliberately not cleared between the two reads.
TEST_F(CfgReader, ATitleMetAgainGivesNoRecord)
{
    const fs::path first = writeOne({livery("Boeing 737-800 Lufthansa", "DLH")}, "B738", "first");
    const fs::path second = writeOne({livery("Boeing 737-800 Lufthansa", "BAW, DLH, KLM")}, "B738", "second");
    EXPECT_THAT(airlines(readCfg(first)), ElementsAre("DLH"));
    EXPECT_THAT(readCfg(second), IsEmpty());
    const std::string line = (root() / "second").string() + " [fltsim.0] title \"Boeing 737-800 Lufthansa\" already exists";
    // The title is tested for each airline code, so the three codes of the second file give three
    // equal lines.
    EXPECT_THAT(lines(g_incompleteSections), ElementsAre(line, line, line));
}

TEST_F(CfgReader, ASectionThatFailsThrowsOnWithItsLogLines)
{
    // A status query that fails other than with "not found": a place below a file.
    FltsimSpec section = livery("Boeing 737-800 looped", "DLH");
    // With this model name the reader looks for the folder model.loop.
    section.model = "loop";
    const fs::path file = writeOne({section}, "B738", "looped");
    // The real folder has to go first, since a link cannot be created over an existing name.
    fs::remove_all(root() / "looped" / "model.loop");
    // The link points to itself, so following it fails with an error that is not "not found". The
    // reader must not treat that as a missing model.
    fs::create_symlink("model.loop", root() / "looped" / "model.loop");
    EXPECT_THROW(readCfg(file), fs::filesystem_error);
    // The exception is logged twice on its way out, once for the section and once for the file,
    // before it reaches the caller.
    EXPECT_TRUE(logContains("exception in lf_procesFltSimSection: "));
    EXPECT_TRUE(logContains("exception in lf_searchLiveriesinFile " + file.string() + ": "));
    // The counter has to be lowered on the way out of an exception too; otherwise code that waits
    // for zero would never go on.
    EXPECT_EQ(g_runningTasks.load(), 0);
}

}  // namespace
}  // namespace vrx::testing
