// The main loop on the test's thread: the sleep seam stands in for the simulator and its seconds, so a
// simulated day runs in moments and every cycle can be looked at.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "platform/platform.h"
#include "run_fixture.h"
#include "traffic/core_fixture.h"

namespace vrx::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kStart100ns = 1710331200LL * 10'000'000LL;

// What the schedule left behind after one taken simulator second.
struct Second {
    int tickCountAfter = 0;
    std::size_t checkParkCalls = 0;
    int noMatchCalls = 0;
    int summaryCalls = 0;
    int adjustCalls = 0;
    bool renewalRequested = false;
    bool renewalStarted = false;
    bool busy = false;
    int minutesToRenewal = 0;
    bool lampsUpdated = false;
};

// The simulator behind the sleep seam.
struct SimulatedSimulator {
    bool secondEveryCycle = true;
    int stopAfterCycles = 0;  // the loop is asked to exit after this many cycles
    std::function<void(int cycle)> onCycle;
    int cycles = 0;
    std::vector<Second> seconds;  // one per cycle that took a second
    std::vector<std::int32_t> tickRuns;  // traffic ticks run since the previous sleep
    std::int32_t ticksAtLastSleep = 0;
};

SimulatedSimulator* g_sim = nullptr;

void lf_cycleEnded(std::chrono::nanoseconds sleep)
{
    seam::advanceManualClock(sleep);
    SimulatedSimulator& sim = *g_sim;
    ++sim.cycles;
    sim.tickRuns.push_back(g_trafficTick.load() - sim.ticksAtLastSleep);
    sim.ticksAtLastSleep = g_trafficTick.load();
    if (sim.secondEveryCycle && sim.cycles > 1) {
        Second s;
        s.tickCountAfter = g_tickCount.load();
        s.checkParkCalls = fake::airports().checkParkAirportCalls.size();
        s.noMatchCalls = fake::liveries().noMatchFoundCalls;
        s.summaryCalls = fake::liveries().matchingSummaryCalls;
        s.adjustCalls = fake::airports().adjustStaticParkingCalls;
        s.renewalRequested = g_parkingRenewalRequested.load();
        s.renewalStarted = g_parkingRenewalStarted.load();
        s.busy = g_staticParkingBusy.load();
        s.minutesToRenewal = g_minutesToRenewal.load();
        s.lampsUpdated = g_weatherLamp.load() != LAMP_OFF;
        sim.seconds.push_back(s);
    }
    g_weatherLamp = LAMP_OFF;
    g_trafficLamp = LAMP_OFF;
    if (sim.onCycle) {
        sim.onCycle(sim.cycles);
    }
    if (sim.secondEveryCycle) {
        g_simSecondTick = true;
    }
    if (sim.cycles >= sim.stopAfterCycles) {
        g_exitRequested = true;
    }
}

class MainLoop : public RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        seam::useManualClock(kStart100ns);
        seam::setSleep(&lf_cycleEnded);
        sim = SimulatedSimulator{};
        g_sim = &sim;
        // No simulator: its requests are not made (they would count as failures and ask for a restart).
        g_simConnectError = true;
        g_simSecondTick = false;
        coretest::setUser(52.0, 4.0, 35000, false);
        fake::addStand("A1", 52.30, 4.76);
        fake::setParkAirport("EHAM", LatLon{52.31, 4.76}, -11.0);
        g_rtLampOn = true;
        g_flightRunning = true;
    }

    void TearDown() override
    {
        g_sim = nullptr;
        RunFixture::TearDown();
    }

    // Runs the loop for that many simulator seconds (one a cycle).
    void runSeconds(int seconds)
    {
        sim.stopAfterCycles = seconds + 1;
        mainLoop();
    }

    // The second whose counter n was reached (n from 1).
    const Second& at(int n) const { return sim.seconds.at(static_cast<std::size_t>(n - 1)); }
    // Whether a job's counter moved in second n.
    template <typename T>
    bool ranAt(int n, T Second::*counter) const
    {
        return n == 1 ? at(1).*counter != T{} : at(n).*counter != at(n - 1).*counter;
    }

    SimulatedSimulator sim;
};

