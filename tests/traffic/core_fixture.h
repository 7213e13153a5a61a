// Shared fixture of the traffic core tests: a clean core, fakes of the neighbouring services, a
// manual clock, Log.txt open, and helpers that build points, records and aircraft.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/foundation.h"
#include "link/link.h"
#include "platform/platform.h"
#include "support/fake_airports.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"
#include "traffic/intake.h"
#include "traffic/traffic.h"

namespace vrx::coretest {

// 2024-03-13 (a Wednesday) 12:00 UTC in 100 ns units.
inline constexpr std::int64_t g_testStart100ns = 1710331200LL * 10'000'000LL;

// Members not set here, such as stationary, track and roll, keep the defaults of TrackPoint, so a
// test that needs them sets them afterwards.
inline TrackPoint point(double lat, double lon, double altitude, double groundSpeed, bool airborne, std::int32_t due)
{
    TrackPoint p;
    p.lat = lat;
    p.lon = lon;
    p.altitude = altitude;
    p.groundSpeed = groundSpeed;
    p.airborne = airborne;
    p.dueTick = due;
    return p;
}

// Of the identity only callsign and type are filled in. A test that depends on the airline or
// regcode has to set it on the result.
inline TrafficRecord record(std::uint32_t hexid, const std::string& callsign, const std::string& type, TrackPoint p,
                            double time)
{
    TrafficRecord r;
    r.hexid = hexid;
    r.identity.callsign = callsign;
    r.identity.type = type;
    r.point = p;
    r.recordTime = time;
    return r;
}

// The learned callsign starts equal to the callsign, as if nothing else had been learned.
inline FlightIdentity identity(const std::string& callsign, const std::string& airline = "DLH",
                               const std::string& type = "A320", const std::string& regcode = "")
{
    FlightIdentity id;
    id.callsign = callsign;
    id.learnedCallsign = callsign;
    id.airline = airline;
    id.type = type;
    id.regcode = regcode;
    return id;
}

// A live aircraft appended to g_liveAircraft with its first point.
inline LiveAircraft& addLive(std::uint32_t hexid, FlightIdentity id, TrackPoint first,
                             AircraftState state = AircraftState::New, std::uint32_t objectId = 0)
{
    AircraftData data(std::move(id));
    data.hexid = hexid;
    // Read from data before data is moved into the list on the next line.
    data.category = gf_categoryOfType(data.type);
    g_liveAircraft.emplace_back(first, std::move(data), 0.0);
    LiveAircraft& a = g_liveAircraft.back();
    a.state = state;
    a.objectId = objectId;
    // The current position is taken from the first point, so functions called directly find the
    // aircraft there without a tick having run. Heading, phase and onGround are left to the
    // caller.
    a.lat = first.lat;
    a.lon = first.lon;
    a.altitude = first.altitude;
    return a;
}

// A live aircraft in the simulator parked at a stand.
inline LiveAircraft& addParkedLive(std::uint32_t hexid, const std::string& callsign, std::int32_t standNumber,
                                   std::uint32_t objectId, const std::string& type = "A320")
{
    // Stand numbers start at 1. at() throws if the test has not added the stand yet, whereas
    // addStatic accepts such a number.
    const Stand& stand = g_stands.at(static_cast<std::size_t>(standNumber - 1));
    TrackPoint p = point(stand.lat, stand.lon, 0, 0, false, 0);
    p.stationary = true;
    LiveAircraft& a = addLive(hexid, identity(callsign, "DLH", type), p, AircraftState::InSim, objectId);
    a.phase = FlightPhase::AtStand;
    a.onGround = true;
    a.standNumber = standNumber;
    a.standLat = stand.lat;
    a.standLon = stand.lon;
    a.standHeading = stand.heading;
    // Only this helper marks the stand as occupied; addStatic leaves the flag as it is.
    g_stands.at(static_cast<std::size_t>(standNumber - 1)).occupied = true;
    return a;
}

// A static aircraft appended to g_staticAircraft.
inline AircraftRecord& addStatic(std::uint32_t hexid, const std::string& callsign, std::int32_t standNumber,
                                 AircraftState state, std::uint32_t objectId = 0, const std::string& type = "A320")
{
    double lat = 0;
    double lon = 0;
    double heading = 0;
    // Number 0 or an unknown stand is allowed and puts the aircraft at position 0, 0, which suits
    // tests that do not look at positions.
    if (standNumber > 0 && static_cast<std::size_t>(standNumber) <= g_stands.size()) {
        const Stand& s = g_stands[static_cast<std::size_t>(standNumber - 1)];
        lat = s.lat;
        lon = s.lon;
        heading = s.heading;
    }
    AircraftData data(identity(callsign, "DLH", type));
    data.hexid = hexid;
    g_staticAircraft.emplace_back(std::move(data), standNumber, lat, lon, heading, false);
    AircraftRecord& s = g_staticAircraft.back();
    s.state = state;
    s.objectId = objectId;
    return s;
}

// Returns the first match, or null if there is none. The pointer is valid only as long as the list
// does not reallocate.
inline LiveAircraft* findLive(std::uint32_t hexid)
{
    for (auto& a : g_liveAircraft) {
        if (a.hexid == hexid) {
            return &a;
        }
    }
    return nullptr;
}

inline std::string logText()
{
    // Binary mode keeps the CR LF line ends, which some tests search for. The whole file is read
    // anew on each call, and a file that cannot be opened gives an empty string.
    std::ifstream in(g_logFileName.data(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<AiClientEvent> queuedEvents()
{
    // The copy is made while the lock is held, so the caller can look at it without locking.
    std::lock_guard lock(g_simConnectMutex);
    return g_aiClientEvents;
}

inline void setUser(double lat, double lon, double altitude, bool onGround, double heading = 0.0,
                    double heightAboveGround = 0.0, double groundSpeed = 0.0)
{
    UserAircraftState u;
    u.lat = lat;
    u.lon = lon;
    u.altitude = altitude;
    u.heading = heading;
    u.heightAboveGround = heightAboveGround;
    u.groundSpeed = groundSpeed;
    // The user's state lives in two places and the ground flag in a third. They are set together
    // so that code reading any of them sees the same user.
    g_userAircraftCopy = u;
    g_userAircraft.set(u);
    g_userOnGround = onGround;
}

class CoreTest : public ::testing::Test {
protected:
    // Starts each test from the same state, whatever the test before left in the globals. Resets
    // come first and the values a test relies on after them, as with the manual clock, which is
    // set after the seams are reset.
    void SetUp() override
    {
        seam::resetAll();
        seam::useManualClock(g_testStart100ns);
        gf_resetSettings();
        fake::resetLiveries();
        fake::resetAirports();
        testing::FakeShell::instance().reset();
        resetSimEmulator();
        g_simConnect = ScHandle{};
        gf_resetSimConnectQueues();
        g_simConnectError = false;
        g_userObjectId = INITIAL_USER_OBJECT_ID;
        g_frameRate = 30.0f;
        setUser(0, 0, 0, false);
        g_userHalfWingSpan = 0.0;
        // Wednesday, 24 half hours after midnight, is 12:00 and matches g_testStart100ns. A test
        // that changes one of the two and depends on both must change the other.
        g_currentSlot = WeekSlot{3, 24};
        g_dataFolder = std::filesystem::current_path() / "appdata";
        std::filesystem::remove_all(g_dataFolder);
        gf_resetTrafficCore();
        // Room for the aircraft of a test, so that references taken in a test stay valid.
        g_liveAircraft.reserve(64);
        // A 65th aircraft in either list would move the elements and leave earlier references
        // dangling.
        g_staticAircraft.reserve(64);
        gf_openLog();
    }

    void TearDown() override
    {
        // The log is closed before anything else is torn down, and the seams are reset last.
        gf_closeLog();
        gf_resetTrafficCore();
        fake::resetAirports();
        fake::resetLiveries();
        resetSimEmulator();
        g_simConnect = ScHandle{};
        seam::resetAll();
    }

    // An emulated simulator with this program's connection open in g_simConnect.
    void connectSimulator(const std::string& scenarioJson = "{}")
    {
        sim = std::make_shared<SimEmulator>(SimScenario::parse(scenarioJson));
        // The emulator has to be installed before SimConnect_Open, which is then answered by it.
        SimEmulator::install(sim);
        ScHandle handle;
        // A failed ASSERT leaves only this helper, not the test that called it, and g_simConnect
        // then stays empty.
        ASSERT_TRUE(scSucceeded(SimConnect_Open(&handle, "Tarnwick_P3D", nullptr, 0, nullptr, 0)));
        g_simConnect = handle;
        // Drops the calls made while connecting, so journalCount sees only what the test causes.
        sim->clearJournal();
    }

    // Calls of one name in the simulator's journal.
    int journalCount(std::string_view call) const
    {
        int n = 0;
        for (const auto& e : sim->journal()) {
            n += e.call == call ? 1 : 0;
        }
        return n;
    }

    // Null until connectSimulator has run, so journalCount must not be called before it.
    std::shared_ptr<SimEmulator> sim;
};

}  // namespace vrx::coretest
