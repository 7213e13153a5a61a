// Fixture of the motion model's unit tests: one live aircraft in the simulator, built the way the
// intake builds it, with points placed in metres around a reference position, and the client events
// it queued.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "link/link.h"
#include "support/fake_airports.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"
#include "support/motion_harness.h"
#include "traffic/traffic.h"

namespace vrx::motiontest {

inline constexpr LatLon kHere{50.0, 8.5};
inline constexpr double kDeg = g_degToRad;

// Metres north and east of a position.
inline LatLon offset(LatLon from, double northMetres, double eastMetres)
{
    return testing::gf_offsetMetres(from, northMetres, eastMetres);
}

inline double metres(LatLon a, LatLon b) { return gf_distanceNm(a, b) * 1852.0; }

inline TrackPoint point(LatLon at, double knots, std::int32_t due, bool airborne = false, double altitude = 0.0)
{
    return testing::gf_trackPoint(at, knots, due, airborne, altitude);
}

class MotionTest : public ::testing::Test {
protected:
    static constexpr std::int32_t kNow = 100000;
    static constexpr std::uint32_t kObject = 100;

    void SetUp() override
    {
        testing::FakeShell::instance().reset();
        fake::resetAirports();
        fake::resetLiveries();
        gf_resetSimConnectQueues();
        gf_resetTrafficCore();
        g_userObjectId = 1;
        g_qnhHpa = 1013;
        g_trafficTick = kNow;
        g_userAircraftCopy = UserAircraftState{};
        g_userAircraftCopy.lat = 10.0;  // far away, position known
        g_userAircraftCopy.lon = 10.0;
        STRAIGHT_PBS_ONLY.value = false;
        LIGHT_AIRCRAFT.value = true;
        HELICOPTERS.value = true;
        HIGH_PERF_AIRCRAFT.value = true;
        MAX_HOLDING_MINUTES.value = 20;
        HOLDING_THRESHOLD_METERS.value = 250;
    }
    void TearDown() override
    {
        gf_resetTrafficCore();
        gf_resetSimConnectQueues();
        fake::resetAirports();
        fake::resetLiveries();
    }

    // A live aircraft of the category in the simulator, its first point as the only one.
    LiveAircraft& make(const TrackPoint& first, AircraftCategory category = AircraftCategory::Large,
                       FlightPhase phase = FlightPhase::Taxi, double halfWingspanNm = 0.009)
    {
        fake::liveries().categories["T1"] = category;
        fake::liveries().halfSpans["T1"] = halfWingspanNm;
        FlightIdentity identity;
        identity.airline = "DLH";
        identity.type = "T1";
        identity.callsign = "DLH123";
        identity.regcode = "DAIPA";
        AircraftData data(std::move(identity));
        data.category = category;
        data.hexid = 400001;
        data.maxTurnRate = g_maxTurnRateTable.at(category);
        data.turnRate = data.maxTurnRate;
        data.maxClimbRate = g_maxClimbRateTable.at(category);
        data.standTaxiSpeed = g_standTaxiSpeedTable.at(category);
        g_liveAircraft.emplace_back(first, std::move(data), 1.7e9);
        LiveAircraft& a = g_liveAircraft.back();
        a.state = AircraftState::InSim;
        a.objectId = kObject;
        a.phase = phase;
        a.previousPhase = FlightPhase::Unplaced;
        a.onGround = !first.airborne;
        a.lat = first.lat;
        a.lon = first.lon;
        a.altitude = first.altitude;
        a.staticCgHeight = 8.0;
        a.staticPitch = 0.7 * kDeg;
        return a;
    }

    static LiveAircraft& aircraft() { return g_liveAircraft.back(); }

    // The client events queued so far (taken out of the queue).
    std::vector<AiClientEvent> takeEvents()
    {
        const std::lock_guard lock(g_simConnectMutex);
        std::vector<AiClientEvent> events;
        events.swap(g_aiClientEvents);
        return events;
    }
    static std::vector<std::uint32_t> dataOf(const std::vector<AiClientEvent>& events, SimEventId id)
    {
        std::vector<std::uint32_t> data;
        for (const auto& e : events) {
            if (e.eventId == id) {
                data.push_back(e.data);
            }
        }
        return data;
    }

    // Ticks of the aircraft pass for the last aircraft, through the traffic tick's own step of an
    // aircraft in the simulator; the positions sent are collected.
    void pass(int ticks)
    {
        std::vector<AiPositionUpdate> fill;
        for (int i = 0; i < ticks; ++i) {
            LiveAircraft& a = aircraft();
            const std::int32_t n = now();
            if (a.state == AircraftState::InSim) {
                fill.clear();
                gf_moveLiveAircraft(a, n, fill);
                for (const AiPositionUpdate& update : fill) {
                    sent.push_back(LatLon{update.lat, update.lon});
                    headings.push_back(update.heading);
                }
            }
            g_trafficTick = n + 1;
        }
    }
    // Runs the pass until the last aircraft is in the phase; false when it is not within maxTicks.
    bool runUntilPhase(FlightPhase phase, int maxTicks)
    {
        for (int i = 0; i < maxTicks; ++i) {
            pass(1);
            if (aircraft().phase == phase) {
                return true;
            }
        }
        return false;
    }
    std::vector<LatLon> sent;
    std::vector<double> headings;

    static void setNow(std::int32_t tick) { g_trafficTick = tick; }
    static std::int32_t now() { return g_trafficTick.load(); }
};

}  // namespace vrx::motiontest
