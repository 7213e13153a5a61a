// The program end to end without a window: the emulated simulator in real time, the SimConnect thread,
// the PSX-protocol server with tools/rtpeer as RealTraffic, the readers fed by rtpeer replaying a
// recording of three flights, the main loop, the traffic core and the exit handler. Only the services
// of the livery and airport subsystems are fakes. The window thread is this test's pump of the
// headless main window, which also stands in for the start-up thread on WM_APP+1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "platform/platform.h"
#include "run_fixture.h"
#include "support/main_phase_pump.h"
#include "support/motion_harness.h"

namespace vrx::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const LatLon kAirport{52.3100, 4.7600};
// The nearest point of the planned paths is the start of the taxiing flight at offsets (-400, 600)
// from the airport. From (-1500, 1500) that is about 1,420 metres away.
const LatLon kUser = gf_offsetMetres(kAirport, -1500.0, 1500.0);  // on the ground, away from the traffic
const LatLon kThreshold = gf_offsetMetres(kAirport, -1200.0, -800.0);
const LatLon kExit = gf_offsetMetres(kThreshold, 1500.0, 0.0);
const LatLon kArrivalStand = gf_offsetMetres(kExit, 60.0, 250.0);
const LatLon kDepartureStand = gf_offsetMetres(kAirport, 300.0, 300.0);

// The title has three uses that must agree: the fake livery service returns it, the emulator lists
// it as installed, and the test compares it with the title of the created object.
struct PlannedFlight {
    Flight flight;
    std::vector<Waypoint> path;
    std::string title;  // the livery the fake matches
};

// The order matters to the test, which takes element 0 as the arrival and element 1 as the
// departure. The third flight only taxis and just has to appear in the simulator.
std::vector<PlannedFlight> lf_flights()
{
    // The arrival begins two nautical miles before the threshold at 50 + 2 * 318 = 686 feet, well
    // above the 200 that the test later asks for as proof that it was seen in the air.
    const double perNm = 318.0;  // a 3 degree glide path
    const LatLon pushed = gf_offsetMetres(kDepartureStand, -30.0, 0.0);
    const LatLon lineUp = gf_offsetMetres(pushed, 20.0, -200.0);
    const LatLon liftOff = gf_offsetMetres(lineUp, 1300.0, 0.0);
    const LatLon taxiStart = gf_offsetMetres(kAirport, -400.0, 600.0);
    return {
        {{4840001, "KLM1234", "B738", "KLM", "PHBXA"},
         {
             {gf_offsetMetres(kThreshold, -2.0 * 1852.0, 0.0), 50.0 + 2.0 * perNm, 145.0, false},
             {kThreshold, 50.0, 140.0, false},
             {gf_offsetMetres(kThreshold, 400.0, 0.0), 0, 135.0, true},
             {gf_offsetMetres(kThreshold, 1200.0, 0.0), 0, 40.0, true},
             {kExit, 0, 15.0, true},
             {gf_offsetMetres(kExit, 0.0, 150.0), 0, 12.0, true},
             {gf_offsetMetres(kArrivalStand, 0.0, -40.0), 0, 6.0, true},
             {kArrivalStand, 0, 0.0, true, 0.0},
         },
         "KLM Boeing 737-800 PH-BXA"},
        {{4010001, "DLH4AB", "A320", "DLH", "DAIPA"},
         {
             {kDepartureStand, 0, 0.0, true, 20.0},
             {gf_offsetMetres(kDepartureStand, -15.0, 0.0), 0, 3.0, true},
             {pushed, 0, 0.0, true, 20.0},
             {gf_offsetMetres(pushed, 0.0, -60.0), 0, 10.0, true},
             {lineUp, 0, 0.0, true, 5.0},
             {liftOff, 0, 150.0, true},
             {gf_offsetMetres(liftOff, 3000.0, 0.0), 1000.0, 160.0, false},
             {gf_offsetMetres(liftOff, 8000.0, 0.0), 2500.0, 180.0, false},
         },
         "Lufthansa Airbus A320 D-AIPA"},
        {{4000001, "EZY12", "A319", "EZY", "GEZAA"},
         {
             {taxiStart, 0, 12.0, true},
             {gf_offsetMetres(taxiStart, 0.0, -500.0), 0, 12.0, true},
             {gf_offsetMetres(taxiStart, 300.0, -500.0), 0, 10.0, true},
         },
         "easyJet Airbus A319 G-EZAA"},
    };
}

