// Data definitions, replies and data sets of the emulated simulator.
#include "sim_support.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>

namespace vrx {
namespace {

using simtest::drain;
using simtest::only;
using simtest::readAt;
using simtest::Received;

// Degrees to radians. Scenarios and object snapshots hold angles in degrees, while the position
// definitions ask for radians, so expected values are multiplied by this.
constexpr double kRad = std::numbers::pi / 180.0;

// One entry of a data definition. The units may be null or empty for text, but a number needs a
// unit that fits its kind.
struct DatumSpec {
    const char* name;
    const char* units;
    ScDataType type;
};

// The scenario of most tests: a user at Frankfurt and two installed titles.
constexpr const char* kScenario = R"({
    "user": {"title": "Boeing 737-800 Lufthansa", "atcModel": "B738", "atcId": "DABCD",
             "latitude": 50.0379, "longitude": 8.5622, "altitude": 412.5, "onGround": true,
             "heading": 250, "pitch": -1.5, "bank": 0.5, "groundSpeed": 12,
             "zulu": "2024-03-15T06:30:15Z", "lights": ["nav", "beacon", "taxi"]},
    "groundElevation": 364, "frameRate": 30,
    "installedTitles": [{"title": "Airbus A320 Lufthansa", "staticCgHeight": 9.5, "staticPitch": 0.6}]
})";

// Adds helpers for building definitions, creating aircraft and collecting replies. A test first
// defines a block under an id, then requests or sets data by that id, and finally drains the
// queue, because refusals arrive there as exception messages.
class SimDataTest : public simtest::SimTest {
protected:
    // Appends to the definition in list order, and that order fixes the byte offsets in every
    // reply and data set. Calling it again with the same id extends the block. A failed ASSERT
    // here leaves only this helper, not the test that called it.
    void define(std::uint32_t id, std::initializer_list<DatumSpec> datums) {
        for (const DatumSpec& d : datums) {
            ASSERT_EQ(SimConnect_AddToDataDefinition(h, id, d.name, d.units, d.type, 0, ScUnused), ScResult::Ok);
        }
    }
    // Builds the position block in two steps. The six shared values take 6 * 8 = 48 bytes. The
    // user's block adds two doubles and four 64-bit integers, 96 bytes in all; the block for other
    // aircraft adds two doubles, 64 in all. Tests read at fixed offsets and SetData passes a
    // matching structure, so a changed order here must be followed there.
    void definePosition(std::uint32_t id, bool user) {
        define(id, {{"Plane Latitude", "degree", ScDataType::Float64},
                    {"Plane Longitude", "degree", ScDataType::Float64},
                    {"Plane Pitch degrees", "radians", ScDataType::Float64},
                    {"Plane Bank degrees", "radians", ScDataType::Float64},
                    {"Plane Heading degrees true", "radians", ScDataType::Float64},
                    {"Plane Altitude", "feet", ScDataType::Float64}});
        if (user) {
            define(id, {{"Plane Alt Above Ground", "feet", ScDataType::Float64},
                        {"Ground Velocity", "knots", ScDataType::Float64},
                        {"ZULU TIME", "Seconds", ScDataType::Int64},
                        {"ZULU DAY OF YEAR", "Number", ScDataType::Int64},
                        {"ZULU YEAR", "Number", ScDataType::Int64},
                        {"LIGHT STATES", "Mask", ScDataType::Int64}});
        } else {
            define(id, {{"Vertical Speed", "feet per second", ScDataType::Float64},
                        {"Airspeed True", "knots", ScDataType::Float64}});
        }
    }
    // Creates an aircraft of the title installed by kScenario and returns its object id, or 0 if
    // it cannot be found afterwards. It uses EXPECT because an ASSERT cannot be used in a function
    // that returns a value. The tail must be unique within a test, since the id is looked up by
    // it.
    std::uint32_t createAi(const char* tail, double lat, double lon, bool onGround = true) {
        ScInitPosition pos;
        pos.latitude = lat;
        pos.longitude = lon;
        // This height holds only for an aircraft in the air; one created on the ground is placed
        // at its standing height instead.
        pos.altitude = 3000;
        pos.onGround = onGround ? 1 : 0;
        EXPECT_EQ(SimConnect_AICreateNonATCAircraft(h, "Airbus A320 Lufthansa", tail, pos, 104), ScResult::Ok);
        const auto o = sim->objectByAtcId(tail);
        EXPECT_TRUE(o.has_value());
        return o ? o->objectId : 0;
    }
    // The replies of one request, taken from the connection.
    std::vector<Received> replies(ScRecvId kind = ScRecvId::SimObjectData) { return only(drain(h), kind); }
};

