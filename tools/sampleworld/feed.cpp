/*
 * Flies each flight's path on paper and writes the reports a receiver would have logged. lf_legs
 * first turns the path into a timetable, lf_stateAt looks up position, speed and track in it for a
 * given second, and lf_trafficLine formats that state. recordFeed samples each flight at jittered
 * intervals, adds silences and repeated positions, mixes in the weather lines and sorts everything
 * by reception time. One random generator serves all flights in turn, so an added or removed draw
 * changes everything after it for the same seed.
 */
#include "feed.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include <fmt/format.h>

namespace sampleworld {

namespace {

struct State {
    vrx::LatLon position;
    double altitude = 0.0;
    double knots = 0.0;
    double verticalFpm = 0.0;
    double track = 0.0;  // degrees
    bool airborne = false;
};

// Timetable entry for the way from path[i] to path[i + 1], in seconds from the start of the path:
// standing from waitStart to moveStart, then moving for the given seconds.
struct Leg {
    double waitStart = 0.0;
    double moveStart = 0.0;
    double seconds = 0.0;
};

std::vector<Leg> lf_legs(const std::vector<PathPoint>& path)
{
    std::vector<Leg> legs;
    double t = 0.0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Leg leg;
        leg.waitStart = t;
        t += path[i].waitSeconds;
        leg.moveStart = t;
        const double nm = vrx::gf_distanceNm(path[i].position, path[i + 1].position);
        const double mean = (path[i].knots + path[i + 1].knots) / 2.0;
        // With evenly changing speed the mean speed gives the time: 10 NM from 250 down to 150
        // knots take 10 / 200 * 3600 = 180 s. A leg without distance or speed takes no time.
        leg.seconds = nm > 0.0 && mean > 0.0 ? nm / mean * 3600.0 : 0.0;
        t += leg.seconds;
        legs.push_back(leg);
    }
    return legs;
}

// The path must have at least one point, and legs must come from the same path. Times before the
// first move give the first point, times after the last leg the last one.
State lf_stateAt(const std::vector<PathPoint>& path, const std::vector<Leg>& legs, double t)
{
    State s;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const PathPoint& a = path[i];
        const PathPoint& b = path[i + 1];
        const double track = vrx::gf_initialBearing(a.position, b.position) * vrx::g_radToDeg;
        if (t < legs[i].moveStart) {
            s.position = a.position;
            s.altitude = a.altitude;
            s.track = track;
            s.airborne = !a.onGround;
            s.knots = a.onGround ? 0.0 : a.knots;
            return s;
        }
        // Never true for a leg of zero seconds, so the divisions by its length below are not
        // reached.
        if (t < legs[i].moveStart + legs[i].seconds) {
            const double u = t - legs[i].moveStart;
            const double accel = (b.knots - a.knots) / legs[i].seconds;
            // Distance under constant acceleration, in NM. On a 10 NM leg from 250 to 150 knots in
            // 180 s, 90 s cover 5.625 NM, so f is 0.5625 and not one half.
            const double covered = (a.knots * u + 0.5 * accel * u * u) / 3600.0;
            const double total = vrx::gf_distanceNm(a.position, b.position);
            const double f = total > 0.0 ? std::clamp(covered / total, 0.0, 1.0) : 1.0;
            s.position = {a.position.lat + (b.position.lat - a.position.lat) * f,
                          a.position.lon + (b.position.lon - a.position.lon) * f};
            s.altitude = a.altitude + (b.altitude - a.altitude) * f;
            s.knots = a.knots + accel * u;
            s.verticalFpm = (b.altitude - a.altitude) / legs[i].seconds * 60.0;
            s.track = track;
            // A leg with one end in the air counts as airborne over its whole length.
            s.airborne = !(a.onGround && b.onGround);
            if (!s.airborne) {
                s.verticalFpm = 0.0;
            }
            return s;
        }
    }
    const PathPoint& last = path.back();
    s.position = last.position;
    s.altitude = last.altitude;
    s.airborne = !last.onGround;
    s.knots = s.airborne ? last.knots : 0.0;
    s.track = path.size() > 1
                  ? vrx::gf_initialBearing(path[path.size() - 2].position, last.position) * vrx::g_radToDeg
                  : 0.0;
    return s;
}

