/*
 * Runs single aircraft through livery matching against one fixed world of types, airlines,
 * registrations and liveries, and checks which title comes out and by which step. SetUp builds
 * that world from database text, livery records and registration files, then has them processed
 * into lookup tables. aircraft() makes the flight, MATCHING_DEPTH limits how far the search may
 * go, and matchLivery or matchLiveryAtStand leaves the result in the aircraft and the log. The
 * step counters are global, so tests compare them with a copy taken before the call.
 */
#include <gtest/gtest.h>

#include <array>

#include "airports/airports.h"
#include "liveries_fixture.h"

namespace vrx::testing {
namespace {

// One database and livery set for every matching case. Per category: a type with a generic (ZZZ)
// livery only, and a type with one passenger livery of the airline XYZ only.
struct CategoryTypes {
    AircraftCategory category;
    std::string generic;
    std::string typeOnly;
};
// DepthByCategoryByCargo uses the index in this array as the column of its steps table, so order
// and length must agree with it.
const std::array<CategoryTypes, 6> kCategories = {{
    {AircraftCategory::Light, "C172", "C182"},
    {AircraftCategory::Buzjets, "CL60", "LJ35"},
    {AircraftCategory::Large, "A320", "B738"},
    {AircraftCategory::Heavy, "B744", "B772"},
    {AircraftCategory::HighPerf, "F16", "F18H"},
    {AircraftCategory::Rotorcraft, "A109", "A139"},
}};

class MatchingTest : public LiveriesFixture {
protected:
    // The order matters: the base SetUp empties the database and tables, and the database and
    // registration files have to be in place before gf_processScannedLiveries runs. A livery added
    // here can change the title that existing cases expect.
    void SetUp() override
    {
        LiveriesFixture::SetUp();
        DbaseContent content;
        content.large = {"A320", "A321", "A319", "B738"};
        content.heavy = {"B744", "B772"};
        content.buzjet = {"CL60", "LJ35", "GLF4"};
        content.highPerformance = {"F16", "F18H"};
        content.rotorcraft = {"A109", "A139"};
        content.validModels = {"C172", "C182", "P28A", "PA46"};
        for (const auto* list : {&content.large, &content.heavy, &content.buzjet, &content.highPerformance,
                                 &content.rotorcraft}) {
            content.validModels.insert(content.validModels.end(), list->begin(), list->end());
        }
        content.cargoTypes = {"B744"};
        content.similarGroups = {{"A319", "A320", "A321"}, {"C172", "P28A"}};
        // QQQ and EWG are valid airlines without a livery of their own. A QQQ flight therefore
        // falls past the airline's steps, which lets the tests see the later ones.
        content.airlines = {"BAW", "DLH", "EWG", "SWR", "XYZ", "QQQ", "ZZZ", "PVT"};
        content.cargoOperators = {"DLH"};
        content.pvtFixes = {"PRV"};
        content.simaddons = {"EDDF"};
        // D-AEWA belongs to DLH and is operated by EWG, so an EWG flight may borrow a DLH livery.
        // G-EUPX has no operator, which rules the owner try out. G-EUOE gives an EWG A321 the BAW
        // A319, by owner and similar type together.
        content.registrations = {{"D-AEWA", "DLH", "A320", "EWG", false},
                                 {"G-EUPX", "BAW", "A320", "", false},
                                 {"G-EUOE", "BAW", "A320", "EWG", false}};
        readDbase(content);

        auto add = [](std::string airline, std::string type, std::string title, bool cargo = false,
                      std::string atcId = {}) {
            g_liveries.push_back(LiveryData{std::move(airline), std::move(type), std::move(title), std::move(atcId), 1, cargo});
        };
        for (const auto& c : kCategories) {
            add("ZZZ", c.generic, "Generic " + c.generic);
            add("XYZ", c.typeOnly, "XYZ " + c.typeOnly);
        }
        add("DLH", "A320", "DLH A320 Retro");  // special, first of its list
        add("DLH", "A320", "DLH A320");
        add("DLH", "A320", "DLH A320 Inline", false, "D-AIBL");
        add("DLH", "B744", "DLH B744 pax");
        add("DLH", "B744", "DLH B744 Freighter", true);
        add("DLH", "A321", "DLH A321");
        add("BAW", "A319", "BAW A319");
        add("BAW", "A320", "BAW A320 AIG");
        add("SWR", "A320", "SWR A320 Special");  // special: every candidate of SWR A320
        add("PVT", "C172", "PVT C172");
        // The sole livery of PA46 is a cargo one: a cargo PA46 finds it at step 5, a passenger
        // PA46 has to go on to step 6 and gets a C172 livery.
        add("XYZ", "PA46", "XYZ PA46 Freighter", true);
        add("DLH", "B738", "DLH B738 FSLTL_");
        std::sort(g_liveries.begin(), g_liveries.end());

        DownloadFolder download("downloads");
        writeZip(download.path() / "AIG-regcodes.zip", "AIG-regcodes.xml",
                 aigRegcodesXml({{"BAW A320 AIG", {"G-EUPA"}, "", false}}));
        // Each line holds a title, a semicolon and registrations separated by commas. Two of the
        // titles are special: a registration may lead to them, although the choice among an
        // airline's candidates avoids them.
        writeTextFile(g_myRegcodesFolder / "mine.TXT",
                      "DLH A320 Retro;D-AIRX\nSWR A320 Special;HB-IJA,HB-IJB;#\nGeneric A320;D-AGEN,D-AGEO\n");
        gf_processScannedLiveries();
    }