// One RealTraffic traffic line of a report.
std::string lf_trafficLine(const TimedReport& report)
{
    // The hexid is written twice, first in decimal and later in hexadecimal, so 4840001 also
    // appears as 49da41. A true airspeed that is not above zero is written as -1.
    const TrafficRecord& r = report.record;
    const TrackPoint& p = r.point;
    // Only the last heading field turns a track of 0 into 360; the earlier track field keeps the
    // value as it is.
    const double heading = p.track <= 0.0 ? 360.0 : p.track;
    return fmt::format(
        "RTTFC,{},{:.6f},{:.6f},{:.0f},{:.0f},{},{:.1f},{:.1f},{},{},{},AMS,LHR,{:.2f},R,{:x},adsb_icao,{:.0f},0,{:.0f},0,"
        "0.000,0.0,0,{:.1f},0,0,A3,",
        r.hexid, p.lat, p.lon, p.altitude, p.verticalSpeed, p.airborne ? 1 : 0, p.track, p.groundSpeed,
        r.identity.callsign, r.identity.type, r.identity.regcode, 1000.0 + r.recordTime, r.hexid, p.altitude,
        p.trueAirspeed > 0 ? p.trueAirspeed : -1.0, heading);
}

// The recording rtpeer replays: the flights' reports, ordered by reception, and the weather.
std::string lf_recording(const std::vector<PlannedFlight>& flights)
{
    std::vector<std::pair<double, std::string>> lines;
    // The flights get the fixed seeds 5, 6 and 7, so each has its own and none depends on the
    // clock.
    std::uint32_t seed = 5;
    for (const PlannedFlight& planned : flights) {
        ReportPlan plan;
        plan.seed = seed++;
        plan.interval = 2.0;
        plan.jitter = 0.3;
        plan.groundElevation = 0.0;
        // Reports go on for 20 seconds after the path ends, so the arrival is still being reported
        // once it stands at its stand.
        plan.lastReport = gf_pathDuration(planned.path) + 20.0;
        for (const TimedReport& report : gf_makeReports(planned.flight, planned.path, plan)) {
            lines.emplace_back(report.receivedAt, "T " + lf_trafficLine(report));
        }
    }
    // This gives 20 weather lines, at 0.1, 10.1 and so on up to 190.1 seconds.
    for (double t = 0.0; t < 200.0; t += 10.0) {
        lines.emplace_back(t + 0.1, R"(W {"QNH": 1019})");
    }
    // The reports were appended one flight after another, so they have to be merged by time. Only
    // the time is compared, and the stable sort keeps lines of equal time in the order they were
    // added.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text = "# three flights around the park airport, generated by the test\n";
    for (const auto& [seconds, line] : lines) {
        text += fmt::format("{:.3f} {}\n", seconds, line);
    }
    return text;
}

// The seconds count from the start of the sampler thread, not from the recording or the simulator.
struct Sample {
    double seconds = 0.0;
    SimObjectInfo object;
};

// The timeout is in whole seconds, so a finer duration such as 500ms does not compile here.
bool lf_waitFor(const std::function<bool()>& condition, std::chrono::seconds timeout)
{
    return waitFor(condition, timeout);
}

