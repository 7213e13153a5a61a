// Whole arrivals and departures on feeds with the artifacts of real ADS-B reports: positions repeated
// with a held ground speed, the roll's speed held after touchdown, multipath outliers on the ground,
// feeds that start shortly before touchdown, barometric altitudes at a high QNH. Every flight must
// keep to the harness's absolute limits, follow its reports on the ground, and land, taxi or take
// off as it really did.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fake_airports.h"
#include "support/motion_harness.h"
#include "traffic/traffic.h"

namespace vrx {
namespace {

using testing::Flight;
using testing::MotionHarness;
using testing::ReportPlan;
using testing::Waypoint;

constexpr double kElevation = 300.0;
constexpr LatLon kAirport{50.0, 8.5};

LatLon lf_offset(LatLon from, double northMetres, double eastMetres)
{
    return testing::gf_offsetMetres(from, northMetres, eastMetres);
}

std::string lf_join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines) {
        text += l + "\n";
    }
    return text;
}

// An arrival on a 3 degree path that lands to the north, rolls out, turns off east and taxis to a
// stop 6 m short of its stand.
std::vector<Waypoint> lf_arrival(LatLon stand)
{
    const LatLon threshold = lf_offset(kAirport, -1000.0, 0.0);
    const double perNm = 318.0;
    const LatLon exit = lf_offset(threshold, 2200.0, 0.0);
    const LatLon lane = lf_offset(stand, 0.0, 80.0);
    return {
        {lf_offset(threshold, -3.0 * 1852.0, 0.0), kElevation + 50.0 + 3.0 * perNm, 150.0, false},
        {lf_offset(threshold, -1.0 * 1852.0, 0.0), kElevation + 50.0 + 1.0 * perNm, 142.0, false},
        {threshold, kElevation + 50.0, 140.0, false},
        {lf_offset(threshold, 400.0, 0.0), 0, 135.0, true},
        {lf_offset(threshold, 1800.0, 0.0), 0, 50.0, true},
        {exit, 0, 18.0, true},
        {lf_offset(exit, 0.0, 150.0), 0, 15.0, true},
        {lf_offset(lane, -200.0, 0.0), 0, 15.0, true},
        {lane, 0, 8.0, true},
        {lf_offset(stand, 0.0, 6.0), 0, 0.0, true, 0.0},
    };
}

// A departure from its stand: push back, taxi east and north, line up and take off to the north.
std::vector<Waypoint> lf_departure(LatLon stand)
{
    const LatLon pushed = lf_offset(stand, -40.0, 0.0);
    const LatLon lineUp = lf_offset(pushed, 100.0, 500.0);
    const LatLon liftOff = lf_offset(lineUp, 1500.0, 0.0);
    return {
        {stand, 0, 0.0, true, 60.0},
        {lf_offset(stand, -20.0, 0.0), 0, 3.0, true},
        {pushed, 0, 0.0, true, 90.0},
        {lf_offset(pushed, 0.0, 60.0), 0, 10.0, true},
        {lf_offset(pushed, 0.0, 500.0), 0, 15.0, true},
        {lineUp, 0, 0.0, true, 30.0},
        {liftOff, 0, 150.0, true},
        {lf_offset(liftOff, 3000.0, 0.0), kElevation + 1000.0, 160.0, false},
        {lf_offset(liftOff, 13000.0, 0.0), kElevation + 3000.0, 180.0, false},
    };
}

// A tow from a stand: pushed back out of it, then along the apron to another spot, where it stays.
std::vector<Waypoint> lf_tow(LatLon stand)
{
    const LatLon out = lf_offset(stand, 0.0, 60.0);  // tail first, away from the stand's heading
    const LatLon corner = lf_offset(out, -300.0, 0.0);
    return {
        {stand, 0, 0.0, true, 40.0},
        {lf_offset(stand, 0.0, 30.0), 0, 3.0, true},
        {out, 0, 0.0, true, 30.0},
        {lf_offset(out, -40.0, 0.0), 0, 8.0, true},
        {corner, 0, 8.0, true},
        {lf_offset(corner, 0.0, 200.0), 0, 6.0, true},
        {lf_offset(corner, 0.0, 220.0), 0, 0.0, true, 90.0},
    };
}

