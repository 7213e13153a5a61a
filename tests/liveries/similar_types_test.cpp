// The similar-type tables built from the database's groups and the installed liveries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "liveries_fixture.h"

namespace vrx::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

class SimilarTypesTest : public LiveriesFixture {
protected:
    void SetUp() override
    {
        LiveriesFixture::SetUp();
        m_download = std::make_unique<DownloadFolder>("downloads");
    }
    void TearDown() override
    {
        m_download.reset();
        LiveriesFixture::TearDown();
    }
    // Builds the tables from the groups and (airline, type) liveries.
    static void build(std::vector<std::vector<std::string>> groups,
                      const std::vector<std::pair<std::string, std::string>>& liveries)
    {
        g_similarTypeGroups = std::move(groups);
        for (const auto& [airline, type] : liveries) {
            g_liveries.push_back(LiveryData{airline, type, airline + " " + type, "", 1, false});
        }
        std::sort(g_liveries.begin(), g_liveries.end());
        gf_processScannedLiveries();
    }
    static std::map<std::string, std::vector<std::string>> airlineTable(const std::string& airline)
    {
        const auto it = g_airlineSimilarTypes.find(airline);
        if (it == g_airlineSimilarTypes.end()) return {};
        return {it->second.begin(), it->second.end()};
    }

    std::unique_ptr<DownloadFolder> m_download;
};

TEST_F(SimilarTypesTest, TypesWithLiveriesOfTheirGroup)
{
    // Only A321 of the first group has liveries; a group of one adds nothing.
    build({{"A319", "A320", "A321"}, {"B744"}}, {{"DLH", "A321"}, {"DLH", "B744"}});
    EXPECT_THAT(g_availableSimilarTypes,
                UnorderedElementsAre(Pair("A319", ElementsAre("A321")), Pair("A320", ElementsAre("A321"))));
    EXPECT_TRUE(logHas("2 similar model definitions"));
    EXPECT_THAT(gf_similarTypes("A320"), ElementsAre("A321"));
}

// A type of two groups takes the text that sorts first ("A320,A319" before "A320,A321"), whatever
// the order of the groups in the file.
TEST_F(SimilarTypesTest, ForATypeOfTwoGroupsTheFirstSortedTextWins)
{
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "groups reversed" : "groups in file order");
        gf_clearLiveryTables();
        g_liveries.clear();
        std::vector<std::vector<std::string>> groups = {{"A320", "A321"}, {"A319", "A320"}};
        if (reversed) std::swap(groups[0], groups[1]);
        build(groups, {{"DLH", "A319"}, {"DLH", "A320"}, {"DLH", "A321"}});
        EXPECT_THAT(g_availableSimilarTypes.at("A320"), ElementsAre("A319"));
        EXPECT_THAT(g_availableSimilarTypes.at("A319"), ElementsAre("A320"));
        EXPECT_THAT(g_availableSimilarTypes.at("A321"), ElementsAre("A320"));
    }
}

// An airline's table names only types it has no livery of, each with the similar types it has.
TEST_F(SimilarTypesTest, AnAirlineTableListsOnlyTypesTheAirlineLacks)
{
    build({{"B737", "B738", "B739"}}, {{"DLH", "B738"}, {"DLH", "B739"}, {"BAW", "B738"}, {"EWG", "B737"}});
    EXPECT_THAT(airlineTable("DLH"), ElementsAre(Pair("B737", ElementsAre("B738", "B739"))));
    EXPECT_THAT(airlineTable("BAW"), ElementsAre(Pair("B737", ElementsAre("B738")), Pair("B739", ElementsAre("B738"))));
    EXPECT_THAT(airlineTable("EWG"), ElementsAre(Pair("B738", ElementsAre("B737")), Pair("B739", ElementsAre("B737"))));

    FlightIdentity identity;
    identity.airline = "DLH";
    identity.type = "B737";
    AircraftData dlh(std::move(identity));
    EXPECT_THAT(dlh.airlineSimilarTypes(), ElementsAre("B738", "B739"));
    dlh.type = "B738";
    EXPECT_THAT(dlh.airlineSimilarTypes(), IsEmpty());
}

}  // namespace
}  // namespace vrx::testing