// Requests four blocks of different shapes and checks the raw bytes. No frame is stepped, so a
// request with period Once is answered right away, and the replies come in the order of the
// requests.
TEST_F(SimDataTest, UserBlocksArePackedInDefinitionOrder) {
    start(kScenario);
    define(407, {{"TITLE", nullptr, ScDataType::StringV}});
    define(408, {{"ATC MODEL", "", ScDataType::String32}});
    define(409, {{"SIM ON GROUND", "Bool", ScDataType::Int64}});
    definePosition(403, true);

    ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 106, 407, ScObjectIdUser, ScPeriod::Once), ScResult::Ok);
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 107, 408, ScObjectIdUser, ScPeriod::Once), ScResult::Ok);
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 108, 409, ScObjectIdUser, ScPeriod::Once), ScResult::Ok);
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 109, 403, ScObjectIdUser, ScPeriod::Once), ScResult::Ok);
    const auto r = replies();
    ASSERT_EQ(r.size(), 4u);
    for (const Received& m : r) {
        const auto d = m.as<ScRecvSimObjectData>();
        EXPECT_EQ(d.objectId, 1u) << "the user's real object id";
        EXPECT_EQ(d.entryNumber, 1u);
        EXPECT_EQ(d.outOf, 1u);
        // The message size counts the fixed header and the data after it; clients need it to know
        // where the data ends.
        EXPECT_EQ(m.size, sizeof(ScRecvSimObjectData) + m.data.size());
    }

    const std::string title = "Boeing 737-800 Lufthansa";
    EXPECT_EQ(r[0].as<ScRecvSimObjectData>().requestId, 106u);
    // A variable-length string takes its characters plus one NUL, with no padding.
    ASSERT_EQ(r[0].data.size(), title.size() + 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r[0].data.data())), title);

    // A fixed string always fills its 32 bytes, even for the four characters of "B738".
    ASSERT_EQ(r[1].data.size(), 32u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r[1].data.data())), "B738");

    ASSERT_EQ(r[2].data.size(), 8u);
    EXPECT_EQ(readAt<std::int64_t>(r[2].data, 0), 1);

    const auto& p = r[3].data;
    // The count is in datums, not bytes: 6 shared and 6 for the user make 12. All are 8 bytes
    // wide, so datum n begins at offset 8 * n and no padding is needed.
    EXPECT_EQ(r[3].as<ScRecvSimObjectData>().defineCount, 12u);
    ASSERT_EQ(p.size(), 8u * 8 + 4 * 8);
    EXPECT_DOUBLE_EQ(readAt<double>(p, 0), 50.0379);
    EXPECT_DOUBLE_EQ(readAt<double>(p, 8), 8.5622);
    // The scenario gives pitch, bank and heading in degrees; the definition asks for radians, and
    // the sign is kept.
    EXPECT_NEAR(readAt<double>(p, 16), -1.5 * kRad, 1e-12);
    EXPECT_NEAR(readAt<double>(p, 24), 0.5 * kRad, 1e-12);
    EXPECT_NEAR(readAt<double>(p, 32), 250 * kRad, 1e-12);
    EXPECT_DOUBLE_EQ(readAt<double>(p, 40), 412.5);
    // Height above ground is derived from the altitude and the scenario's ground elevation: 412.5
    // - 364 = 48.5 feet.
    EXPECT_DOUBLE_EQ(readAt<double>(p, 48), 412.5 - 364);
    EXPECT_DOUBLE_EQ(readAt<double>(p, 56), 12);
    // Seconds since midnight: 21600 + 1800 + 15 = 23415.
    EXPECT_EQ(readAt<std::int64_t>(p, 64), 6 * 3600 + 30 * 60 + 15);
    // The day of the year counts from 1, so 15 March in a leap year is day 75.
    EXPECT_EQ(readAt<std::int64_t>(p, 72), 31 + 29 + 15) << "2024 has a 29 February";
    EXPECT_EQ(readAt<std::int64_t>(p, 80), 2024);
    EXPECT_EQ(readAt<std::int64_t>(p, 88), ScLightNav | ScLightBeacon | ScLightTaxi);
}

