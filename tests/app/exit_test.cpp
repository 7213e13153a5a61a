// The exit handler run on the test's own thread with the manual clock: every exit state, the restart
// reset and countdown, the removal of the AI aircraft, the bounded waits and an exception inside it.
#include <gtest/gtest.h>

#include <chrono>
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

// Calls FinalExit directly on the test's thread, with a manual clock, so that the simulated time a
// handler takes can be read as a difference of two clock values. The tests put the global state,
// settings and aircraft lists in place, run the handler through runHandler, and then read what it
// left: the posted window messages, the log, the settings file and the globals. SetUp has to come
// before each run whose result is compared with another, since the handler changes the state it
// works on. Durations are therefore compared between two runs, not with a fixed total.
constexpr std::int64_t kStart100ns = 1710331200LL * 10'000'000LL;

// Keeps the order in which the events were recorded, so a caller can compare a whole sequence of
// texts. Events of other kinds are passed over even when their text has the prefix.
std::vector<std::string> lf_infoTexts(std::string_view prefix)
{
    std::vector<std::string> texts;
    for (const StatusEvent& event : FakeShell::instance().statusEvents()) {
        if (event.kind == StatusEvent::Kind::Info && event.text.starts_with(prefix)) {
            texts.push_back(event.text);
        }
    }
    return texts;
}

class ExitHandler : public RunFixture {
protected:
    // Some tests call this again in their body to begin a second run from the same starting point,
    // so it must stand being called repeatedly.
    void SetUp() override
    {
        RunFixture::SetUp();
        seam::useManualClock(kStart100ns);
        // Both scan settings are saved as true, so a handler that turns them off shows as "false"
        // in the file and one that leaves them alone shows as "true".
        SCAN_LIVERIES.value = true;
        SCAN_LIVERIES.save();
        SCAN_AIRPORTS.value = true;
        SCAN_AIRPORTS.save();
        // Filled in so that a test can tell a value that was emptied at the end of the run from
        // one kept across a restart.
        DESTINATION.set("EHAM");
        BLOCK_CALLSIGN.set("DLH4AB");
    }

