// New, refused, foreign and removed AI objects, and the ground information of known ones.
#include "sim_fixture.h"

namespace vrx::linktest {
namespace {

constexpr const char* kScenario = R"({
  "user": {"latitude": 50.0, "longitude": 8.5},
  "groundElevation": 300,
  "installedTitles": ["Test Livery A", "Test Livery B"]
})";

class SimObjectsTest : public SimLinkTest {
 protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    connect(kScenario);
    receiveUserPosition();
    ASSERT_EQ(g_userObjectId.load(), 1U);
  }

  // Queues one creation, sends it in the next frame and answers the range request that matches it.
  std::vector<SimResult> createAndMatch(const AiCreateRequest& request) {
    gf_queueAiCreate(request);
    frame();
    requestInRange();
    return takeResults();
  }
};

struct MatchCase {
  const char* label;
  std::uint32_t hexid;
  double altitude;  // feet above sea level; the ground lies at 300 ft
  bool onGround;
  SimResultKind kind;
};

class SimMatchTest : public SimObjectsTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(SimMatchTest, CreatedObjectIsMatchedByItsAtcIdReleasedAndFrozen) {
  const MatchCase& c = GetParam();
  const auto results = createAndMatch(makeCreate("DLH4AB", "Test Livery A", c.hexid, kUserLat + 0.01, kUserLon,
                                                 c.altitude, c.onGround));
  const auto object = sim->objectByAtcId("DLH4AB");
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(object->title, "Test Livery A");
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].objectId, static_cast<std::int32_t>(object->objectId));
  EXPECT_EQ(results[0].value, static_cast<std::int32_t>(c.hexid));
  EXPECT_EQ(results[0].counter, 0);
  EXPECT_EQ(results[0].kind, c.kind);
  EXPECT_EQ(results[0].d1, 0.0);
  // A live object reports its height above the ground (on the ground: its centre of gravity's).
  EXPECT_NEAR(results[0].d2, c.kind == AI_CREATED_LIVE ? object->altitude - 300.0 : 0.0, 1e-6);
  if (c.kind == AI_CREATED_LIVE && !c.onGround) {
    EXPECT_NEAR(results[0].d2, c.altitude - 300.0, 1e-6);
  }
  EXPECT_TRUE(g_pendingCreations.empty());
  EXPECT_TRUE(g_newObjectIds.empty());
  EXPECT_TRUE(object->controlReleased);

  frame();  // the freeze events go out with the next frame
  const auto frozen = sim->object(object->objectId);
  ASSERT_TRUE(frozen.has_value());
  EXPECT_TRUE(frozen->frozenLatLon);
  EXPECT_TRUE(frozen->frozenAltitude);
  EXPECT_TRUE(frozen->frozenAttitude);
  std::vector<std::string> names;
  for (const auto& e : frozen->events) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"FREEZE_LATITUDE_LONGITUDE_SET", "FREEZE_ALTITUDE_SET",
                                             "FREEZE_ATTITUDE_SET"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SimMatchTest,
                         ::testing::Values(MatchCase{"LiveAirborne", 4000001, 2300, false, AI_CREATED_LIVE},
                                           MatchCase{"LiveFirstHexid", 10001, 300, true, AI_CREATED_LIVE},
                                           MatchCase{"StaticLastHexid", 10000, 300, true, AI_CREATED_STATIC},
                                           MatchCase{"StaticAirborne", 7, 1300, false, AI_CREATED_STATIC},
                                           // The static running number wraps from 9999 to 0.
                                           MatchCase{"StaticNumberZero", 0, 300, true, AI_CREATED_STATIC}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SimObjectsTest, SeveralCreationsInOneFrameAreEachMatchedToTheirOwnRequest) {
  gf_queueAiCreate(makeCreate("AAA111", "Test Livery A", 30001));
  gf_queueAiCreate(makeCreate("BBB222", "Test Livery B", 30002, kUserLat + 0.02));
  gf_queueAiCreate(makeCreate("CCC333*", "Test Livery A", 55, kUserLat + 0.03));
  frame();
  EXPECT_EQ(g_pendingCreations.size(), 3U);
  requestInRange();
  const auto results = takeResults();
  ASSERT_EQ(results.size(), 3U);
  for (const auto& [callsign, hexid] :
       std::vector<std::pair<std::string, std::uint32_t>>{{"AAA111", 30001}, {"BBB222", 30002}, {"CCC333*", 55}}) {
    const auto object = sim->objectByAtcId(callsign);
    ASSERT_TRUE(object.has_value()) << callsign;
    const auto found = std::find_if(results.begin(), results.end(), [&](const SimResult& r) {
      return r.objectId == static_cast<std::int32_t>(object->objectId);
    });
    ASSERT_NE(found, results.end()) << callsign;
    EXPECT_EQ(found->value, static_cast<std::int32_t>(hexid)) << callsign;
  }
}

