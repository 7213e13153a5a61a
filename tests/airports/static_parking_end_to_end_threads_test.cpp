// tarnwick-fakes: none
// Static parking end to end with every subsystem real: the emulated simulator in real time with its
// time compressed, the SimConnect thread, the PSX-protocol server with tools/rtpeer as RealTraffic
// feeding one aircraft parked at a stand, the main phase and main loop, the traffic core, the
// database and livery matching, the stand file of the park airport, its choice and stand learning,
// static parking, and the exit handler. The test's own seams: the half hour of the week follows the
// simulator's clock, and the headless main window is pumped by this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "liveries/liveries.h"
#include "platform/platform.h"
#include "support/dbase_fixture.h"
#include "support/fake_shell.h"
#include "support/main_phase_pump.h"
#include "support/parameters_fixture.h"
#include "support/peer_process.h"
#include "traffic/traffic.h"

namespace vrx::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The point that far north and east of another (metres).
LatLon lf_offsetMetres(LatLon from, double northMetres, double eastMetres)
{
    const LatLon north = gf_destinationPoint(from, northMetres < 0 ? g_pi : 0.0, std::abs(northMetres) / 0.3048);
    return gf_destinationPoint(north, eastMetres < 0 ? 1.5 * g_pi : 0.5 * g_pi, std::abs(eastMetres) / 0.3048);
}

const LatLon kAirport{52.3086, 4.7639};
const LatLon kUser = lf_offsetMetres(kAirport, -1500.0, 1500.0);  // on the ground, away from the stands
constexpr double kCompression = 20.0;
// The simulated second from which the half hour of the week is the next one: before the renewal at
// 1200 s, after the first calculation.
constexpr double kNextHalfHourAt = 600.0;
constexpr WeekSlot kFirstSlot{3, 24};
constexpr WeekSlot kSecondSlot{3, 25};

std::atomic<SimEmulator*> l_clockSim{nullptr};

WeekSlot lf_slotOfSimulatorClock()
{
    const SimEmulator* sim = l_clockSim.load();
    return sim != nullptr && sim->simSeconds() >= kNextHalfHourAt ? kSecondSlot : kFirstSlot;
}

struct StandPlan {
    std::string id;
    LatLon position;
    std::vector<std::string> options;  // opt elements: airl, type, cs, hh
};

LatLon lf_standPosition(int i) { return lf_offsetMetres(kAirport, 0.0, 80.0 * i); }

struct StaticPlan {
    std::string airline;
    std::string type;
    std::string callsign;
    std::string title;
};

const StaticPlan kKlm{"KLM", "B738", "KLM1", "KLM Royal Dutch Boeing 737-800"};
const StaticPlan kBaw{"BAW", "A320", "BAW3", "British Airways Airbus A320"};
const StaticPlan kEzy{"EZY", "A319", "EZY4", "easyJet Airbus A319"};
const StaticPlan kDlh{"DLH", "A321", "DLH2", "Lufthansa Airbus A321"};
const StaticPlan kLive{"TRA", "B738", "TRA5", "Transavia Boeing 737-800"};
constexpr std::uint32_t kLiveHexid = 4840005;

// The park airport's stand file: ten stands, KLM1 only at the first half hour and DLH2 from the
// second one on stand 1, BAW3 and EZY4 all day on stands 2 and 3; the live aircraft stands on 9.
std::string lf_standFile()
{
    pugi::xml_document document;
    document.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    gf_writeMeta(document);
    pugi::xml_node parameters = document.append_child("parameters");
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"airport_name", "Schiphol"},
                                      {"publisher", "Test Publisher"},
                                      {"altitude", "-11"},
                                      {"num_parkpos", "10"}}) {
        pugi::xml_node p = parameters.append_child("parameter");
        p.append_attribute("name") = name;
        p.append_attribute("value") = value;
    }
    pugi::xml_node parkpositions = document.append_child("parkpositions");
    std::string allDay;
    for (int h = 0; h < 48; ++h) {
        allDay += (h == 0 ? "" : ",") + std::to_string(h);
    }
    const auto option = [](pugi::xml_node parkpos, const StaticPlan& plan, const std::string& hh) {
        pugi::xml_node o = parkpos.append_child("opt");
        o.append_attribute("reg") = "";
        o.append_attribute("airl") = plan.airline.c_str();
        o.append_attribute("type") = plan.type.c_str();
        o.append_attribute("day") = "3";
        o.append_attribute("hh") = hh.c_str();
        o.append_attribute("cs") = plan.callsign.c_str();
    };
    for (int i = 1; i <= 10; ++i) {
        const LatLon p = lf_standPosition(i);
        pugi::xml_node parkpos = parkpositions.append_child("parkpos");
        parkpos.append_attribute("id") = fmt::format("S{}", i).c_str();
        parkpos.append_attribute("latitude") = fmt::format("{:.6f}", p.lat).c_str();
        parkpos.append_attribute("longitude") = fmt::format("{:.6f}", p.lon).c_str();
        parkpos.append_attribute("heading") = "180.0";
        parkpos.append_attribute("radius") = "25.0";
        parkpos.append_attribute("cargo") = "false";
        parkpos.append_attribute("ramp") = "false";
        if (i == 1) {
            option(parkpos, kKlm, "24");
            option(parkpos, kDlh, "25");
        } else if (i == 2) {
            option(parkpos, kBaw, allDay);
        } else if (i == 3) {
            option(parkpos, kEzy, allDay);
        }
    }
    std::ostringstream text;
    document.save(text);
    return text.str();
}

