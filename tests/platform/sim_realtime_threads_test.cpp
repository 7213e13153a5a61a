// The emulated simulator in real time on its own thread, with clients on other threads.
#include "sim_support.h"
#include "support/count_down.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace vrx {
namespace {

using namespace std::chrono_literals;
using simtest::Received;

// Liveness guard of the waits below (not a speed check).
constexpr auto kPatience = 120s;

// The whole file; the stream is closed before it returns (Windows removes no open file).
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SimRealTimeTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (sim) sim->stopRealTime();
        resetSimEmulator();
        ::unsetenv("TARNWICK_SIM_SCENARIO");
    }
    // Installs a simulator at 30 frames per second that writes its state to a fresh temporary file.
    std::filesystem::path installWithStateFile(const std::string& stem) {
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
            (stem + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".json");
        std::filesystem::remove(file);
        sim = std::make_shared<SimEmulator>(SimScenario::parse(
            nlohmann::json{{"frameRate", 30}, {"installedTitles", nlohmann::json::array({"Airbus A320 Lufthansa"})},
                           {"stateFile", file.string()}}
                .dump()));
        SimEmulator::install(sim);
        return file;
    }
    std::shared_ptr<SimEmulator> sim;
};

TEST_F(SimRealTimeTest, FramesSecondsAndScriptRunOnTheClockThread) {
    sim = std::make_shared<SimEmulator>(SimScenario::parse(R"({"frameRate": 60, "timeCompression": 20,
        "script": [{"at": 2, "action": "teleport", "latitude": 10, "longitude": 20}, {"at": 3, "action": "quit"}]})"));
    SimEmulator::install(sim);
    ScHandle h;
    ASSERT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 204, "Frame"), ScResult::Ok);
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 205, "PositionChanged"), ScResult::Ok);
    ASSERT_EQ(SimConnect_AddToDataDefinition(h, 409, "SIM ON GROUND", "Bool", ScDataType::Int64), ScResult::Ok);
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 108, 409, ScObjectIdUser, ScPeriod::Second), ScResult::Ok);
    sim->startRealTime();
    EXPECT_TRUE(sim->realTimeRunning());

    std::vector<Received> all;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        SimConnect_CallDispatch(h, simtest::collect, &all);
        if (!all.empty() && all.back().id == ScRecvId::Quit) break;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(all.empty());
    ASSERT_EQ(all.back().id, ScRecvId::Quit);
    std::size_t frames = 0, seconds = 0, moved = 0;
    for (const Received& m : all) {
        frames += m.id == ScRecvId::EventFrame;
        seconds += m.id == ScRecvId::SimObjectData;
        moved += m.id == ScRecvId::Event;
    }
    EXPECT_EQ(frames, 180u) << "3 simulated seconds at 60 frames per second";
    EXPECT_EQ(seconds, 3u);
    EXPECT_EQ(moved, 1u);
    EXPECT_DOUBLE_EQ(sim->user().latitude, 10);

    sim->stopRealTime();
    EXPECT_FALSE(sim->realTimeRunning());
    SimConnect_Close(h);
}

TEST_F(SimRealTimeTest, ScenarioFromTheEnvironmentRunsInRealTime) {
#ifdef _WIN32
    GTEST_SKIP() << "On Windows the scenario of the environment is served by the emulator library "
                    "(tests/platform/simconnect_library_win_test.cpp), not in process";
#endif
    const auto file = std::filesystem::temp_directory_path() /
                      ("sim_env_scenario_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".json");
    std::ofstream(file) << R"({"frameRate": 50, "user": {"atcId": "ENV1"}})";
    ::setenv("TARNWICK_SIM_SCENARIO", file.string().c_str(), 1);
    ScHandle h;
    ASSERT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok);
    sim = SimEmulator::installed();
    ASSERT_TRUE(sim);
    EXPECT_TRUE(sim->realTimeRunning());
    EXPECT_EQ(sim->user().atcId, "ENV1");
    ASSERT_EQ(SimConnect_SubscribeToSystemEvent(h, 204, "Frame"), ScResult::Ok);
    std::vector<Received> all;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (simtest::only(all, ScRecvId::EventFrame).empty() && std::chrono::steady_clock::now() < deadline) {
        SimConnect_CallDispatch(h, simtest::collect, &all);
        std::this_thread::sleep_for(1ms);
    }
    const auto frames = simtest::only(all, ScRecvId::EventFrame);
    ASSERT_FALSE(frames.empty());
    EXPECT_FLOAT_EQ(frames.front().as<ScRecvEventFrame>().frameRate, 50.0f);
    SimConnect_Close(h);
    sim->stopRealTime();
    resetSimEmulator();

    // A broken scenario: opening fails, and the reason is told once.
    std::ofstream(file) << R"({"frameRate": "fast"})";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Fail);
    EXPECT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Fail);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("frameRate"), std::string::npos) << told;
    EXPECT_EQ(told.find("frameRate"), told.rfind("frameRate")) << told;
    sim.reset();
    std::filesystem::remove(file);
}