TEST_F(SimObjectsTest, RefusedTitleIsReportedBackWithItsHexid) {
  gf_queueAiCreate(makeCreate("BAW1", "Not Installed Livery", 4000002));
  gf_queueAiCreate(makeCreate("STAT9*", "Also Missing", 9));
  gf_queueAiCreate(makeCreate("STAT0*", "Also Missing", 0));
  frame();  // the creations are sent
  frame();  // the refusals arrive
  const auto results = takeResults();
  ASSERT_EQ(results.size(), 3U);
  EXPECT_EQ(results[2].kind, CREATE_FAILED);
  EXPECT_EQ(results[2].value, 0) << "static number 0 names an aircraft";
  EXPECT_EQ(results[0].kind, CREATE_FAILED);
  EXPECT_EQ(results[0].objectId, 0);
  EXPECT_EQ(results[0].value, 4000002);
  EXPECT_EQ(results[1].kind, CREATE_FAILED);
  EXPECT_EQ(results[1].value, 9);
  EXPECT_TRUE(g_pendingCreations.empty());
  EXPECT_EQ(sim->aiObjectCount(), 0U);
  EXPECT_EQ(g_simRequestFailures.load(), 0);
}

TEST_F(SimObjectsTest, FailedCreationCallIsLoggedCountedAndNeverPending) {
  sim->refuseNextCall("SimConnect_AICreateNonATCAircraft");
  gf_queueAiCreate(makeCreate("KLM7", "Test Livery B", 4000003));
  frame();
  EXPECT_TRUE(logHas("! Simcon call to create ac in sim failed, hexid:4000003, liv: \"Test Livery B\", callsign: KLM7"));
  EXPECT_EQ(g_simRequestFailures.load(), 1);
  EXPECT_TRUE(g_pendingCreations.empty());
  EXPECT_TRUE(g_aiCreateRequests.empty());
}

TEST_F(SimObjectsTest, UnreadablePacketNumberKeepsTheCreationPendingUnderZero) {
  sim->refuseNextCall("SimConnect_GetLastSentPacketID");
  gf_queueAiCreate(makeCreate("AFR8", "Test Livery A", 4000004));
  frame();
  EXPECT_TRUE(logHas("===> GetLastSentPacketID"));
  ASSERT_EQ(g_pendingCreations.size(), 1U);
  EXPECT_EQ(g_pendingCreations[0].sendId, 0U);
  requestInRange();  // still matched by its ATC id
  const auto results = takeResults();
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].value, 4000004);
}