// Chosen so that the results can be worked out by hand. At 60 knots, 60 seconds cover one nautical
// mile, and starting 30 seconds before the new year makes the time, the day and the year all roll
// over in one run.
TEST_F(SimDataTest, UserAircraftMovesWithItsGroundSpeedAndTheClockRuns) {
    start(R"({"user": {"latitude": 60, "longitude": 10, "heading": 90, "groundSpeed": 60,
                       "zulu": "2023-12-31T23:59:30Z"}, "frameRate": 25})");
    definePosition(403, true);
    sim->advanceSeconds(60);  // one nautical mile east
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 109, 403, ScObjectIdUser, ScPeriod::Once), ScResult::Ok);
    const auto r = replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(readAt<double>(r[0].data, 0), 60, 1e-9);
    // One nautical mile is one minute of latitude, or 1/60 degree. At latitude 60 a degree of
    // longitude is only half as long (cosine 0.5), so the longitude grows by 1/60/0.5, about
    // 0.0333 degrees.
    EXPECT_NEAR(readAt<double>(r[0].data, 8), 10 + 1.0 / 60 / 0.5, 1e-6);
    EXPECT_EQ(readAt<std::int64_t>(r[0].data, 64), 30) << "half a minute into the new day";
    EXPECT_EQ(readAt<std::int64_t>(r[0].data, 72), 1);
    EXPECT_EQ(readAt<std::int64_t>(r[0].data, 80), 2024);
}

// An id of exactly 32 characters fills its field and leaves no room for a NUL. Readers of such
// fields must limit the length themselves, which the last check does.
TEST_F(SimDataTest, InRangeBlockCarriesAtcIdOf32CharactersWithoutNul) {
    start(kScenario);
    define(404, {{"Plane Alt Above Ground", "feet", ScDataType::Float64},
                 {"Ground Altitude", "feet", ScDataType::Float64},
                 {"SIM ON GROUND", "Bool", ScDataType::Int64},
                 {"ATC ID", nullptr, ScDataType::String32}});
    const std::string longId(32, 'X');
    const std::uint32_t ground = createAi("DLH4AB", 50.04, 8.56, true);
    const std::uint32_t air = createAi(longId.c_str(), 50.05, 8.56, false);
    ASSERT_EQ(SimConnect_RequestDataOnSimObjectType(h, 101, 404, 20000, ScSimObjectType::Aircraft), ScResult::Ok);
    const auto r = replies(ScRecvId::SimObjectDataByType);
    ASSERT_EQ(r.size(), 3u);
    // The user comes first, then the aircraft in order of creation. Entry numbers count from 1,
    // and each reply repeats the total, so a client can tell when the set is complete.
    const std::uint32_t ids[] = {1, ground, air};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const auto d = r[i].as<ScRecvSimObjectDataByType>();
        EXPECT_EQ(d.objectId, ids[i]);
        EXPECT_EQ(d.entryNumber, i + 1);
        EXPECT_EQ(d.outOf, 3u);
        EXPECT_EQ(d.requestId, 101u);
        EXPECT_EQ(d.defineId, 404u);
        ASSERT_EQ(r[i].data.size(), 3u * 8 + 32);
    }
    // The request for 3000 feet is not used on the ground: the aircraft stands at 364 + 9.5 feet,
    // so its height above the ground is the static height from the scenario.
    EXPECT_DOUBLE_EQ(readAt<double>(r[1].data, 0), 9.5) << "on the ground the CG stands its static height high";
    EXPECT_DOUBLE_EQ(readAt<double>(r[1].data, 8), 364);
    EXPECT_EQ(readAt<std::int64_t>(r[1].data, 16), 1);
    // The text begins at offset 24, after three values of 8 bytes. A short id ends at its NUL, so
    // no length is needed here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r[1].data.data()) + 24), "DLH4AB");
    EXPECT_DOUBLE_EQ(readAt<double>(r[2].data, 0), 3000 - 364);
    EXPECT_EQ(readAt<std::int64_t>(r[2].data, 16), 0);
    // The explicit length of 32 is essential: without a NUL in the field, a plain string read
    // would run past the end of the data.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r[2].data.data()) + 24, 32), longId);
}

