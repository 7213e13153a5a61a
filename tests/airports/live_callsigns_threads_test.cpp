// The traffic reader collects the callsigns of the live feed on its thread while the static parking
// takes them over on the start-up thread: every collected callsign arrives in exactly one snapshot,
// none arrives after the collection was stopped, and the two threads never touch the set at once.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/traffic.h"

namespace vrx {
namespace {

constexpr LatLon kUser{51.4700, -0.4543};

std::string lf_line(int n)
{
    const std::array<std::string, 29> f{
        "RTTFC", std::to_string(4000001 + n), "51.500000", "-0.400000", "5000", "-800", "1", "270.5", "250.0",
        fmt::format("T{}", n), "A320", "G-EUUA", "LHR", "JFK", "1766347200.25", "R", "3d0a94", "adsb_icao", "1234", "0",
        "262", "240", "0.000", "3.5", "268.00", "271.25", "-800", "0", "A3"};
    std::string text;
    for (const std::string& field : f) {
        text += field + ",";
    }
    return text;
}

TEST(LiveCallsigns, SnapshotsTakeOverEveryCollectedCallsignOnceWhileTheReaderRuns)
{
    constexpr int kLines = 3000;
    g_trafficReader.userPosition.set(kUser);
    g_trafficRadiusNm = 40.0;
    {
        std::lock_guard lock(g_trafficQueueMutex);
        g_acceptTraffic = false;  // lines are checked and dropped, their callsigns collected
        g_trafficReader.seenCallsigns.clear();
    }
    g_trafficReader.collectCallsigns = true;

    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::string stored;
        for (int n = 0; n < kLines; ++n) {
            stored = lf_line(n);
            g_trafficReader.datagram = stored;
            g_trafficReader.splitFields();
            g_trafficReader.processLine();
        }
        done = true;
    });

    std::map<std::string, int> taken;
    auto takeSnapshot = [&] {
        lf_snapshotLiveCallsigns();
        EXPECT_FALSE(g_trafficReader.collectCallsigns.load());
        for (const std::string& callsign : g_liveCallsigns) {
            ++taken[callsign];
        }
    };
    while (!done.load()) {
        {
            // As the renewal's first step does.
            std::lock_guard lock(g_trafficQueueMutex);
            g_trafficReader.seenCallsigns.clear();
            g_trafficReader.collectCallsigns = true;
        }
        std::this_thread::yield();
        takeSnapshot();
    }
    reader.join();
    takeSnapshot();

    EXPECT_FALSE(taken.empty());
    for (const auto& [callsign, count] : taken) {
        EXPECT_EQ(count, 1) << callsign;
        EXPECT_EQ(callsign.front(), 'T');
    }
    std::lock_guard lock(g_trafficQueueMutex);
    EXPECT_TRUE(g_trafficReader.seenCallsigns.empty()) << "nothing is collected once the flag is cleared";
}

}  // namespace
}  // namespace vrx