    // Runs the handler for a request of that state as gf_requestExit would start it; returns the
    // simulated time it took.
    std::chrono::milliseconds runHandler(ExitState state, int delaySeconds)
    {
        // FinalExit is called without a request here, so the flag and the state it reads are set
        // by hand. A later check that the flag is false then proves that the handler cleared it.
        g_exitRequested = true;
        g_exitState = state;
        const std::int64_t start = seam::manualClock100ns();
        FinalExit(delaySeconds);
        // The clock counts units of 100 ns, so 10,000 of them make a millisecond: a difference of
        // 50,000,000 gives 5000 ms.
        return std::chrono::milliseconds((seam::manualClock100ns() - start) / 10'000);
    }

    std::vector<std::uint32_t> postedMessages()
    {
        platform::HeadlessWindow& window = FakeShell::instance().window();
        // The handler only posts its message. It appears among the handled messages after the
        // window has been pumped.
        window.pumpOnce({});
        std::vector<std::uint32_t> messages;
        for (const platform::WindowMessage& m : window.handledMessages()) {
            messages.push_back(m.message);
        }
        return messages;
    }
};

TEST_F(ExitHandler, EveryStateEndsOrRestartsTheRunAsItsRowSays)
{
    // One row per exit state: the inputs first, then what the log, the window, the settings file
    // and the clock must show afterwards.
    struct Case {
        ExitState state;
        int delay;
        const char* exitingLine;
        std::uint32_t posted;
        const char* scansAfter;
        const char* destinationAfter;
        bool userClosedLine;
        int summaries;
        std::chrono::milliseconds extraTime;  // over the time of SIM_WAS_CLOSED
    };
    // SIM_WAS_CLOSED must stay the first row, because its time is the baseline for the others. The
    // delay of SYSTEM_ERROR is 0 and yet it takes 5000 ms longer, and only RESTART turns the scans
    // off, while RESTART_IPP keeps them.
    const Case cases[] = {
        {ExitState::SIM_WAS_CLOSED, 0, "Exiting: SIM WAS CLOSED", platform::WM_APP_END, "true", "", false, 1, 0ms},
        {ExitState::USER_CLOSED_SIM, 0, "Exiting: USER CLOSED SIM", platform::WM_APP_END, "true", "", true, 1, 0ms},
        {ExitState::SYSTEM_ERROR, 0, "Exiting: SYSTEM ERROR", platform::WM_APP_END, "true", "", false, 1, 5000ms},
        {ExitState::RESTART, 30, "Exiting: RESTART", platform::WM_APP_START_UP, "false", "EHAM", false, 0, 30000ms},
        {ExitState::RESTART_IPP, 3, "Exiting: RESTART_IPP", platform::WM_APP_START_UP, "true", "EHAM", false, 0,
         3000ms},
    };
    std::chrono::milliseconds baseline{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitingLine);
        // Each row gets its own SetUp and TearDown on top of the pair that the test framework runs
        // around the whole test, so nothing a handler changed reaches the next row.
        SetUp();
        const std::chrono::milliseconds took = runHandler(c.state, c.delay);
        if (c.state == ExitState::SIM_WAS_CLOSED) {
            baseline = took;
        }
        // Subtracting the baseline removes the pauses common to the states. RESTART with a delay
        // of 30 must leave exactly 30000 ms, RESTART_IPP with 3 exactly 3000 ms.
        EXPECT_EQ(took - baseline, c.extraTime);
        EXPECT_TRUE(logHas(c.exitingLine));
        EXPECT_EQ(postedMessages(), (std::vector<std::uint32_t>{c.posted}));
        EXPECT_FALSE(g_exitRequested.load()) << "new requests are accepted again";
        // The restart flag and the posted message have to agree: set with the start-up message,
        // clear with the end message.
        EXPECT_EQ(g_isRestart.load(), c.posted == platform::WM_APP_START_UP);
        EXPECT_EQ(valueInFile("SCAN_LIVERIES"), c.scansAfter);
        EXPECT_EQ(valueInFile("SCAN_AIRPORTS"), c.scansAfter);
        EXPECT_EQ(valueInFile("DESTINATION"), c.destinationAfter);
        // The blocked callsign shares the fate of the destination: both are emptied when the run
        // ends, and both are kept for a restart.
        EXPECT_EQ(valueInFile("BLOCK_CALLSIGN"), std::string(c.destinationAfter).empty() ? "" : "DLH4AB");
        EXPECT_EQ(logHas("User closed Tarnwick_P3D"), c.userClosedLine);
        EXPECT_EQ(g_userClosed.load(), c.userClosedLine);
        // The livery summaries belong to the end of a run, so a restart must not write them.
        EXPECT_EQ(fake::liveries().matchingSummaryCalls, c.summaries);
        EXPECT_EQ(fake::liveries().noMatchFoundCalls, c.summaries);
        EXPECT_EQ(logHas("Prepare for a restart ..."), c.state == ExitState::RESTART);
        TearDown();
    }
}

TEST_F(ExitHandler, TheRestartCountdownShowsEverySecondDownToOne)
{
    const std::chrono::milliseconds took = runHandler(ExitState::RESTART, 30);
    std::vector<std::string> expected;
    for (int left = 30; left >= 1; --left) {
        // The last second has its own singular text, so the list runs from "30 seconds" through "2
        // seconds" to "1 second", 30 entries in all.
        expected.push_back(left == 1 ? "Restarting after 1 second" : fmt::format("Restarting after {} seconds", left));
    }
    EXPECT_EQ(lf_infoTexts("Restarting after"), expected);
    for (const StatusEvent& event : FakeShell::instance().statusEvents()) {
        if (event.text.starts_with("Restarting after")) {
            EXPECT_FALSE(event.log) << "the countdown is shown, not logged";
        }
    }
    const std::vector<std::string> lines = logLines();
    // The countdown events carry no log flag, as checked above, so the log gets this line
    // separately from them.
    const auto found = std::find(lines.begin(), lines.end(), "Restarting after 30 seconds");
    ASSERT_NE(found, lines.end());
    // Six lines counting the found one are needed, or the range up to found + 6 below would run
    // past the end of the vector.
    ASSERT_GE(lines.end() - found, 6);
    EXPECT_EQ(std::vector<std::string>(found + 1, found + 6), std::vector<std::string>(5, ""))
        << "five empty lines follow the countdown line";
    // A lower bound only, because the handler has pauses of its own besides the 30 seconds of the
    // countdown.
    EXPECT_GE(took, 30000ms);
}

