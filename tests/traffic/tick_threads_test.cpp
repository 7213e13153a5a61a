#include <atomic>
#include <chrono>
#include <thread>

#include "core_fixture.h"

namespace vrx {
namespace {

using coretest::addLive;
using coretest::identity;
using coretest::point;

class TickThreadsTest : public coretest::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        TrackPoint parked = point(50.0, 8.0, 0, 0, false, 900000);
        parked.stationary = true;
        addLive(20001, identity("AAA1"), parked, AircraftState::InSim, 101);
        // A tick that is no multiple of 10: it takes the SimConnect mutex only for the buffer swap.
        g_trafficTick = 7;
    }

    static std::size_t sendBufferSize()
    {
        std::lock_guard lock(g_simConnectMutex);
        return g_aiPositionBuffers.send().size();
    }
    static std::size_t fillBufferSize()
    {
        std::lock_guard lock(g_simConnectMutex);
        return g_aiPositionBuffers.fill().size();
    }
};

TEST_F(TickThreadsTest, BusySimConnectMutexAtLowFrameRateDropsTheTicksUpdates)
{
    g_frameRate = 40.0f;
    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        std::lock_guard lock(g_simConnectMutex);
        held = true;
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (!held) {
        std::this_thread::yield();
    }
    gf_trafficTick();  // returns without waiting for the holder
    done = true;
    holder.join();
    EXPECT_EQ(sendBufferSize(), 0U);
    EXPECT_EQ(fillBufferSize(), 0U);
    EXPECT_EQ(g_trafficTick.load(), 8);
}

TEST_F(TickThreadsTest, BusySimConnectMutexAtHighFrameRateIsWaitedFor)
{
    g_frameRate = 60.0f;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::thread holder([&] {
        std::unique_lock lock(g_simConnectMutex);
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        released = true;
        lock.unlock();
    });
    while (!held) {
        std::this_thread::yield();
    }
    gf_trafficTick();
    EXPECT_TRUE(released.load());
    holder.join();
    EXPECT_EQ(sendBufferSize(), 1U);
}

TEST_F(TickThreadsTest, ReaderAndSimConnectThreadsFeedTheTick)
{
    fake::liveries().validModels.insert("A320");
    constexpr int count = 300;
    // Due far beyond the ticks of this test: the admission must not take up (and, with a single
    // report each, drop) the early aircraft while a slow reader thread is still queueing.
    constexpr std::int32_t kFarAhead = 100'000'000;
    std::atomic<bool> readerDone{false};
    std::atomic<bool> simDone{false};
    {
        std::lock_guard lock(g_trafficQueueMutex);
        g_acceptTraffic = true;
    }
    std::thread reader([&] {
        for (int i = 0; i < count; ++i) {
            std::lock_guard lock(g_trafficQueueMutex);
            if (g_acceptTraffic) {
                g_trafficQueue.push_back(coretest::record(30000 + static_cast<std::uint32_t>(i), fmt::format("R{}", i),
                                                          "A320",
                                                          point(50.0 + i * 0.001, 8.0, 5000, 250, true,
                                                                kFarAhead),
                                                          100.0));
            }
        }
        readerDone = true;
    });
    std::thread simConnect([&] {
        for (int i = 0; i < count; ++i) {
            SimResult r;
            r.kind = STATIC_CG;
            r.objectId = 101;
            r.d1 = 1.0 + (i % 30);
            r.d2 = 0.0;
            gf_postSimResult(r);
        }
        simDone = true;
    });
    int ticks = 0;
    g_simConnectError = true;  // no requests toward a simulator in this test
    for (;;) {
        gf_trafficTick();
        ++ticks;
        std::lock_guard lock(g_trafficQueueMutex);
        if (readerDone && simDone && g_trafficQueue.empty()) {
            break;
        }
    }
    reader.join();
    simConnect.join();
    gf_trafficTick();
    EXPECT_EQ(g_liveAircraft.size(), static_cast<std::size_t>(count) + 1);
    std::lock_guard lock(g_simResultMutex);
    EXPECT_TRUE(g_simResults.empty());
    EXPECT_GT(ticks, count / 2 - 1);
}

// The traffic reader takes the park airport on its own thread while the traffic state is cleared:
// every copy it takes is a whole one, the park airport set with its values or none at all.
TEST_F(TickThreadsTest, ReaderSeesTheParkAirportWholeWhileTheTrafficStateIsCleared)
{
    constexpr LatLon airport{50.03, 8.57};
    constexpr double elevation = 364.0;
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            const ParkAirportSnapshot park = gf_parkAirportSnapshot();
            const bool whole = park.set ? park.position.lat == airport.lat && park.position.lon == airport.lon &&
                                              park.elevation == elevation
                                        : park.position.lat == 0.0 && park.position.lon == 0.0 && park.elevation == 0.0;
            torn += whole ? 0 : 1;
            ++taken;
        }
    });
    for (int i = 0; i < 300; ++i) {
        fake::setParkAirport("EDDF", airport, elevation, "FRA");
        gf_clearTrafficState();
    }
    while (taken.load() < 100) {
        std::this_thread::yield();
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_TRUE(g_parkAirportIcao.empty());
    EXPECT_TRUE(g_parkAirportIata.empty());
}

}  // namespace
}  // namespace vrx