// The radius is in metres around the user. NEAR lies between the 500 and 1000 rows and FAR just
// inside 60000, so a mistake in the distance or its unit changes which ids come back.
TEST_F(SimDataTest, RepliesByTypeHonourRadiusAndType) {
    start(kScenario);
    define(404, {{"ATC ID", nullptr, ScDataType::String32}});
    createAi("NEAR", 50.0379, 8.5622 + 0.01, true);  // about 715 m east
    createAi("FAR", 50.0379 + 0.5, 8.5622, true);    // about 55.6 km north
    struct Case {
        std::uint32_t radius;
        ScSimObjectType type;
        std::vector<std::string> ids;
    };
    // The user is part of the aircraft result even at radius 0. The User type leaves out the other
    // aircraft at any radius, and Boat matches nothing here.
    const Case cases[] = {
        {0, ScSimObjectType::Aircraft, {"DABCD"}},
        {500, ScSimObjectType::Aircraft, {"DABCD"}},
        {1000, ScSimObjectType::Aircraft, {"DABCD", "NEAR"}},
        {60000, ScSimObjectType::All, {"DABCD", "NEAR", "FAR"}},
        {60000, ScSimObjectType::User, {"DABCD"}},
        {60000, ScSimObjectType::Boat, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        ASSERT_EQ(SimConnect_RequestDataOnSimObjectType(h, 101, 404, c.radius, c.type), ScResult::Ok);
        const auto r = replies(ScRecvId::SimObjectDataByType);
        // No match still gives one reply, with a total of 0 and no data; without it a client could
        // not tell an empty result from one that is still on its way.
        if (c.ids.empty()) {
            ASSERT_EQ(r.size(), 1u) << "one empty reply says nothing matched";
            EXPECT_EQ(r[0].as<ScRecvSimObjectDataByType>().outOf, 0u);
            EXPECT_TRUE(r[0].data.empty());
            continue;
        }
        std::vector<std::string> got;
        for (const Received& m : r) got.emplace_back(reinterpret_cast<const char*>(m.data.data()));
        // Compares whole lists, so the order counts as well as the contents.
        EXPECT_EQ(got, c.ids);
    }
}

// Reads one value at a time from an airborne aircraft, each with its own unit and data type. The
// aircraft must be in the air, or its altitude would be the standing height and not 3000 feet.
TEST_F(SimDataTest, UnitsAndTypesConvert) {
    start(kScenario);
    const std::uint32_t oid = createAi("CONV", 50.04, 8.56, false);
    struct Case {
        const char* name;
        const char* units;
        ScDataType type;
        double expected;
    };
    // The two spellings of the altitude show that names ignore case. 3000 feet * 0.3048 gives
    // 914.4 metres, and 50.04 degrees read as an integer gives 50. The static values come from the
    // installed title in kScenario, and engine variables take an index after a colon.
    const Case cases[] = {
        {"PLANE ALTITUDE", "feet", ScDataType::Float64, 3000},
        {"plane altitude", "Meters", ScDataType::Float64, 914.4},
        {"PLANE ALTITUDE", "feet", ScDataType::Int32, 3000},
        {"PLANE ALTITUDE", "feet", ScDataType::Float32, 3000},
        {"PLANE LATITUDE", "radians", ScDataType::Float64, 50.04 * kRad},
        {"PLANE LATITUDE", "degrees", ScDataType::Int64, 50},
        {"STATIC PITCH", "degrees", ScDataType::Float64, 0.6},
        {"STATIC CG TO GROUND", "feet", ScDataType::Float64, 9.5},
        {"GEAR HANDLE POSITION", "Bool", ScDataType::Int32, 1},
        {"GENERAL ENG THROTTLE LEVER POSITION:2", "percent over 100", ScDataType::Float64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.units);
        // Definition 500 is reused for every row. Without the clear, each new datum would be
        // appended and offset 0 would still hold the first row's value. The exception from the
        // first, empty clear is thrown away by the drain below.
        SimConnect_ClearDataDefinition(h, 500);  // the first time there is nothing to clear
        drain(h);
        define(500, {{c.name, c.units, c.type}});
        ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 1, 500, oid, ScPeriod::Once), ScResult::Ok);
        // Draining takes the messages out of the queue, so one batch is kept and filtered twice,
        // for exceptions and for data.
        const auto all = drain(h);
        ASSERT_TRUE(only(all, ScRecvId::Exception).empty());
        const auto r = only(all, ScRecvId::SimObjectData);
        ASSERT_EQ(r.size(), 1u);
        // The bytes must be read with the type that was asked for, since the width and format
        // differ between types. Integers must match exactly, floats within rounding.
        switch (c.type) {
        case ScDataType::Int32: EXPECT_EQ(readAt<std::int32_t>(r[0].data, 0), c.expected); break;
        case ScDataType::Int64: EXPECT_EQ(readAt<std::int64_t>(r[0].data, 0), c.expected); break;
        case ScDataType::Float32: EXPECT_FLOAT_EQ(readAt<float>(r[0].data, 0), static_cast<float>(c.expected)); break;
        default: EXPECT_NEAR(readAt<double>(r[0].data, 0), c.expected, 1e-9); break;
        }
    }
}