TEST_F(ExitHandler, ARestartResetsTheRunTimeState)
{
    // Everything from here to the added aircraft is given a value that differs from its reset
    // value, so a reset that is left out of the handler makes a check below fail.
    gf_showError("1001: RT error");
    g_tickCount = 1234;
    g_parkingRenewalRequested = true;
    g_parkingRenewalStarted = true;
    g_flightNotRunning = true;
    g_blockCallsignChanged = true;
    g_simSecondTick = true;
    g_readerError = true;
    g_flightRunning = true;
    g_userPositionKnown = true;
    g_userObjectId = 77;
    g_rtLampOn = true;
    g_simConnected = true;
    g_liveCount = 9;
    // This count and the minutes to renewal are the exceptions: the checks expect 4 and 7 to
    // survive the restart.
    g_simaddonCount = 4;
    g_minutesToRenewal = 7;
    g_userAircraftCopy.lat = 52.3;
    g_simRequestFailures = 2;
    // The restart is expected to replace 500 by the parameter's maximum, and the traffic radius
    // has to follow it.
    LATERAL_RANGE.value = 500;
    coretest::addLive(20001, coretest::identity("DLH1"), coretest::point(52.3, 4.7, 0, 0, false, 0));

    // The restart without a countdown: a delay of 0 keeps the run short.
    runHandler(ExitState::RESTART_IPP, 0);

    const StatusSnapshot status = gf_statusSnapshot();
    EXPECT_EQ(status.errorText, "") << "the latched error is cleared before a restart";
    EXPECT_EQ(status.statusClock, 0);
    EXPECT_EQ(g_tickCount.load(), 0);
    EXPECT_FALSE(g_parkingRenewalRequested.load());
    EXPECT_FALSE(g_parkingRenewalStarted.load());
    EXPECT_FALSE(g_flightNotRunning.load());
    EXPECT_FALSE(g_blockCallsignChanged.load());
    EXPECT_FALSE(g_simSecondTick.load());
    EXPECT_FALSE(g_readerError.load());
    EXPECT_FALSE(g_flightRunning.load());
    EXPECT_FALSE(g_userPositionKnown.load());
    EXPECT_EQ(g_userObjectId.load(), INITIAL_USER_OBJECT_ID);
    EXPECT_EQ(g_userAircraftCopy.lat, 0.0);
    EXPECT_EQ(g_simRequestFailures.load(), 0);
    EXPECT_FALSE(g_rtLampOn.load());
    EXPECT_FALSE(g_simConnected.load());
    EXPECT_EQ(g_liveCount.load(), 0);
    EXPECT_EQ(g_simaddonCount.load(), 4) << "the add-on airport counts keep their values";
    EXPECT_EQ(g_minutesToRenewal.load(), 7);
    EXPECT_EQ(LATERAL_RANGE.value.load(), LATERAL_RANGE.maxValue);
    EXPECT_EQ(g_trafficRadiusNm.load(), static_cast<double>(LATERAL_RANGE.maxValue));
    EXPECT_TRUE(g_liveAircraft.empty()) << "the traffic state is cleared";
    // The state is cleared together with the run, so the restarted program does not begin with the
    // reason of the previous exit.
    EXPECT_EQ(g_exitState.load(), ExitState::NOT_YET_SET);
    EXPECT_TRUE(g_rtNotConnectedYet.load());
}

TEST_F(ExitHandler, WithoutAConnectionTheHandlerMakesNoSimulatorCall)
{
    // The SimConnect thread closed the connection already (the simulator went away).
    g_simConnect = ScHandle{};
    // Compared with its value before the run, so calls counted earlier do not disturb the result.
    const std::uint64_t before = scCallsWithoutConnection();
    runHandler(ExitState::SIM_WAS_CLOSED, 0);
    EXPECT_EQ(scCallsWithoutConnection(), before) << "no close of an empty handle";
    EXPECT_EQ(postedMessages(), (std::vector<std::uint32_t>{platform::WM_APP_END}));
}