TEST_F(MainLoop, ASimulatedDayRunsEachJobInItsSeconds)
{
    constexpr int kDay = 86400;
    runSeconds(kDay + 2);
    ASSERT_EQ(sim.seconds.size(), static_cast<std::size_t>(kDay + 2));

    struct Case {
        int n;
        bool parkCheck;
        bool lamps;
    };
    const Case cases[] = {
        {15, false, false}, {16, true, false},   {59, false, true},  {118, false, true},
        {240, false, false},  // a multiple of 15 and 16: only the 15-second jobs
        {256, true, false},  {885, false, false},  // a multiple of 59 and 15
        {1216, false, false},  // between the two renewal steps the park airport is not checked
        {1232, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ranAt(c.n, &Second::checkParkCalls), c.parkCheck) << "park airport check at " << c.n;
        EXPECT_EQ(at(c.n).lampsUpdated, c.lamps) << "reader lamps at " << c.n;
    }
    EXPECT_EQ(fake::airports().checkParkAirportCalls.front(), false) << "the 16-second check shows no calculation";

    // The 20-minute renewal in two steps, 15 s apart.
    EXPECT_FALSE(at(1199).renewalRequested);
    EXPECT_TRUE(at(1200).renewalRequested);
    EXPECT_FALSE(at(1200).renewalStarted);
    EXPECT_TRUE(at(1215).renewalStarted);
    EXPECT_TRUE(at(1215).busy) << "step 1 enters the busy state";
    EXPECT_EQ(at(1229).adjustCalls, 0);
    EXPECT_EQ(at(1230).adjustCalls, 1) << "step 2 renews the static parking";
    EXPECT_FALSE(at(1230).renewalRequested);
    EXPECT_FALSE(at(1230).renewalStarted);
    EXPECT_EQ(at(2430).adjustCalls, 2);

    // Minutes to the next renewal.
    EXPECT_EQ(at(60).minutesToRenewal, 19);
    EXPECT_EQ(at(1140).minutesToRenewal, 1);
    EXPECT_EQ(at(1200).minutesToRenewal, 20);

    // The no-match list every 20 minutes, the summary and the counter's restart once a day.
    EXPECT_FALSE(ranAt(1199, &Second::noMatchCalls));
    EXPECT_TRUE(ranAt(1200, &Second::noMatchCalls));
    EXPECT_EQ(at(kDay).noMatchCalls, kDay / 1200);
    EXPECT_EQ(at(kDay - 1).summaryCalls, 0);
    EXPECT_EQ(at(kDay).summaryCalls, 1);
    EXPECT_EQ(at(kDay).tickCountAfter, 0) << "the counter returns to 0 in the same second";
    EXPECT_EQ(at(kDay + 1).tickCountAfter, 1);
    EXPECT_EQ(at(kDay + 2).tickCountAfter, 2);
}

TEST_F(MainLoop, NoRenewalWithInitialLoadOnlyOrWithoutAStandFile)
{
    struct Case {
        bool initialLoadOnly;
        bool standFileLoaded;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SetUp();
        INITIAL_LOAD_ONLY.value = c.initialLoadOnly;
        g_parkAirportLoaded = c.standFileLoaded;
        runSeconds(1260);
        EXPECT_FALSE(at(1200).renewalRequested);
        EXPECT_EQ(at(1260).adjustCalls, 0);
        EXPECT_TRUE(ranAt(1200, &Second::noMatchCalls)) << "the no-match list is written anyway";
        TearDown();
    }
}

