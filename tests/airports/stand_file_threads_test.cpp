// The traffic reader's thread sees the park airport's stand file as loaded only with its elevation.
#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "airports/airports_fixture.h"
#include "link/link.h"

namespace vrx {
namespace {

using testing::kMeta;
using testing::writeText;

class StandFileThreads : public testing::AirportsTest {};

TEST_F(StandFileThreads, LoadedIsPublishedAfterTheElevation)
{
    writeText("airports/my_ORBX/EGLL.xml",
              std::string("<?xml version=\"1.0\"?>\n") + kMeta +
                  "<parameters><parameter name=\"altitude\" value=\"83\"/></parameters>"
                  "<parkpositions><parkpos id=\"A1\" latitude=\"51.47\" longitude=\"-0.46\" radius=\"30\"/></parkpositions>");
    // Stores in the wrong order would show only in some runs of two threads, so the race is run
    // twenty times, each from a cleared state.
    for (int round = 0; round < 20; ++round) {
        g_stands.clear();
        g_parkAirportLoaded = false;
        // Without this the 83.0 of the round before would still be there and would hide a flag
        // raised too early.
        g_trafficReader.parkAirportElevation.set(std::nullopt);
        {
            std::lock_guard lock(g_parkAirportMutex);
            g_parkAirportElevation = 0.0;
        }
        std::optional<double> readerElevation;
        // Neither start value can pass for a read of 83. The main thread looks at both variables
        // after join(), so they need no lock.
        double snapshotElevation = -1.0;
        std::thread reader([&] {
            while (!g_parkAirportLoaded.load()) {
                std::this_thread::yield();
            }
            // Read straight after the flag turns true: an elevation stored later than the flag
            // would show here as nullopt, or as 0.0 in the snapshot.
            readerElevation = g_trafficReader.parkAirportElevation.get();
            snapshotElevation = gf_parkAirportSnapshot().elevation;
        });
        ApfInfo info;
        QualityFactor qf;
        EXPECT_EQ(gf_readApf("airports/my_ORBX/EGLL.xml", info, qf), "");
        reader.join();
        EXPECT_EQ(readerElevation, std::optional<double>(83.0));
        EXPECT_EQ(snapshotElevation, 83.0);
    }
}

}  // namespace
}  // namespace vrx