TEST_F(ExitHandler, RemovesEveryAiAircraftAndHandsTheRemovalsToTheSimulator)
{
    using coretest::addLive;
    using coretest::addStatic;
    using coretest::identity;
    using coretest::point;
    // A removal that was waiting before the exit. It has to stay ahead of those the handler adds,
    // which gives the order 499, 501 (live), 601 (static).
    g_removalQueue.push_back(499);
    addLive(20001, identity("DLH1"), point(52.3, 4.7, 0, 0, false, 0), AircraftState::InSim, 501);
    addLive(20002, identity("KLM2"), point(52.3, 4.7, 0, 0, false, 0), AircraftState::CreationRequested);
    // Aircraft 20002 and 20003 have the same state, but only 20002 has its request still in the
    // creation queue. That one can be dropped at once, while 20003 has been asked for and can only
    // be marked for removal.
    AiCreateRequest queued;
    queued.callsign = "KLM2";
    queued.hexid = 20002;
    g_liveCreationQueue.push_back(queued);
    addLive(20003, identity("BAW3"), point(52.3, 4.7, 0, 0, false, 0), AircraftState::CreationRequested);
    addStatic(5, "EZY4*", 0, AircraftState::InSim, 601);

    runHandler(ExitState::SIM_WAS_CLOSED, 0);

    {
        std::lock_guard lock(g_simConnectMutex);
        EXPECT_EQ(g_aiRemovals, (std::vector<std::uint32_t>{499, 501, 601})) << "in the order of the removal queue";
    }
    EXPECT_TRUE(g_removalQueue.empty());
    EXPECT_EQ(coretest::findLive(20002), nullptr) << "a creation still queued is withdrawn";
    // The record must exist before the next line reads through the pointer.
    ASSERT_NE(coretest::findLive(20003), nullptr);
    EXPECT_TRUE(coretest::findLive(20003)->removeWhenCreated) << "an object already asked for goes when it exists";
    // The record of an aircraft in the simulator is still in the list after the handler, marked as
    // being removed.
    EXPECT_EQ(coretest::findLive(20001)->state, AircraftState::Removing);
    EXPECT_EQ(g_staticAircraft.front().state, AircraftState::Removing);
}

// The simulator answered creations that the stopped traffic core will never handle: a result still
// waiting, an object in its lights countdown. Their objects are removed all the same.
TEST_F(ExitHandler, ObjectsCreatedWhileTheProgramEndsAreRemovedToo)
{
    using coretest::addLive;
    using coretest::identity;
    using coretest::point;
    addLive(20003, identity("BAW3"), point(52.3, 4.7, 0, 0, false, 0), AircraftState::CreationRequested);
    SimResult created;
    created.kind = AI_CREATED_LIVE;
    created.objectId = 701;
    created.value = 20003;
    gf_postSimResult(created);
    created.kind = AI_CREATED_STATIC;
    created.objectId = 702;
    created.value = 7;  // its record is gone already
    {
        // The list of objects in their lights countdown is guarded by the same mutex as the
        // results.
        std::lock_guard lock(g_simResultMutex);
        g_lightsTogglePending.push_back(created);
    }
    // This kind is not a creation, so object 703 must neither be removed nor vanish from the
    // results.
    created.kind = STATIC_CG;
    created.objectId = 703;
    gf_postSimResult(created);

    runHandler(ExitState::USER_CLOSED_SIM, 0);

    {
        std::lock_guard lock(g_simConnectMutex);
        // The waiting result comes first, then the object from the lights countdown. For 702 the
        // object id is enough, since no aircraft record exists.
        EXPECT_EQ(g_aiRemovals, (std::vector<std::uint32_t>{701, 702}));
    }
    std::lock_guard lock(g_simResultMutex);
    ASSERT_EQ(g_simResults.size(), 1U) << "other results stay";
    EXPECT_EQ(g_simResults.front().kind, STATIC_CG);
}

