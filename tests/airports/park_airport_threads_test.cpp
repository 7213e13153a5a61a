// The SimConnect thread asks for the stand under the user and records it as the reserved stand of
// the park airport, while the start-up thread loads, leaves and re-reads the park airport.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "airports/stand_fixture.h"
#include "link/sim_internal.h"
#include "support/fake_liveries.h"
#include "support/parameters_fixture.h"

namespace vrx {
namespace {

namespace fs = std::filesystem;
using namespace standtest;

void writeStandFile(int stands)
{
    pugi::xml_document document;
    document.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    ASSERT_TRUE(gf_writeMeta(document));
    pugi::xml_node parameters = document.append_child("parameters");
    gf_appendStringParameter(parameters, "airport_name", "Test");
    gf_appendStringParameter(parameters, "publisher", "Fly Co");
    gf_appendIntParameter(parameters, "altitude", 12);
    pugi::xml_node positions = document.append_child("parkpositions");
    for (int i = 1; i <= stands; ++i) {
        const LatLon p = at(40.0 * i);
        pugi::xml_node stand = positions.append_child("parkpos");
        stand.append_attribute("id") = fmt::format("A{}", i).c_str();
        // Six decimals keep the latitude to about 0.11 m, far finer than the spacing of the
        // stands.
        stand.append_attribute("latitude") = fmt::format("{:.6f}", p.lat).c_str();
        stand.append_attribute("longitude") = fmt::format("{:.6f}", p.lon).c_str();
        stand.append_attribute("heading") = "0.0";
        stand.append_attribute("radius") = "25.0";
        stand.append_attribute("cargo") = "false";
        stand.append_attribute("ramp") = "false";
    }
    ASSERT_TRUE(document.save_file((g_myThirdpartyFolder / "EHAM.xml").c_str()));
}

class ParkAirportThreadsTest : public testing::ParametersFixture {
protected:
    void SetUp() override
    {
        ParametersFixture::SetUp();
        resetParkState();
        fake::resetLiveries();
        fs::remove_all(g_airportsFolder);
        fs::create_directories(g_myThirdpartyFolder);
        fs::create_directories(g_learnedThirdpartyFolder);
        g_airports = {{"EHAM", "AMS", g_origin.lat, g_origin.lon, 0}, {"LFPG", "CDG", 49.01, 2.55, 0}};
        writeStandFile(60);
    }
    void TearDown() override
    {
        resetParkState();
        g_airports.clear();
        fs::remove_all(g_airportsFolder);
        ParametersFixture::TearDown();
    }
};

TEST_F(ParkAirportThreadsTest, StandLookupsAndRecordingBesideLoadsAndResets)
{
    testing::writeFileBytes(g_parkAirportsFile, "EHAM,A1\r\nLFPG\r\n");
    ASSERT_TRUE(gf_readParkAirports());
    g_userAircraftCopy = UserAircraftState{};
    g_userAircraftCopy.lat = at(5.0).lat;
    g_userAircraftCopy.lon = at(5.0).lon;
    g_userOnGround = true;
    g_userPositionKnown = true;

    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::mutex mutex;
    std::condition_variable answeredChanged;
    std::thread simConnect([&] {
        int i = 0;
        while (!done.load()) {
            // The user taxies along the stands; every reply asks for the stand, every fifth records it.
            UserAircraftState user;
            // Offsets of 0 to 6 past a stand keep the user near it without hitting the exact
            // centre each time. For i = 61 the position is 40 x 2 + 5 = 85, which is 5 past A2.
            const LatLon p = at(40.0 * (1 + i % 60) + (i % 7));
            user.lat = p.lat;
            user.lon = p.lon;
            g_userAircraft.set(user);
            if (!gf_nearestStandName(p).empty()) {
                {
                    // The counter is atomic, yet it is raised under the mutex: otherwise the
                    // increment and its notification could fall between the waiter's check and its
                    // sleep, and that wake-up would be lost.
                    std::lock_guard lock(mutex);
                    ++answered;
                }
                answeredChanged.notify_all();
            }
            if (i % 5 == 0) {
                lf_storeUserStand();
            }
            ++i;
        }
    });

    int loads = 0;
    int unanswered = 0;
    for (int round = 0; round < 40; ++round) {
        gf_checkParkAirport(false);  // chooses EHAM
        gf_checkParkAirport(false);  // loads its stands
        // Failures are counted here and checked after the join. An ASSERT inside this loop would
        // return while simConnect is still joinable, and destroying a joinable std::thread ends
        // the process.
        if (g_shownApfLoaded.load()) {
            ++loads;
        }
        {
            // While the stands are loaded the lookups must find them: each round waits for one
            // answer, however the threads are scheduled on a busy machine.
            std::unique_lock lock(mutex);
            // Read under the mutex and after the load, so the awaited increase can only be an
            // answer counted from here on, not one left over from an earlier round.
            const int before = answered.load();
            if (!answeredChanged.wait_for(lock, std::chrono::seconds(60), [&] { return answered.load() > before; })) {
                ++unanswered;
            }
        }
        // Rounds 0, 4, ... 36 also reorder and re-read the list. EHAM is put first last, so it is
        // back at the head before the re-read.
        if (round % 4 == 0) {
            gf_putParkAirportFirst("LFPG", LatLon{49.01, 2.55});
            gf_putParkAirportFirst("EHAM", g_origin);
            std::string message;
            gf_rereadParkAirports(true, message);
        }
        gf_leaveParkAirport();
    }
    // Must come before the join, as the loop of the other thread ends on this flag alone.
    done = true;
    simConnect.join();

    EXPECT_EQ(loads, 40);
    EXPECT_EQ(unanswered, 0);
    // Follows from one new answer in each of the 40 rounds; a round that timed out shows up in
    // unanswered.
    EXPECT_GE(answered.load(), 40);
    std::lock_guard lock(g_parkAirportMutex);
    ASSERT_EQ(g_parkAirports.size(), 2u);
    const std::string file = testing::readFileBytes(g_parkAirportsFile);
    EXPECT_NE(file.find("LFPG\r\n"), std::string::npos) << file;
    // A recorded stand replaced by an empty one is written as "EHAM," before the line end, so
    // ",\r" in the file would reveal a stand name that was empty when stored.
    EXPECT_EQ(file.find(",\r"), std::string::npos) << "every recorded stand is whole: " << file;
}

}  // namespace
}  // namespace vrx
