/*
 * Puts liveries into g_liveries, runs gf_processScannedLiveries and checks the lookup tables, log
 * lines, settings and report files that come out of it. The tables are globals, keyed by airline
 * and type, by type alone or by registration, and some are split into a passenger and a cargo
 * half. A build runs once and is skipped after that, so a test that builds twice has to call
 * gf_clearLiveryTables in between. Registrations come from the liveries themselves, then the
 * downloaded list, then the user's files, and a later source replaces an earlier one. The last
 * test reads the don't-use titles directly, without a build.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/fake_shell.h"
#include "liveries_fixture.h"

namespace vrx::testing {
namespace {

// Adds the reference database and a download folder to LiveriesFixture. The folder starts without
// a registration list, so a test that wants one writes the zip itself before the build.
class TablesTest : public LiveriesFixture {
protected:
    void SetUp() override
    {
        LiveriesFixture::SetUp();
        readDbase(referenceDbase());
        m_download = std::make_unique<DownloadFolder>("downloads");
    }
    void TearDown() override
    {
        // Dropped before the base TearDown, in the reverse of the order in SetUp.
        m_download.reset();
        LiveriesFixture::TearDown();
    }

    // The cargo flag stands before the ATC id here but last in the braces, so the arguments have
    // to stay in the member order of LiveryData. Priority is fixed at 1.
    static LiveryData livery(std::string airline, std::string type, std::string title, bool cargo = false,
                             std::string atcId = {})
    {
        return LiveryData{std::move(airline), std::move(type), std::move(title), std::move(atcId), 1, cargo};
    }

    // The titles of a table entry as texts.
    static std::vector<std::string> texts(const std::vector<std::string_view>& views)
    {
        // Copies the views into strings, so that an entry can be compared with a plain list of
        // expected titles.
        return {views.begin(), views.end()};
    }

    std::unique_ptr<DownloadFolder> m_download;
};

// Eight liveries of five airlines, chosen so that the tables differ: BAW has both halves, FDX has
// cargo only, and ZZZ supplies the generic liveries.
TEST_F(TablesTest, TablesByAirlineTypeAndHalf)
{
    g_liveries = {
        livery("BAW", "A320", "BA A320 one"),    livery("BAW", "A320", "BA A320 two"),
        livery("BAW", "B744", "BA B744 cargo", true), livery("DLH", "A320", "LH A320"),
        livery("FDX", "B77L", "FedEx 777F", true),  livery("PVT", "C172", "Private Cessna"),
        livery("ZZZ", "C172", "Generic Cessna"),  livery("ZZZ", "A320", "Generic A320"),
    };
    std::sort(g_liveries.begin(), g_liveries.end());
    gf_processScannedLiveries();
    EXPECT_TRUE(g_liveriesProcessed);
    EXPECT_EQ(g_liveryCounter.load(), 8);

    ASSERT_EQ(g_airlineModelLiveries.at("BAW").at("A320").size(), 2u);
    EXPECT_EQ(g_airlineModelLiveries.at("BAW").at("A320")[0].title, "BA A320 one");
    EXPECT_TRUE(g_airlineModelLiveries.at("BAW").at("B744")[0].cargo);
    EXPECT_EQ(texts(g_airlineLiveries[g_paxHalf].at("BAW").at("A320")),
              (std::vector<std::string>{"BA A320 one", "BA A320 two"}));
    // The cargo livery of BAW must not show up in the passenger half, although
    // g_airlineModelLiveries above holds both kinds together.
    EXPECT_FALSE(g_airlineLiveries[g_paxHalf].at("BAW").contains("B744"));
    EXPECT_EQ(texts(g_airlineLiveries[g_cargoHalf].at("BAW").at("B744")), std::vector<std::string>{"BA B744 cargo"});
    EXPECT_FALSE(g_airlineLiveries[g_paxHalf].contains("FDX"));  // cargo liveries only
    // Two of BAW, one of DLH and one of ZZZ: the table by type counts across airlines.
    EXPECT_EQ(g_modelLiveries[g_paxHalf].at("A320").size(), 4u);
    EXPECT_FALSE(g_modelLiveries[g_paxHalf].contains("B77L"));
    // B77L has only a cargo livery, so this answer has to take in both halves, and so does the one
    // for BAW and B744.
    EXPECT_TRUE(gf_typeHasLivery("B77L"));
    EXPECT_TRUE(gf_airlineHasTypeLivery("BAW", "B744"));
    EXPECT_FALSE(gf_airlineHasTypeLivery("BAW", "C172"));
    EXPECT_EQ(gf_findLiveryTitle("LH A320"), "LH A320");
    // Comparing the addresses shows that the returned view points at the stored title and not at
    // the text passed in. An unknown title gives an empty view.
    EXPECT_EQ(gf_findLiveryTitle("LH A320").data(), g_airlineModelLiveries.at("DLH").at("A320")[0].title.data());
    EXPECT_EQ(gf_findLiveryTitle(""), "");
    EXPECT_EQ(gf_findLiveryTitle("Unknown"), "");
    auto airlines = gf_liveryAirlineCodes();
    // The codes are sorted first because the test does not rely on the order in which the function
    // returns them.
    std::sort(airlines.begin(), airlines.end());
    EXPECT_EQ(airlines, (std::vector<std::string>{"BAW", "DLH", "FDX", "PVT", "ZZZ"}));

    EXPECT_TRUE(logHas("Processing scanned liveries"));
    EXPECT_TRUE(logHas("0 registration codes"));
    // The passenger types are A320 and C172, the cargo types B744 and B77L.
    EXPECT_TRUE(logHas("5 airlines, 2 pax aircraft models and 2 cargo aircraft models"));
    EXPECT_TRUE(logHas("2 models have a generic livery"));
    EXPECT_TRUE(logHas("  A320,C172"));
    // The private and the generic Cessna. The category counts are of liveries, while the line with
    // the airlines counts types.
    EXPECT_TRUE(logHas("Category Light: 2 pax liveries"));
    EXPECT_TRUE(logHas("Category Heavy: 0 pax liveries and 2 cargo liveries"));
    EXPECT_TRUE(logHas("Category Large: 4 pax liveries"));
    EXPECT_EQ(g_lightModels, std::vector<std::string>{"C172"});

    // A second start-up in the process only logs the skip.
    g_liveries.push_back(livery("KLM", "B738", "KLM 737"));
    gf_processScannedLiveries();
    EXPECT_TRUE(logHas("Processing scanned liveries skipped; already done in previous start-up"));
    EXPECT_FALSE(g_airlineModelLiveries.contains("KLM"));
}

// Only A320 and A20N are installed, so the light, rotorcraft and high performance categories are
// empty. Two of the settings start on and one starts off, to show what differs between them.
TEST_F(TablesTest, CategoriesWithoutLiveriesSwitchTheirTrafficOff)
{
    g_liveries = {livery("DLH", "A320", "LH A320"), livery("DLH", "A320", "LH A320 F", true),
                  livery("DLH", "A20N", "LH A20N")};
    LIGHT_AIRCRAFT.value = true;
    HELICOPTERS.value = false;
    HIGH_PERF_AIRCRAFT.value = true;
    gf_processScannedLiveries();
    EXPECT_TRUE(logHas("Category Light: No livery found"));
    EXPECT_TRUE(logHas("LIGHT_AIRCRAFT temporary switched off because you do not have light aircraft installed"));
    EXPECT_TRUE(logHas("HIGH_PERF_AIRCRAFT temporary switched off because you do not have High Perf aircraft installed"));
    EXPECT_FALSE(logContains("HELICOPTERS temporary switched off"));  // already off
    EXPECT_TRUE(logHas("Category Rotorcraft: No livery found"));
    EXPECT_TRUE(logHas("Category Buzjets: No livery found"));
    EXPECT_FALSE(LIGHT_AIRCRAFT.value.load());
    // The switch reaches the settings file as well as the value in memory.
    EXPECT_EQ(valueInFile("LIGHT_AIRCRAFT"), "false");
    EXPECT_EQ(valueInFile("HIGH_PERF_AIRCRAFT"), "false");
    // The control of each setting has to be disabled, also that of HELICOPTERS, which was off
    // before and gets no log line.
    for (const auto* setting : {&LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT}) {
        const auto calls = FakeShell::instance().controlCalls();
        const bool disabled = std::any_of(calls.begin(), calls.end(), [&](const ControlCall& c) {
            return c.kind == ControlCall::Kind::Enable && c.controlId == setting->controlId && !c.flag;
        });
        EXPECT_TRUE(disabled) << setting->name;
    }
    // A type with passenger and cargo liveries is listed once.
    EXPECT_TRUE(logHas("Category Large: 2 pax liveries and 1 cargo liverie"));
    EXPECT_TRUE(logHas("  A20N,A320"));
    EXPECT_TRUE(logHas("No generic liveries"));
    EXPECT_TRUE(g_lightModels.empty());
}

// Twenty-one types are one more than a line of the model list holds, so the last code has to go on
// a second line.
TEST_F(TablesTest, ModelListLinesOfTwentyCodes)
{
    std::vector<std::string> lights;
    for (const auto& type : fixtureTypes()) {
        if (fixtureCategory(type) == AircraftCategory::Light && lights.size() < 21) {
            lights.push_back(type.icao);
        }
    }
    // Stops the test if the fixture has too few light types, since lights[20] is read below.
    ASSERT_EQ(lights.size(), 21u);
    std::sort(lights.begin(), lights.end());
    for (const auto& type : lights) {
        g_liveries.push_back(livery("ZZZ", type, "Generic " + type));
    }
    gf_processScannedLiveries();
    EXPECT_TRUE(logHas("21 models have a generic livery"));
    std::string first = "  ";
    for (std::size_t i = 0; i < 20; ++i) {
        // No comma follows the twentieth code, so a full line does not end in a separator.
        first += lights[i] + (i < 19 ? "," : "");
    }
    EXPECT_TRUE(logHas(first));
    EXPECT_TRUE(logHas("  " + lights[20]));
    EXPECT_EQ(g_lightModels, lights);
}

// Builds the same 400 liveries twice, sorted and shuffled, and compares the groups. This covers a
// list in which the liveries of one airline and type do not stand next to each other.
TEST_F(TablesTest, AnUnsortedListGroupsLikeTheSortedOne)
{
    std::vector<LiveryData> sorted = generatedLiveries(400, 7);
    g_liveries = sorted;
    gf_processScannedLiveries();
    // Copies, because gf_clearLiveryTables and the second build change the globals.
    const auto expected = g_airlineModelLiveries;
    const auto expectedModels = g_modelLiveries;

    gf_clearLiveryTables();
    std::vector<LiveryData> shuffled = sorted;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    g_liveries = shuffled;
    gf_processScannedLiveries();
    std::size_t count = 0;
    for (const auto& [airline, types] : g_airlineModelLiveries) {
        for (const auto& [type, entries] : types) {
            // A group that the first build did not have makes at() throw, which fails the test.
            // Missing groups show up in the total and the number of airlines below.
            const auto& want = expected.at(airline).at(type);
            ASSERT_EQ(entries.size(), want.size()) << airline << " " << type;
            std::vector<std::string_view> got;
            std::vector<std::string_view> wanted;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                got.push_back(entries[i].title);
                wanted.push_back(want[i].title);
            }
            // Inside a group the titles may stand in another order after the shuffle, so both
            // sides are sorted before they are compared.
            std::sort(got.begin(), got.end());
            std::sort(wanted.begin(), wanted.end());
            EXPECT_EQ(got, wanted);
            count += entries.size();
        }
    }
    EXPECT_EQ(count, sorted.size());  // nothing dropped
    EXPECT_EQ(g_airlineModelLiveries.size(), expected.size());
    EXPECT_EQ(g_modelLiveries[0].size(), expectedModels[0].size());
}

// A title view handed out by one build has to stay readable after the tables are cleared and built
// again, so code that still holds one does not read freed memory.
TEST_F(TablesTest, TitleViewsOutliveASecondBuild)
{
    // Sixty-four characters are too long for the buffer inside a std::string in the common
    // libraries, so the text lies on the heap, where a freed title can be detected.
    g_liveries = {livery("DLH", "A320", std::string(64, 'L'))};
    gf_processScannedLiveries();
    const std::string_view held = g_airlineLiveries[g_paxHalf].at("DLH").at("A320")[0];
    gf_clearLiveryTables();
    // Many new liveries make it likely that freed memory would be used again and the held text
    // overwritten.
    g_liveries = generatedLiveries(2000, 11);
    gf_processScannedLiveries();
    EXPECT_EQ(held, std::string(64, 'L'));  // still readable (ASan would report a freed one)
    // The old text stays readable, but the lookup no longer finds it: only titles of the current
    // build count.
    EXPECT_EQ(gf_findLiveryTitle(std::string(64, 'L')), "");
}

// Two BAW liveries share G-EUPA. The first keeps it and the second goes into the report, G-EUPC is
// added without a clash, and the empty id of DLH adds nothing, which leaves two codes.
TEST_F(TablesTest, InlineRegistrationCodesAndTheirClashes)
{
    g_liveries = {livery("BAW", "A320", "BA one", false, "G-EUPA"), livery("BAW", "A320", "BA two", false, "G-EUPA"),
                  livery("BAW", "A320", "BA three", false, "G-EUPC"), livery("DLH", "A320", "LH", false, "")};
    gf_processScannedLiveries();
    EXPECT_EQ(g_regcodeLiveries.size(), 2u);
    EXPECT_EQ(g_regcodeLiveries.at("G-EUPA"), "BA one");
    EXPECT_EQ(readFileBytes(g_inlineRegcodesReportFile),
              "[BAW A320] G-EUPA \"BA two\" => in use by \"BA one\"\r\n");
    EXPECT_TRUE(logHas("1 in-line regcode clashes, see \"" + g_inlineRegcodesReportFile.string() + "\""));
    EXPECT_TRUE(logHas("2 registration codes"));
}

// G-EUPA and G-EUPB are each named by two sources, so the result shows which one wins. The
// downloaded list adds G-EUPB and G-EUPS and replaces G-EUPA; the user's file then adds G-EUPM and
// G-EUPT and replaces G-EUPB. That gives "2 new" and "1 replaced" in both parts of the report.
TEST_F(TablesTest, RegistrationSourcesInOrderWithTheirReport)
{
    g_liveries = {livery("BAW", "A320", "BA inline", false, "G-EUPA"), livery("BAW", "A320", "BA aig"),
                  livery("BAW", "A320", "BA mine"), livery("BAW", "A320", "BA special")};
    writeZip(m_download->path() / "AIG-regcodes.zip", "AIG-regcodes.xml",
             aigRegcodesXml({{"BA aig", {"G-EUPA", "G-EUPB"}, "", false},
                             {"Not installed", {"G-XXXX"}, "", false},
                             {"BA special", {"G-EUPS"}, "1", false}}));
    // The last line has too many fields and adds nothing to the counts in the report.
    writeTextFile(g_myRegcodesFolder / "mine.txt", "BA mine;G-EUPB,G-EUPM\nBA special;G-EUPT\nBroken;A;B;C\n");
    gf_processScannedLiveries();

    EXPECT_EQ(g_regcodeLiveries.at("G-EUPA"), "BA aig");   // AIG over the livery's own atc_id
    EXPECT_EQ(g_regcodeLiveries.at("G-EUPB"), "BA mine");  // the user's files over AIG
    EXPECT_EQ(g_regcodeLiveries.at("G-EUPM"), "BA mine");
    // The downloaded list names a title that is not installed, so its registration is left out.
    EXPECT_FALSE(g_regcodeLiveries.contains("G-XXXX"));
    EXPECT_EQ(g_specialLiveries.size(), 2u);  // named special by both sources
    // After it is read, the extracted list remains only under the name with the 0, while the
    // report still gives the first name.
    EXPECT_FALSE(std::filesystem::exists(g_inputFolder / "AIG-regcodes.xml"));
    EXPECT_TRUE(std::filesystem::exists(g_inputFolder / "AIG-regcodes0.xml"));

    const auto report = g_outputInfoFolder / "OfflineRegcodes.txt";
    const std::string expected =
        "Processing file " + (g_inputFolder / "AIG-regcodes.xml").string() + "\r\n" +
        "   regcode G-EUPA for \"BA aig\", instead of the same for \"BA inline\"\r\n" +
        "2 new regcodes added, 1 regcode replaced, 1 regcode defined as special\r\n" +
        "Processing files in " + g_myRegcodesFolder.string() + "\r\n" +
        "   regcode G-EUPB for \"BA mine\", instead of the same for \"BA aig\"\r\n" +
        "2 new regcodes added, 1 regcode replaced, 1 regcode defined as special\r\n";
    EXPECT_EQ(readFileBytes(report), expected);
    EXPECT_TRUE(logHas("Offline regcode files processed, results can be found in \"" + report.string() + "\""));
    EXPECT_TRUE(logHas("2 special liveries"));
    const auto status = FakeShell::instance().statusEvents();
    // A result of 0 from find means that the text begins with these words; the folder name after
    // them is not compared.
    EXPECT_TRUE(std::any_of(status.begin(), status.end(), [](const StatusEvent& e) {
        return e.text.find("There were errors in processing the regcode files in folder") == 0;
    }));
}

// The downloaded list with a registration the scrambler cannot take: the build goes on and uses
// every other entry.
TEST_F(TablesTest, AnOverlongDownloadedRegistrationLosesOnlyItsEntry)
{
    g_liveries = {livery("BAW", "A320", "BA one"), livery("BAW", "A320", "BA two")};
    // The XML is put together by hand so that one entry can hold 30 characters, more than the 24
    // that gf_decryptRegcode takes before it throws. The other entry is scrambled as the list
    // stores it, so it can be read.
    const std::string text = "<AIG-regcodes><livery title=\"BA one\" reg=\"" + std::string(30, 'Z') +
                             "\"/><livery title=\"BA two\" reg=\"" + gf_encryptRegcode("G-EUPB") +
                             "\"/></AIG-regcodes>";
    writeZip(m_download->path() / "AIG-regcodes.zip", "AIG-regcodes.xml", text);
    // The exception for the bad entry must not leave the build, or the tables would stay
    // unfinished and g_liveriesProcessed unset.
    EXPECT_NO_THROW(gf_processScannedLiveries());
    EXPECT_TRUE(g_liveriesProcessed.load());
    EXPECT_EQ(g_regcodeLiveries.size(), 1u);
    EXPECT_EQ(g_regcodeLiveries.at("G-EUPB"), "BA two");
    EXPECT_TRUE(logContains(": livery \"BA one\" skipped, registration \""));
}

// With neither a downloaded list nor user files there is nothing to report, and a report from an
// earlier run must not be left to look like the result of this one.
TEST_F(TablesTest, WithoutSourcesTheOldReportGoes)
{
    const auto report = g_outputInfoFolder / "OfflineRegcodes.txt";
    writeTextFile(report, "old\n");
    g_liveries = {livery("BAW", "A320", "BA")};
    gf_processScannedLiveries();
    EXPECT_FALSE(std::filesystem::exists(report));
    EXPECT_TRUE(logHas("===> reading AIG-regcodes failed?"));
    EXPECT_FALSE(logContains("Processing files in"));
    EXPECT_FALSE(logContains("special liveries"));
}

// The downloaded list marks such a title with a flag, so "Keep" without the flag is passed over.
// In the user's files it is a title without registrations.
TEST_F(TablesTest, DontUseTitlesFromBothSources)
{
    const auto aig = g_inputFolder / "AIG-regcodes.xml";
    writeTextFile(aig, aigRegcodesXml({{"Skip AIG", {}, "", true}, {"Keep", {"G-ABCD"}, "", false}}));
    gf_readAigDontUseTitles(aig);
    EXPECT_TRUE(logHas("1 don't use title read"));
    // The upper-case extension is read too. "Skip Mine" has no separator and "Skip Too;" has
    // nothing after it, so both count, while "Keep" has a registration and does not.
    writeTextFile(g_myRegcodesFolder / "a.TXT", "Skip Mine\nSkip Too;\nKeep;N12345\n");
    gf_readMyDontUseTitles();
    EXPECT_TRUE(logHas("2 don't use titles read from files in " + g_myRegcodesFolder.string()));
    // The second reader adds to the list and does not replace it, so the downloaded title stays in
    // front.
    EXPECT_EQ(g_dontUseTitles, (std::vector<std::string>{"Skip AIG", "Skip Mine", "Skip Too"}));
}

}  // namespace
}  // namespace vrx::testing