    static AircraftData aircraft(std::string airline, std::string type, std::string regcode = {}, bool cargo = false)
    {
        FlightIdentity identity;
        identity.airline = std::move(airline);
        identity.type = std::move(type);
        identity.regcode = std::move(regcode);
        identity.callsign = "TST123";
        AircraftData data(std::move(identity));
        // The parameter type has been moved from by now, so the category is looked up from
        // data.type.
        data.category = gf_categoryOfType(data.type);
        data.cargo = cargo;
        return data;
    }
};

// Expected step per category at depths 1 to 4, passenger then cargo ('0': no livery).
TEST_F(MatchingTest, DepthByCategoryByCargo)
{
    struct Row {
        bool generic;  // the generic type, else the type with only an XYZ livery
        // Two characters per depth, passenger then cargo. In 00004444 a passenger flight at depth
        // 3 reads index (3 - 1) * 2 + 0 = 4, which is 4: matched at step 4. In 00005050 a cargo
        // flight at depth 3 reads index 5, which is 0: no livery.
        const char* steps[6];
    };
    const std::vector<Row> rows = {
        //            Light       Buzjets     Large       Heavy       HighPerf    Rotorcraft
        {true, {"00004444", "00004444", "00000044", "00000044", "00000044", "00004444"}},
        {false, {"00005050", "00005050", "00000000", "00000000", "00000000", "00005050"}},
    };
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < kCategories.size(); ++c) {
            const auto& types = kCategories[c];
            const std::string type = row.generic ? types.generic : types.typeOnly;
            for (int depth = 1; depth <= 4; ++depth) {
                for (const bool cargo : {false, true}) {
                    MATCHING_DEPTH.value = depth;
                    // QQQ has no livery and the registration is empty, so steps 1 to 3 find
                    // nothing and the result rests on type, depth and cargo.
                    AircraftData a = aircraft("QQQ", type, "", cargo);
                    ASSERT_EQ(a.category, types.category) << type;
                    const auto before = g_matchStepCounts;
                    a.matchLivery();
                    const char want = row.steps[c][(depth - 1) * 2 + (cargo ? 1 : 0)];
                    SCOPED_TRACE(type + " depth " + std::to_string(depth) + (cargo ? " cargo" : " pax"));
                    if (want == '0') {
                        EXPECT_TRUE(a.liveryTitle.empty()) << a.liveryTitle;
                        EXPECT_EQ(g_matchStepCounts, before);
                    } else {
                        EXPECT_FALSE(a.liveryTitle.empty());
                        const int step = want - '0';
                        EXPECT_EQ(g_matchStepCounts[step - 1], before[step - 1] + 1);
                        EXPECT_EQ(a.cargo, cargo);  // live matching never changes cargo
                        EXPECT_TRUE(logContains("=" + std::to_string(step) + "= " + std::string(a.liveryTitle)));
                    }
                }
            }
        }
    }
}