TEST_F(MainLoop, WithoutSimulatorSecondsOnlyTheTrafficTickRuns)
{
    sim.secondEveryCycle = false;
    sim.stopAfterCycles = 500;
    mainLoop();
    EXPECT_EQ(g_tickCount.load(), 0);
    EXPECT_EQ(g_trafficTick.load(), 500);
    EXPECT_TRUE(fake::airports().checkParkAirportCalls.empty());
    EXPECT_EQ(seam::manualClock100ns() - kStart100ns, 500 * 100'000LL) << "cycles on a 10 ms grid";
}

TEST_F(MainLoop, CyclesThatFellBehindAreCaughtUpUnlessASecondReanchorsTheGrid)
{
    struct Case {
        bool secondDuringTheLongSleep;
        std::int32_t ticksBeforeTheNextSleep;
    };
    for (const Case c : {Case{false, 5}, Case{true, 1}}) {
        SetUp();
        sim.secondEveryCycle = false;
        sim.stopAfterCycles = 20;
        sim.onCycle = [&](int cycle) {
            if (cycle == 10) {
                seam::advanceManualClock(45ms);  // this cycle overran its 10 ms by 45 ms
                if (c.secondDuringTheLongSleep) {
                    g_simSecondTick = true;
                }
            }
        };
        mainLoop();
        EXPECT_EQ(sim.tickRuns.at(10), c.ticksBeforeTheNextSleep) << "second during the sleep: "
                                                                 << c.secondDuringTheLongSleep;
        EXPECT_EQ(sim.tickRuns.at(11), 1);
        TearDown();
    }
}

TEST_F(MainLoop, AStoppedFlightIsLoggedOnceAndResumesAtTheNextSecond)
{
    sim.onCycle = [](int cycle) {
        if (cycle == 3) {
            g_flightRunning = false;
        } else if (cycle == 253) {
            g_flightRunning = true;
        }
    };
    runSeconds(260);
    const std::vector<std::string> lines = logLines();
    int notRunning = 0;
    int resumed = 0;
    for (const std::string& line : lines) {
        notRunning += line.ends_with(" Flight not running") ? 1 : 0;
        resumed += line.ends_with(" Flight resumed") ? 1 : 0;
    }
    EXPECT_EQ(notRunning, 1);
    EXPECT_EQ(resumed, 1);
    // 250 cycles without a flight: the counter stood still, the once-a-second work ran every 100 cycles.
    EXPECT_EQ(g_tickCount.load(), 260 - 250);
    EXPECT_EQ(fake::airports().staticAverageFitCalls.size(), static_cast<std::size_t>(260 - 250 + 2));
    std::lock_guard lock(g_trafficQueueMutex);
    EXPECT_TRUE(g_acceptTraffic) << "accepting traffic again";
}

TEST_F(MainLoop, WindowRequestsRunAtTheirSecondAndClearTheirFlags)
{
    using coretest::addLive;
    using coretest::addStatic;
    using coretest::identity;
    using coretest::point;
    for (std::uint16_t id : {std::uint16_t{32838}, std::uint16_t{32840}, std::uint16_t{32850}}) {
        gf_createControl({ControlKind::PushButton, nullptr, nullptr, id, "", 0, 0, 10, 10, false});
    }
    const std::string parametersBefore = readParameters();
    LiveAircraft& blocked = addLive(20001, identity("DLH4AB"), point(52.05, 4.0, 0, 0, false, 0), AircraftState::InSim, 501);
    blocked.onGround = true;
    addStatic(5, "EZY1*", 1, AircraftState::InSim, 601);
    fake::airports().rereadResult = true;
    fake::airports().rereadText = "park airports and stands are okay";
    BLOCK_CALLSIGN.value = std::string("DLH4AB");
    g_blockCallsignChanged = true;
    g_flushStaticRequested = true;
    g_rereadRequested = true;
    g_staticParkingBusy = true;  // static aircraft are being created: the re-read waits
    sim.onCycle = [](int cycle) {
        if (cycle == 20) {
            g_staticParkingBusy = false;
        }
    };
    runSeconds(31);

    EXPECT_EQ(blocked.state, AircraftState::Removing) << "the blocked callsign is removed";
    EXPECT_FALSE(g_blockCallsignChanged.load());
    EXPECT_EQ(g_staticAircraft.front().state, AircraftState::Removing) << "flush static";
    EXPECT_FALSE(g_flushStaticRequested.load());
    EXPECT_TRUE(INITIAL_LOAD_ONLY.value.load());
    EXPECT_TRUE(FakeShell::instance().control(32850)->checked);
    EXPECT_EQ(fake::airports().rereadCalls, (std::vector<bool>{true})) << "once, at the first 15 s after the busy state";
    EXPECT_FALSE(g_rereadRequested.load());
    EXPECT_TRUE(FakeShell::instance().control(32838)->enabled);
    EXPECT_TRUE(FakeShell::instance().control(32840)->enabled);
    EXPECT_TRUE(logHas("park airports and stands are okay"));
    EXPECT_EQ(readParameters(), parametersBefore) << "none of this writes parameters.xml";
}

TEST_F(MainLoop, ABlockedCallsignWithoutAnAircraftAndAnUnknownTwinEntryRemoveNothing)
{
    using coretest::addLive;
    using coretest::addStatic;
    using coretest::identity;
    using coretest::point;
    LiveAircraft& other = addLive(20001, identity("KLM2"), point(52.05, 4.0, 0, 0, false, 0), AircraftState::InSim, 501);
    other.onGround = true;
    addStatic(5, "EZY1*", 1, AircraftState::InSim, 601);
    BLOCK_CALLSIGN.value = std::string("DLH4AB");
    g_blockCallsignChanged = true;
    g_twinCheckHexids.push_back(99999);
    runSeconds(3);
    EXPECT_EQ(other.state, AircraftState::InSim);
    EXPECT_EQ(g_staticAircraft.front().state, AircraftState::InSim);
    EXPECT_FALSE(g_blockCallsignChanged.load());
    EXPECT_TRUE(g_twinCheckHexids.empty()) << "an entry without its aircraft is dropped";
}

TEST_F(MainLoop, TheStaticTwinOfALiveAircraftGoesAtTheSixtyFirstSecond)
{
    using coretest::addLive;
    using coretest::addStatic;
    using coretest::identity;
    using coretest::point;
    LiveAircraft& live = addLive(20001, identity("DLH4AB"), point(52.05, 4.0, 0, 0, false, 0), AircraftState::InSim, 501);
    live.onGround = true;
    addStatic(5, "DLH4AB*", 1, AircraftState::InSim, 601);
    sim.onCycle = [](int cycle) {
        if (cycle == 61) {
            EXPECT_EQ(g_staticAircraft.front().state, AircraftState::InSim) << "still there after second 60";
        }
    };
    runSeconds(61);
    EXPECT_EQ(g_staticAircraft.front().state, AircraftState::Removing);
}

TEST_F(MainLoop, AReaderErrorOrAnExceptionEndsTheRunWithASystemError)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int seconds;
        std::string errorText;
    };
    const Case cases[] = {
        {"reader error", [] { g_readerError = true; }, 30, "1001: RT error"},
        {"exception in a job",
         [] {
             fake::airports().onShellCall = [](const std::string& call) {
                 if (call == "gf_checkParkAirport") {
                     throw SysErrorException(sys_err::fileWrite, "EHAM.xml");
                 }
             };
         },
         16, "mainLoop: sys error 40: Failed to write file EHAM.xml"},
    };
    for (const Case& c : cases) {
        SetUp();
        c.arrange();
        runSeconds(100);
        EXPECT_EQ(g_tickCount.load(), c.seconds) << c.what << ": the loop ended there";
        EXPECT_EQ(gf_statusSnapshot().errorText, c.errorText) << c.what;
        EXPECT_EQ(FakeShell::instance().exitRequests(), (std::vector<ExitRequest>{{ExitState::SYSTEM_ERROR, 0}}))
            << c.what;
        TearDown();
    }
}

}  // namespace
}  // namespace vrx::testing
