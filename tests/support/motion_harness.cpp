/*
 * Drives the traffic code tick by tick in a test, playing both the reader that delivers reports
 * and the simulator that answers requests. gf_pathState() gives the true state along a waypoint
 * path, gf_makeReports() samples it into flawed reports, feed() queues them and tickOnce()
 * delivers them and runs the traffic stages in a fixed order. After the stages, checks compare
 * phases, due ticks, speeds, turns and altitudes with their limits and collect breaches as texts.
 * The traffic state is global and reset by constructor and destructor, so only one harness can be
 * in use at a time.
 */
#include "motion_harness.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>

#include <fmt/format.h>

#include "foundation/foundation.h"
#include "link/link.h"
#include "fake_airports.h"
#include "fake_liveries.h"
#include "fake_shell.h"
#include "traffic/intake.h"

namespace vrx::testing {

namespace {

constexpr double kRecordEpoch = 1.7e9;  // seconds: time stamp of the scenario start
// In feet above the ground: answerRangeRequest() reports nothing for objects higher than this.
constexpr double kGroundReportCeiling = 2500.0;
// 1.7e16 units of 100 ns are 1.7e9 s, the same number of seconds as kRecordEpoch, so the manual
// clock and the record times start together.
constexpr std::int64_t kClockStart100ns = 17'000'000'000'000'000LL;
// The largest late window of a leg (during the take-off run) and the shortest leg, in ticks.
constexpr std::int64_t kLatestDueTicks = 5000 + g_minLegTicks;
// Ground speed at which a report starts the take-off run.
constexpr double kTakeOffRunKnots = 43.0;

// One entry per pair of neighbouring waypoints. The wait belongs to the first of the two.
struct Segment {
    double waitStart = 0.0;  // scenario second at which the wait at the start waypoint begins
    double moveStart = 0.0;  // and at which the movement begins
    double duration = 0.0;   // seconds of the movement
};

std::vector<Segment> lf_segments(const std::vector<Waypoint>& path)
{
    std::vector<Segment> segments;
    double t = 0.0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Segment s;
        s.waitStart = t;
        t += path[i].waitSeconds;
        s.moveStart = t;
        const double d = gf_distanceNm(path[i].position, path[i + 1].position);
        const double meanKnots = (path[i].groundSpeed + path[i + 1].groundSpeed) / 2.0;
        // Speed changes evenly in time, so the mean speed gives the duration: 2 nm from 10 to 30
        // kt take 2 / 20 * 3600 = 360 s. With no distance, or with both speeds zero, the duration
        // is 0 and the path jumps to the next waypoint.
        s.duration = d > 0.0 && meanKnots > 0.0 ? d / meanKnots * 3600.0 : 0.0;
        t += s.duration;
        segments.push_back(s);
    }
    return segments;
}

double lf_trueAltitude(const Waypoint& w, double groundElevation)
{
    return w.onGround ? groundElevation : w.altitude;
}

// TakeOff, Airborne and Unplaced are left out, so the speed, turn and track checks that ask this
// skip the take-off run.
bool lf_groundPhase(FlightPhase p)
{
    return p == FlightPhase::PushBack || p == FlightPhase::AfterPushBack || p == FlightPhase::Taxi ||
           p == FlightPhase::ToStand || p == FlightPhase::AtStand;
}

// Flat metres from a position to the segment a-b, and the share u of the segment at its nearest point.
double lf_metresToSegment(LatLon at, LatLon a, LatLon b, double eastScale, double& u)
{
    // Coordinates are metres east and north of a. eastScale is metres per degree of longitude and
    // comes from the caller, who knows the latitude.
    const double bx = (b.lon - a.lon) * eastScale;
    const double by = (b.lat - a.lat) * g_metresPerDegreeLat;
    const double px = (at.lon - a.lon) * eastScale;
    const double py = (at.lat - a.lat) * g_metresPerDegreeLat;
    const double len2 = bx * bx + by * by;
    // Clamping keeps the nearest point on the segment. For b 100 m east of a and a position 150 m
    // east and 20 m north, u is 1 and the distance is hypot(50, 20) = 53.9 m. A segment without
    // length counts as the point a.
    u = len2 > 0.0 ? std::clamp((px * bx + py * by) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - u * bx, py - u * by);
}

std::string lf_phaseName(FlightPhase p)
{
    // Indexed by the enumerator's value, so the order has to follow FlightPhase; a value past the
    // end gives "?".
    static const char* const names[] = {"PushBack", "AfterPushBack", "Taxi", "TakeOff",
                                        "Airborne", "ToStand",       "AtStand", "Unplaced"};
    const auto i = static_cast<std::size_t>(p);
    return i < std::size(names) ? names[i] : "?";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scenario generator

double gf_pathDuration(const std::vector<Waypoint>& path)
{
    const auto segments = lf_segments(path);
    if (segments.empty()) {
        // A single waypoint lasts as long as its wait. With several, the wait at the last one does
        // not count, because no segment starts there.
        return path.empty() ? 0.0 : path.front().waitSeconds;
    }
    return segments.back().moveStart + segments.back().duration;
}

// The first segment whose wait or movement contains t decides the state. Times before the start
// give the first waypoint, times after the end the last one.
PathState gf_pathState(const std::vector<Waypoint>& path, double t, double groundElevation)
{
    PathState state;
    if (path.empty()) {
        return state;
    }
    const auto segments = lf_segments(path);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const Waypoint& a = path[i];
        const Waypoint& b = path[i + 1];
        // Also used during the wait, so a waiting aircraft already points along the leg to come.
        const double track = gf_initialBearing(a.position, b.position) * g_radToDeg;
        if (t < s.moveStart) {
            state.position = a.position;
            state.altitude = lf_trueAltitude(a, groundElevation);
            state.track = track;
            state.airborne = !a.onGround;
            return state;
        }
        // A segment of zero duration cannot pass this test after the one above failed, so the
        // divisions by the duration below do not meet a zero.
        if (t < s.moveStart + s.duration) {
            const double u = t - s.moveStart;
            const double accel = (b.groundSpeed - a.groundSpeed) / s.duration;  // knots per second
            // Distance under even acceleration. From 10 to 30 kt in 360 s over 2 nm, after 180 s:
            // (1800 + 900) / 3600 = 0.75 nm, so f is 0.375 although half the time has passed.
            const double covered = (a.groundSpeed * u + 0.5 * accel * u * u) / 3600.0;
            const double total = gf_distanceNm(a.position, b.position);
            const double f = total > 0.0 ? std::clamp(covered / total, 0.0, 1.0) : 1.0;
            const double altA = lf_trueAltitude(a, groundElevation);
            const double altB = lf_trueAltitude(b, groundElevation);
            state.position = LatLon{a.position.lat + (b.position.lat - a.position.lat) * f,
                                    a.position.lon + (b.position.lon - a.position.lon) * f};
            state.altitude = altA + (altB - altA) * f;
            state.groundSpeed = a.groundSpeed + accel * u;
            state.verticalSpeed = (altB - altA) / s.duration * 60.0;
            state.track = track;
            // A leg between ground and air counts as airborne only above 0.5 ft over the ground; a
            // leg between two ground waypoints never does.
            state.airborne = !(a.onGround && b.onGround) && state.altitude > groundElevation + 0.5;
            if (!state.airborne) {
                state.verticalSpeed = 0.0;
            }
            return state;
        }
    }
    const Waypoint& last = path.back();
    state.position = last.position;
    state.altitude = lf_trueAltitude(last, groundElevation);
    state.track = path.size() > 1 ? gf_initialBearing(path[path.size() - 2].position, last.position) * g_radToDeg : 0.0;
    state.airborne = !last.onGround;
    // At the end of the path a landed aircraft stands still. One in the air keeps its speed
    // although its position no longer changes.
    state.groundSpeed = state.airborne ? last.groundSpeed : 0.0;
    return state;
}

std::vector<TimedReport> gf_makeReports(const Flight& flight, const std::vector<Waypoint>& path, const ReportPlan& plan)
{
    // The random choices below all draw from this one generator in turn, so adding, removing or
    // moving a draw changes the later reports of existing seeds.
    std::mt19937 random(plan.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Without a finite last report time, reports go on for a minute after the path ends.
    const double end = std::isfinite(plan.lastReport) ? plan.lastReport : gf_pathDuration(path) + 60.0;

    // The first touchdown of the path: the feed may hold its ground speed for a while after it.
    double touchdown = -1.0;
    double touchdownKnots = 0.0;
    if (plan.heldSpeedAfterTouchdown > 0.0) {
        bool wasAirborne = false;
        // Looks for the first change from airborne to ground in steps of 0.1 s, so the touchdown
        // is found up to 0.1 s late.
        for (double t = 0.0; t <= gf_pathDuration(path); t += 0.1) {
            const PathState s = gf_pathState(path, t, plan.groundElevation);
            if (wasAirborne && !s.airborne) {
                touchdown = t;
                touchdownKnots = s.groundSpeed;
                break;
            }
            wasAirborne = s.airborne;
        }
    }
    double repeatUntil = -1.0;
    PathState repeated;
    double lastAirborneKnots = -1.0;  // of the last airborne report (none yet: negative)
    const double baroOffset = (plan.qnh - g_standardPressureHpa) * g_feetPerHpa;

    std::vector<TimedReport> reports;
    for (int k = 0;; ++k) {
        // Computed from k and not added up, so jitter does not accumulate. With a first report at
        // 0, an interval of 5 and a jitter of 1, report 3 falls between 14 and 16 s.
        const double nominal = plan.firstReport + k * plan.interval;
        if (nominal > end) {
            break;
        }
        const double t = std::max(0.0, nominal + (unit(random) * 2.0 - 1.0) * plan.jitter);
        // A gap includes its start and excludes its end. A report inside one is dropped, but the
        // count goes on.
        const bool inGap = std::any_of(plan.gaps.begin(), plan.gaps.end(),
                                       [&](const auto& g) { return t >= g.first && t < g.second; });
        if (inGap || t > end) {
            continue;
        }
        PathState s = gf_pathState(path, t, plan.groundElevation);
        if (!s.airborne && t < repeatUntil) {
            // The feed repeats the position and the speed while the aircraft moves on.
            s.position = repeated.position;
            s.groundSpeed = repeated.groundSpeed;
        } else if (!s.airborne && s.groundSpeed > 0.0 && unit(random) < plan.repeatShare) {
            // The freeze lasts 1 to 3 s from this report, which itself still shows the true state.
            // Being the else branch, it cannot begin anew while another freeze runs.
            repeatUntil = t + 1.0 + 2.0 * unit(random);
            repeated = s;
        }
        // From here on, later steps overwrite the speed set by earlier ones, so their order
        // decides which effect shows when a plan asks for several.
        if (touchdown >= 0.0 && t >= touchdown && t <= touchdown + plan.heldSpeedAfterTouchdown) {
            s.groundSpeed = touchdownKnots;
        }
        if (!s.airborne && s.groundSpeed > 0.0 && plan.jitterMetres > 0.0) {
            s.position = gf_offsetMetres(s.position, plan.jitterMetres * (2.0 * unit(random) - 1.0),
                                         plan.jitterMetres * (2.0 * unit(random) - 1.0));
        }
        if (s.airborne) {
            lastAirborneKnots = s.groundSpeed;
        } else if (plan.heldAirborneSpeed > 0.0) {
            // Ground reports repeat the speed of the last airborne report; before the first one,
            // the plan's own value stands in.
            s.groundSpeed = lastAirborneKnots >= 0.0 ? lastAirborneKnots : plan.heldAirborneSpeed;
        }
        // Asks the path again because the steps above may have changed s.groundSpeed. The negative
        // lastAirborneKnots limits this to the time before the first airborne report.
        if (plan.rollWithoutSpeed && !s.airborne && lastAirborneKnots < 0.0 &&
            gf_pathState(path, t, plan.groundElevation).groundSpeed >= 20.0) {
            s.groundSpeed = 0.0;
        }
        if (plan.absurdSpeeds) {
            s.groundSpeed = 100.0 + 370.0 * unit(random);
        }
        bool outlier = false;
        if (!s.airborne && unit(random) < plan.outlierShare) {
            // An outlier lies 300 to 4000 m away in a random direction.
            const double metres = 300.0 + 3700.0 * unit(random);
            const double bearing = g_twoPi * unit(random);
            s.position = gf_offsetMetres(s.position, metres * std::cos(bearing), metres * std::sin(bearing));
            outlier = true;
        }
        // Barometric altitudes: at a QNH above standard they read low; at or below 0 the reader makes
        // the report a ground report.
        double altitude = s.altitude - baroOffset;
        if (s.airborne && altitude <= 0.0) {
            s.airborne = false;
        }
        TimedReport report;
        // receivedAt includes the latency while recordTime keeps the moment of observation, so
        // delivery order and record times can disagree.
        report.receivedAt = t + plan.latency;
        TrafficRecord& r = report.record;
        r.hexid = flight.hexid;
        r.recordTime = kRecordEpoch + t;
        r.identity.callsign = flight.callsign;
        r.identity.type = flight.type;
        r.identity.airline = flight.airline;
        r.identity.regcode = flight.regcode;
        TrackPoint& p = r.point;
        p.lat = s.position.lat;
        p.lon = s.position.lon;
        p.airborne = s.airborne;
        p.altitude = s.airborne ? altitude : 0.0;
        p.groundSpeed = s.groundSpeed;
        p.trueAirspeed = s.groundSpeed;
        p.verticalSpeed = s.airborne ? s.verticalSpeed : 0.0;
        p.track = s.track;
        // A track of exactly 0 is sent as a full turn, so the heading is not 0 even when pointing
        // north.
        p.heading = s.track == 0.0 ? g_twoPi : s.track * g_degToRad;
        p.hasHeading = true;
        p.headingValid = true;
        reports.push_back(report);
        if (outlier && plan.outlierRepeatShare > 0.0 && unit(random) < plan.outlierRepeatShare) {
            // The same record with the same record time arrives once more; at an interval of 5 s
            // this is 1.5 s later.
            TimedReport again = report;
            again.receivedAt += 0.3 * plan.interval;
            reports.push_back(again);
        }
        if (unit(random) < plan.duplicateShare) {
            TimedReport again = report;
            again.receivedAt += 0.01;
            reports.push_back(again);
        }
    }
    // A late report arrives just after the one that follows it.
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        if (unit(random) < plan.swapShare) {
            // Moves this report to 0.05 s after its follower. The extra ++i then leaves the
            // follower in place, as moving it too would carry a delay along the list.
            reports[i].receivedAt = reports[i + 1].receivedAt + 0.05;
            ++i;
        }
    }
    // Stable, so that reports received at the same time keep the order in which they were made.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const TimedReport& a, const TimedReport& b) { return a.receivedAt < b.receivedAt; });
    return reports;
}

// ---------------------------------------------------------------------------------------------
// Helpers

LatLon gf_offsetMetres(LatLon from, double northMetres, double eastMetres)
{
    // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees a metre east is
    // twice as many degrees as a metre north. This cannot work at the poles, where the cosine goes
    // to 0.
    return LatLon{from.lat + northMetres / g_metresPerDegreeLat,
                  from.lon + eastMetres / (g_metresPerDegreeLat * std::cos(from.lat * g_degToRad))};
}

TrackPoint gf_trackPoint(LatLon at, double knots, std::int32_t due, bool airborne, double altitude)
{
    TrackPoint p;
    p.lat = at.lat;
    p.lon = at.lon;
    p.groundSpeed = knots;
    p.trueAirspeed = knots;
    p.dueTick = due;
    p.airborne = airborne;
    p.altitude = airborne ? altitude : 0.0;
    return p;
}

// Moves one aircraft by one tick and fills update. It returns false and leaves update alone when
// the aircraft is not in the simulator. Such an aircraft must have at least one point, as the
// first is read without a test. afterStage may be empty; otherwise it is called after each stage,
// so a phase change in advance() is seen apart from one in step().
bool gf_moveAircraft(LiveAircraft& a, std::int32_t tick, AiPositionUpdate& update,
                     const std::function<void(const char*)>& afterStage)
{
    if (a.state != AircraftState::InSim) {
        return false;
    }
    if (tick >= a.points.front().dueTick) {
        a.advance();
        // Feet per minute to feet per second: 1200 becomes 20.
        a.verticalSpeed = a.verticalSpeedFpm / 60.0;
        a.trueAirspeed = a.points.front().stationary ? 0.0 : a.speed;
        if (afterStage) {
            afterStage("advance");
        }
    }
    // Tested again because advance() can change the state, and an aircraft that has left must not
    // be stepped.
    if (a.state != AircraftState::InSim) {
        return false;
    }
    if (!a.points.front().stationary) {
        a.step();
        if (afterStage) {
            afterStage("step");
        }
    }
    update = AiPositionUpdate{a.lat,      a.lon,           a.pitch,           a.bank, a.heading,
                              a.altitude, a.verticalSpeed, a.trueAirspeed, a.objectId};
    return true;
}

// ---------------------------------------------------------------------------------------------
// Phase table

bool gf_phaseChangeAllowed(FlightPhase from, FlightPhase to)
{
    using P = FlightPhase;
    if (from == to) {
        return true;
    }
    if (to == P::Airborne && from != P::TakeOff) {
        return true;  // a leg that begins in the air (and the placement)
    }
    // The full cycle is AtStand, PushBack, AfterPushBack, Taxi, TakeOff, Airborne, Taxi, ToStand,
    // AtStand. The table also allows taxiing from a stand without push-back and turning back to
    // Taxi on the way to a stand.
    switch (from) {
    case P::Unplaced:
        return to == P::AtStand || to == P::Taxi;
    case P::Airborne:
        return to == P::Taxi;
    case P::AtStand:
        return to == P::Taxi || to == P::PushBack;
    case P::Taxi:
        return to == P::TakeOff || to == P::ToStand;
    case P::TakeOff:
        return to == P::Airborne;
    case P::ToStand:
        return to == P::AtStand || to == P::Taxi;
    case P::PushBack:
        return to == P::AfterPushBack;
    case P::AfterPushBack:
        return to == P::Taxi;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The harness

MotionHarness::MotionHarness(HarnessOptions options) : m_options(options)
{
    // The traffic code keeps its state in globals that outlive a test, so it is put back before
    // the scenario's own values are set below.
    FakeShell::instance().reset();
    fake::resetAirports();
    fake::resetLiveries();
    gf_resetSimConnectQueues();
    gf_resetTrafficCore();
    g_simConnect = ScHandle{};
    g_simConnectError = false;
    g_simRequestFailures = 0;
    g_userObjectId = 1;
    g_qnhHpa = 1013;
    // From here on the harness moves time itself, by the 10 ms that tickOnce() adds at its end.
    seam::useManualClock(kClockStart100ns);

    UserAircraftState user;
    user.lat = m_options.user.lat;
    user.lon = m_options.user.lon;
    user.altitude = m_options.groundElevation;
    // The user position is held in two places, which get the same value here.
    g_userAircraftCopy = user;
    g_userAircraft.set(user);
    g_userOnGround = true;
    g_userPositionKnown = true;

    fake::liveries().addLivery("", "", "Harness Livery");
}

MotionHarness::~MotionHarness()
{
    // Reset again at the end, so that a following test without a harness does not inherit this
    // scenario.
    gf_resetTrafficCore();
    gf_resetSimConnectQueues();
    fake::resetAirports();
    fake::resetLiveries();
    seam::resetAll();
}

void MotionHarness::feed(const std::vector<TimedReport>& reports)
{
    for (const TimedReport& r : reports) {
        // The type has to be known to the fake liveries, with category and wingspan, before the
        // first record of the flight is taken in.
        fake::liveries().validModels.insert(r.record.identity.type);
        fake::liveries().categories[r.record.identity.type] = m_options.category;
        fake::liveries().halfSpans[r.record.identity.type] = m_options.halfWingspanNm;
        // The fastest reported speed sets the limit on movement per tick in checkUpdate().
        m_maxKnots = std::max(m_maxKnots, r.record.point.groundSpeed);
        m_pending.push_back(r);
    }
    // Only the part not yet delivered is sorted. m_nextPending is an index, so the delivered
    // entries before it must stay where they are. This allows feeding more reports in the middle
    // of a run.
    std::stable_sort(m_pending.begin() + static_cast<std::ptrdiff_t>(m_nextPending), m_pending.end(),
                     [](const TimedReport& a, const TimedReport& b) { return a.receivedAt < b.receivedAt; });
}

void MotionHarness::run(int ticks)
{
    for (int i = 0; i < ticks; ++i) {
        tickOnce();
    }
}

// The condition is tested after each tick and not before the first, so one that already holds
// still costs a tick.
bool MotionHarness::runUntil(const std::function<bool()>& condition, int maxTicks)
{
    for (int i = 0; i < maxTicks; ++i) {
        tickOnce();
        if (condition()) {
            return true;
        }
    }
    return false;
}

std::int32_t MotionHarness::tick() const { return g_trafficTick.load(); }

// The pointer leads into the global list, from which ticks erase aircraft; look it up again after
// running instead of keeping it.
LiveAircraft* MotionHarness::aircraft(std::uint32_t hexid) const
{
    for (LiveAircraft& a : g_liveAircraft) {
        if (a.hexid == hexid) {
            return &a;
        }
    }
    return nullptr;
}

// Asking for an unknown hexid creates an empty track, which is why these are not const; events()
// and removed() search instead.
const std::vector<SentUpdate>& MotionHarness::updates(std::uint32_t hexid) { return m_tracks[hexid].updates; }
const std::vector<FlightPhase>& MotionHarness::phases(std::uint32_t hexid) { return m_tracks[hexid].phases; }
const std::vector<MotionHarness::Touchdown>& MotionHarness::touchdowns(std::uint32_t hexid)
{
    return m_tracks[hexid].touchdowns;
}

std::vector<AiClientEvent> MotionHarness::events(std::uint32_t hexid) const
{
    const auto it = m_tracks.find(hexid);
    return it == m_tracks.end() ? std::vector<AiClientEvent>{} : it->second.events;
}

bool MotionHarness::removed(std::uint32_t hexid) const
{
    const auto it = m_tracks.find(hexid);
    return it != m_tracks.end() && it->second.removed;
}

void MotionHarness::violation(const LiveAircraft& a, const std::string& text)
{
    // Capped at 40, since a rule broken in every tick would otherwise fill the list with thousands
    // of entries.
    if (m_violations.size() < 40) {
        m_violations.push_back(fmt::format("tick {} {} ({}): {}", g_trafficTick.load(), a.callsign,
                                           lf_phaseName(a.phase), text));
    }
}

// Compares the phase with the one seen at the previous call. tickOnce() calls this after each
// stage, so two changes within one tick are checked one by one and not as a single jump.
void MotionHarness::checkPhase(const LiveAircraft& a, const char* where)
{
    if (a.state == AircraftState::Removing) {
        return;  // leaving; a later record of the flight starts afresh
    }
    // A flight seen for the first time starts at Unplaced, so its first real phase is already
    // checked as a change.
    auto [it, fresh] = m_lastPhase.try_emplace(a.hexid, FlightPhase::Unplaced);
    Track& track = m_tracks[a.hexid];
    if (fresh) {
        track.phases.push_back(FlightPhase::Unplaced);
    }
    if (a.phase == it->second) {
        return;
    }
    if (!gf_phaseChangeAllowed(it->second, a.phase)) {
        violation(a, fmt::format("phase {} -> {} ({})", lf_phaseName(it->second), lf_phaseName(a.phase), where));
    }
    // A forbidden change is taken over as well, so one wrong step is reported once and not again
    // at each later call.
    it->second = a.phase;
    track.phases.push_back(a.phase);
}

void MotionHarness::checkDueOrder(const LiveAircraft& a)
{
    for (std::size_t i = 1; i < a.points.size(); ++i) {
        // Due ticks have to rise strictly. Only the first pair out of order is reported.
        if (a.points[i].dueTick <= a.points[i - 1].dueTick) {
            violation(a, fmt::format("due tick {} of point {} not after {}", a.points[i].dueTick, i,
                                     a.points[i - 1].dueTick));
            return;
        }
    }
    // No ground leg or curve toward a reported point is due later than the largest late window
    // after the due tick of its report (plus the shortest leg, which a leg begun that late takes).
    const TrackPoint& target = a.points.front();
    // The bound applies to aircraft on the ground in the simulator. Extrapolated legs and points
    // with a reportedDue of 0 have no report to measure against.
    if (a.state != AircraftState::InSim || !a.onGround || a.extrapolationCount > 0 || target.reportedDue == 0) {
        return;
    }
    // tickOnce() notes each due tick it hands out, so a reportedDue missing here belongs to no
    // report of this flight.
    const auto assigned = m_assignedDue.find(a.hexid);
    if (assigned == m_assignedDue.end() || assigned->second.count(target.reportedDue) == 0) {
        violation(a, fmt::format("point due {} names {} as its report's due tick, which no report had",
                                 target.dueTick, target.reportedDue));
        return;
    }
    // The sum is made in 64 bits so that it cannot overflow. A report delivered at tick 1000 is
    // due at 4000, and its ground leg must end by 9000 plus the shortest leg.
    if (static_cast<std::int64_t>(target.dueTick) > static_cast<std::int64_t>(target.reportedDue) + kLatestDueTicks) {
        violation(a, fmt::format("ground leg due {} ticks after its report's due tick (bound {})",
                                 target.dueTick - target.reportedDue, kLatestDueTicks));
    }
}

void MotionHarness::takeRecord(TrafficRecord& record)
{
    const std::uint32_t hexid = record.hexid;
    // The values needed later are copied before the intake runs, because it gets the record as a
    // changeable reference and may change the aircraft.
    const LiveAircraft* before = aircraft(hexid);
    const bool known = before != nullptr;
    const double lastBefore = known ? before->lastRecordTime : 0.0;
    const bool departingBefore = known && before->departing;
    const TrackPoint point = record.point;
    const double time = record.recordTime;
    lf_takeTrafficRecord(record);
    // Looked up afresh: the intake may have added to the list, which can leave the earlier pointer
    // invalid.
    const LiveAircraft* a = aircraft(hexid);
    if (a == nullptr || (known && a->lastRecordTime == lastBefore)) {
        return;  // not taken
    }
    Accepted& seen = m_accepted[hexid];
    if (!known) {
        // A hexid without an aircraft begins a new history, so positions from an earlier stay do
        // not count towards the speed.
        seen.clear();
    }
    seen.emplace_back(LatLon{point.lat, point.lon}, time);
    // Keeps the last eight accepted positions, the newest being the report just taken.
    if (seen.size() > 8) {
        seen.erase(seen.begin());
    }
    // Goes on only when this very report switched departing from false to true.
    if (!a->departing || departingBefore) {
        return;
    }
    // The take-off run began with this report. The speed its position shows: the fastest from any of
    // the reports taken before it, no slower than the speed over any baseline the intake may take.
    double implied = 0.0;
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        // At least 1 ms, so equal record times do not divide by zero. For example, 0.1 nm in 5 s
        // shows 72 kt.
        const double seconds = std::max(time - seen[i].second, 1e-3);
        implied = std::max(implied, gf_distanceNm(seen[i].first, point) / seconds * 3600.0);
    }
    m_tracks[hexid].takeOffRuns.push_back(TakeOffRunStart{g_trafficTick.load(), time - kRecordEpoch, implied,
                                                          point.airborne});
    // Only a ground report has to show the speed; an airborne one may start the run at any speed.
    if (!point.airborne && implied < kTakeOffRunKnots) {
        violation(*a, fmt::format("take-off run begins where the positions show {:.0f} kt", implied));
    }
}

const std::vector<MotionHarness::TakeOffRunStart>& MotionHarness::takeOffRunStarts(std::uint32_t hexid)
{
    return m_tracks[hexid].takeOffRuns;
}

double MotionHarness::trueSpeedNear(std::uint32_t hexid, LatLon at) const
{
    const auto truth = m_truePaths.find(hexid);
    // A negative result means unknown: no true path was set, or it has no ground segment.
    // checkShownSpeed() then skips its check.
    if (truth == m_truePaths.end()) {
        return -1.0;
    }
    const std::vector<Waypoint>& path = truth->second.path;
    const double eastScale = g_metresPerDegreeLat * std::cos(at.lat * g_degToRad);
    double nearest = std::numeric_limits<double>::infinity();
    double knots = -1.0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (!path[i].onGround || !path[i + 1].onGround) {
            continue;
        }
        double u = 0.0;
        const double d = lf_metresToSegment(at, path[i].position, path[i + 1].position, eastScale, u);
        if (d < nearest) {
            nearest = d;
            // The speed changes evenly in time along a segment: its square evenly along the distance.
            const double va = path[i].groundSpeed;
            const double vb = path[i + 1].groundSpeed;
            // At the middle of a segment from 10 to 30 kt this gives sqrt(100 + 800 * 0.5) = 22.4
            // kt, not 20, because the slower half of the time covers less distance.
            knots = std::sqrt(std::max(0.0, va * va + (vb * vb - va * va) * u));
        }
    }
    return knots;
}

void MotionHarness::checkShownSpeed(const LiveAircraft& a, const std::vector<SentUpdate>& updates)
{
    // No shown ground speed above twice the true speed plus 50 kt over any 0.2 s: the true speed is
    // the path's at the places the aircraft is shown, the larger of the two.
    constexpr std::size_t kWindow = 20;
    if (updates.size() <= kWindow) {
        return;
    }
    const SentUpdate& now = updates.back();
    const SentUpdate& then = updates[updates.size() - 1 - kWindow];
    // Counting entries back is not enough, since updates may have gaps; the two must be exactly 20
    // ticks apart, and on the ground in a ground phase at both ends.
    if (now.tick - then.tick != static_cast<std::int32_t>(kWindow) || !now.onGround || !then.onGround ||
        !lf_groundPhase(now.phase) || !lf_groundPhase(then.phase)) {
        return;
    }
    const LatLon from{then.update.lat, then.update.lon};
    const LatLon to{now.update.lat, now.update.lon};
    const double trueKnots = std::max(trueSpeedNear(a.hexid, from), trueSpeedNear(a.hexid, to));
    if (trueKnots < 0.0) {
        return;
    }
    // Distance over 20 ticks as knots: with ticks of 10 ms, 0.001 nm gives 18 kt. Where the true
    // speed is 10 kt, up to 70 kt pass.
    const double shown = gf_distanceNm(from, to) * g_ticksPerHour / static_cast<double>(kWindow);
    if (shown > 2.0 * trueKnots + 50.0) {
        violation(a, fmt::format("shown at {:.0f} kt over 0.2 s where the aircraft truly moved at {:.0f} kt", shown,
                                 trueKnots));
    }
}

void MotionHarness::checkUpdate(const LiveAircraft& a, const SentUpdate& sent)
{
    const AiPositionUpdate& u = sent.update;
    const double values[] = {u.lat, u.lon, u.pitch, u.bank, u.heading, u.altitude, u.verticalSpeed, u.trueAirspeed};
    // Comes first and returns, because comparisons with NaN are false and the limits below would
    // let it through. Such an update is not kept as the previous one either.
    if (!std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); })) {
        violation(a, "a value of the update is not finite");
        return;
    }
    if (u.altitude < m_options.groundElevation - 1e-6) {
        violation(a, fmt::format("altitude {:.2f} ft below the ground at {:.0f} ft", u.altitude,
                                 m_options.groundElevation));
    }
    // The table and the bank are in radians; only the message converts to degrees. On the ground
    // the bank is not checked.
    const double maxBank = g_maxBankTable.at(a.category);
    if (!sent.onGround && std::abs(u.bank) > maxBank + 1e-9) {
        violation(a, fmt::format("bank {:.2f} deg beyond {:.0f}", u.bank * g_radToDeg, maxBank * g_radToDeg));
    }
    // Kept by object id and not by hexid. Ids are not reused, so a flight that is removed and
    // created again is not compared with its old position.
    const auto previous = m_lastUpdate.find(u.objectId);
    if (previous != m_lastUpdate.end()) {
        const SentUpdate& before = previous->second;
        const AiPositionUpdate& p = before.update;
        const double step = gf_distanceNm(LatLon{p.lat, p.lon}, LatLon{u.lat, u.lon});
        // Parking puts the aircraft exactly on the stand: up to 2 m and the ground turn's 0.5 degree
        // dead band in that one tick. Every other step keeps to the speeds and turn rates.
        const bool parks = before.phase == FlightPhase::ToStand && sent.phase == FlightPhase::AtStand;
        // Twice the fastest reported speed plus 20 kt: with 250 kt reported this is 520 kt, about
        // 2.7 m in a tick of 10 ms.
        const double limit = (2.0 * m_maxKnots + 20.0) / g_ticksPerHour + (parks ? gf_metresToNm(2.5) : 0.0);
        if (step > limit) {
            violation(a, fmt::format("moved {:.1f} m in one tick (limit {:.1f} m)", step * g_metresPerNm,
                                     limit * g_metresPerNm));
        }
        if (sent.onGround && before.onGround && lf_groundPhase(sent.phase) && lf_groundPhase(before.phase)) {
            // Wrapped, so that a turn from 359 to 1 degree counts as 2 degrees and not 358.
            const double turn = std::abs(gf_wrapPi(u.heading - p.heading));
            // No ground turn is faster than the category's largest turn rate (parking may add the
            // ground turn's 0.5 degree dead band).
            const double largest = g_maxTurnRateTable.at(a.category);
            const double turnLimit = (parks ? std::max(largest, 0.5 * g_degToRad) : largest) + 1e-9;
            if (turn > turnLimit) {
                violation(a, fmt::format("ground turn {:.3f} deg in one tick (limit {:.3f})", turn * g_radToDeg,
                                         turnLimit * g_radToDeg));
            }
        }
    }
    // No climb unless the flight reported itself airborne within the display lag and a minute.
    if (previous != m_lastUpdate.end() && u.altitude > previous->second.update.altitude + 1e-6 &&
        u.altitude > m_options.groundElevation + m_options.staticCgHeight + 30.0) {
        const auto air = m_lastAirborneReport.find(a.hexid);
        const auto last = m_lastReportTime.find(a.hexid);
        // Measured between record times: a last report at 300 s and a last airborne one at 250 s
        // are 50 s apart and permit a climb. A flight that never reported itself airborne does not
        // pass.
        const bool recentlyAirborne =
            air != m_lastAirborneReport.end() && last != m_lastReportTime.end() && last->second - air->second <= 90.0;
        if (!recentlyAirborne) {
            violation(a, fmt::format("climbs to {:.0f} ft without an airborne report", u.altitude));
        }
    }
    // Stored at the end, since the checks above need the previous update.
    m_lastUpdate[u.objectId] = sent;
}