// The seconds at which a path first touches the ground after flying.
double lf_touchdownSecond(const std::vector<Waypoint>& path)
{
    bool flying = false;
    for (double t = 0.0; t <= testing::gf_pathDuration(path); t += 0.5) {
        const bool airborne = testing::gf_pathState(path, t, kElevation).airborne;
        if (flying && !airborne) {
            return t;
        }
        flying = airborne;
    }
    return 0.0;
}

struct Artifacts {
    const char* name;
    double repeatShare = 0.0;
    double heldSpeed = 0.0;
    double outlierShare = 0.0;
    bool lateStart = false;
    int qnh = 1013;
    bool airborneSpeedOnGround = false;  // every ground report carries the last airborne speed
    bool tows = false;                   // tows at 100 to 470 kt fly too
    double jitterMetres = 0.0;
    double outlierRepeatShare = 0.0;
    bool rollWithoutSpeed = false;
};

enum class Kind { Arrival, Departure, Tow };

struct Outcome {
    int flights = 0;
    int violations = 0;
    int departed = 0;       // departures that took off and climbed
    int departures = 0;
    int landed = 0;         // arrivals that touched down, rolled out and taxied
    int arrivals = 0;
    int tookOffAgain = 0;   // arrivals that started a take-off after touchdown
    int tows = 0;
    // Take-off runs begun by a report whose aircraft truly stood or taxied (under 43 kt), and every
    // take-off run of a tow.
    int standOrTowTakeOffs = 0;
    int shortOfThreshold = 0;        // ground updates of arrivals before the runway's threshold
    std::vector<double> errors;      // ground track error, metres
    std::vector<double> lagErrors;   // position error against the true path at the display lag, metres
    std::string firstViolations;
};

double lf_percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t i = std::min(values.size() - 1, static_cast<std::size_t>(share * (values.size() - 1) + 0.5));
    return values[i];
}