// Each row gives a call, the exception expected for it and the position of the argument at fault.
// Positions count from the handle as 0, so in AddToDataDefinition the name is 2, the unit 3 and
// the type 4.
TEST_F(SimDataTest, BadDatumsAndRequestsRaiseExceptionsWithTheirPacket) {
    start(kScenario);
    // Definition 1 is valid so that the "unknown object" row can fail only because of its object.
    define(1, {{"SIM ON GROUND", "Bool", ScDataType::Int64}});
    expectExceptions({
        {"unknown variable", [&] { return SimConnect_AddToDataDefinition(h, 2, "WARP FACTOR", "number"); },
         ScException::NameUnrecognized, 2},
        {"unit of another kind", [&] { return SimConnect_AddToDataDefinition(h, 2, "PLANE ALTITUDE", "knots"); },
         ScException::UnitUnrecognized, 3},
        {"no unit for a number", [&] { return SimConnect_AddToDataDefinition(h, 2, "PLANE ALTITUDE", nullptr); },
         ScException::UnitUnrecognized, 3},
        {"text as a number",
         [&] { return SimConnect_AddToDataDefinition(h, 2, "TITLE", nullptr, ScDataType::Float64); },
         ScException::DataTypeMismatch, 4},
        {"number as a text",
         [&] { return SimConnect_AddToDataDefinition(h, 2, "PLANE ALTITUDE", "feet", ScDataType::String32); },
         ScException::DataTypeMismatch, 4},
        {"index on a plain variable",
         [&] { return SimConnect_AddToDataDefinition(h, 2, "PLANE ALTITUDE:1", "feet"); },
         ScException::NameUnrecognized, 2},
        {"engine index out of range",
         [&] { return SimConnect_AddToDataDefinition(h, 2, "GENERAL ENG THROTTLE LEVER POSITION:7", "percent"); },
         ScException::NameUnrecognized, 2},
        {"unknown definition",
         [&] { return SimConnect_RequestDataOnSimObject(h, 5, 77, ScObjectIdUser, ScPeriod::Once); },
         ScException::UnrecognizedId, 2},
        {"unknown object", [&] { return SimConnect_RequestDataOnSimObject(h, 5, 1, 4711, ScPeriod::Once); },
         ScException::UnrecognizedId, 3},
        {"clear an unknown definition", [&] { return SimConnect_ClearDataDefinition(h, 77); },
         ScException::UnrecognizedId, 1},
        {"range request, unknown definition",
         [&] { return SimConnect_RequestDataOnSimObjectType(h, 5, 77, 1000, ScSimObjectType::Aircraft); },
         ScException::UnrecognizedId, 2},
    });
    // The refused datums never became part of definition 2.
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 5, 2, ScObjectIdUser, ScPeriod::Once), ScResult::Ok);
    const auto all = drain(h);
    // Definition 2 was named only by refused calls, so it does not exist. The request itself
    // returns Ok, and the one message is the exception, with no data reply beside it.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].as<ScRecvException>().exception, ScException::UnrecognizedId);
}

