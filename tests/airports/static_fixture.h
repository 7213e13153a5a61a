// Shared fixture of the static parking tests: a clean traffic core and park airport, the fake
// liveries, a manual clock, Log.txt open, the week slot set by the test, and helpers that build
// stands, options and aircraft.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"
#include "traffic/traffic.h"

namespace vrx::statictest {

// 2024-03-13 (a Wednesday) 12:00 UTC in 100 ns units.
inline constexpr std::int64_t g_testStart100ns = 1710331200LL * 10'000'000LL;
// The stands of a test lie on a line to the east of this point, 100 m apart unless placed.
inline const LatLon g_airportOrigin{52.0, 4.0};

inline LatLon eastOf(double metres) { return gf_destinationPoint(g_airportOrigin, g_pi / 2.0, metres / 0.3048); }

struct Opt {
    std::string airline = "KLM";
    std::string type = "B738";
    std::string registration{};
    std::string callsign{};
    std::string coupledCallsign{};
    std::int32_t day = 3;
    std::vector<int> halfHours{24};
    bool soft = false;
    bool learned = false;
};

inline StandOption option(const Opt& o)
{
    StandOption option;
    option.airline = o.airline;
    option.type = o.type;
    option.registration = o.registration;
    option.callsign = o.callsign;
    option.coupledCallsign = o.coupledCallsign;
    option.day = o.day;
    for (const int hh : o.halfHours) {
        option.halfHours.set(static_cast<std::size_t>(hh));
    }
    option.soft = o.soft;
    option.learned = o.learned;
    return option;
}

// A stand appended to g_stands with the next number; options numbered 1, 2, 3 ...
inline Stand& addStand(const std::string& id, std::vector<Opt> options = {}, double eastMetres = -1.0,
                       bool heli = false)
{
    std::vector<StandOption> built;
    std::int32_t n = 1;
    for (const Opt& o : options) {
        built.push_back(option(o));
        built.back().id = n++;
    }
    const double east = eastMetres >= 0.0 ? eastMetres : 100.0 * static_cast<double>(g_stands.size());
    const LatLon p = eastOf(east);
    g_stands.emplace_back(id, std::move(built), StandPosition{p.lat, p.lon, 0.0}, 30.0, false, false, heli);
    g_stands.back().number = static_cast<std::int32_t>(g_stands.size());
    return g_stands.back();
}

inline Stand& stand(std::int32_t number) { return g_stands.at(static_cast<std::size_t>(number - 1)); }

// Makes two stands list each other as adjacent.
inline void makeAdjacent(std::int32_t a, std::int32_t b)
{
    stand(a).adjacent.push_back(b);
    stand(b).adjacent.push_back(a);
}

// A static aircraft on a stand, as the creation would have made it.
inline AircraftRecord& addStatic(std::uint32_t hexid, const std::string& callsign, std::int32_t standNumber,
                                 AircraftState state, WeekSlot parked, const std::string& airline = "KLM",
                                 const std::string& type = "B738", const std::string& learnedCallsign = "",
                                 const std::string& coupledCallsign = "")
{
    const Stand& s = stand(standNumber);
    FlightIdentity id;
    id.airline = airline;
    id.type = type;
    id.callsign = callsign;
    id.learnedCallsign = learnedCallsign;
    id.coupledCallsign = coupledCallsign;
    AircraftData data(std::move(id));
    data.hexid = hexid;
    g_staticAircraft.emplace_back(std::move(data), standNumber, s.lat, s.lon, s.heading, s.cargo);
    AircraftRecord& a = g_staticAircraft.back();
    a.state = state;
    a.objectId = state == AircraftState::InSim ? 100 + hexid : 0;
    a.parkedSlot = parked;
    return a;
}

// A live aircraft on (or taxiing to) a stand, in the simulator.
inline LiveAircraft& addLive(std::uint32_t hexid, const std::string& callsign, std::int32_t standNumber,
                             FlightPhase phase, AircraftState state = AircraftState::InSim)
{
    TrackPoint p;
    if (standNumber > 0) {
        p.lat = stand(standNumber).lat;
        p.lon = stand(standNumber).lon;
    }
    FlightIdentity id;
    id.airline = "DLH";
    id.type = "A320";
    id.callsign = callsign;
    id.learnedCallsign = callsign;
    AircraftData data(std::move(id));
    data.hexid = hexid;
    g_liveAircraft.emplace_back(p, std::move(data), 0.0);
    LiveAircraft& a = g_liveAircraft.back();
    a.state = state;
    a.objectId = state == AircraftState::InSim ? 500 + hexid : 0;
    a.phase = phase;
    a.lat = p.lat;
    a.lon = p.lon;
    a.standNumber = standNumber;
    a.standLat = p.lat;
    a.standLon = p.lon;
    a.onGround = phase != FlightPhase::Airborne;
    return a;
}

inline std::string logText()
{
    std::ifstream in(g_logFileName.data(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool logHas(const std::string& part) { return logText().find(part) != std::string::npos; }

inline std::vector<std::int32_t> standsToAdd()
{
    std::vector<std::int32_t> numbers;
    for (const StaticToAdd& e : g_toBeAdded) {
        numbers.push_back(e.standNumber);
    }
    return numbers;
}

inline void setUserAway()
{
    UserAircraftState u;
    u.lat = g_airportOrigin.lat - 1.0;
    u.lon = g_airportOrigin.lon;
    g_userAircraftCopy = u;
    g_userAircraft.set(u);
    g_userOnGround = false;
}

// The user aircraft on the ground at the stand's position (a fresh nearest-stand cache).
inline void setUserOnStand(std::int32_t number)
{
    UserAircraftState u;
    u.lat = stand(number).lat;
    u.lon = stand(number).lon;
    g_userAircraftCopy = u;
    g_userAircraft.set(u);
    g_userOnGround = true;
    g_userPositionKnown = true;
    std::lock_guard lock(g_standTableMutex);
    g_nearestStandCache = NearestStandCache{};
}

// The park airport and its static parking back to no park airport.
inline void resetParkAirportState()
{
    gf_resetStandFiles();
    gf_resetStaticParking();
    g_stands.clear();
    g_reservedStand.clear();
    g_learnedUpdates = 0;
    g_parkAirportLoaded = false;
    std::lock_guard lock(g_parkAirportMutex);
    g_parkAirportIcao.clear();
    g_parkAirportIata.clear();
    g_parkAirportPosition = {};
    g_parkAirportElevation = 0.0;
}

class StaticTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seam::resetAll();
        seam::useManualClock(g_testStart100ns);
        gf_resetSettings();
        fake::resetLiveries();
        testing::FakeShell::instance().reset();
        gf_resetTrafficCore();
        resetParkAirportState();
        g_liveAircraft.reserve(64);
        g_staticAircraft.reserve(64);
        setUserAway();
        g_currentSlot = WeekSlot{3, 24};
        RANDOM.value = false;
        LOG.value = true;
        {
            std::lock_guard lock(g_parkAirportMutex);
            g_parkAirportIcao = "EHAM";
            g_parkAirportPosition = g_airportOrigin;
        }
        gf_openLog();
    }

    void TearDown() override
    {
        gf_closeLog();
        gf_resetTrafficCore();
        resetParkAirportState();
        fake::resetLiveries();
        seam::resetAll();
    }
};

}  // namespace vrx::statictest