void lf_fly(const Artifacts& artifacts, Kind kind, std::uint32_t seed, AircraftCategory category, Outcome& out)
{
    const bool arrival = kind == Kind::Arrival;
    testing::HarnessOptions options;
    options.groundElevation = kElevation;
    options.category = category;
    options.user = lf_offset(kAirport, 0.0, 9000.0);
    MotionHarness h(options);
    g_qnhHpa = artifacts.qnh;
    fake::setParkAirport("EDDF", kAirport, kElevation, "FRA");
    const LatLon stand = lf_offset(kAirport, 300.0, 600.0);
    fake::addStand("A1", stand.lat, stand.lon, 270.0 * g_degToRad);

    const std::vector<Waypoint> path = arrival                  ? lf_arrival(stand)
                                       : kind == Kind::Departure ? lf_departure(stand)
                                                                 : lf_tow(stand);
    ReportPlan plan;
    plan.seed = seed;
    plan.interval = 2.0 + (seed % 4);
    plan.jitter = 0.6;
    plan.duplicateShare = 0.1;
    plan.swapShare = 0.05;
    plan.groundElevation = kElevation;
    plan.repeatShare = artifacts.repeatShare;
    plan.heldSpeedAfterTouchdown = artifacts.heldSpeed;
    plan.outlierShare = artifacts.outlierShare;
    plan.qnh = artifacts.qnh;
    plan.heldAirborneSpeed = artifacts.airborneSpeedOnGround ? 99.0 + 41.0 * (seed % 5) / 4.0 : 0.0;
    plan.absurdSpeeds = kind == Kind::Tow;
    plan.jitterMetres = artifacts.jitterMetres;
    plan.outlierRepeatShare = artifacts.outlierRepeatShare;
    plan.rollWithoutSpeed = artifacts.rollWithoutSpeed;
    plan.lastReport = testing::gf_pathDuration(path) + (arrival ? 90.0 : 0.0);
    if (arrival && artifacts.lateStart) {
        plan.firstReport = lf_touchdownSecond(path) - 20.0 - (seed % 11);
    }
    const Flight flight{400100 + seed, fmt::format("TST{}", seed), "A320", "TST", fmt::format("DTS{}", seed)};
    h.feed(testing::gf_makeReports(flight, path, plan));
    h.setTruePath(flight.hexid, path, plan);

    bool climbed = false;
    h.runUntil(
        [&] {
            const LiveAircraft* a = h.aircraft(flight.hexid);
            if (a == nullptr) {
                return false;
            }
            climbed = climbed || (a->phase == FlightPhase::Airborne && a->altitude > kElevation + 2000.0);
            switch (kind) {
            case Kind::Arrival:
                return a->phase == FlightPhase::AtStand && a->extrapolationCount > 0;
            case Kind::Departure:
                return climbed;
            case Kind::Tow:
                return false;  // the whole tow and its stop
            }
            return false;
        },
        static_cast<int>(testing::gf_pathDuration(path) * 100) + (kind == Kind::Tow ? 4000 : 9000));

    ++out.flights;
    out.violations += static_cast<int>(h.violations().size());
    if (!h.violations().empty() && out.firstViolations.size() < 2000) {
        const char* what = arrival ? "arrival" : kind == Kind::Departure ? "departure" : "tow";
        out.firstViolations += fmt::format("{} seed {}:\n{}", what, seed, lf_join(h.violations()));
    }
    const auto errors = h.groundTrackErrors(flight.hexid);
    out.errors.insert(out.errors.end(), errors.begin(), errors.end());
    const auto lagErrors = h.groundPositionErrors(flight.hexid);
    out.lagErrors.insert(out.lagErrors.end(), lagErrors.begin(), lagErrors.end());
    for (const auto& run : h.takeOffRunStarts(flight.hexid)) {
        const double trueKnots = testing::gf_pathState(path, run.pathSecond, kElevation).groundSpeed;
        if (kind == Kind::Tow || (!run.airborneReport && trueKnots < 43.0)) {
            ++out.standOrTowTakeOffs;
        }
    }
    const auto& phases = h.phases(flight.hexid);
    if (kind == Kind::Tow) {
        ++out.tows;
    } else if (arrival) {
        ++out.arrivals;
        const bool touchedDown = !h.touchdowns(flight.hexid).empty();
        const auto airborne = std::find(phases.begin(), phases.end(), FlightPhase::Airborne);
        const bool taxied = std::find(airborne, phases.end(), FlightPhase::Taxi) != phases.end();
        const bool again = std::find(std::find(airborne, phases.end(), FlightPhase::Taxi), phases.end(),
                                     FlightPhase::TakeOff) != phases.end();
        out.landed += touchedDown && taxied ? 1 : 0;
        const double thresholdLat = lf_offset(kAirport, -1000.0, 0.0).lat;
        for (const auto& sent : h.updates(flight.hexid)) {
            out.shortOfThreshold += sent.onGround && sent.update.lat < thresholdLat ? 1 : 0;
        }
        out.tookOffAgain += again ? 1 : 0;
    } else {
        ++out.departures;
        out.departed += climbed ? 1 : 0;
    }
    g_qnhHpa = 1013;
}

