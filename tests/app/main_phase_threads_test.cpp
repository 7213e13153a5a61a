// The main phase on a start-up thread of its own, against the emulated simulator in real time, the
// SimConnect thread, the RealTraffic readers and the PSX-protocol server; the real exit handler ends it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <system_error>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "platform/platform.h"
#include "run_fixture.h"

namespace vrx::testing {
namespace {

using namespace std::chrono_literals;

// What the main phase had done when it asked for the park airport check before the main loop.
struct AtParkCheck {
    bool rtLampOn = false;
    bool rtNotStarted = true;
    bool readersBound = false;
    bool acceptTraffic = true;
    bool serverListening = false;
};

// A first traffic line, as RealTraffic sends it.
std::string lf_trafficLine()
{
    std::ifstream in(std::string(TARNWICK_TEST_DATA) + "/rt_sample.txt");
    for (std::string line; std::getline(in, line);) {
        const auto marker = line.find(" T ");
        if (!line.starts_with("#") && marker != std::string::npos) {
            return line.substr(marker + 3);
        }
    }
    return {};
}

bool lf_waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15s)
{
    return waitFor(condition, timeout);
}

class MainPhase : public RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        seam::setExitRunner(nullptr);
        seam::setReaderPorts(0, 0);
        g_trafficReader.rtDataTime = 0.0;
        g_rtProfessional = false;
        g_rtNotConnectedYet = true;
        g_rtReplyTimeout = 5000ms;
        PORT_NUMBER.value = std::string("0");
        SIM_INSTALL_PATH.value = std::string("D:\\Lockheed Martin\\Prepar3D v5");
        g_airports = {Airport{"EHAM", "AMS", 52.31, 4.76, -11.0}};
        fake::airports().onShellCall = [this](const std::string& call) { onShellCall(call); };
    }

    void TearDown() override
    {
        if (!g_exitRequested.load() && startUp.joinable()) {
            gf_requestExit(ExitState::USER_CLOSED_SIM, 0);
        }
        if (startUp.joinable()) {
            startUp.join();
        }
        lf_waitFor([] { return g_workerCount.load() == 0; }, 20s);
        g_airports.clear();
        seam::setReaderPorts(49004, 49005);
        RunFixture::TearDown();
    }

    void onShellCall(const std::string& call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(call);
        if (call == "gf_readParkAirports") {
            simClientStartedBeforeParkAirports = gf_simClientThreadRunning();
        } else if (call == "gf_checkParkAirport" && !parkCheck) {
            AtParkCheck seen;
            seen.rtLampOn = g_rtLampOn.load();
            seen.rtNotStarted = g_rtNotStarted.load();
            seen.readersBound = g_weatherReader.boundPort.load() != 0 && g_trafficReader.boundPort.load() != 0;
            {
                std::lock_guard queueLock(g_trafficQueueMutex);
                seen.acceptTraffic = g_acceptTraffic;
            }
            seen.serverListening = g_rtServer.listenSocket.isOpen();
            parkCheck = seen;
        }
    }

    std::optional<AtParkCheck> parkCheckSeen()
    {
        std::lock_guard lock(mutex);
        return parkCheck;
    }

    // The simulator runs in real time with the user at the position; the start-up thread runs the phase.
    void start(const std::string& userJson = R"("latitude": 52.30, "longitude": 4.76, "onGround": true)",
               bool flightRunning = true)
    {
        sim = std::make_shared<SimEmulator>(SimScenario::parse(
            fmt::format(R"({{"user": {{{}, "title": "Default Aircraft", "atcModel": "B738"}}, "flightRunning": {}}})",
                        userJson, flightRunning ? "true" : "false")));
        SimEmulator::install(sim);
        sim->startRealTime();
        phaseEnded = false;
        startUp = std::thread([this] {
            const WorkerScope counted;
            lf_runMainPhase();
            phaseEnded = true;
        });
    }

    bool readersBound() const
    {
        return g_weatherReader.boundPort.load() != 0 && g_trafficReader.boundPort.load() != 0;
    }

    // One traffic datagram to the traffic reader, as RealTraffic would send it.
    void sendTraffic() const
    {
        UdpSocket socket;
        ASSERT_FALSE(socket.open());
        ASSERT_TRUE(socket.sendTo("127.0.0.1", g_trafficReader.boundPort.load(), lf_trafficLine()));
    }

    bool shown(const std::string& text) const
    {
        for (const StatusEvent& event : FakeShell::instance().statusEvents()) {
            if (event.text == text) {
                return true;
            }
        }
        return false;
    }

    // Ends the run through the real exit handler and waits until the start-up thread has returned.
    void endRun()
    {
        gf_requestExit(ExitState::USER_CLOSED_SIM, 0);
        ASSERT_TRUE(FakeShell::instance().window().pumpUntil(platform::WM_APP_END, 30s, {}));
        startUp.join();
    }

    std::shared_ptr<SimEmulator> sim;
    std::thread startUp;
    std::atomic<bool> phaseEnded{false};
    std::mutex mutex;
    std::vector<std::string> calls;
    bool simClientStartedBeforeParkAirports = true;
    std::optional<AtParkCheck> parkCheck;
};