// The live aircraft standing still at stand 9, reported every 2 seconds for three minutes.
std::string lf_recording()
{
    const LatLon p = lf_standPosition(9);
    std::string text = "# one aircraft parked at the park airport\n";
    for (double t = 0.0; t < 180.0; t += 2.0) {
        text += fmt::format(
            "{:.3f} T RTTFC,{},{:.6f},{:.6f},0,0,0,180.0,0.0,{},{},PHXRA,AMS,LHR,{:.2f},R,{:x},adsb_icao,0,0,0,0,"
            "0.000,0.0,0,180.0,0,0,A3,\n",
            t, kLiveHexid, p.lat, p.lon, kLive.callsign, kLive.type, 1000.0 + t, kLiveHexid);
        if (static_cast<int>(t) % 10 == 0) {
            text += fmt::format("{:.3f} W {{\"QNH\": 1019}}\n", t + 0.1);
        }
    }
    return text;
}

class StaticParkingEndToEnd : public ParametersFixture {
protected:
    void SetUp() override
    {
        ParametersFixture::SetUp();
        lf_resetRun();
        seam::setExitRunner(nullptr);
        g_rtReplyTimeout = 5000ms;

        weatherPort = freeUdpPort();
        trafficPort = freeUdpPort();
        psxPort = freeTcpPort();
        ASSERT_NE(weatherPort, 0);
        ASSERT_NE(trafficPort, 0);
        ASSERT_NE(psxPort, 0);
        seam::setReaderPorts(weatherPort, trafficPort);
        PORT_NUMBER.value = std::to_string(psxPort);
        SIM_INSTALL_PATH.value = std::string("D:\\Lockheed Martin\\Prepar3D v5");
        CUSTOM_PARKING_PERCENTAGE.value = 100;  // every stand with a valid option gets its aircraft
        g_rtOnThisPc = true;

        // The program's folders in the working folder, as the start-up makes them.
        fs::remove_all(g_airportsFolder);
        fs::remove_all(g_inputFolder);
        for (const fs::path& folder : {g_inputFolder, g_myThirdpartyFolder, g_myOrbxFolder, g_learnedStockFolder,
                                       g_learnedSimaddonFolder, g_learnedThirdpartyFolder}) {
            fs::create_directories(folder);
        }
        writeFileBytes(g_myThirdpartyFolder / "EHAM.xml", lf_standFile());
        writeFileBytes(g_inputFolder / g_airportListName,
                       fmt::format("<?xml version=\"1.0\"?>\n<airports>\n<airport code=\"EHAM\" iata=\"AMS\" "
                                   "lat=\"{:.6f}\" lon=\"{:.6f}\" alt=\"-11\" />\n</airports>\n",
                                   kAirport.lat, kAirport.lon));

        // The database from the download folder, the livery list, the tables: as the start-up does.
        download = std::make_unique<DownloadFolder>(m_appData / "server");
        writeZip(download->path() / "dbase.zip", "dbase.xml", dbaseXml(referenceDbase()));
        writeZip(download->path() / "AIG-regcodes.zip", "AIG-regcodes.xml", aigRegcodesXml({}));
        ASSERT_TRUE(gf_readDbase());
        std::string installed;
        for (const StaticPlan* plan : {&kKlm, &kBaw, &kEzy, &kDlh, &kLive}) {
            LiveryData livery;
            livery.airline = plan->airline;
            livery.type = plan->type;
            livery.title = plan->title;
            g_liveries.push_back(livery);
            installed += fmt::format("{}{{\"title\": \"{}\", \"atcModel\": \"{}\"}}", installed.empty() ? "" : ", ",
                                     plan->title, plan->type);
        }
        gf_processScannedLiveries();
        ASSERT_TRUE(gf_readAirports());

        sim = std::make_shared<SimEmulator>(SimScenario::parse(fmt::format(
            R"({{"user": {{"latitude": {:.6f}, "longitude": {:.6f}, "onGround": true, "title": "Default Aircraft",
                "atcModel": "B738"}}, "flightRunning": true, "frameRate": 10, "installedTitles": [{}]}})",
            kUser.lat, kUser.lon, installed)));
        SimEmulator::install(sim);
        l_clockSim = sim.get();
        seam::setWeekSlotNow(&lf_slotOfSimulatorClock);

        recordingFile = m_appData / "parked.rec";
        std::ofstream(recordingFile) << lf_recording();
        rtpeerBinary = fs::path(TARNWICK_BINARY_DIR) / "tools" / "rtpeer" / "rtpeer";
    }

    void TearDown() override
    {
        pump.stop();
        rtpeer.reset();
        stopSampler();
        waitFor([] { return g_workerCount.load() == 0; }, 30s);
        pump.joinStartUps();
        seam::setWeekSlotNow(nullptr);
        l_clockSim = nullptr;
        g_rtOnThisPc = false;
        seam::setReaderPorts(49004, 49005);
        lf_resetRun();
        download.reset();
        fs::remove_all(g_airportsFolder);
        fs::remove_all(g_inputFolder);
        seam::resetAll();
        ParametersFixture::TearDown();
    }

    static void lf_resetRun()
    {
        resetSimEmulator();
        gf_resetSimConnectState();
        g_simConnectError = false;
        gf_resetTrafficCore();
        gf_resetReaders();
        g_readerError = false;
        lf_resetParkAirport();
        gf_resetStaticParking();
        gf_resetStandFiles();
        gf_resetAirportList();
        g_parkAirportChosen = false;
        g_learnSoftAllowed = false;
        g_reservedStand.clear();
        g_learnedUpdates = 0;
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirports.clear();
    }

    // Records when each AI object was first and last seen, by its ATC id.
    void startSampler()
    {
        sampler = std::thread([this] {
            const auto start = Clock::now();
            while (!samplerStop.load()) {
                const double t = std::chrono::duration<double>(Clock::now() - start).count();
                std::lock_guard lock(samplesMutex);
                for (const SimObjectInfo& object : sim->aiObjects()) {
                    auto [it, added] = firstSeen.emplace(object.atcId, t);
                    (void)it;
                    (void)added;
                    titles[object.atcId] = object.title;
                }
                std::this_thread::sleep_for(20ms);
            }
        });
    }

    void stopSampler()
    {
        samplerStop = true;
        if (sampler.joinable()) {
            sampler.join();
        }
    }

    std::map<std::string, double> firstSeenCopy()
    {
        std::lock_guard lock(samplesMutex);
        return firstSeen;
    }

    bool shown(const std::string& text) const
    {
        for (const StatusEvent& event : FakeShell::instance().statusEvents()) {
            if (event.text.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    bool inSim(const std::string& atcId) const { return sim->objectByAtcId(atcId).has_value(); }

    std::uint16_t weatherPort = 0;
    std::uint16_t trafficPort = 0;
    std::uint16_t psxPort = 0;
    std::unique_ptr<DownloadFolder> download;
    std::shared_ptr<SimEmulator> sim;
    fs::path recordingFile;
    fs::path rtpeerBinary;
    std::unique_ptr<PeerProcess> rtpeer;
    MainPhasePump pump;
    std::thread sampler;
    std::atomic<bool> samplerStop{false};
    std::mutex samplesMutex;
    std::map<std::string, double> firstSeen;  // real seconds since the sampler started
    std::map<std::string, std::string> titles;
};

TEST_F(StaticParkingEndToEnd, StaticsAppearAreRenewedAndLeaveWithTheParkAirportWhoseLearningIsSaved)
{
    ASSERT_TRUE(fs::exists(rtpeerBinary)) << "build the rtpeer tool first: " << rtpeerBinary;
    sim->startRealTime(kCompression);
    startSampler();
    pump.start();
    ASSERT_TRUE(gf_postToMainWindow(platform::WM_APP_START_UP));
    ASSERT_TRUE(waitFor([] { return g_rtServer.listenSocket.isOpen(); }, 30s)) << "the server waits for RealTraffic";
    rtpeer = std::make_unique<PeerProcess>(std::vector<std::string>{
        rtpeerBinary.string(), "--psx-port", std::to_string(psxPort), "--traffic-port", std::to_string(trafficPort),
        "--weather-port", std::to_string(weatherPort), "--log", (m_appData / "rtpeer.log").string(), "--recording",
        recordingFile.string(), "--after-version", "--retime"});
    ASSERT_TRUE(rtpeer->started());

    // The park airport is chosen and loaded; its three valid options become static aircraft, one per
    // 500 ms slot, each with the livery of its airline and type.
    const std::vector<std::string> firstStatics{"KLM1*", "BAW3*", "EZY4*"};
    ASSERT_TRUE(waitFor([&] { return std::all_of(firstStatics.begin(), firstStatics.end(), [&](auto& c) { return inSim(c); }); },
                        60s))
        << "the static aircraft of the calculation exist in the simulator";
    EXPECT_EQ(g_parkAirportIcao, "EHAM");
    for (const auto& [callsign, plan] : {std::pair{"KLM1*", &kKlm}, {"BAW3*", &kBaw}, {"EZY4*", &kEzy}}) {
        const auto object = sim->objectByAtcId(callsign);
        ASSERT_TRUE(object.has_value()) << callsign;
        EXPECT_EQ(object->title, plan->title) << callsign;
        EXPECT_TRUE(object->onGround) << callsign;
    }
    {
        const auto seen = firstSeenCopy();
        std::vector<double> times;
        for (const std::string& c : firstStatics) {
            times.push_back(seen.at(c));
        }
        std::sort(times.begin(), times.end());
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i] - times[i - 1], 0.4) << "one static aircraft per 500 ms slot";
            EXPECT_LE(times[i] - times[i - 1], 2.0) << "one static aircraft per 500 ms slot";
        }
    }
    // The live aircraft at stand 9 is created and learned there.
    ASSERT_TRUE(waitFor([&] { return inSim(kLive.callsign); }, 30s)) << "the parked live aircraft is created";
    EXPECT_EQ(sim->objectByAtcId(kLive.callsign)->title, kLive.title);

    // 20 simulated minutes later, in the next half hour: KLM1's time at stand 1 is up and DLH2 takes
    // it; BAW3 and EZY4 stay.
    ASSERT_TRUE(waitFor([&] { return inSim("DLH2*"); }, 90s)) << "the renewal replaces the aircraft whose time is up";
    EXPECT_TRUE(shown("Parking adjustments: 1 to be removed, 1 to be added"));
    EXPECT_TRUE(waitFor([&] { return !inSim("KLM1*"); }, 10s));
    EXPECT_EQ(sim->objectByAtcId("DLH2*")->title, kDlh.title);
    EXPECT_TRUE(inSim("BAW3*"));
    EXPECT_TRUE(inSim("EZY4*"));
    EXPECT_GT(g_learnedUpdates, 0);

    // The user ends the program: the park airport is left, its aircraft removed, its learning saved.
    gf_requestExit(ExitState::USER_CLOSED_SIM, 0);
    ASSERT_TRUE(waitFor([&] { return pump.ended(); }, 60s)) << "WM_APP+2";
    const fs::path learned = g_learnedThirdpartyFolder / "Test Publisher" / "EHAM.xml";
    ASSERT_TRUE(fs::exists(learned));
    const std::string saved = readFileBytes(learned);
    EXPECT_NE(saved.find(kLive.callsign), std::string::npos) << "the stand learned from the live aircraft";
    EXPECT_TRUE(shown("\"" + learned.string() + "\" saved with "));
    EXPECT_TRUE(waitFor([] { return g_workerCount.load() == 0; }, 30s)) << "no thread left running";
    EXPECT_EQ(sim->aiObjectCount(), 0U) << "nothing is left in the simulator";
    EXPECT_TRUE(g_parkAirportIcao.empty());
}

}  // namespace
}  // namespace vrx::testing