void MotionHarness::setTruePath(std::uint32_t hexid, std::vector<Waypoint> path, const ReportPlan& plan)
{
    // The shown aircraft trails the truth by the report latency plus the 30 s after which
    // tickOnce() makes a report due.
    m_truePaths[hexid] = TruePath{std::move(path), plan.groundElevation, plan.latency + 30.0};
}

// Measures how far each shown ground position lies from the nearest part of the true ground path,
// whatever the time. An aircraft that is late but on its route gives small values here, unlike in
// groundPositionErrors().
std::vector<double> MotionHarness::groundTrackErrors(std::uint32_t hexid) const
{
    std::vector<double> errors;
    const auto truth = m_truePaths.find(hexid);
    const auto track = m_tracks.find(hexid);
    if (truth == m_truePaths.end() || track == m_tracks.end()) {
        return errors;
    }
    const std::vector<Waypoint>& path = truth->second.path;
    for (const SentUpdate& sent : track->second.updates) {
        if (!sent.onGround || !lf_groundPhase(sent.phase)) {
            continue;
        }
        const LatLon at{sent.update.lat, sent.update.lon};
        const double eastScale = g_metresPerDegreeLat * std::cos(at.lat * g_degToRad);
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (!path[i].onGround) {
                continue;
            }
            const LatLon a = path[i].position;
            // A ground waypoint with no ground waypoint after it counts as a point, by using it as
            // both ends.
            const LatLon b = i + 1 < path.size() && path[i + 1].onGround ? path[i + 1].position : a;
            double u = 0.0;
            nearest = std::min(nearest, lf_metresToSegment(at, a, b, eastScale, u));
        }
        // A path without ground waypoints leaves the distance infinite, and nothing is added.
        if (std::isfinite(nearest)) {
            errors.push_back(nearest);
        }
    }
    return errors;
}