// Holds everything that runs beside the test body: the emulator, the rtpeer process, the pump and
// the sampler thread. SetUp only prepares them; the test starts each one when its turn comes, and
// TearDown stops whatever is still running.
class EndToEnd : public RunFixture {
protected:
    // A failed port assertion leaves SetUp early, with sim still null. GoogleTest calls TearDown
    // even then, so TearDown must not use sim or expect a started sampler.
    void SetUp() override
    {
        RunFixture::SetUp();
        // No exit runner is set here because the test waits for the effects of real exits: the
        // restart and the end of the program.
        seam::setExitRunner(nullptr);
        g_rtReplyTimeout = 5000ms;

        weatherPort = freeUdpPort();
        trafficPort = freeUdpPort();
        psxPort = freeTcpPort();
        ASSERT_NE(weatherPort, 0);
        ASSERT_NE(trafficPort, 0);
        ASSERT_NE(psxPort, 0);
        // The same three numbers go to the program here and to rtpeer on its command line in
        // startRtpeer, so both sides meet on them.
        seam::setReaderPorts(weatherPort, trafficPort);
        PORT_NUMBER.value = std::to_string(psxPort);
        SIM_INSTALL_PATH.value = std::string("D:\\Lockheed Martin\\Prepar3D v5");
        g_rtOnThisPc = true;

        flights = lf_flights();
        std::vector<std::string> titles;
        // One loop feeds the livery service, the valid models and the emulator's title list, so
        // the three cannot drift apart. In the format string a doubled brace comes out as a single
        // one.
        for (const PlannedFlight& planned : flights) {
            fake::liveries().addLivery(planned.flight.airline, planned.flight.type, planned.title);
            fake::liveries().validModels.insert(planned.flight.type);
            titles.push_back(fmt::format(R"({{"title": "{}", "atcModel": "{}"}})", planned.title, planned.flight.type));
        }
        fake::setParkAirport("EHAM", kAirport, 0.0, "AMS");
        // The stands lie exactly where the arrival's path ends and the departure's path begins.
        // The angle is passed in radians, so 90 degrees becomes about 1.571.
        fake::addStand("A1", kArrivalStand.lat, kArrivalStand.lon, 90.0 * g_degToRad);
        fake::addStand("B1", kDepartureStand.lat, kDepartureStand.lon, 0.0);

        std::string installed;
        // The comma goes in front of each title but the first, since JSON allows none after the
        // last element.
        for (const std::string& t : titles) {
            installed += (installed.empty() ? "" : ", ") + t;
        }
        sim = std::make_shared<SimEmulator>(SimScenario::parse(fmt::format(
            R"({{"user": {{"latitude": {:.6f}, "longitude": {:.6f}, "onGround": true, "title": "Default Aircraft",
                "atcModel": "B738"}}, "flightRunning": true, "frameRate": 30, "installedTitles": [{}]}})",
            kUser.lat, kUser.lon, installed)));
        SimEmulator::install(sim);

        recordingFile = m_appData / "flights.rec";
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before rtpeer opens it.
        std::ofstream(recordingFile) << lf_recording(flights);
        rtpeerBinary = std::filesystem::path(TARNWICK_BINARY_DIR) / "tools" / "rtpeer" / "rtpeer";
    }

    // The pump and the peer stop first, then the sampler, which uses members of this fixture. The
    // reader ports are set back only after the wait for the workers. That wait's result is
    // ignored, so a timeout delays the clean-up but does not stop it.
    void TearDown() override
    {
        pump.stop();
        rtpeer.reset();
        stopSampler();
        lf_waitFor([] { return g_workerCount.load() == 0; }, 30s);
        pump.joinStartUps();
        g_rtOnThisPc = false;
        seam::setReaderPorts(49004, 49005);
        RunFixture::TearDown();
    }

    // The caller owns the process, and the test breaks the link by destroying it. Each run needs
    // its own log name, because the positions are later read back from the log of the first run.
    std::unique_ptr<PeerProcess> startRtpeer(const std::string& logName, const std::vector<std::string>& extra)
    {
        std::vector<std::string> args{rtpeerBinary.string(), "--psx-port",  std::to_string(psxPort),
                                      "--traffic-port",      std::to_string(trafficPort), "--weather-port",
                                      std::to_string(weatherPort), "--log", (m_appData / logName).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<PeerProcess>(args);
    }

    // Polls about every 100 ms and takes the lock per object, never during the sleep. An object
    // missing from a poll adds no sample, so its next pair simply has a longer time between its
    // two samples.
    void startSampler()
    {
        sampler = std::thread([this] {
            const auto start = Clock::now();
            while (!samplerStop.load()) {
                const double t = std::chrono::duration<double>(Clock::now() - start).count();
                for (const SimObjectInfo& object : sim->aiObjects()) {
                    std::lock_guard lock(samplesMutex);
                    samples[object.objectId].push_back({t, object});
                }
                std::this_thread::sleep_for(100ms);
            }
        });
    }

    // Does nothing harmful when the sampler was never started or has already been joined. The stop
    // flag is not cleared again, so a fixture can run its sampler once.
    void stopSampler()
    {
        samplerStop = true;
        if (sampler.joinable()) {
            sampler.join();
        }
    }

    // Copies under the lock, so the test can walk the tracks while the sampler keeps adding to the
    // originals.
    std::map<std::uint32_t, std::vector<Sample>> samplesCopy()
    {
        std::lock_guard lock(samplesMutex);
        return samples;
    }

    // Empty while no object carries the callsign. The test reads the value directly only after it
    // has waited for all the flights to exist.
    std::optional<SimObjectInfo> objectOf(const PlannedFlight& planned) const
    {
        return sim->objectByAtcId(planned.flight.callsign);
    }

    // A log line is a time followed by the event text. If no number can be read, the text stays
    // empty and the line is skipped. A missing log gives an empty list, which the test's minimum
    // count then rejects.
    std::vector<double> positionsReceivedByRtpeer(const std::string& logName) const
    {
        std::vector<double> times;
        std::ifstream in(m_appData / logName);
        for (std::string line; std::getline(in, line);) {
            std::istringstream split(line);
            double t = 0;
            std::string event;
            split >> t;
            std::getline(split, event);
            if (event.find("recv Qs121=") != std::string::npos) {
                times.push_back(t);
            }
        }
        return times;
    }

    // Searches the whole list of status events, not just the newest, so a message that was soon
    // replaced by another is still found.
    bool shown(const std::string& text) const
    {
        for (const StatusEvent& event : FakeShell::instance().statusEvents()) {
            if (event.text.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::uint16_t weatherPort = 0;
    std::uint16_t trafficPort = 0;
    std::uint16_t psxPort = 0;
    std::vector<PlannedFlight> flights;
    std::shared_ptr<SimEmulator> sim;
    std::filesystem::path recordingFile;
    std::filesystem::path rtpeerBinary;
    std::unique_ptr<PeerProcess> rtpeer;
    MainPhasePump pump;
    // Must be joined before the fixture is destroyed: a std::thread that is still joinable ends
    // the process in its destructor, and the samples and their mutex are destroyed before it.
    std::thread sampler;
    std::atomic<bool> samplerStop{false};
    std::mutex samplesMutex;
    std::map<std::uint32_t, std::vector<Sample>> samples;
};

// One long run in which each phase starts from the state the previous one left: flying, lost link,
// reconnection, teleport with restart, and the simulator's quit. Assertions guard what later lines
// build on; expectations let the run go on.
TEST_F(EndToEnd, FlightsLandParkAndLeaveAndEveryWayOutEndsAsItShould)
{
    ASSERT_TRUE(std::filesystem::exists(rtpeerBinary)) << "build the rtpeer tool first: " << rtpeerBinary;
    sim->startRealTime();
    startSampler();
    pump.start();
    ASSERT_TRUE(gf_postToMainWindow(platform::WM_APP_START_UP));
    // rtpeer is started only once the listening socket is open, so its connection finds the server
    // ready.
    ASSERT_TRUE(lf_waitFor([] { return g_rtServer.listenSocket.isOpen(); }, 30s)) << "the server waits for RealTraffic";
    rtpeer = startRtpeer("rtpeer1.log", {"--recording", recordingFile.string(), "--after-version", "--retime"});
    ASSERT_TRUE(rtpeer->started());

    // The three flights: created with the matched liveries, moved, landed, parked, taken off.
    ASSERT_TRUE(lf_waitFor(
        [&] {
            return std::all_of(flights.begin(), flights.end(),
                               [&](const PlannedFlight& f) { return objectOf(f).has_value(); });
        },
        120s))
        << "every flight's aircraft exists in the simulator";
    for (const PlannedFlight& planned : flights) {
        EXPECT_EQ(objectOf(planned)->title, planned.title) << planned.flight.callsign;
    }
    const PlannedFlight& arrival = flights[0];
    const PlannedFlight& departure = flights[1];
    // The ids are kept because the departure may be removed later, and the samples are filed by
    // id.
    const std::uint32_t arrivalId = objectOf(arrival)->objectId;
    const std::uint32_t departureId = objectOf(departure)->objectId;
    // The distance is converted from nautical miles to metres: 0.008 is 14.8 metres and counts as
    // parked, 0.009 is 16.7 and does not.
    const auto parkedAtItsStand = [&] {
        const std::optional<SimObjectInfo> a = objectOf(arrival);
        return a && a->onGround && gf_distanceNm({a->latitude, a->longitude}, kArrivalStand) * 1852.0 < 15.0;
    };
    EXPECT_TRUE(lf_waitFor(parkedAtItsStand, 240s)) << "the arrival reaches its stand";
    EXPECT_TRUE(lf_waitFor(
        [&] {
            // A departure that no longer exists in the simulator also ends the wait.
            const std::optional<SimObjectInfo> d = sim->object(departureId);
            return !d || (!d->onGround && d->altitude > 500.0);
        },
        120s))
        << "the departure takes off";

    {
        const auto seen = samplesCopy();
        for (const auto& [id, track] : seen) {
            for (std::size_t i = 1; i < track.size(); ++i) {
                const double dt = track[i].seconds - track[i - 1].seconds;
                const double metres = gf_distanceNm({track[i - 1].object.latitude, track[i - 1].object.longitude},
                                                    {track[i].object.latitude, track[i].object.longitude}) *
                                      1852.0;
                // For samples 0.1 seconds apart the limit is 30 + 13 = 43 metres. The 130 metres
                // per second exceed the fastest planned speed, 180 knots or about 93, and the
                // fixed 30 metres leave room for small corrections.
                ASSERT_LE(metres, 30.0 + dt * 130.0) << "object " << id << " jumped at " << track[i].seconds << " s";
            }
        }
        // Throws if the arrival was never sampled, which fails the test here.
        const auto& arrived = seen.at(arrivalId);
        const bool wasAirborne = std::any_of(arrived.begin(), arrived.end(), [](const Sample& s) {
            return !s.object.onGround && s.object.altitude > 200.0;
        });
        EXPECT_TRUE(wasAirborne) << "the arrival was seen in the air";
        EXPECT_TRUE(arrived.back().object.onGround) << "and landed";
    }

    // RealTraffic received the user position about once a second.
    const std::vector<double> received = positionsReceivedByRtpeer("rtpeer1.log");
    ASSERT_GE(received.size(), 60U);
    for (std::size_t i = 1; i < received.size(); ++i) {
        // At one position a second, a single missed one makes a gap of 2 seconds and passes; two
        // in a row make 3 and fail.
        EXPECT_LE(received[i] - received[i - 1], 2.5) << "gap before the position at " << received[i] << " s";
    }

    // A lost RealTraffic link: the live aircraft go, the program waits for RealTraffic again.
    rtpeer.reset();
    EXPECT_TRUE(lf_waitFor([&] { return sim->aiObjectCount() == 0; }, 30s)) << "all AI aircraft removed";
    EXPECT_TRUE(shown("RealTraffic gone? Wait for RealTraffic to re-connect ..."));
    const int ticksWhileGone = g_tickCount.load();
    std::this_thread::sleep_for(3s);
    // One more tick is allowed for a pass of the loop that was already under way when the count
    // was read.
    EXPECT_LE(g_tickCount.load(), ticksWhileGone + 1) << "the main loop stands still meanwhile";
    rtpeer = startRtpeer("rtpeer2.log", {"--recording", recordingFile.string(), "--retime", "--reconnect"});
    EXPECT_TRUE(lf_waitFor([&] { return shown("RealTraffic re-connected"); }, 30s));
    EXPECT_TRUE(lf_waitFor([&] { return sim->aiObjectCount() > 0; }, 90s)) << "traffic flows again";

    // A teleport of the user: restart after 30 s, the AI aircraft gone, a new run.
    sim->teleportUser(kUser.lat + 1.0, kUser.lon);
    // One degree of latitude moves the user about 60 nautical miles.
    EXPECT_TRUE(lf_waitFor([] { return g_exitState.load() == ExitState::RESTART; }, 30s));
    EXPECT_TRUE(lf_waitFor([&] { return sim->aiObjectCount() == 0; }, 30s)) << "nothing left after the restart";
    // The first start-up came from the message posted at the top of the test, so the restart makes
    // it two. The 60 seconds leave room for the 30 second countdown.
    EXPECT_TRUE(lf_waitFor([&] { return pump.startUps() == 2; }, 60s)) << "WM_APP+1 after the countdown";
    EXPECT_TRUE(logHas("Restarting after 30 seconds"));
    // Waiting for the connection makes sure that the quit below meets a connected run.
    EXPECT_TRUE(lf_waitFor([] { return g_simConnected.load(); }, 30s)) << "the new run connects again";

    // The simulator quits: the run ends with SIM WAS CLOSED and the program ends.
    sim->quit();
    EXPECT_TRUE(lf_waitFor([&] { return pump.ended(); }, 60s)) << "WM_APP+2";
    EXPECT_TRUE(logContains("Exiting: SIM WAS CLOSED"));
    // The checks after this one do not wait, so they come only once the workers have ended.
    EXPECT_TRUE(lf_waitFor([] { return g_workerCount.load() == 0; }, 30s)) << "no thread left running";
    EXPECT_FALSE(gf_simClientThreadRunning());
    EXPECT_EQ(sim->aiObjectCount(), 0U);
    EXPECT_EQ(sim->connectionCount(), 0U) << "the connection was closed";
}

}  // namespace
}  // namespace vrx::testing