TEST_F(ExitHandler, LeavesTheParkAirportAndWaitsAtMostSixSecondsForOtherWorkers)
{
    fake::setParkAirport("EHAM", LatLon{52.31, 4.76}, -11.0);
    // The run with no other worker gives the time to subtract from the second one.
    const std::chrono::milliseconds baseline = runHandler(ExitState::USER_CLOSED_SIM, 0);
    EXPECT_EQ(fake::airports().leaveParkAirportCalls, 1);

    SetUp();
    // Set after SetUp and before the handler starts, so the handler finds a worker besides itself
    // for its whole wait.
    g_workerCount = 1;  // a worker that never ends: the start-up thread still running, say
    const std::chrono::milliseconds took = runHandler(ExitState::USER_CLOSED_SIM, 0);
    EXPECT_EQ(took - baseline, 6100ms) << "61 pauses of 100 ms, then the handler goes on";
    EXPECT_EQ(postedMessages(), (std::vector<std::uint32_t>{platform::WM_APP_END}));
    // The count returns to the 1 set above, not to 0.
    EXPECT_EQ(g_workerCount.load(), 1) << "the handler counted itself in and out";
}

TEST_F(ExitHandler, AMainLoopThatDoesNotStopKeepsItsListsAndTheHandlerStillEnds)
{
    coretest::addLive(20001, coretest::identity("DLH1"), coretest::point(52.3, 4.7, 0, 0, false, 0),
                      AircraftState::InSim, 501);
    const std::chrono::milliseconds baseline = runHandler(ExitState::SIM_WAS_CLOSED, 0);
    SetUp();
    coretest::addLive(20001, coretest::identity("DLH1"), coretest::point(52.3, 4.7, 0, 0, false, 0),
                      AircraftState::InSim, 501);
    std::chrono::milliseconds took;
    {
        // Holding the ownership of the traffic lists makes the handler see a main loop that is
        // still running. The scope closes before the checks.
        const TrafficOwnerScope stuckLoop;
        took = runHandler(ExitState::SIM_WAS_CLOSED, 0);
    }
    EXPECT_EQ(took - baseline, 6000ms) << "the wait for the main loop is bounded";
    EXPECT_TRUE(logContains("The main loop has not stopped"));
    EXPECT_EQ(coretest::findLive(20001)->state, AircraftState::InSim) << "lists still in use are not touched";
    EXPECT_EQ(postedMessages(), (std::vector<std::uint32_t>{platform::WM_APP_END}));
}

TEST_F(ExitHandler, AnExceptionInsideTheHandlerIsReportedAndStillEndsTheProgram)
{
    fake::setParkAirport("EHAM", LatLon{52.31, 4.76}, -11.0);
    // The hook throws on one call only, so the handler gets as far as leaving the park airport and
    // fails there.
    fake::airports().onShellCall = [](const std::string& call) {
        if (call == "gf_leaveParkAirport") {
            throw std::runtime_error("stand file locked");
        }
    };
    // A restart is requested on purpose: the end message below can then only come from the failure
    // path.
    runHandler(ExitState::RESTART, 30);
    EXPECT_EQ(gf_statusSnapshot().errorText, "FinalExit: stand file locked");
    EXPECT_EQ(postedMessages(), (std::vector<std::uint32_t>{platform::WM_APP_END}))
        << "no restart after a failed handler, but a clean end";
    EXPECT_TRUE(g_exitRequested.load()) << "the failed exit stays under way, so no second handler starts";
    // The handler has counted itself out even though it left by an exception. A count left at 1
    // would make a later handler wait for a worker that is gone.
    EXPECT_EQ(g_workerCount.load(), 0);
}

TEST(ExitStateText, TheSixStatesHaveTheirTexts)
{
    const std::pair<ExitState, const char*> rows[] = {
        {ExitState::NOT_YET_SET, "NOT_YET_SET"},       {ExitState::SIM_WAS_CLOSED, "SIM WAS CLOSED"},
        {ExitState::RESTART, "RESTART"},               {ExitState::RESTART_IPP, "RESTART_IPP"},
        {ExitState::USER_CLOSED_SIM, "USER CLOSED SIM"}, {ExitState::SYSTEM_ERROR, "SYSTEM ERROR"},
    };
    for (const auto& [state, text] : rows) {
        EXPECT_EQ(gf_exitStateText(state), text);
    }
    // A value outside the enumeration gets a placeholder text.
    EXPECT_EQ(gf_exitStateText(static_cast<ExitState>(17)), "?");
}

}  // namespace
}  // namespace vrx::testing