TEST_F(MainPhase, WithoutRealTrafficOnThisPcNoServerStartsAndTheLoopBeginsAfterTheFirstTraffic)
{
    DESTINATION.value = std::string("EHAM");
    start();
    ASSERT_TRUE(lf_waitFor([&] { return readersBound(); })) << "both readers are started";
    EXPECT_FALSE(parkCheckSeen()) << "the phase waits for the first traffic";
    sendTraffic();
    ASSERT_TRUE(lf_waitFor([&] { return parkCheckSeen().has_value(); }));
    const AtParkCheck seen = *parkCheckSeen();
    EXPECT_TRUE(seen.rtLampOn) << "the RealTraffic link is not needed";
    EXPECT_FALSE(seen.rtNotStarted);
    EXPECT_TRUE(seen.readersBound);
    EXPECT_FALSE(seen.acceptTraffic) << "no line is queued before the main loop starts";
    EXPECT_FALSE(seen.serverListening);
    EXPECT_FALSE(simClientStartedBeforeParkAirports) << "the park airports are read before the SimConnect thread";
    EXPECT_EQ(fake::airports().checkParkAirportCalls.front(), true) << "with the calculation shown";
    ASSERT_EQ(fake::airports().putFirstCalls.size(), 1U) << "the saved destination is applied again";
    EXPECT_EQ(fake::airports().putFirstCalls.front().first, "EHAM");
    EXPECT_TRUE(logHas("New destination: EHAM"));

    ASSERT_TRUE(lf_waitFor([] {
        std::lock_guard lock(g_trafficQueueMutex);
        return g_acceptTraffic;
    })) << "the main loop accepts traffic";
    ASSERT_TRUE(lf_waitFor([] { return g_tickCount.load() >= 2; })) << "the simulator's seconds drive the loop";
    EXPECT_FALSE(logHas("No traffic in this region?"));
    EXPECT_FALSE(shown("Waiting for RealTraffic to connect to Tarnwick_P3D ..."));
    endRun();
    EXPECT_TRUE(logHas("Exiting: USER CLOSED SIM"));
}

TEST_F(MainPhase, AFaultOfThePhaseIsShownAsTheErrorItIsAndEndsTheRunWithASystemError)
{
    const std::filesystem::filesystem_error fault("cannot create directory", std::filesystem::path("/ro/Tarnwick_P3D/orig_dest"),
                                                  std::make_error_code(std::errc::read_only_file_system));
    fake::airports().onShellCall = [this, &fault](const std::string& call) {
        onShellCall(call);
        if (call == "gf_readParkAirports") {
            throw fault;
        }
    };
    start();
    ASSERT_TRUE(lf_waitFor([&] { return phaseEnded.load(); }));
    const StatusSnapshot status = gf_statusSnapshot();
    EXPECT_EQ(status.errorText, fault.what()) << "red, latched";
    EXPECT_EQ(status.infoText, "");
    EXPECT_TRUE(logHas(std::string("Error ") + fault.what()));
    ASSERT_TRUE(FakeShell::instance().window().pumpUntil(platform::WM_APP_END, 30s, {}));
    startUp.join();
    EXPECT_TRUE(logHas("Exiting: SYSTEM ERROR"));
    EXPECT_EQ(g_exitState.load(), ExitState::SYSTEM_ERROR);
    fake::airports().onShellCall = [this](const std::string& call) { onShellCall(call); };
}

TEST_F(MainPhase, TheTrafficListsBelongToThePhaseUntilItReturns)
{
    start(R"("latitude": 52.30, "longitude": 4.76)", false);
    ASSERT_TRUE(lf_waitFor([] { return gf_simClientThreadRunning(); }));
    EXPECT_FALSE(gf_waitForTrafficOwners(300ms)) << "the phase waiting for a flight owns the traffic lists";
    endRun();
    EXPECT_TRUE(gf_waitForTrafficOwners(0ms)) << "released when the phase returned";
}

TEST_F(MainPhase, AnExitDuringTheWaitForTheFirstTrafficEndsThePhaseAtOnce)
{
    start();
    ASSERT_TRUE(lf_waitFor([&] { return readersBound(); }));
    gf_requestExit(ExitState::USER_CLOSED_SIM, 0);
    // The wait would last up to 15 s; the exit handler waits 6 s for the traffic lists.
    EXPECT_TRUE(lf_waitFor([&] { return phaseEnded.load(); }, 3s)) << "the wait for the first traffic saw the exit";
    EXPECT_TRUE(fake::airports().checkParkAirportCalls.empty()) << "no park airport check after an exit";
    ASSERT_TRUE(FakeShell::instance().window().pumpUntil(platform::WM_APP_END, 30s, {}));
    startUp.join();
    EXPECT_FALSE(logHas("===> The main loop has not stopped, its AI aircraft are left to the simulator connection"));
}