TEST_F(SimRealTimeTest, LastSentPacketIdBelongsToTheCallingThread) {
    sim = std::make_shared<SimEmulator>();
    SimEmulator::install(sim);
    sim->startRealTime();
    ScHandle h;
    ASSERT_EQ(SimConnect_Open(&h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok);
    test::CountDown sent(2);
    test::CountDown read(1);
    const auto worker = [&](std::uint32_t eventId) {
        SimConnect_SubscribeToSystemEvent(h, eventId, "Frame");
        std::uint32_t mine = 0;
        SimConnect_GetLastSentPacketID(h, &mine);
        sent.countDown();
        read.wait();
        std::uint32_t later = 0;
        SimConnect_GetLastSentPacketID(h, &later);
        return std::pair(mine, later);
    };
    auto a = std::async(std::launch::async, worker, 1);
    auto b = std::async(std::launch::async, worker, 2);
    sent.wait();
    read.countDown();
    const auto [a1, a2] = a.get();
    const auto [b1, b2] = b.get();
    EXPECT_NE(a1, b1);
    EXPECT_EQ(a1, a2) << "the other thread's call does not change this thread's packet id";
    EXPECT_EQ(b1, b2);
    EXPECT_TRUE((a1 == 2 && b1 == 3) || (a1 == 3 && b1 == 2)) << a1 << " " << b1;
    SimConnect_Close(h);
}

// The clock thread writes the state file each simulated second while clients on two threads create
// objects and close; every close is in the last snapshot.
TEST_F(SimRealTimeTest, StateFileWrittenByTheClockAndByClosingClients) {
    const std::filesystem::path file = installWithStateFile("sim_state_threads_");
    sim->startRealTime(50);
    const auto client = [](const char* name) {
        ScHandle h;
        ASSERT_EQ(SimConnect_Open(&h, name, nullptr, 0, nullptr, 0), ScResult::Ok);
        for (int i = 0; i < 20; ++i) {
            const std::string tail = std::string(name) + std::to_string(i);
            ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Lufthansa", tail.c_str(), ScInitPosition{}, 1),
                      ScResult::Ok);
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(SimConnect_Close(h), ScResult::Ok);
    };
    std::thread first(client, "First");
    std::thread second(client, "Second");
    first.join();
    second.join();
    const double closedAt = sim->simSeconds();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (sim->simSeconds() <= closedAt + 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(sim->simSeconds(), closedAt + 2) << "the clock writes on after the closes";
    sim->stopRealTime();
    const auto state = nlohmann::json::parse(fileText(file));
    EXPECT_TRUE(state["objects"].empty());
    ASSERT_EQ(state["closes"].size(), 2u);
    std::set<std::string> names;
    for (const auto& close : state["closes"]) {
        names.insert(close["name"].get<std::string>());
        EXPECT_EQ(close["owned"].size(), 20u) << "it left its objects to the simulator";
    }
    EXPECT_EQ(names, (std::set<std::string>{"First", "Second"}));
    EXPECT_GT(state["simTime"].get<double>(), closedAt);
    std::filesystem::remove(file);
}

// Another program reads the state file while the clock rewrites it, and holds it open for a while
// at each read (on Windows a file held open cannot be replaced): every read is a whole snapshot,
// no write fails, and the last snapshot has the close.
TEST_F(SimRealTimeTest, StateFileReadByAnotherProgramWhileRewritten) {
    const std::filesystem::path file = installWithStateFile("sim_state_observed_");
    std::atomic<int> reads{0}, broken{0};
    std::jthread observer([&](std::stop_token stopping) {
        while (!stopping.stop_requested()) {
            {
                std::ifstream in(file, std::ios::binary);
                if (in) {
                    std::this_thread::sleep_for(5ms);
                    std::ostringstream text;
                    text << in.rdbuf();
                    ++(nlohmann::json::accept(text.str()) ? reads : broken);
                }
            }
            std::this_thread::sleep_for(5ms);
        }
    });
    ::testing::internal::CaptureStderr();
    sim->startRealTime(50);
    ScHandle h;
    EXPECT_EQ(SimConnect_Open(&h, "Observed", nullptr, 0, nullptr, 0), ScResult::Ok);
    for (const char* tail : {"OBS1", "OBS2", "OBS3"}) {
        EXPECT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Lufthansa", tail, ScInitPosition{}, 1), ScResult::Ok);
    }
    EXPECT_EQ(SimConnect_Close(h), ScResult::Ok);
    const double closedAt = sim->simSeconds();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while ((sim->simSeconds() <= closedAt + 3 || reads.load() < 20) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    observer.request_stop();
    observer.join();
    sim->stopRealTime();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told.find("cannot write the state file"), std::string::npos) << told;
    EXPECT_GE(reads.load(), 20);
    EXPECT_EQ(broken.load(), 0) << "a reader never sees a half file";
    const auto state = nlohmann::json::parse(fileText(file));
    ASSERT_EQ(state["closes"].size(), 1u);
    EXPECT_EQ(state["closes"][0]["name"], "Observed");
    EXPECT_EQ(state["closes"][0]["owned"].size(), 3u);
    EXPECT_GT(state["simTime"].get<double>(), closedAt + 2) << "the clock's snapshots after the close reached the file";
    std::filesystem::remove(file);
}

// 300 AI objects created, moved at every frame of 60 simulated seconds at 60 frames per second, and
// removed, with a dispatching client thread, a traffic thread and an inspecting thread.
TEST_F(SimRealTimeTest, ThreeHundredObjectsMovedEveryFrameLeaveNothingBehind) {
    constexpr std::uint32_t kObjects = 300;
    constexpr std::uint64_t kFrames = 60 * 60;
    sim = std::make_shared<SimEmulator>(SimScenario::parse(R"({"frameRate": 60, "maxAiObjects": 1000,
        "journalLimit": 5000, "installedTitles": ["Stress Title"],
        "user": {"latitude": 50, "longitude": 8}})"));
    SimEmulator::install(sim);
    sim->startRealTime(10);
    const double beforeClient = sim->simSeconds();  // before the client subscribes to frames

    struct Shared {
        std::mutex m;
        std::vector<std::string> toCreate;
        std::vector<std::uint32_t> toRemove;
        std::map<std::uint32_t, std::uint64_t> sets;  // object -> data sets sent
        std::set<std::uint32_t> known;
    } shared;
    std::atomic<std::uint32_t> created{0}, removed{0}, exceptions{0}, mismatches{0};
    std::atomic<std::uint64_t> frameEvents{0};
    std::atomic<bool> stop{false};

    struct Client {
        Shared& s;
        std::atomic<std::uint32_t>& created;
        std::atomic<std::uint32_t>& removed;
        std::atomic<std::uint32_t>& exceptions;
        std::atomic<std::uint32_t>& mismatches;
        std::atomic<std::uint64_t>& frameEvents;
        SimEmulator& sim;
        ScHandle h;
        std::uint64_t frame = 0;
        std::map<std::uint32_t, double> lastLat;
    };

    std::thread clientThread([&] {
        Client c{shared, created, removed, exceptions, mismatches, frameEvents, *sim, {}, 0, {}};
        ASSERT_EQ(SimConnect_Open(&c.h, "Tarnwick_P3D", nullptr, 0, nullptr, 0), ScResult::Ok);
        SimConnect_SubscribeToSystemEvent(c.h, 202, "ObjectAdded");
        SimConnect_SubscribeToSystemEvent(c.h, 203, "ObjectRemoved");
        SimConnect_SubscribeToSystemEvent(c.h, 204, "Frame");
        for (const char* name : {"Plane Latitude", "Plane Longitude"}) {
            SimConnect_AddToDataDefinition(c.h, 402, name, "degree");
        }
        for (const char* name : {"Plane Pitch degrees", "Plane Bank degrees", "Plane Heading degrees true"}) {
            SimConnect_AddToDataDefinition(c.h, 402, name, "radians");
        }
        SimConnect_AddToDataDefinition(c.h, 402, "Plane Altitude", "feet");
        SimConnect_AddToDataDefinition(c.h, 402, "Vertical Speed", "feet per second");
        SimConnect_AddToDataDefinition(c.h, 402, "Airspeed True", "knots");
        const auto dispatch = [](const ScRecv* msg, std::uint32_t, void* context) {
            auto& c = *static_cast<Client*>(context);
            switch (msg->id) {
            case ScRecvId::Exception: ++c.exceptions; break;
            case ScRecvId::AssignedObjectId: {
                std::lock_guard lock(c.s.m);
                c.s.known.insert(static_cast<const ScRecvAssignedObjectId*>(msg)->objectId);
                ++c.created;
                break;
            }
            case ScRecvId::EventObjectAddRemove: {
                const auto* e = static_cast<const ScRecvEventObjectAddRemove*>(msg);
                if (e->eventId == 203) ++c.removed;
                break;
            }
            case ScRecvId::EventFrame: {
                ++c.frameEvents;
                ++c.frame;
                std::lock_guard lock(c.s.m);
                for (const std::string& tail : c.s.toCreate) {
                    ScInitPosition pos{50, 8, 2000, 0, 0, 0, 0, 200};
                    SimConnect_AICreateNonATCAircraft(c.h, "Stress Title", tail.c_str(), pos, 104);
                }
                c.s.toCreate.clear();
                for (std::uint32_t id : c.s.toRemove) {
                    const auto o = c.sim.object(id);
                    if (!o || o->positionUpdates != c.s.sets[id] || o->latitude != c.lastLat[id]) ++c.mismatches;
                    c.s.known.erase(id);
                    SimConnect_AIRemoveObject(c.h, id, 105);
                }
                c.s.toRemove.clear();
                for (std::uint32_t id : c.s.known) {
                    const double f = static_cast<double>(c.frame);
                    const double block[8] = {50 + (id % 100) * 1e-3 + f * 1e-6, 8 + f * 1e-6, 0, 0, 0, 2000, 0, 200};
                    SimConnect_SetDataOnSimObject(c.h, 402, id, 0, 0, sizeof block, block);
                    ++c.s.sets[id];
                    c.lastLat[id] = block[0];
                }
                break;
            }
            default: break;
            }
        };
        for (;;) {
            SimConnect_CallDispatch(c.h, dispatch, &c);
            if (stop.load()) break;
            std::this_thread::sleep_for(1ms);
        }
        SimConnect_CallDispatch(c.h, dispatch, &c);
        EXPECT_EQ(SimConnect_Close(c.h), ScResult::Ok);
    });

    std::thread inspector([&] {
        while (!stop.load()) {
            const auto objects = sim->aiObjects();
            EXPECT_LE(objects.size(), kObjects);
            EXPECT_LE(sim->journal().size(), 5000u);
            sim->queuedMessageCount();
            std::this_thread::sleep_for(50ms);
        }
    });

    const auto waitFor = [&](auto&& condition) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
        return condition();
    };

    {
        std::lock_guard lock(shared.m);
        for (std::uint32_t i = 0; i < kObjects; ++i) shared.toCreate.push_back("STRESS" + std::to_string(i));
    }
    const bool allCreated = waitFor([&] { return created.load() == kObjects; });
    EXPECT_TRUE(allCreated);
    // From here every frame the client handles moves all objects.
    const std::uint64_t first = frameEvents.load();
    const bool ran = waitFor([&] { return frameEvents.load() >= first + kFrames; });
    EXPECT_TRUE(ran);
    // Each frame event handled is a frame the simulator made since the client subscribed (at least
    // 60 simulated seconds of them). The simulator's time at `first` is not that of the client's
    // last frame event: the client may still have frames queued.
    const std::uint64_t handled = frameEvents.load();
    EXPECT_GE(sim->simSeconds() - beforeClient, static_cast<double>(handled) / 60.0 - 1e-6);
    {
        std::lock_guard lock(shared.m);
        shared.toRemove.assign(shared.known.begin(), shared.known.end());
    }
    const bool allRemoved = waitFor([&] { return removed.load() == kObjects; });
    EXPECT_TRUE(allRemoved);
    stop = true;
    clientThread.join();
    inspector.join();
    sim->stopRealTime();

    EXPECT_EQ(exceptions.load(), 0u);
    EXPECT_EQ(mismatches.load(), 0u) << "every object got exactly the data sets sent to it";
    {
        std::lock_guard lock(shared.m);
        ASSERT_EQ(shared.sets.size(), kObjects);
        for (const auto& [id, count] : shared.sets) EXPECT_GE(count, kFrames) << id;
    }
    EXPECT_GE(frameEvents.load(), first + kFrames);
    EXPECT_EQ(sim->aiObjectCount(), 0u);
    EXPECT_EQ(sim->connectionCount(), 0u);
    EXPECT_EQ(sim->queuedMessageCount(), 0u);
    EXPECT_EQ(sim->activeRequestCount(), 0u);
    EXPECT_LE(sim->journal().size(), 5000u);
    EXPECT_GT(sim->journalDropped(), 0u);
}

}  // namespace
}  // namespace vrx