// Writes a position block and a control block to an aircraft created on the ground, then reads the
// object's state from the emulator. The same definitions that describe replies describe the data
// to be set, including the units.
TEST_F(SimDataTest, SetDataMovesTheObjectAndSetsControls) {
    start(kScenario);
    definePosition(402, false);
    define(401, {{"SPOILERS HANDLE POSITION", "percent", ScDataType::Float64},
                 {"GENERAL ENG THROTTLE LEVER POSITION:1", "percent", ScDataType::Float64},
                 {"GENERAL ENG THROTTLE LEVER POSITION:2", "percent", ScDataType::Float64}});
    const std::uint32_t oid = createAi("DLH4AB", 50.04, 8.56, true);
    // Removes the answers to the creation, so that the empty queue checked below speaks only for
    // the two data sets.
    drain(h);

    // The members follow the order of definePosition for aircraft other than the user. Angles are
    // in radians as the definition says, and the snapshot reports them in degrees: -3 * kRad is
    // read back as -3.
    struct {
        double lat, lon, pitch, bank, heading, alt, vs, tas;
    } block{50.05, 8.57, -3 * kRad, 10 * kRad, 90 * kRad, 2500, -12.5, 160};
    // The data is copied as raw bytes, so the structure must be eight doubles without padding,
    // equal to the 64 bytes passed as the size.
    static_assert(sizeof block == 64);
    ASSERT_EQ(SimConnect_SetDataOnSimObject(h, 402, oid, ScDataSetDefault, 0, 64, &block), ScResult::Ok);
    const double controls[] = {100, -100, -100};
    ASSERT_EQ(SimConnect_SetDataOnSimObject(h, 401, oid, ScDataSetDefault, 0, sizeof controls, controls), ScResult::Ok);
    // A return of Ok does not prove that the data was accepted, because refusals come later as
    // messages. Only the empty queue shows it.
    EXPECT_TRUE(drain(h).empty()) << "no exception";

    const auto o = sim->object(oid);
    ASSERT_TRUE(o);
    EXPECT_DOUBLE_EQ(o->latitude, 50.05);
    EXPECT_DOUBLE_EQ(o->longitude, 8.57);
    EXPECT_NEAR(o->pitch, -3, 1e-12);
    EXPECT_NEAR(o->bank, 10, 1e-12);
    EXPECT_NEAR(o->heading, 90, 1e-12);
    EXPECT_DOUBLE_EQ(o->altitude, 2500);
    EXPECT_DOUBLE_EQ(o->verticalSpeed, -12.5);
    EXPECT_DOUBLE_EQ(o->airspeed, 160);
    EXPECT_FALSE(o->onGround) << "2500 ft is well above the ground";
    EXPECT_DOUBLE_EQ(o->spoilers, 100);
    // Engine numbers in variable names count from 1, the array in the snapshot from 0. A throttle
    // of -100 percent is kept as it is and not cut off at zero.
    EXPECT_DOUBLE_EQ(o->throttle[0], -100);
    EXPECT_DOUBLE_EQ(o->throttle[1], -100);
    EXPECT_EQ(o->positionUpdates, 1u) << "the control block does not move the object";

    // 373.5 feet is the ground elevation plus the static height of this title. At that altitude
    // the aircraft counts as standing, although the block has no ground flag: the state is worked
    // out from the altitude.
    block.alt = 364 + 9.5;
    ASSERT_EQ(SimConnect_SetDataOnSimObject(h, 402, oid, ScDataSetDefault, 0, 64, &block), ScResult::Ok);
    EXPECT_TRUE(sim->object(oid)->onGround);
    EXPECT_EQ(sim->object(oid)->positionUpdates, 2u);
}