TEST(MotionRealFeedTest, ArrivalsAndDeparturesOnRealLikeFeedsKeepToTheLimitsAndFollowTheirReports)
{
    Artifacts every{"every artifact", 0.2, 25.0, 0.05, true, 1028};
    every.airborneSpeedOnGround = true;
    every.tows = true;
    every.jitterMetres = 15.0;
    every.outlierRepeatShare = 0.5;
    every.rollWithoutSpeed = true;
    Artifacts airborneSpeed{"airborne speed on the ground"};
    airborneSpeed.airborneSpeedOnGround = true;
    Artifacts tows{"tows at 100 to 470 kt"};
    tows.tows = true;
    Artifacts jitter{"position jitter 15 m"};
    jitter.jitterMetres = 15.0;
    Artifacts repeatedOutliers{"outliers and their repeats", 0.0, 0.0, 0.06};
    repeatedOutliers.outlierRepeatShare = 1.0;
    Artifacts noRollSpeed{"roll without speed"};
    noRollSpeed.rollWithoutSpeed = true;
    const Artifacts table[] = {
        {"clean"},
        {"repeated positions", 0.25},
        {"held speed after touchdown", 0.0, 25.0},
        {"ground outliers", 0.0, 0.0, 0.06},
        {"late start", 0.0, 0.0, 0.0, true},
        {"QNH 1030", 0.0, 0.0, 0.0, false, 1030},
        {"all of them", 0.2, 25.0, 0.05, true, 1028},
        airborneSpeed,
        tows,
        jitter,
        repeatedOutliers,
        noRollSpeed,
        every,
    };
    const AircraftCategory categories[] = {AircraftCategory::Large, AircraftCategory::Heavy,
                                           AircraftCategory::Buzjets};
    std::vector<double> allErrors;
    int allViolations = 0;
    // Track: metres from the true ground track; lag: metres from where the aircraft truly was at the
    // display lag (along-track timing included, for information). Stand/tow: take-off runs begun
    // while the aircraft truly stood or taxied, or by a tow.
    std::printf("%-30s %7s %10s %8s %8s %9s %9s %9s %9s %6s %9s\n", "feed", "flights", "violations", "landed",
                "departed", "track p50", "track p95", "lag p50", "lag p95", "again", "stand/tow");
    for (const Artifacts& artifacts : table) {
        SCOPED_TRACE(artifacts.name);
        Outcome out;
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            lf_fly(artifacts, Kind::Arrival, seed, categories[seed % 3], out);
            lf_fly(artifacts, Kind::Departure, seed + 50, categories[seed % 3], out);
            if (artifacts.tows) {
                lf_fly(artifacts, Kind::Tow, seed + 80, categories[seed % 3], out);
            }
        }
        const double median = lf_percentile(out.errors, 0.5);
        const double p95 = lf_percentile(out.errors, 0.95);
        std::printf("%-30s %7d %10d %5d/%-2d %5d/%-2d %9.1f %9.1f %9.1f %9.1f %6d %9d\n", artifacts.name,
                    out.flights, out.violations, out.landed, out.arrivals, out.departed, out.departures, median, p95,
                    lf_percentile(out.lagErrors, 0.5), lf_percentile(out.lagErrors, 0.95), out.tookOffAgain,
                    out.standOrTowTakeOffs);
        EXPECT_EQ(out.violations, 0) << out.firstViolations;
        EXPECT_EQ(out.landed, out.arrivals) << "every arrival touches down, rolls out and taxis";
        EXPECT_EQ(out.departed, out.departures) << "every departure takes off";
        EXPECT_EQ(out.tookOffAgain, 0) << "no arrival takes off again";
        EXPECT_EQ(out.shortOfThreshold, 0) << "no arrival is on the ground before the threshold";
        EXPECT_EQ(out.standOrTowTakeOffs, 0) << "nothing takes off from a stand, a taxiway or a tow";
        EXPECT_LE(median, 15.0);
        EXPECT_LE(p95, 60.0);
        allErrors.insert(allErrors.end(), out.errors.begin(), out.errors.end());
        allViolations += out.violations;
    }
    std::printf("%-30s %7s %10d %8s %8s %9.1f %9.1f\n", "all feeds", "", allViolations, "", "",
                lf_percentile(allErrors, 0.5), lf_percentile(allErrors, 0.95));
    std::fflush(stdout);
}

}  // namespace
}  // namespace vrx