TEST_F(SimObjectsTest, ObjectCreatedBySomeoneElseOnlyWarns) {
  ScHandle other;
  ASSERT_TRUE(scSucceeded(SimConnect_Open(&other, "Other Client", nullptr, 0, nullptr, 0)));
  ScInitPosition p;
  p.latitude = kUserLat + 0.01;
  p.longitude = kUserLon;
  p.altitude = 300;
  p.onGround = 1;
  ASSERT_TRUE(scSucceeded(SimConnect_AICreateNonATCAircraft(other, "Test Livery A", "FOREIGN1", p, 1)));
  frame();
  const auto object = sim->objectByAtcId("FOREIGN1");
  ASSERT_TRUE(object.has_value());
  ASSERT_EQ(g_newObjectIds, std::vector<std::uint32_t>{object->objectId});
  requestInRange();
  EXPECT_TRUE(logHas(fmt::format("===> just created, but not by Tarnwick_P3D, oid: {}, callsign \"FOREIGN1\" unknown",
                                 object->objectId)));
  EXPECT_TRUE(takeResults().empty());
  EXPECT_TRUE(g_newObjectIds.empty());
  EXPECT_TRUE(sim->object(object->objectId).has_value());
  EXPECT_FALSE(sim->object(object->objectId)->controlReleased);
  SimConnect_Close(other);
}

TEST_F(SimObjectsTest, AtcIdOfThirtyTwoCharactersIsMatchedWhole) {
  const std::string callsign = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  ASSERT_EQ(callsign.size(), 32U);
  const auto results = createAndMatch(makeCreate(callsign, "Test Livery A", 4000005));
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].value, 4000005);
}

TEST(SimAtcIdTest, AtcIdIsReadUpToItsNulOrThirtyTwoCharacters) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"DLH123", "DLH123"},
      {std::string("AB\0CD", 5), "AB"},
      {"", ""},
      {std::string(32, 'X'), std::string(32, 'X')},
  };
  for (const auto& c : cases) {
    AiInRangeBlock block;
    std::memset(block.atcId, 0, sizeof block.atcId);
    std::memcpy(block.atcId, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(gf_atcIdOf(block), c.expected);
  }
}

struct GroundCase {
  const char* label;
  const char* callsign;
  double altitude;  // feet above sea level; the ground lies at 300 ft
  bool onGround;
  bool posted;
};

class SimGroundInfoTest : public SimObjectsTest, public ::testing::WithParamInterface<GroundCase> {};

TEST_P(SimGroundInfoTest, KnownObjectsNearTheGroundReportTheirHeights) {
  const GroundCase& c = GetParam();
  const auto created = createAndMatch(makeCreate(c.callsign, "Test Livery A", 4000010, kUserLat + 0.01, kUserLon,
                                                 c.altitude, c.onGround));
  ASSERT_EQ(created.size(), 1U);
  frame();  // the freezes
  requestInRange();
  const auto results = takeResults();
  if (!c.posted) {
    EXPECT_TRUE(results.empty());
    return;
  }
  ASSERT_EQ(results.size(), 1U);
  const auto object = sim->object(static_cast<std::uint32_t>(created[0].objectId));
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(results[0].kind, GROUND_INFO);
  EXPECT_EQ(results[0].objectId, created[0].objectId);
  EXPECT_EQ(results[0].value, c.onGround ? 1 : 0);
  EXPECT_NEAR(results[0].d1, 300.0, 1e-6);
  EXPECT_NEAR(results[0].d2, object->altitude - 300.0, 1e-6);
  if (!c.onGround) {
    EXPECT_NEAR(results[0].d2, c.altitude - 300.0, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SimGroundInfoTest,
                         ::testing::Values(GroundCase{"OnTheGround", "GND1", 300, true, true},
                                           GroundCase{"At2500Feet", "AIR2500", 2800, false, true},
                                           GroundCase{"At3000Feet", "AIR3000", 3300, false, false},
                                           GroundCase{"StaticStar", "STAT12*", 300, true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SimObjectsTest, ObjectRemovedBySimulatorIsReported) {
  const auto created = createAndMatch(makeCreate("RMV1", "Test Livery A", 4000011));
  ASSERT_EQ(created.size(), 1U);
  ASSERT_TRUE(sim->removeObject(static_cast<std::uint32_t>(created[0].objectId)));
  frame();
  const auto results = takeResults();
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].kind, OBJECT_REMOVED);
  EXPECT_EQ(results[0].objectId, created[0].objectId);
  EXPECT_EQ(results[0].value, 0);
}

}  // namespace
}  // namespace vrx::linktest