std::vector<double> MotionHarness::groundPositionErrors(std::uint32_t hexid) const
{
    std::vector<double> errors;
    const auto truth = m_truePaths.find(hexid);
    const auto track = m_tracks.find(hexid);
    if (truth == m_truePaths.end() || track == m_tracks.end()) {
        return errors;
    }
    for (const SentUpdate& sent : track->second.updates) {
        if (!sent.onGround || !lf_groundPhase(sent.phase)) {
            continue;
        }
        // Turns the tick into the scenario second being shown: with a latency of 5 s the delay is
        // 35 s, so tick 10000 stands for second 65. Updates from before second 0 have no true
        // state and are skipped.
        const double t = sent.tick / 100.0 - truth->second.delaySeconds;
        if (t < 0.0) {
            continue;
        }
        const PathState s = gf_pathState(truth->second.path, t, truth->second.groundElevation);
        errors.push_back(gf_distanceNm(s.position, LatLon{sent.update.lat, sent.update.lon}) * g_metresPerNm);
    }
    return errors;
}

// Plays the simulator's part in creating objects. The answers are only posted here;
// gf_processSimResults() takes them in at the next tick.
void MotionHarness::createRequestedObjects()
{
    while (!g_requestedHexids.empty()) {
        const std::uint32_t hexid = g_requestedHexids.back();
        g_requestedHexids.pop_back();
        LiveAircraft* a = aircraft(hexid);
        // The aircraft may have gone since the request was made; it then gets no object.
        if (a == nullptr) {
            continue;
        }
        const std::uint32_t id = m_nextObjectId++;
        SimObject object;
        object.hexid = hexid;
        object.position = a->position();
        const double groundCg = m_options.groundElevation + m_options.staticCgHeight;
        // An aircraft on the ground sits at the height of its centre of gravity, and one in the
        // air is not created below that.
        object.altitude = a->points.front().airborne ? std::max(a->altitude, groundCg) : groundCg;
        m_objects[id] = object;
        m_tracks[hexid].objectId = id;
        gf_postSimResult(SimResult{static_cast<std::int32_t>(id), static_cast<std::int32_t>(hexid), 0, AI_CREATED_LIVE,
                                   0.0, object.altitude - m_options.groundElevation});
        // The second answer gives the resting height and the pitch, converted to radians.
        gf_postSimResult(SimResult{static_cast<std::int32_t>(id), 0, 0, STATIC_CG, m_options.staticCgHeight,
                                   m_options.staticPitchDegrees * g_degToRad});
    }
}

