// Shared fixture of the stand choice, learning and park airport tests: a clean stand table and
// park airport, positions at given distances, stands and aircraft built in one line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/traffic.h"

namespace vrx::standtest {

// The distances used by at() start here unless a test passes another position.
inline constexpr LatLon g_origin{50.0, 8.0};
inline constexpr double g_metresPerFoot = 0.3048;

// The position that many metres from `from` on the bearing (degrees, north 0).
inline LatLon at(double metres, double bearingDegrees = 0.0, LatLon from = g_origin)
{
    // The call needs radians and feet: at(40.0) passes 0 and about 131.2.
    return gf_destinationPoint(from, bearingDegrees * g_degToRad, metres / g_metresPerFoot);
}

// The defaults describe a plain stand, so a caller names just the flags that differ.
struct StandFlags {
    bool cargo = false;
    bool ramp = false;
    bool heli = false;
};

// Appends a stand numbered after its place in g_stands.
inline Stand& addStand(const std::string& id, LatLon position, double radiusMetres, StandFlags flags = {})
{
    g_stands.emplace_back(id, std::vector<StandOption>{}, StandPosition{position.lat, position.lon, 0.0}, radiusMetres,
                          flags.cargo, flags.ramp, flags.heli);
    // Taken after the append, so numbers start at 1 and stand n is g_stands[n - 1]. The learning
    // functions are called with this number, not the index.
    g_stands.back().number = static_cast<std::int32_t>(g_stands.size());
    return g_stands.back();
}

// Airline and type equal the defaults of AircraftSpec, so an option and an aircraft made without
// changes agree on both. The coupled callsign is not set here; a test that needs one fills it in
// afterwards.
inline StandOption option(std::int32_t id, std::int32_t day, std::vector<int> halfHours, const std::string& registration,
                          const std::string& callsign = "", bool learned = true, bool soft = false)
{
    StandOption o;
    o.airline = "DLH";
    o.type = "A320";
    o.registration = registration;
    o.callsign = callsign;
    o.id = id;
    o.day = day;
    o.learned = learned;
    o.soft = soft;
    for (int hh : halfHours) {
        o.halfHours.set(static_cast<std::size_t>(hh));
    }
    return o;
}

struct AircraftSpec {
    std::string callsign = "DLH123";
    std::string airline = "DLH";
    std::string type = "A320";
    std::string regcode = "D-AIAB";
    double halfSpanMetres = 17.0;
    AircraftCategory category = AircraftCategory::Large;
    // Learned slots are filed under the hexid, so two aircraft built with this default count as
    // the same one.
    std::uint32_t hexid = 20001;
    bool cargo = false;
};

inline LiveAircraft aircraft(const AircraftSpec& spec = {}, LatLon position = g_origin)
{
    FlightIdentity id;
    id.callsign = spec.callsign;
    id.airline = spec.airline;
    id.type = spec.type;
    id.regcode = spec.regcode;
    AircraftData data(std::move(id));
    data.hexid = spec.hexid;
    data.category = spec.category;
    data.cargo = spec.cargo;
    // Metres to nautical miles: 17.0 / 1852 is about 0.0092.
    data.halfWingspan = spec.halfSpanMetres / 1852.0;
    TrackPoint first;
    first.lat = position.lat;
    first.lon = position.lon;
    LiveAircraft a(first, std::move(data), 0.0);
    // The position is set on the aircraft as well as in its first track point, so both agree from
    // the start.
    a.lat = position.lat;
    a.lon = position.lon;
    return a;
}

// A clean stand table and park airport with the user aircraft on the ground.
inline void resetParkState()
{
    {
        // Lives until the closing brace, so the change to the table happens within its lifetime.
        const StandTableChange change;
        g_stands.clear();
    }
    {
        std::lock_guard lock(g_standTableMutex);
        // A cached nearest stand from the test before would refer to a table that has just been
        // emptied.
        g_nearestStandCache = NearestStandCache{};
    }
    {
        // The park airport values are cleared under one lock, so another thread that takes it sees
        // either the old set or the empty one.
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirports.clear();
        g_parkAirportIcao.clear();
        g_parkAirportIata.clear();
        g_parkAirportPosition = {};
        g_parkAirportElevation = 0.0;
    }
    g_parkAirportsSortPosition = {};
    g_reservedStand.clear();
    g_parkAirportChosen = false;
    g_learnSoftAllowed = false;
    g_parkedTimes.clear();
    g_learnedUpdates = 0;
    g_shownLearnedUpdates = 0;
    g_userOnGround = true;
    g_userPositionKnown = false;
    g_userStand = std::string();
    g_staticParkingBusy = false;
    g_staticAircraft.clear();
    // Settings get fixed values here, so a test that changes one need not put it back.
    LEARN_SOFT.value = true;
    RANDOM.value = false;
    WEEK.value = false;
    DESTINATION.value = std::string();
    seam::setWeekSlotNow(nullptr);
}

// The state is global to the program. Resetting before a test protects it from what ran earlier,
// and resetting afterwards protects tests that use other fixtures. reset() serves tests that run
// several cases in one body.
class StandTest : public testing::Test {
protected:
    void SetUp() override { resetParkState(); }
    void TearDown() override { resetParkState(); }
    static void reset() { resetParkState(); }
};

}  // namespace vrx::standtest