TEST_F(MatchingTest, NamedCases)
{
    struct Case {
        const char* name;
        std::string airline, type, regcode;
        bool cargo;
        int depth;
        std::string title;  // "" : no livery
        int step;
    };
    // Depth is not the step reported: BAW A320 at depth 3 still matches its own type at step 2,
    // while BAW A321, without a livery of its own, gets BAW A319 at step 3. A PVT flight reaches
    // the generic livery, step 4, at depth 2 already, where a QQQ flight needs depth 3 or 4,
    // depending on the category.
    const std::vector<Case> cases = {
        {"in-line registration", "QQQ", "B744", "D-AIBL", false, 1, "DLH A320 Inline", 1},
        {"registration written without hyphen", "QQQ", "B744", "DAIBL", false, 1, "DLH A320 Inline", 1},
        {"AIG registration", "", "", "G-EUPA", false, 1, "BAW A320 AIG", 1},
        {"user's registration of a special livery", "DLH", "A320", "D-AIRX", false, 4, "DLH A320 Retro", 1},
        {"user's file, two registrations", "QQQ", "A320", "HB-IJB", false, 2, "SWR A320 Special", 1},
        {"registration unknown at depth 1", "DLH", "A320", "D-XXXX", false, 1, "", 0},
        {"airline and type, the special one avoided", "DLH", "A320", "D-XXXX", false, 2, "DLH A320", 2},
        {"owner of the registration", "EWG", "A320", "D-AEWA", false, 2, "DLH A320", 2},
        {"no operator: no owner try", "EWG", "A320", "G-EUPX", false, 2, "", 0},
        {"private flight to the generic airline", "PVT", "A320", "", false, 2, "Generic A320", 4},
        {"cargo falls back to passenger liveries", "DLH", "A321", "", true, 2, "DLH A321", 2},
        {"cargo takes the cargo livery first", "DLH", "B744", "", true, 2, "DLH B744 Freighter", 2},
        {"similar type of the airline", "BAW", "A320", "", false, 3, "BAW A320 AIG", 2},
        {"similar type of the airline", "BAW", "A321", "", false, 3, "BAW A319", 3},
        {"similar type at depth 2: nothing", "BAW", "A321", "", false, 2, "", 0},
        {"owner's own similar type", "EWG", "A321", "G-EUOE", false, 3, "BAW A319", 3},
        {"owner's own similar type at depth 4", "EWG", "A321", "G-EUOE", false, 4, "BAW A319", 3},
        {"owner's similar type at depth 2: nothing", "EWG", "A321", "G-EUOE", false, 2, "", 0},
        {"no airline: no airline or owner try", "", "A320", "D-AEWA", false, 3, "", 0},
        {"all candidates special, then generic", "SWR", "A320", "", false, 4, "Generic A320", 4},
        {"all candidates special at depth 3", "SWR", "A320", "", false, 3, "", 0},
        {"light type by a similar type", "QQQ", "P28A", "", false, 3, "PVT C172", 6},
        {"light type from the pool", "QQQ", "PA46", "", false, 3, "PVT C172", 6},
        {"cargo light type only with cargo liveries", "QQQ", "PA46", "", true, 3, "XYZ PA46 Freighter", 5},
        {"private light aircraft", "PVT", "C172", "", false, 3, "Generic C172", 4},
        {"heavy at depth 3 without its airline's livery", "BAW", "B772", "", false, 3, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MATCHING_DEPTH.value = c.depth;
        AircraftData a = aircraft(c.airline, c.type, c.regcode, c.cargo);
        const auto before = g_matchStepCounts;
        a.matchLivery();
        EXPECT_EQ(std::string(a.liveryTitle), c.title);
        for (int step = 1; step <= 6; ++step) {
            // The counter of the expected step goes up by one and the others stay; with step 0
            // none of them moves.
            EXPECT_EQ(g_matchStepCounts[step - 1] - before[step - 1], step == c.step ? 1 : 0) << step;
        }
        if (!c.title.empty()) {
            EXPECT_TRUE(logHas("          " + a.idText() + " =" + std::to_string(c.step) + "= " + c.title));
            // Addresses are compared, not text: an equal title held in another buffer would fail.
            // The tables therefore have to outlive the aircraft that carry such views.
            EXPECT_EQ(a.liveryTitle.data(), gf_findLiveryTitle(c.title).data());  // a view into the tables
        }
    }
}

TEST_F(MatchingTest, FailedTitlesPackagesAndLogOff)
{
    AircraftData a = aircraft("DLH", "B738");
    a.matchLivery();
    EXPECT_EQ(a.liveryTitle, "DLH B738 FSLTL_");
    EXPECT_TRUE(a.fsltlTitle);

    // DLH has no other B738 livery and the type has no generic one, so once this title has failed
    // nothing is left, even at the fixture's depth 4. The XYZ livery is not used for a Large type.
    g_failedLiveries.push_back(a.liveryTitle);
    AircraftData b = aircraft("DLH", "B738");
    // Set by hand so that the check below can tell an untouched flag from one reset to false.
    b.fsltlTitle = true;
    const auto before = g_matchStepCounts;
    b.matchLivery();
    EXPECT_TRUE(b.liveryTitle.empty());  // refused by the simulator before: no livery
    EXPECT_TRUE(b.fsltlTitle);           // left as it was
    EXPECT_EQ(g_matchStepCounts, before);

    LOG.value = false;
    AircraftData c = aircraft("DLH", "A321");
    c.matchLivery();
    EXPECT_EQ(c.liveryTitle, "DLH A321");
    EXPECT_FALSE(c.fsltlTitle);
    EXPECT_FALSE(logContains("= DLH A321"));
}

TEST_F(MatchingTest, ChoiceAmongCandidates)
{
    AircraftData a = aircraft("DLH", "A320");
    const std::string_view retro = gf_findLiveryTitle("DLH A320 Retro");
    const std::string_view plain = gf_findLiveryTitle("DLH A320");
    // Retro comes first in the list, yet the plain title is taken. With Retro as the sole
    // candidate the title is emptied, so the result of the earlier call does not linger.
    gf_chooseLivery(a, {retro, plain});
    EXPECT_EQ(a.liveryTitle, "DLH A320");
    gf_chooseLivery(a, {retro});
    EXPECT_TRUE(a.liveryTitle.empty());
    // With RANDOM on and a seeded generator, a special title is never chosen.
    RANDOM.value = true;
    g_randomEngine.seed(42);
    // Two of the three candidates are special, so a draw that did not leave them out would almost
    // surely hit one within 200 rounds.
    for (int i = 0; i < 200; ++i) {
        gf_chooseLivery(a, {retro, plain, retro});
        ASSERT_EQ(a.liveryTitle, "DLH A320");
    }
}

TEST_F(MatchingTest, AtAStand)
{
    Stand cargoStand;
    cargoStand.id = "C12";
    cargoStand.cargo = true;
    Stand gate;
    gate.id = "A1";

    AircraftData keeps = aircraft("DLH", "A320");
    // The title belongs to an A321 while the aircraft is an A320, so keeping it shows that a title
    // already set is not looked up again. The log marks this with s in place of a step number.
    keeps.liveryTitle = gf_findLiveryTitle("DLH A321");
    EXPECT_TRUE(keeps.matchLiveryAtStand(gate));
    EXPECT_EQ(keeps.liveryTitle, "DLH A321");
    EXPECT_TRUE(logHas("          " + keeps.idText() + " =s= DLH A321"));

    // The stand's cargo flag replaces the aircraft's when the registration finds nothing.
    AircraftData freighter = aircraft("DLH", "B744", "", false);
    // The aircraft arrives with cargo false; the stand turns it to true, and that leads to the
    // freighter instead of DLH B744 pax.
    EXPECT_TRUE(freighter.matchLiveryAtStand(cargoStand));
    EXPECT_TRUE(freighter.cargo);
    EXPECT_EQ(freighter.liveryTitle, "DLH B744 Freighter");
    AircraftData byRegcode = aircraft("QQQ", "B744", "D-AIBL", true);
    EXPECT_TRUE(byRegcode.matchLiveryAtStand(gate));
    EXPECT_TRUE(byRegcode.cargo);  // found by registration: cargo untouched

    // An empty airline is looked up like any other code at a stand, so the owner of the
    // registration is tried too (a live flight without airline tries neither).
    AircraftData noAirline = aircraft("", "A320");
    MATCHING_DEPTH.value = 2;
    EXPECT_FALSE(noAirline.matchLiveryAtStand(gate));
    EXPECT_TRUE(logHas("A1      : " + noAirline.shortIdText() + " no livery match ..."));
    // D-AEWA leads by its owner DLH to an A320 livery directly. G-EUOE leads to BAW, which has no
    // A321, so the similar A319 serves; this second case is what needs depth 3.
    for (const auto& [type, title] : {std::pair{"A320", "DLH A320"}, std::pair{"A321", "BAW A319"}}) {
        MATCHING_DEPTH.value = 3;
        AircraftData owned = aircraft("", type, std::string(title).starts_with("DLH") ? "D-AEWA" : "G-EUOE");
        EXPECT_TRUE(owned.matchLiveryAtStand(gate)) << type;
        EXPECT_EQ(owned.liveryTitle, title);
    }

    const auto counts = g_matchStepCounts;
    MATCHING_DEPTH.value = 4;
    AircraftData generic = aircraft("QQQ", "B744");
    EXPECT_TRUE(generic.matchLiveryAtStand(gate));
    EXPECT_FALSE(generic.fsltlTitle);
    EXPECT_EQ(g_matchStepCounts, counts);  // static matches are not counted

    // The cargo search settles on the freighter, which is then refused; the flight does not fall
    // back to DLH B744 pax or the generic B744.
    g_failedLiveries.push_back(gf_findLiveryTitle("DLH B744 Freighter"));
    AircraftData refused = aircraft("DLH", "B744", "", false);
    EXPECT_FALSE(refused.matchLiveryAtStand(cargoStand));
    EXPECT_TRUE(refused.liveryTitle.empty());
}

TEST_F(MatchingTest, Summary)
{
    g_matchStepCounts = {5, 4, 3, 2, 1, 0};
    const auto linesBefore = logLines().size();
    gf_logLiveryMatchingSummary();
    auto lines = logLines();
    // Lines logged before the call are cut off, so the summary is compared alone and in full.
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(linesBefore));
    const std::vector<std::string> expected = {
        "",
        std::string(31, '*') + " live traffic livery matching summary " + std::string(31, '*'),
        "Matches at step: ",
        "  1: 5", "  2: 4", "  3: 3", "  4: 2", "  5: 1", "  6: 0",
        std::string(100, '*'),
        "",
    };
    EXPECT_EQ(lines, expected);

    // The first call ran with this list empty, as SetUp leaves it, and the exact comparison shows
    // that no such part was written then.
    g_failedCreations = {"B744 DLH", "A320 BAW", "B744 DLH"};
    gf_logLiveryMatchingSummary();
    EXPECT_TRUE(logHas("Could not be created by P3D:"));
    EXPECT_TRUE(logHas("  A320 BAW"));
    EXPECT_TRUE(logHas("  B744 DLH"));
}

}  // namespace
}  // namespace vrx::testing