void MotionHarness::answerRangeRequest(std::int32_t n)
{
    // Answers come every 20 ticks (0.2 s) in the fast mode and every 100 ticks (1 s) otherwise.
    if (n % (g_fastRangeRequest ? 20 : 100) != 0) {
        return;
    }
    for (const auto& [id, object] : m_objects) {
        const double height = object.altitude - m_options.groundElevation;
        if (height > kGroundReportCeiling) {
            continue;
        }
        // The small margin absorbs rounding, as resting objects are held at exactly this height.
        const bool onGround = height <= m_options.staticCgHeight + 0.01;
        gf_postSimResult(SimResult{static_cast<std::int32_t>(id), onGround ? 1 : 0, 0, GROUND_INFO,
                                   m_options.groundElevation, height});
        if (onGround) {
            // Remembered until the next tick, which uses it to tell whether a touchdown had a
            // ground report behind it.
            m_groundReportedOnGround[id] = true;
        }
    }
}

void MotionHarness::takeSimulatorQueues()
{
    std::vector<AiClientEvent> events;
    {
        const std::lock_guard lock(g_simConnectMutex);
        // Swapping empties the shared list and keeps the lock short; the events are sorted by
        // flight afterwards. Events for objects already removed are dropped.
        events.swap(g_aiClientEvents);
    }
    for (const AiClientEvent& e : events) {
        const auto it = m_objects.find(e.objectId);
        if (it != m_objects.end()) {
            m_tracks[it->second.hexid].events.push_back(e);
        }
    }
}

