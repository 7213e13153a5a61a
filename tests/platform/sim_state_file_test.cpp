// The emulated simulator's state file: snapshots of its AI objects once per simulated second and at
// each client's close, for observers outside the process.
#include "sim_support.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vrx {
namespace {

using nlohmann::json;

// Runs the emulated simulator inside the test process and checks the JSON file it writes, read
// back from disk as an outside observer would. Each test works in a folder of its own and must
// call startWithStateFile first, since that creates the emulator `sim` and opens the handle `h`.
// Time then moves only by stepped frames, 10 to a simulated second, so a test knows which frame
// brings a snapshot. The parsed file is compared with the emulator's own records and with what the
// clients created, removed or left behind.
class SimStateFileTest : public simtest::SimTest {
protected:
    void SetUp() override {
        // The test's name is part of the folder's name, so two different tests running at once do
        // not read each other's file.
        dir = std::filesystem::temp_directory_path() /
              ("sim_state_file_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left behind by an aborted run could still hold a state.json, and the check that
        // no file exists before the first second would then fail.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        stateFile = dir / "state.json";
    }
    void TearDown() override {
        // This override hides the base version, so it has to call it; the emulator is reset before
        // the folder it writes to is removed.
        simtest::SimTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    void startWithStateFile(const std::filesystem::path& file) {
        // The numbers here carry the expectations: at 10 frames a second 5 frames are half a
        // second, and the elevation 1487 is the base of the altitude of an object on the ground.
        start(json{{"groundElevation", 1487},
                   {"frameRate", 10},
                   {"stateFile", file.string()},
                   {"installedTitles", {"Airbus A320 Lufthansa", "Boeing 777F Cargolux"}}}
                  .dump());
    }
    // A missing file gives an empty text, on which json::parse throws, so the test fails instead
    // of going on with an empty value.
    json read() const {
        std::ifstream in(stateFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return json::parse(text.str());
    }
    std::filesystem::path dir;
    std::filesystem::path stateFile;
};

TEST_F(SimStateFileTest, WrittenEverySimulatedSecondWithTheObjects) {
    startWithStateFile(stateFile);
    // The first object is placed on the ground with altitude 0 and has to come out at terrain
    // height; the second is in the air.
    const ScInitPosition ground{48.3538, 11.7861, 0, 0, 0, 263.5, 1, 0};
    const ScInitPosition air{48.37, 11.85, 3000, -2, 0, 90, 0, 150};
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Lufthansa", "DLH4AB", ground, 1), ScResult::Ok);
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Boeing 777F Cargolux", "CLX789", air, 2), ScResult::Ok);
    sim->stepFrames(5);
    EXPECT_FALSE(std::filesystem::exists(stateFile)) << "nothing before the first whole second";

    // These frames complete the tenth, so the first snapshot carries exactly 1.0 as its time.
    sim->stepFrames(5);
    ASSERT_TRUE(std::filesystem::exists(stateFile));
    json state = read();
    EXPECT_DOUBLE_EQ(state["simTime"].get<double>(), 1.0);
    EXPECT_TRUE(state["running"].get<bool>());
    EXPECT_EQ(state["connections"], 1);
    EXPECT_TRUE(state["closes"].empty());
    ASSERT_EQ(state["objects"].size(), 2u);
    for (const json& o : state["objects"]) {
        // Looked up by the id the file gives, so the values compared belong to the same object
        // whatever its place in the list.
        const SimObjectInfo info = *sim->object(o["id"].get<std::uint32_t>());
        SCOPED_TRACE(info.atcId);
        EXPECT_EQ(o["title"], info.title);
        EXPECT_EQ(o["atcId"], info.atcId);
        EXPECT_DOUBLE_EQ(o["latitude"].get<double>(), info.latitude);
        EXPECT_DOUBLE_EQ(o["longitude"].get<double>(), info.longitude);
        EXPECT_DOUBLE_EQ(o["altitude"].get<double>(), info.altitude);
        EXPECT_DOUBLE_EQ(o["heading"].get<double>(), info.heading);
        EXPECT_EQ(o["onGround"], info.onGround);
        EXPECT_EQ(o["owner"], h.id);
        EXPECT_EQ(o["frozenLatLon"], false);
    }
    // The checks by index rest on the objects being listed in the order of their creation.
    EXPECT_EQ(state["objects"][0]["atcId"], "DLH4AB");
    EXPECT_EQ(state["objects"][0]["onGround"], true);
    EXPECT_DOUBLE_EQ(state["objects"][0]["altitude"].get<double>(), 1487 + 8.0) << "on the ground at its CG height";
    EXPECT_EQ(state["objects"][1]["onGround"], false);

    // The next second shows what changed in between.
    const std::uint32_t dlh = state["objects"][0]["id"];
    // The id comes out of the file and goes straight into a client call, which shows that it is
    // the id the simulator itself uses.
    ASSERT_EQ(SimConnect_AIRemoveObject(h, dlh, 3), ScResult::Ok);
    sim->advanceSeconds(1);
    state = read();
    EXPECT_DOUBLE_EQ(state["simTime"].get<double>(), 2.0);
    ASSERT_EQ(state["objects"].size(), 1u);
    EXPECT_EQ(state["objects"][0]["atcId"], "CLX789");
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp")) << "the temporary file is renamed";
}

TEST_F(SimStateFileTest, CloseRecordsWhatTheClientStillOwned) {
    startWithStateFile(stateFile);
    // A second client is needed so that something remains after `h` closes: one connection and one
    // object that must not be counted as the closed client's.
    ScHandle other;
    ASSERT_EQ(SimConnect_Open(&other, "Watcher", nullptr, 0, nullptr, 0), ScResult::Ok);
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(other, "Boeing 777F Cargolux", "KEEP", ScInitPosition{}, 1),
              ScResult::Ok);
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Lufthansa", "LEFT", ScInitPosition{}, 2), ScResult::Ok);
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Lufthansa", "GONE", ScInitPosition{}, 3), ScResult::Ok);
    // Three objects, three fates: KEEP belongs to the other client, LEFT is still owned by `h` at
    // its close, and GONE is removed before it.
    const std::uint32_t gone = sim->objectByAtcId("GONE")->objectId;
    ASSERT_EQ(SimConnect_AIRemoveObject(h, gone, 4), ScResult::Ok);

    // Written at the close itself, no simulated second needed.
    ASSERT_EQ(SimConnect_Close(h), ScResult::Ok);
    json state = read();
    ASSERT_EQ(state["closes"].size(), 1u);
    // This refers into `state`, so it must not be used once `state` is read again further down.
    const json& closed = state["closes"][0];
    EXPECT_EQ(closed["connection"], h.id);
    EXPECT_EQ(closed["name"], "Tarnwick_P3D");
    ASSERT_EQ(closed["owned"].size(), 1u) << "the object it removed itself is not among them";
    EXPECT_EQ(closed["owned"][0]["atcId"], "LEFT");
    EXPECT_EQ(state["connections"], 1);
    ASSERT_EQ(state["objects"].size(), 1u) << "the closed client's objects left with it";
    EXPECT_EQ(state["objects"][0]["atcId"], "KEEP");

    // Every later snapshot keeps the closes so far.
    ASSERT_EQ(SimConnect_AIRemoveObject(other, sim->objectByAtcId("KEEP")->objectId, 5), ScResult::Ok);
    ASSERT_EQ(SimConnect_Close(other), ScResult::Ok);
    // No client is connected any more, yet the simulated second still passes and brings a new
    // snapshot.
    sim->advanceSeconds(1);
    state = read();
    ASSERT_EQ(state["closes"].size(), 2u);
    // The first record still lists LEFT although that object is gone by now: a record shows what
    // was owned at its close.
    EXPECT_EQ(state["closes"][0]["owned"].size(), 1u);
    EXPECT_EQ(state["closes"][1]["name"], "Watcher");
    EXPECT_TRUE(state["closes"][1]["owned"].empty()) << "it removed its object before closing";
    EXPECT_TRUE(state["objects"].empty());
    EXPECT_EQ(state["connections"], 0);
}

TEST_F(SimStateFileTest, AnUnwritableStateFileLeavesTheSimulatorRunning) {
    startWithStateFile(dir / "missing folder" / "state.json");
    ASSERT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Lufthansa", "DLH4AB", ScInitPosition{}, 1),
              ScResult::Ok);
    // Two seconds at 10 frames are 20 frames, so two snapshots come due and neither can be
    // written; the frame count shows that no frame was lost over it.
    sim->advanceSeconds(2);
    EXPECT_EQ(sim->frameCount(), 20u);
    EXPECT_EQ(sim->aiObjectCount(), 1u);
    EXPECT_EQ(SimConnect_Close(h), ScResult::Ok);
    // The emulator does not create the folder for its file either.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing folder"));
}

}  // namespace
}  // namespace vrx
