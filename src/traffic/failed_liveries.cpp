/*
 * Gives a flight its livery title and records the titles the simulator refuses. A lookup goes from
 * the aircraft's own title to the cache per hexid and then to matchLivery, while a refusal lands
 * in two lists, one read by later lookups and one by the summary. A livery change rewrites the
 * front of the track and marks the aircraft for re-creation.
 */
#include "traffic/failed_liveries.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/app.h"
#include "foundation/foundation.h"
#include "traffic/records.h"
#include "traffic/sim_results.h"
#include "traffic/tick.h"

namespace vrx {

std::unordered_map<std::uint32_t, std::string_view> g_hexidLiveryCache;
std::vector<std::string_view> g_failedLiveries;
std::vector<std::string> g_failedCreations;

bool LiveAircraft::findLivery()
{
    if (!liveryTitle.empty()) {
        return true;
    }
    auto cached = g_hexidLiveryCache.find(hexid);
    // A title refused after it was cached is dropped here, so the hexid gets a fresh match instead
    // of the same failure again.
    if (cached != g_hexidLiveryCache.end() &&
        std::find(g_failedLiveries.begin(), g_failedLiveries.end(), cached->second) != g_failedLiveries.end()) {
        g_hexidLiveryCache.erase(cached);
        cached = g_hexidLiveryCache.end();
    }
    if (cached != g_hexidLiveryCache.end()) {
        liveryTitle = cached->second;
        if (LOG.value && !keptHeading) {
            gf_logLine(fmt::format("          {} =c= {}", idText(), liveryTitle));
        }
        return true;
    }
    matchLivery();
    if (liveryTitle.empty()) {
        return false;
    }
    g_hexidLiveryCache[hexid] = liveryTitle;
    return true;
}

void AircraftRecord::creationFailed()
{
    gf_showStatus(fmt::format("{} \"{}\" could not be created by your Sim!", callsign, liveryTitle), true);
    g_failedLiveries.push_back(liveryTitle);
    g_failedCreations.push_back(type + " " + airline);
    // Duplicates count, so 20 refusals of one title also end the run: the 20th is logged and then
    // throws.
    if (g_failedLiveries.size() >= g_failedLiveryLimit) {
        const std::string message = fmt::format("there are too many liveries that could not be created by {}!", "P3D");
        gf_logLine(fmt::format("\n{}Error 81, {}\n", g_warningPrefix, message));
        throw UserErrorException(user_err::failedLiveries, "P3D");
    }
}

std::vector<std::string> gf_createFailedList()
{
    // std::unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(g_failedCreations.begin(), g_failedCreations.end());
    g_failedCreations.erase(std::unique(g_failedCreations.begin(), g_failedCreations.end()), g_failedCreations.end());
    std::vector<std::string> lines;
    lines.reserve(g_failedCreations.size());
    for (const auto& text : g_failedCreations) {
        lines.push_back("  " + text);
    }
    return lines;
}

void LiveAircraft::liveryChange()
{
    // Needs at least one point. Taken by value, before the front point is altered below.
    TrackPoint copy = points.front();
    if (phase == FlightPhase::AtStand) {
        if (points.size() > 1) {
            gf_logLine(fmt::format("{:8}: {} {} livery change stream.size: {} !", gf_standLabel(*this), callsign,
                                   gf_utcClockText(), points.size()));
            points.resize(1);
        }
        points.front().stationary = true;
        // heading is in radians, track in degrees.
        points.front().track = heading * g_radToDeg;
        copy.stationary = true;
    } else {
        copy.lat = lat;
        copy.lon = lon;
        copy.roll = bank;
        copy.hasRoll = true;
        copy.altitude = altitude;
        points.front().stationary = points.front().lat == lat && points.front().lon == lon;
    }
    // Due one tick ahead. While the state is Recreate, takeReport drops new reports for this
    // aircraft, so they add nothing to this track.
    copy.dueTick = g_trafficTick.load() + 1;
    points.push_front(copy);
    state = AircraftState::Recreate;
    waitSinceTick = g_trafficTick.load();
}

}  // namespace vrx
