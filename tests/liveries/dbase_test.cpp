/*
 * Reads database texts into the global containers and checks both their contents and the lookups
 * that answer from them. Most tests start from a DbaseContent, change it or the XML made from it,
 * read it, and then compare the globals and the log lines. The containers are shared and a new
 * reading replaces what the one before left, so a lookup must follow the reading it depends on. A
 * failed reading throws and leaves the file in place, while a completed one deletes it, and
 * several tests use the file's presence as a sign of the outcome.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include <pugixml.hpp>

#include "liveries_fixture.h"

namespace vrx::testing {
namespace {

// Metres in a nautical mile. Half spans are held in nautical miles, so 34 metres become 34 * 0.5 /
// 1852, about 0.00918.
constexpr double kNm = 1852.0;

class DbaseTest : public LiveriesFixture {
protected:
    // The database text of the content, changed by `edit` on its document.
    template <typename Edit>
    static std::string editedXml(const DbaseContent& content, Edit edit)
    {
        // Generates the normal text, parses it, lets the caller alter the tree and writes it out
        // again. This reaches states built directly in XML, such as a removed section, a stray
        // comma or a code left unscrambled.
        pugi::xml_document document;
        document.load_string(dbaseXml(content).c_str());
        edit(document);
        std::ostringstream out;
        document.save(out);
        return out.str();
    }

    // The message of the exception the reading throws ("" when it does not throw).
    std::string readFailure(const std::string& xml)
    {
        // An empty result means success, so a test can compare with "" where it expects no
        // exception and with the full message where it expects one.
        try {
            readDbaseText(xml);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(DbaseTest, SectionsInAnyOrderFillEveryContainer)
{
    // The same expectations run after both layouts. Since the second pass reads into containers
    // the first one filled, exact sizes also show that nothing was added twice.
    for (const auto layout : {SectionLayout::TopLevel, SectionLayout::Reversed}) {
        SCOPED_TRACE(static_cast<int>(layout));
        DbaseContent content = referenceDbase();
        content.registrations = {{"D-AIBL", "DLH", "A319", "", false}, {"N401UP", "UPS", "B744", "", true}};
        writeTextFile(dbasePath(), dbaseXml(content, layout));
        ASSERT_TRUE(gf_readDbaseFile(dbasePath()));

        EXPECT_EQ(g_validModels.size(), fixtureTypes().size());
        EXPECT_EQ(g_icaoAirlines.size(), fixtureAirlines().size() + 2);
        EXPECT_TRUE(g_icaoAirlines.contains("ZZZ"));
        EXPECT_TRUE(g_icaoAirlines.contains("DLH"));
        EXPECT_EQ(g_cargoOperators, (std::set<std::string>{"BOX", "CLX", "FDX", "GEC", "UPS"}));
        EXPECT_EQ(g_cargoTypes, (std::set<std::string>{"A306", "B744", "B77L", "MD11"}));
        ASSERT_EQ(g_similarTypeGroups.size(), 5u);
        EXPECT_EQ(g_similarTypeGroups[0], (std::vector<std::string>{"A20N", "A21N", "A319", "A320", "A321"}));
        EXPECT_EQ(g_publishers, (std::vector<std::vector<std::string>>{{"Aerosoft", "AS"}, {"FlyTampa"}, {"ORBX", "Orbx"}}));
        EXPECT_EQ(g_modelFixes.size(), 2u);
        EXPECT_EQ(g_modelFixes.at("B38X"), "B38M");
        EXPECT_EQ(g_pvtFixes, (std::set<std::string>{"NJE", "PRV"}));
        EXPECT_EQ(g_simaddonsP3D, (std::set<std::string>{"EDDF", "EGLL", "KJFK"}));
        ASSERT_EQ(g_thirdparties.size(), 2u);
        EXPECT_EQ(g_thirdparties[0].pub, "FlyTampa");
        EXPECT_EQ(g_thirdparties[0].arpts, (std::vector<std::string>{"EHAM85", "LOWW40"}));
        ASSERT_EQ(g_dbase.size(), 2u);
        EXPECT_EQ(g_dbase.at("D-AIBL").airl, "DLH");
        EXPECT_EQ(g_dbase.at("D-AIBL").type, "A319");
        EXPECT_FALSE(g_dbase.at("D-AIBL").cargo);
        EXPECT_TRUE(g_dbase.at("N401UP").cargo);

        EXPECT_DOUBLE_EQ(gf_halfWingSpan("B738"), fixtureType("B738").wingspanMetres * 0.5 / kNm);
        // Computed with the same operations as the expected half spans, so the maximum over the
        // fixture's types can be compared as a double.
        double widest = 0.0;
        for (const auto& type : fixtureTypes()) {
            widest = std::max(widest, type.wingspanMetres * 0.5 / kNm);
        }
        EXPECT_DOUBLE_EQ(g_maxHalfWingSpan, widest);
        // The file is consumed by a complete reading, which is why the next layout has to write it
        // again.
        EXPECT_FALSE(std::filesystem::exists(dbasePath()));
        EXPECT_TRUE(logHas("   2 fixes"));
        EXPECT_TRUE(logHas("   2 PVT fixes"));
        EXPECT_TRUE(logHas("2 dbase records read"));
    }
}

TEST_F(DbaseTest, CategoriesOfTheReferenceTypesFollowTheFixtureRule)
{
    readDbase(referenceDbase());
    const std::vector<std::pair<std::string, AircraftCategory>> cases = {
        {"B738", AircraftCategory::Large},    {"AT76", AircraftCategory::Large},
        {"A388", AircraftCategory::Heavy},    {"B744", AircraftCategory::Heavy},
        {"C172", AircraftCategory::Light},    {"BE20", AircraftCategory::Light},
        {"LJ35", AircraftCategory::Buzjets},  {"CL60", AircraftCategory::Buzjets},
        {"F16", AircraftCategory::HighPerf},  {"F18H", AircraftCategory::HighPerf},
        {"A109", AircraftCategory::Rotorcraft}, {"V22", AircraftCategory::Rotorcraft},
        {"ZZZZ", AircraftCategory::Light},    {"", AircraftCategory::Light},
    };
    // The last two cases fix the fallback: an unknown type and an empty one both count as Light
    // instead of failing.
    for (const auto& [type, category] : cases) {
        EXPECT_EQ(gf_categoryOfType(type), category) << type;
    }
}

TEST_F(DbaseTest, BrokenFilesAndMissingSections)
{
    // One root around every section: the sections are not found.
    EXPECT_EQ(readFailure(dbaseXml(referenceDbase(), SectionLayout::InsideRoot)),
              "61: In an xml file section aircrafts aircraft types is empty ");
    EXPECT_TRUE(std::filesystem::exists(dbasePath()));

    // Cutting the text after 300 characters leaves XML that cannot be parsed, which gives error 60
    // rather than the 61 of an empty section.
    const std::string broken = dbaseXml(referenceDbase()).substr(0, 300);
    const std::string message = readFailure(broken);
    // Searching backwards from position 0 can match just at the start, so this compares the
    // beginning and leaves the parser's own reason open.
    EXPECT_EQ(message.rfind("60: \"" + dbasePath().string() + "\" not read because of ", 0), 0u) << message;
    EXPECT_TRUE(std::filesystem::exists(dbasePath()));

    // Each required section, emptied, gives 61 with its own names.
    const std::vector<std::pair<void (*)(DbaseContent&), std::string>> required = {
        {[](DbaseContent& c) { c.validModels.clear(); }, "aircrafts aircraft types"},
        {[](DbaseContent& c) { c.highPerformance.clear(); }, "high_performance hpf types"},
        {[](DbaseContent& c) { c.heavy.clear(); }, "heavy hvy types"},
        {[](DbaseContent& c) { c.large.clear(); }, "large lar types"},
        {[](DbaseContent& c) { c.buzjet.clear(); }, "buzjet bzj types"},
        {[](DbaseContent& c) { c.rotorcraft.clear(); }, "rotorcraft rot types"},
        {[](DbaseContent& c) { c.cargoTypes.clear(); }, "cargo_types cargo_type types"},
        {[](DbaseContent& c) { c.airlines.clear(); }, "ICAO_airlines ICAO codes"},
        {[](DbaseContent& c) { c.cargoOperators.clear(); }, "cargo_operators ICAO codes"},
        {[](DbaseContent& c) { c.pvtFixes.clear(); }, "PVT_fixes fx types"},
        {[](DbaseContent& c) { c.simaddons.clear(); }, "simaddonsP3D simaddonP3D arpts"},
    };
    for (const auto& [empty, names] : required) {
        // A fresh reference for each case keeps one section empty at a time; otherwise an earlier
        // emptied section could be the one reported.
        DbaseContent content = referenceDbase();
        empty(content);
        EXPECT_EQ(readFailure(dbaseXml(content)), "61: In an xml file section " + names + " is empty ");
        EXPECT_TRUE(logHas("===> " + dbasePath().string() + " not read: 61: In an xml file section " + names +
                           " is empty "));
    }
    // The optional sections may be missing altogether.
    const std::string optionalMissing = editedXml(referenceDbase(), [](pugi::xml_document& d) {
        // Removing the elements themselves differs from emptying them: the required sections above
        // fail when empty, while these six may be absent without an exception.
        for (const char* name : {"similar_types", "publishers", "wingspans", "fixes", "thirdpartiesP3D", "dbase"}) {
            d.remove_child(name);
        }
    });
    EXPECT_EQ(readFailure(optionalMissing), "");
    EXPECT_TRUE(g_similarTypeGroups.empty());
    EXPECT_TRUE(g_publishers.empty());
    // A missing fixes section skips its summary line, so the log does not even report zero.
    EXPECT_FALSE(logHas("   0 fixes"));
}

TEST_F(DbaseTest, ListsWithEmptyItemsAndEmptyGroups)
{
    const std::string xml = editedXml(referenceDbase(), [](pugi::xml_document& d) {
        auto aircraft = d.child("aircrafts").append_child("aircraft");
        // The list becomes two scrambled types with an empty item between them and a trailing
        // comma. The empty item is stored like a type, and the items after it are still read.
        aircraft.append_attribute("types") = (gf_encryptType("XA1") + ",," + gf_encryptType("XA2") + ",").c_str();
        d.child("similar_types").append_child("similar");  // no types: an empty group
        auto publishers = d.child("publishers");
        publishers.append_child("pub");  // no names: an empty group
        // The three reference groups plus the empty one make 4, so this repeated group adds
        // nothing. Publisher groups are unique and sorted, unlike similar groups, which keep the
        // file's order.
        publishers.append_child("pub").append_attribute("names") = "FlyTampa";  // repeated text
    });
    readDbaseText(xml);
    EXPECT_TRUE(g_validModels.contains("XA1"));
    EXPECT_TRUE(g_validModels.contains("XA2"));
    EXPECT_TRUE(g_validModels.contains(""));  // the middle item
    // The lookup refuses an empty model by itself; being in the set is not enough.
    EXPECT_FALSE(gf_isValidModel(""));
    ASSERT_EQ(g_similarTypeGroups.size(), 6u);
    EXPECT_TRUE(g_similarTypeGroups.back().empty());
    ASSERT_EQ(g_publishers.size(), 4u);
    EXPECT_TRUE(g_publishers.front().empty());  // "" sorts first
}

TEST_F(DbaseTest, Wingspans)
{
    DbaseContent content = referenceDbase();
    // Four edge cases at once: a normal span, a second span for the same type, a type without
    // metres and a type that is not a valid model.
    content.wingspans = {{"B738", "35.78"}, {"B738", "60"}, {"A320", ""}, {"QQQQ", "10"}};
    readDbase(content);
    EXPECT_DOUBLE_EQ(gf_halfWingSpan("B738"), 35.78 * 0.5 / kNm);  // the first entry stays
    EXPECT_DOUBLE_EQ(g_maxHalfWingSpan, 60 * 0.5 / kNm);           // the second one counts here
    EXPECT_DOUBLE_EQ(gf_halfWingSpan("A320"), 0.0);                // no meters
    EXPECT_TRUE(logHas("===> wingspan model QQQQ is no valid model, skipped"));
    // Large averages its two spans; the categories without a typed span take the average of all.
    const double large = (35.78 * 0.5 / kNm + 0.0) / 2;
    EXPECT_DOUBLE_EQ(g_categoryHalfWingSpans[static_cast<std::size_t>(AircraftCategory::Large)], large);
    // Both accepted types are Large, so the average over all spans equals the Large one, and the
    // categories without spans take that value. A plain division by their count of 0 would not be
    // finite.
    for (const auto category : {AircraftCategory::Light, AircraftCategory::Heavy, AircraftCategory::Rotorcraft}) {
        const double average = g_categoryHalfWingSpans[static_cast<std::size_t>(category)];
        EXPECT_TRUE(std::isfinite(average));
        EXPECT_DOUBLE_EQ(average, large);
    }
    EXPECT_DOUBLE_EQ(gf_halfWingSpan("C172"), large);  // a Light type without a span of its own

    // No valid entry at all: every average stays 0.
    content.wingspans = {{"QQQQ", "10"}};
    readDbase(content);
    for (const double average : g_categoryHalfWingSpans) {
        EXPECT_EQ(average, 0.0);
    }
}

TEST_F(DbaseTest, FixesAndRegistrationRecords)
{
    DbaseContent content = referenceDbase();
    // The second B38X is a duplicate and the last target is not a valid model, so one of the three
    // fixes remains and the log counts 1.
    content.fixes = {{"B38X", "B38M"}, {"B38X", "B738"}, {"XXXX", "NOPE"}};
    // The two D-ABCD records differ in their fields, so the checks can tell which one was kept.
    // The third has nothing but a registration and is still stored, with empty strings and no
    // cargo flag.
    content.registrations = {
        {"D-ABCD", "DLH", "A320", "EWG", true},
        {"D-ABCD", "BAW", "B738", "", false},
        {"G-EUPA", "", "", "", false},
    };
    readDbase(content);
    EXPECT_EQ(g_modelFixes.at("B38X"), "B38M");
    EXPECT_TRUE(logHas("===> wrong part of fix: \"B38X\", already exists, skipped"));
    EXPECT_TRUE(logHas("===> wrong fix XXXX->NOPE, the latter is not a valid model"));
    EXPECT_TRUE(logHas("   1 fixes"));
    EXPECT_EQ(g_dbase.at("D-ABCD").airl, "DLH");  // the first record stays
    EXPECT_EQ(g_dbase.at("D-ABCD").opr, "EWG");
    EXPECT_TRUE(logHas("===> regcode D-ABCD already exists"));
    const auto& bare = g_dbase.at("G-EUPA");
    EXPECT_EQ(bare.airl, "");
    EXPECT_EQ(bare.type, "");
    EXPECT_EQ(bare.opr, "");
    EXPECT_FALSE(bare.cargo);

    // Unscrambled, 4-character and overlong codes.
    const std::string plainAirline = editedXml(referenceDbase(), [](pugi::xml_document& d) {
        auto db = d.child("dbase").append_child("db");
        db.append_attribute("reg") = gf_encryptRegcode("D-EFGH").c_str();
        // A three-letter airline written in plain form is accepted as it stands, with a warning,
        // and the record is kept.
        db.append_attribute("airl") = "DLH";
    });
    readDbaseText(plainAirline);
    EXPECT_EQ(g_dbase.at("D-EFGH").airl, "DLH");
    EXPECT_TRUE(logHas("===> Unencrypted airline DLH in decrypt airl?"));
}

// A record or code that cannot be unscrambled is skipped with a warning naming the file and the
// entry; the records around it are read and the file is taken as read.
TEST_F(DbaseTest, AnEntryThatCannotBeUnscrambledIsSkipped)
{
    struct Case {
        const char* name;
        const char* attribute;
        std::string value;
        std::string warning;  // what the warning holds after the file's path
    };
    // One character over the limit of 24 that the warning names.
    const std::string overlong(25, 'A');
    const std::vector<Case> cases = {
        {"airline of four letters", "airl", "DLHX", "decrypt airl \"DLHX\" error"},
        {"operator of five letters", "opr", "EWGXY", "decrypt airl \"EWGXY\" error"},
        // Found by fuzzing: six characters, two of them outside ASCII, are eight bytes.
        {"airline of six characters in eight bytes", "airl", "m\xC2\xBF\xC2\xA2}.A",
         "decrypt airl \"m\xC2\xBF\xC2\xA2}.A\" error"},
        {"registration of 25 characters", "reg", overlong,
         "(reg \"" + overlong + "\") skipped, registration \"" + overlong + "\" has more than 24 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml = editedXml(referenceDbase(), [&](pugi::xml_document& d) {
            // The bad record stands between two good ones, so the test sees both that the reading
            // got past it and that it did not disturb the record before it.
            auto dbase = d.child("dbase");
            auto before = dbase.append_child("db");
            before.append_attribute("reg") = gf_encryptRegcode("D-AAAA").c_str();
            before.append_attribute("airl") = gf_encryptAirline("DLH").c_str();
            auto bad = dbase.append_child("db");
            bad.append_attribute("reg") = gf_encryptRegcode("D-BBBB").c_str();
            // Needed for the registration case, where the valid reg set above has to give way. In
            // the airline and operator cases there is nothing to remove, and the attribute is
            // simply added.
            bad.remove_attribute(c.attribute);
            bad.append_attribute(c.attribute) = c.value.c_str();
            auto after = dbase.append_child("db");
            after.append_attribute("reg") = gf_encryptRegcode("D-CCCC").c_str();
            after.append_attribute("airl") = gf_encryptAirline("BAW").c_str();
        });
        EXPECT_EQ(readFailure(xml), "");
        // The reference has no registrations of its own, so these two are the good neighbours.
        EXPECT_EQ(g_dbase.size(), 2u);
        EXPECT_EQ(g_dbase.at("D-AAAA").airl, "DLH");
        EXPECT_EQ(g_dbase.at("D-CCCC").airl, "BAW");
        EXPECT_FALSE(g_dbase.contains("D-BBBB"));
        // The offset depends on the generated text, so the check stops before the number and the
        // warning's ending is checked separately.
        EXPECT_TRUE(logContains("===> " + dbasePath().string() + ": db element at offset "));
        EXPECT_TRUE(logContains(c.warning));
        EXPECT_FALSE(std::filesystem::exists(dbasePath()));  // read to the end
    }

    // A code of the airline lists that cannot be unscrambled loses only itself.
    const std::string airlines = editedXml(referenceDbase(), [](pugi::xml_document& d) {
        auto icao = d.child("ICAO_airlines").append_child("ICAO");
        // A usable code and an unusable one share a single list, which shows that the loss is per
        // code and not per element.
        icao.append_attribute("codes") = (gf_encryptAirline("QQQ") + ",DLHX").c_str();
    });
    EXPECT_EQ(readFailure(airlines), "");
    EXPECT_TRUE(g_icaoAirlines.contains("QQQ"));
    EXPECT_TRUE(logHas("===> " + dbasePath().string() +
                       ": code \"DLHX\" of ICAO_airlines skipped, decrypt airl \"DLHX\" error"));
    // A section left without any code that can be unscrambled is an empty one.
    const std::string noneUsable = editedXml(referenceDbase(), [](pugi::xml_document& d) {
        // The reference operators are removed first; with them still there, the two bad codes
        // would be skipped and the section would not be empty.
        d.child("cargo_operators").remove_children();
        d.child("cargo_operators").append_child("ICAO").append_attribute("codes") = "DLHX,AB";
    });
    EXPECT_EQ(readFailure(noneUsable), "61: In an xml file section cargo_operators ICAO codes is empty ");

    // A wing span that is no finite number is refused like an invalid model.
    const std::string spans = editedXml(referenceDbase(), [](pugi::xml_document& d) {
        for (auto wingspan : d.child("wingspans").children("wingspan")) {
            // Types are scrambled in the file, so they are unscrambled for the comparison. If let
            // in, an infinite span would become the maximum and a nan would spread into every
            // average it is added to.
            if (gf_decryptType(wingspan.attribute("type").value()) == "A388") wingspan.attribute("meters") = "inf";
            if (gf_decryptType(wingspan.attribute("type").value()) == "B744") wingspan.attribute("meters") = "nan";
        }
    });
    EXPECT_EQ(readFailure(spans), "");
    EXPECT_FALSE(g_halfWingSpans.contains("A388"));
    EXPECT_FALSE(g_halfWingSpans.contains("B744"));
    // The other spans still count: the maximum is finite and above 0, so refusing two entries does
    // not drop the section.
    EXPECT_TRUE(std::isfinite(g_maxHalfWingSpan));
    EXPECT_GT(g_maxHalfWingSpan, 0.0);
    EXPECT_TRUE(logHas("===> " + dbasePath().string() + ": wingspan of A388 is no finite number \"inf\", skipped"));
}

TEST_F(DbaseTest, ARetryAfterAFailedReadingStartsClean)
{
    DbaseContent full = referenceDbase();
    full.registrations = {{"D-ABCD", "DLH", "A320", "", false}};
    readDbase(full);
    DbaseContent broken = referenceDbase();
    // The sections read before this one have already changed the globals when the exception
    // leaves, so the next reading meets a mix of old and partial contents.
    broken.pvtFixes.clear();  // fails after the type, airline and publisher sections were read
    EXPECT_THROW(readDbase(broken), UserErrorException);

    // Much smaller than the reference, with one entry in most containers, so anything left from
    // either earlier reading shows up in the sizes below.
    DbaseContent small;
    small.validModels = {"A320"};
    small.large = {"A320"};
    // B744 is missing from the valid models, yet the category and cargo sections take it: they
    // must not be empty, but their types are not required to be valid models here.
    small.heavy = small.buzjet = small.rotorcraft = small.highPerformance = small.cargoTypes = {"B744"};
    small.airlines = {"DLH"};
    small.cargoOperators = {"FDX"};
    small.pvtFixes = {"PRV"};
    small.simaddons = {"EDDF"};
    small.publishers = {"ORBX"};
    small.thirdparties = {{"ORBX", "YSSY1"}};
    small.similarGroups = {{"A320", "A321"}};
    small.wingspans = {{"A320", "34"}};
    readDbase(small);
    EXPECT_EQ(g_validModels, (std::set<std::string>{"A320"}));
    EXPECT_EQ(g_icaoAirlines, (std::set<std::string>{"DLH"}));
    EXPECT_EQ(g_publishers.size(), 1u);
    EXPECT_EQ(g_similarTypeGroups.size(), 1u);
    EXPECT_EQ(g_thirdparties.size(), 1u);
    EXPECT_EQ(g_halfWingSpans.size(), 1u);
    // Half of 34 metres is 17. A maximum kept from the reference with its wider types would be
    // larger.
    EXPECT_DOUBLE_EQ(g_maxHalfWingSpan, 17.0 / kNm);
    EXPECT_TRUE(g_dbase.empty());
}

TEST_F(DbaseTest, DownloadedDatabase)
{
    // No archive has been put in the folder yet, so the first call has to fail.
    DownloadFolder download("downloads");
    EXPECT_THROW(
        {
            try {
                // The inner block checks the message and throws again, because EXPECT_THROW looks
                // at the type of the exception and needs it to arrive.
                gf_readDbase();
            } catch (const SysErrorException& e) {
                EXPECT_STREQ(e.what(), "sys error 23: data base could not be read from on-line?");
                throw;
            }
        },
        SysErrorException);
    DbaseContent content = referenceDbase();
    content.registrations = {{"D-AIBL", "DLH", "A319", "", false}};
    // The same call now finds the archive in the download folder and reads the dbase.xml packed in
    // it, which is gone again afterwards.
    writeZip(download.path() / "dbase.zip", "dbase.xml", dbaseXml(content));
    EXPECT_TRUE(gf_readDbase());
    EXPECT_EQ(g_dbase.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dbasePath()));
}

TEST_F(DbaseTest, RegistrationTableGrowsAndKeepsTheFirstRecord)
{
    // Tests the table on its own, without a database. A failed find gives a null pointer, also on
    // an empty table, whereas at throws.
    FlatStringMap<DbaseRecord> table;
    EXPECT_EQ(table.find("X"), nullptr);
    for (int i = 0; i < 5000; ++i) {  // no reserve: grows on its own
        ASSERT_TRUE(table.tryEmplace("R" + std::to_string(i), DbaseRecord{"A" + std::to_string(i % 10), "", "", false}).second);
    }
    // R42 was stored with airline A2, since 42 % 10 is 2. A second insertion returns that entry
    // and drops the new value instead of overwriting it.
    const auto [entry, inserted] = table.tryEmplace("R42", DbaseRecord{"ZZZ", "", "", true});
    EXPECT_FALSE(inserted);
    EXPECT_EQ(entry->second.airl, "A2");
    EXPECT_EQ(table.size(), 5000u);
    // Samples every seventh key, 715 in all, to show that entries stay reachable after the table
    // has grown.
    for (int i = 0; i < 5000; i += 7) {
        const DbaseRecord* record = table.find("R" + std::to_string(i));
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(record->airl, "A" + std::to_string(i % 10));
    }
    EXPECT_EQ(table.find("R5000"), nullptr);
    EXPECT_EQ(table.find(""), nullptr);
    EXPECT_THROW(table.at("R-1"), std::out_of_range);
    EXPECT_EQ(table.begin()->first, "R0");  // insertion order
    // The index operator changes an existing entry in place and creates a missing one with default
    // fields, so R1 leaves the size alone and NEW raises it to 5001.
    table["R1"].airl = "BAW";
    table["NEW"].cargo = true;
    EXPECT_EQ(table.at("R1").airl, "BAW");
    EXPECT_TRUE(table.at("NEW").cargo);
    EXPECT_EQ(table.size(), 5001u);
    table.clear();
    EXPECT_TRUE(table.empty());
    // Looking up an old key after clear shows that the lookup side was emptied together with the
    // entries.
    EXPECT_EQ(table.find("R1"), nullptr);
}

// ---- lookups

TEST_F(DbaseTest, CategoryOrderValidModelsAndHalfSpans)
{
    DbaseContent content = referenceDbase();
    // The order in which categories are tested decides for a type listed in two of them, so
    // changing that order would change the result here.
    content.large.push_back("B744");  // also in heavy: large is tested first
    content.wingspans.emplace_back("B744", "64.4");
    readDbase(content);
    EXPECT_EQ(gf_categoryOfType("B744"), AircraftCategory::Large);
    EXPECT_TRUE(gf_isValidModel("B738"));
    // Model names are compared with their case, so callers have to pass them in capitals.
    EXPECT_FALSE(gf_isValidModel("b738"));
    EXPECT_FALSE(gf_isValidModel(""));
    // Entry 0 is the average that an empty or unknown type falls back to, so the lookup gives a
    // usable span instead of failing.
    EXPECT_DOUBLE_EQ(gf_halfWingSpan(""), g_categoryHalfWingSpans[0]);
    EXPECT_DOUBLE_EQ(gf_halfWingSpan("ZZZZ"), g_categoryHalfWingSpans[0]);
    // A type with its own span keeps it, whatever its category's average.
    EXPECT_NE(gf_halfWingSpan("A388"), g_categoryHalfWingSpans[static_cast<std::size_t>(AircraftCategory::Heavy)]);
    EXPECT_DOUBLE_EQ(gf_halfWingSpan("A388"), fixtureType("A388").wingspanMetres * 0.5 / kNm);
}

TEST_F(DbaseTest, WrittenFormsOfARegistration)
{
    // The order of the forms is part of the contract, because lookups stop at the first one known:
    // hyphen after two characters, then after one, then as given. A code that already has a hyphen
    // stays alone, and an empty code gives one empty form, not an empty list.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"DABCD", {"DA-BCD", "D-ABCD", "DABCD"}},
        {"GEUPAB", {"GE-UPAB", "G-EUPAB", "GEUPAB"}},
        {"N123AB", {"N123AB"}},
        {"D-ABCD", {"D-ABCD"}},
        {"ABCD", {"ABCD"}},
        {"", {""}},
    };
    for (const auto& [regcode, forms] : cases) {
        EXPECT_EQ(gf_regcodeVariants(regcode), forms) << regcode;
    }
}

TEST_F(DbaseTest, RegistrationLookupsTryTheFormsInOrder)
{
    DbaseContent content = referenceDbase();
    // GE-UPA and G-EUPA are both forms of GEUPA and hold different data, so the result shows which
    // form was tried first.
    content.registrations = {
        {"D-ABCD", "DLH", "A320", "", false},
        {"GE-UPA", "BAW", "A319", "", false},
        {"G-EUPA", "EZY", "A320", "SHT", true},
    };
    readDbase(content);
    EXPECT_EQ(gf_dbaseAirlineOfRegcode("DABCD"), "DLH");  // DA-BCD unknown, D-ABCD known
    EXPECT_EQ(gf_dbaseTypeOfRegcode("DABCD"), "A320");
    EXPECT_EQ(gf_dbaseOperatorOfRegcode("DABCD"), "");    // known, empty: no later form
    EXPECT_EQ(gf_dbaseAirlineOfRegcode("GEUPA"), "BAW");  // the first form wins over G-EUPA
    // With its hyphen the code has a single form, so it reaches its own record and not the one of
    // GE-UPA.
    EXPECT_EQ(gf_dbaseOperatorOfRegcode("G-EUPA"), "SHT");
    EXPECT_EQ(gf_dbaseAirlineOfRegcode(""), "");
    EXPECT_EQ(gf_dbaseAirlineOfRegcode("N999ZZ"), "");

    std::optional<DbaseRecord> record;
    // This lookup takes the registration exactly as written: DABCD fails here although the
    // functions above find it as D-ABCD, and the record stays unset.
    EXPECT_FALSE(gf_findDbaseRecord("DABCD", record));
    EXPECT_FALSE(record.has_value());
    EXPECT_TRUE(gf_findDbaseRecord("G-EUPA", record));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->airl, "EZY");
    EXPECT_TRUE(record->cargo);

    EXPECT_TRUE(gf_isIcaoAirline("DLH"));
    EXPECT_FALSE(gf_isIcaoAirline(""));
    EXPECT_FALSE(gf_isIcaoAirline("QQ1"));
}

TEST_F(DbaseTest, PublisherNamesArePlainSubstrings)
{
    // Names are searched as literal text, ignoring case. Read as regular expressions, the
    // parentheses would match the folder without them and the unclosed bracket would be an error.
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"D:\\Scenery\\FlyTampa-Amsterdam\\scenery", "flytampa", true},
        {"D:\\Scenery\\ORBX\\YSSY", "Orbx", true},
        {"D:\\Scenery\\Aerosoft\\EDDF", "FlyTampa", false},
        {"D:\\Scenery\\Taxi2Gate (Pro)\\KMCO", "Taxi2Gate (Pro)", true},
        {"D:\\Scenery\\Taxi2Gate Pro\\KMCO", "Taxi2Gate (Pro)", false},
        {"D:\\Scenery\\C++ Sceneries\\EDDM", "C++", true},
        {"D:\\Scenery\\CCC\\EDDM", "C++", false},
        {"D:\\Scenery\\[unbalanced\\EDDM", "[unbalanced", true},
        {"D:\\Scenery\\x", "[unbalanced", false},
        {"D:\\Scenery\\anything", "", false},  // an empty name matches nothing
        {"", "", false},
    };
    for (const auto& [text, pattern, expected] : cases) {
        EXPECT_EQ(gf_containsIcase(text, pattern), expected) << text << " / " << pattern;
    }
}

TEST_F(DbaseTest, ThirdpartyAirportItems)
{
    struct Case {
        std::string item;
        std::string icao;
        bool found;
        std::int32_t count;
        bool warned;
    };
    // An item is an airport code followed by a number. The code alone decides whether it is found;
    // a space before the number and text after it are accepted, while a missing number or one
    // beyond 2147483647 leaves the count alone and logs a warning.
    const std::vector<Case> cases = {
        {"EDDF123", "EDDF", true, 123, false},
        {"EDDF 45", "EDDF", true, 45, false},
        {"EDDF12x", "EDDF", true, 12, false},
        {"EDDFxyz", "EDDF", true, -1, true},
        {"EDDF", "EDDF", true, -1, true},
        {"EDDF99999999999", "EDDF", true, -1, true},
        {"EGLL12", "EDDF", false, -1, false},
        {"EDD", "EDDF", false, -1, false},
    };
    for (const auto& c : cases) {
        // Reset for each case, so a count still at -1 shows that the matcher did not write to it.
        std::int32_t count = -1;
        const bool found = gf_matchThirdpartyArpt{"ORBX", c.icao, count}(c.item);
        EXPECT_EQ(found, c.found) << c.item;
        EXPECT_EQ(count, c.count) << c.item;
        // The log grows over the cases, and the closing space keeps the item EDDF from matching
        // the warning for EDDFxyz.
        EXPECT_EQ(logContains("===> ORBX " + c.icao + " " + c.item + " "), c.warned) << c.item;
    }
    // As a predicate over the items of an entry.
    const ThirdpartyEntry entry{"FlyTampa", {"EHAM85", "LOWW40"}};
    std::int32_t count = 0;
    // std::find_if takes the predicate by value, so the count has to be reached through a
    // reference for the 40 of LOWW40 to arrive here.
    auto it = std::find_if(entry.arpts.begin(), entry.arpts.end(), gf_matchThirdpartyArpt{entry.pub, "LOWW", count});
    EXPECT_EQ(it - entry.arpts.begin(), 1);
    EXPECT_EQ(count, 40);
}

}  // namespace
}  // namespace vrx::testing