TEST_F(MainPhase, TheAerowinxModeStartsNoServerEvenWithRealTrafficOnThisPc)
{
    g_rtOnThisPc = true;
    AEROWINX.value = true;
    DESTINATION.value = std::string("ZZZZ");
    start();
    ASSERT_TRUE(lf_waitFor([&] { return readersBound(); }));
    sendTraffic();
    ASSERT_TRUE(lf_waitFor([&] { return parkCheckSeen().has_value(); }));
    EXPECT_TRUE(parkCheckSeen()->rtLampOn);
    EXPECT_FALSE(parkCheckSeen()->serverListening);
    EXPECT_FALSE(g_rtProfessional.load());
    EXPECT_FALSE(shown("Waiting for RealTraffic to connect to Tarnwick_P3D ..."));
    EXPECT_TRUE(fake::airports().putFirstCalls.empty()) << "a destination not in the airport list is not applied";
    EXPECT_EQ(DESTINATION.getValue(), "ZZZZ") << "and keeps its value";
    endRun();
}

TEST_F(MainPhase, WithRealTrafficOnThisPcThePhaseWaitsForItsConnectionUntilAnExit)
{
    g_rtOnThisPc = true;
    start();
    ASSERT_TRUE(lf_waitFor([&] { return shown("Waiting for RealTraffic to connect to Tarnwick_P3D ..."); }));
    ASSERT_TRUE(lf_waitFor([] { return g_rtServer.listenSocket.isOpen(); }));
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(readersBound()) << "no reader before RealTraffic has answered";
    EXPECT_TRUE(fake::airports().checkParkAirportCalls.empty());
    endRun();
    EXPECT_FALSE(parkCheckSeen()) << "the exit ended the wait and the phase";
    EXPECT_FALSE(logHas("RealTraffic connected"));
}

TEST_F(MainPhase, AVersionRequestThatIsNeverAnsweredCountsAsNoReply)
{
    g_rtOnThisPc = true;
    g_rtReplyTimeout = 300ms;
    start();
    ASSERT_TRUE(lf_waitFor([] { return g_rtServer.listenSocket.isOpen(); }));
    TcpConnection realTraffic;
    ASSERT_FALSE(realTraffic.connect("127.0.0.1", g_rtServer.listenSocket.localPort(), 2000ms));
    std::array<char, 256> buffer{};
    const ReceiveResult request = realTraffic.receive(buffer.data(), buffer.size(), 5000ms);
    ASSERT_EQ(request.status, IoStatus::Ok);
    EXPECT_EQ(std::string(buffer.data(), request.size), "Qs999=version\r\n");

    ASSERT_TRUE(lf_waitFor([&] { return readersBound(); })) << "the phase goes on without a reply";
    EXPECT_TRUE(shown("No RealTraffic version received?"));
    EXPECT_FALSE(g_rtProfessional.load());
    sendTraffic();
    ASSERT_TRUE(lf_waitFor([&] { return parkCheckSeen().has_value(); }));
    EXPECT_TRUE(parkCheckSeen()->rtLampOn);
    EXPECT_TRUE(parkCheckSeen()->serverListening);
    endRun();

    std::string received;
    for (int i = 0; i < 20 && received.find("exit\r\n") == std::string::npos; ++i) {
        const ReceiveResult r = realTraffic.receive(buffer.data(), buffer.size(), 500ms);
        if (r.status == IoStatus::Ok) {
            received.append(buffer.data(), r.size);
        } else if (r.status == IoStatus::Closed) {
            break;
        }
    }
    EXPECT_NE(received.find("exit\r\n"), std::string::npos) << "the exit handler says goodbye to RealTraffic";
}

TEST_F(MainPhase, WithoutAFlightOrAValidUserPositionThePhaseWaits)
{
    struct Case {
        const char* what;
        std::string user;
        bool flightRunning;
        std::function<void(SimEmulator&)> thenInTheSimulator;  // empty: the wait is ended by an exit
    };
    const Case cases[] = {
        {"no flight loaded", R"("latitude": 52.30, "longitude": 4.76)", false, {}},
        {"position not yet received", R"("latitude": 0.0, "longitude": 0.0)", true,
         [](SimEmulator& s) {
             SimUserAircraft user = s.scenario().user;
             user.latitude = 0.001;  // just outside the unset box
             s.setUserAircraft(user);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        start(c.user, c.flightRunning);
        std::this_thread::sleep_for(2500ms);
        EXPECT_FALSE(readersBound());
        EXPECT_TRUE(fake::airports().checkParkAirportCalls.empty());
        if (c.thenInTheSimulator) {
            c.thenInTheSimulator(*sim);
            EXPECT_TRUE(lf_waitFor([&] { return readersBound(); })) << "a valid position ends the wait";
        }
        endRun();
        TearDown();
    }
}

}  // namespace
}  // namespace vrx::testing