void MotionHarness::tickOnce()
{
    const std::int32_t n = g_trafficTick.load();

    // The reader receives the reports of this moment; each is due 30 s later.
    {
        const std::lock_guard lock(g_trafficQueueMutex);
        // A report is delivered at the first tick not before its time of receipt: 12.345 s means
        // tick 1235.
        while (m_nextPending < m_pending.size() && m_pending[m_nextPending].receivedAt <= n / 100.0) {
            TrafficRecord record = m_pending[m_nextPending++].record;
            record.point.dueTick = n + 3000;
            // Noted here at delivery, whether or not the intake accepts the record later;
            // checkDueOrder() and the climb check in checkUpdate() rely on these notes.
            m_assignedDue[record.hexid].insert(record.point.dueTick);
            m_lastReportTime[record.hexid] = record.recordTime;
            if (record.point.airborne) {
                m_lastAirborneReport[record.hexid] = record.recordTime;
            }
            g_trafficQueue.push_back(std::move(record));
        }
    }

    // Simulator results: creations, static CG and ground reports of the last tick.
    std::map<std::uint32_t, bool> wasOnGround;  // aircraft with an object only
    // The ground state from before the results are processed, needed below to find the aircraft
    // that the results put on the ground.
    for (const LiveAircraft& a : g_liveAircraft) {
        if (a.objectId != 0) {
            wasOnGround[a.hexid] = a.onGround;
        }
    }
    const auto reportedOnGround = std::move(m_groundReportedOnGround);
    // The results processed now come from the reports of the last tick, so the notes move to a
    // local and the member starts empty for this tick. A moved-from container has no defined
    // content, hence the clear.
    m_groundReportedOnGround.clear();
    gf_processSimResults();
    for (const LiveAircraft& a : g_liveAircraft) {
        const auto before = wasOnGround.find(a.hexid);
        if (before != wasOnGround.end() && !before->second && a.onGround) {
            // The flag tells whether this object's last answer reported it on the ground.
            m_tracks[a.hexid].touchdowns.push_back(Touchdown{n, reportedOnGround.count(a.objectId) > 0});
        }
        checkPhase(a, "simulator results");
    }

    // The aircraft pass, as the traffic tick makes it.
    for (std::size_t i = 0; i < g_liveAircraft.size(); ++i) {
        LiveAircraft& a = g_liveAircraft[i];
        if (a.state == AircraftState::InSim) {
            const bool groundBefore = a.onGround;
            AiPositionUpdate update;
            if (gf_moveAircraft(a, n, update, [&](const char* stage) { checkPhase(a, stage); })) {
                // The id stays 0 until the creation has been answered. Until then the aircraft
                // moves, but no update is recorded or checked.
                if (a.objectId != 0) {
                    SentUpdate sent{n, update, a.phase, a.onGround};
                    m_tracks[a.hexid].updates.push_back(sent);
                    checkUpdate(a, sent);
                    checkShownSpeed(a, m_tracks[a.hexid].updates);
                    auto object = m_objects.find(a.objectId);
                    if (object != m_objects.end()) {
                        object->second.position = a.position();
                        // The simulator keeps an object on the ground that is set below it.
                        object->second.altitude =
                            std::max(a.altitude, m_options.groundElevation + m_options.staticCgHeight);
                    }
                }
            }
            // Touchdown has to come from the simulator results above, so a change to the ground
            // during the movement is a breach.
            if (!groundBefore && a.onGround) {
                violation(a, "on the ground without a ground report");
            }
        } else if (a.state == AircraftState::New) {
            // An aircraft admitted in this pass makes its first move in the next tick.
            lf_admitNewAircraft(a);
            checkPhase(a, "admission");
        }
        checkDueOrder(a);
    }
    std::erase_if(g_liveAircraft, [](LiveAircraft& a) {
        if (a.erase) {
            // The stand has to be given back while the aircraft still exists; the predicate runs
            // once for each element.
            gf_releaseStand(a);
        }
        return a.erase;
    });

    // Removals reach the simulator, which reports them back.
    while (!g_removalQueue.empty()) {
        const std::uint32_t id = g_removalQueue.front();
        g_removalQueue.pop_front();
        const auto it = m_objects.find(id);
        if (it != m_objects.end()) {
            m_tracks[it->second.hexid].removed = true;
            // With the entry gone, checkPhase() starts the hexid at Unplaced again.
            m_lastPhase.erase(it->second.hexid);  // a later record of the flight starts afresh
            m_objects.erase(it);
        }
        // Posted even for an id the harness does not know, and processed at the next tick.
        gf_postSimResult(SimResult{static_cast<std::int32_t>(id), 0, 0, OBJECT_REMOVED, 0.0, 0.0});
    }

    // Intake of at most two records.
    {
        const std::lock_guard lock(g_trafficQueueMutex);
        for (int taken = 0; taken < 2 && !g_trafficQueue.empty(); ++taken) {
            // The record is handled in place at the front of the queue and popped afterwards, so
            // the lock is held during the whole intake.
            takeRecord(g_trafficQueue.front());
            g_trafficQueue.pop_front();
        }
    }
    for (const LiveAircraft& a : g_liveAircraft) {
        checkPhase(a, "intake");
        checkDueOrder(a);
    }

    // The simulator's part comes after the traffic stages, so requests made in this tick are
    // answered now and the answers seen in the next.
    createRequestedObjects();
    answerRangeRequest(n);
    takeSimulatorQueues();

    // Tick and clock move together at the very end, so the whole tick sees one number. A tick is
    // 10 ms, which the n / 100.0 above relies on.
    g_trafficTick = n + 1;
    seam::advanceManualClock(std::chrono::milliseconds(10));
}

}  // namespace vrx::testing