// A refused data set must be refused as a whole. After every row the object is checked for an
// unchanged latitude and no counted position update.
TEST_F(SimDataTest, BadDataSetsChangeNothing) {
    start(kScenario);
    definePosition(402, false);
    define(404, {{"Plane Alt Above Ground", "feet", ScDataType::Float64}, {"SIM ON GROUND", "Bool", ScDataType::Int64}});
    const std::uint32_t oid = createAi("DLH4AB", 50.04, 8.56, true);
    drain(h);
    // The values differ clearly from the aircraft's own, so a block applied even in part would
    // turn the latitude from 50.04 into 1.
    const double block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        std::uint32_t define, object, unitSize;
        ScException exception;
        std::uint32_t index;
    };
    // The position block is 64 bytes; 56 is one double short and 72 one too many. In the last row
    // the size of 16 fits definition 404, so the refusal comes from its variables, which can be
    // read but not set. The index names the argument at fault, with the handle as 0.
    const Case cases[] = {
        {"block too small", 402, oid, 56, ScException::InvalidDataSize, 5},
        {"block too large", 402, oid, 72, ScException::InvalidDataSize, 5},
        {"unknown object", 402, 4711, 64, ScException::UnrecognizedId, 2},
        {"unknown definition", 999, oid, 64, ScException::UnrecognizedId, 1},
        {"reported values only", 404, oid, 16, ScException::DataNotSettable, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(SimConnect_SetDataOnSimObject(h, c.define, c.object, 0, 0, c.unitSize, block), ScResult::Ok);
        const auto all = drain(h);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].as<ScRecvException>().exception, c.exception);
        EXPECT_EQ(all[0].as<ScRecvException>().index, c.index);
        EXPECT_EQ(sim->object(oid)->positionUpdates, 0u);
        EXPECT_DOUBLE_EQ(sim->object(oid)->latitude, 50.04);
    }
    // A null block is refused at once by the return value, unlike the rows above, where the call
    // returns Ok and an exception follows.
    EXPECT_EQ(SimConnect_SetDataOnSimObject(h, 402, oid, 0, 0, 64, nullptr), ScResult::Fail);
}