std::string lf_trafficLine(const FeedFlight& f, const State& s, double recordTime, const FeedOptions& options)
{
    // Barometric altitude at standard pressure: at a QNH above it the feed reads low.
    const double baro = std::round(s.altitude - (options.qnh - vrx::g_standardPressureHpa) * vrx::g_feetPerHpa);
    const double tas = s.airborne ? std::round(s.knots * (1.0 + s.altitude / 60000.0)) : -1.0;
    // Standing on the ground, the track stays empty and the heading becomes -1.
    const std::string track = s.knots > 0.5 || s.airborne ? fmt::format("{:.1f}", s.track) : std::string();
    const double heading = s.airborne || s.knots > 0.5 ? std::round(s.track * 100.0) / 100.0 : -1.0;
    // The record time must stay field 14, counting RTTFC as field 0, because timeStampOf in rtpeer
    // reads it there.
    return fmt::format("RTTFC,{},{:.6f},{:.6f},{:.0f},{:.0f},{},{},{:.1f},{},{},{},{},{},{:.2f},R,{:06x},adsb_icao,"
                       "{},0,{:.0f},{:.0f},0.000,{},{:.2f},{:.2f},{:.0f},0,{},",
                       f.hexid, s.position.lat, s.position.lon, baro, std::round(s.verticalFpm), s.airborne ? 1 : 0,
                       track, s.knots, f.callsign, f.type, f.registration, f.origin, f.destination, recordTime,
                       f.hexid & 0xFFFFFF, 1000 + f.hexid % 6000, tas, tas, s.airborne ? "0.0" : "-1", heading,
                       heading, std::round(s.verticalFpm), f.category);
}

}  // namespace

double pathSeconds(const std::vector<PathPoint>& path)
{
    const auto legs = lf_legs(path);
    if (legs.empty()) {
        // A single point has no legs, only its wait.
        return path.empty() ? 0.0 : path.front().waitSeconds;
    }
    // The legs leave out the wait at the last point, so it is added here.
    return legs.back().moveStart + legs.back().seconds + path.back().waitSeconds;
}

std::vector<std::string> recordFeed(const std::vector<FeedFlight>& flights, const FeedOptions& options,
                                    double durationSeconds)
{
    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<double, std::string>> lines;

    for (const FeedFlight& f : flights) {
        const auto legs = lf_legs(f.path);
        const double end = std::min(durationSeconds, f.startSecond + pathSeconds(f.path));
        // Times are clamped to 0 or more, so -1 means that no silence or repeat is running.
        double silentUntil = -1.0;
        double repeatUntil = -1.0;
        State repeated;
        // The random first offset keeps flights from reporting in step. Jitter is applied to t and
        // not to nominal, so it doesn't add up. The interval must be above zero for the loop to
        // advance.
        for (double nominal = f.startSecond + unit(random) * options.interval; nominal < end;
             nominal += options.interval) {
            const double t = std::clamp(nominal + (unit(random) * 2.0 - 1.0) * options.jitter, 0.0, durationSeconds);
            if (t < silentUntil) {
                continue;
            }
            // The report that starts a silence still goes out; only later ones are dropped.
            if (unit(random) < options.gapShare) {
                silentUntil = t + 5.0 + 15.0 * unit(random);
            }
            State s = lf_stateAt(f.path, legs, t - f.startSecond);
            // Altitude and track still come from the current state, and so does everything once
            // the aircraft is airborne.
            if (!s.airborne && t < repeatUntil) {
                s.position = repeated.position;  // the feed repeats the position, the speed held
                s.knots = repeated.knots;
            } else if (!s.airborne && s.knots > 0.0 && unit(random) < options.repeatShare) {
                repeatUntil = t + 1.0 + 2.0 * unit(random);
                repeated = s;
            }
            // Received a little after the time stamp.
            const double received = t + 0.3 + 0.4 * unit(random);
            // The line begins with the reception time while the datagram carries the earlier t, so
            // the two differ by 0.3 to 0.7 s.
            lines.emplace_back(received,
                               fmt::format("{:.3f} T {}", received, lf_trafficLine(f, s, options.epoch + t, options)));
        }
    }
    for (double t = 0.5; t < durationSeconds; t += options.weatherEvery) {
        lines.emplace_back(t, fmt::format("{:.3f} W {{\"ICAO\":\"QNH\",\"QNH\":{}}}", t, options.qnh));
    }
    // Sorts by the number, since as text "10.000" would come before "9.000". readRecording refuses
    // a time that goes back, so this order is required; lines with equal times keep the order in
    // which they were added.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (auto& l : lines) {
        out.push_back(std::move(l.second));
    }
    return out;
}

}  // namespace sampleworld