// Counts the replies to one steady value under different periods, flags and limits. Stepping whole
// frames at 30 per second makes each count exact: 90 frames are three seconds, and 29 are one
// frame short of the first.
TEST_F(SimDataTest, PeriodsDecideWhenRepliesCome) {
    start(kScenario);  // 30 frames per second
    define(409, {{"SIM ON GROUND", "Bool", ScDataType::Int64}});
    struct Case {
        const char* what;
        ScPeriod period;
        std::uint32_t flags, origin, interval, limit;
        std::uint64_t frames;
        std::size_t replies;
    };
    // Origin 4 skips four frames, so 10 frames give 6 replies. Interval 2 leaves two frames out
    // between replies, so they come at frames 1, 4, 7 and 10. Limit 2 stops after two replies
    // though 150 frames hold five seconds. With the change flag the first value is sent and the
    // equal ones after it are not.
    const Case cases[] = {
        {"once", ScPeriod::Once, 0, 0, 0, 0, 90, 1},
        {"every second", ScPeriod::Second, 0, 0, 0, 0, 90, 3},
        {"every second, not yet a second", ScPeriod::Second, 0, 0, 0, 0, 29, 0},
        {"every frame", ScPeriod::SimFrame, 0, 0, 0, 0, 7, 7},
        {"every visual frame", ScPeriod::VisualFrame, 0, 0, 0, 0, 7, 7},
        {"only on change of a steady value", ScPeriod::SimFrame, ScDataRequestChanged, 0, 0, 0, 10, 1},
        {"origin skips the first periods", ScPeriod::SimFrame, 0, 4, 0, 0, 10, 6},
        {"interval skips periods between", ScPeriod::SimFrame, 0, 0, 2, 0, 10, 4},
        {"limit ends the request", ScPeriod::Second, 0, 0, 0, 2, 150, 2},
        {"never", ScPeriod::Never, 0, 0, 0, 0, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 108, 409, ScObjectIdUser, c.period, c.flags, c.origin,
                                                    c.interval, c.limit),
                  ScResult::Ok);
        sim->stepFrames(c.frames);
        EXPECT_EQ(replies().size(), c.replies);
        // Asking again with the same request id and period Never cancels the request. The rows
        // share id 108, so without this a request could run on into the next row.
        ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 108, 409, ScObjectIdUser, ScPeriod::Never), ScResult::Ok);
        EXPECT_EQ(sim->activeRequestCount(), 0u);
    }
}

// A periodic request must not outlive what it refers to. One request follows an aircraft and the
// other the user; the first is ended by removing its object, the second by clearing its
// definition.
TEST_F(SimDataTest, PeriodicRequestsEndWithTheirObjectOrDefinition) {
    start(kScenario);
    define(405, {{"Static CG to Ground", "feet", ScDataType::Float64}, {"Static Pitch", "radians", ScDataType::Float64}});
    define(409, {{"SIM ON GROUND", "Bool", ScDataType::Int64}});
    const std::uint32_t oid = createAi("DLH4AB", 50.04, 8.56, true);
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 102, 405, oid, ScPeriod::Second), ScResult::Ok);
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 108, 409, ScObjectIdUser, ScPeriod::Second), ScResult::Ok);
    // A second request with the same id replaces the first.
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 108, 409, ScObjectIdUser, ScPeriod::Second), ScResult::Ok);
    drain(h);
    sim->advanceSeconds(1);
    auto r = replies();
    // Three requests were made but only two reply, as the repeated id 108 replaced its own earlier
    // request instead of doubling the answers.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].as<ScRecvSimObjectData>().requestId, 102u);
    EXPECT_DOUBLE_EQ(readAt<double>(r[0].data, 0), 9.5);
    // The static pitch of 0.6 degrees from the scenario is asked for in radians here.
    EXPECT_NEAR(readAt<double>(r[0].data, 8), 0.6 * kRad, 1e-12);
    EXPECT_EQ(r[1].as<ScRecvSimObjectData>().requestId, 108u);

    ASSERT_EQ(SimConnect_AIRemoveObject(h, oid, 105), ScResult::Ok);
    ASSERT_EQ(SimConnect_ClearDataDefinition(h, 409), ScResult::Ok);
    // Clears the messages left by the removal and the clear, so that only later replies could be
    // found below.
    drain(h);
    // Two full seconds would bring two replies from each request if it were still running. The
    // count of active requests then confirms that they are gone and not merely silent.
    sim->advanceSeconds(2);
    EXPECT_TRUE(replies().empty());
    EXPECT_EQ(sim->activeRequestCount(), 0u);
}

}  // namespace
}  // namespace vrx
