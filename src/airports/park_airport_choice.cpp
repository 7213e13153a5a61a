/*
 * Takes the park airport through its stages, one step per check: choosing it, loading its stands,
 * then watching it until it is left. gf_checkParkAirport picks the step from g_parkAirportChosen
 * and from whether g_parkAirportIcao is empty. Choosing sets the code and position and starts
 * callsign collection; the following check fills g_stands and starts the static parking. A failed
 * load or a departure clears the code, so a later check chooses again. The list and the park
 * airport's data change under g_parkAirportMutex, the stand table under StandTableChange.
 */
#include "airports/park_airport_choice.h"

#include <exception>
#include <optional>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "traffic/traffic.h"

namespace vrx {

namespace {

// The edges belong to the box: latitude 0.0005 with longitude 0.02 lies inside and ends the check
// before anything is chosen or left, while latitude -0.0001 lies outside.
bool lf_inNoPositionBox(LatLon p) { return p.lat >= 0.0 && p.lat <= 0.0009 && p.lon >= 0.0 && p.lon <= 0.05; }

bool lf_lowEnough() { return g_userAircraftCopy.heightAboveGround <= AIRPORT_HEIGHT.value.load(); }

// Reads the code without the lock, which suits only the start-up thread. Call it before
// gf_leaveParkAirport, which clears both codes.
std::string lf_parkAirportLabel()
{
    Airport airport;
    airport.code = g_parkAirportIcao;
    airport.iata = g_parkAirportIata;
    return airport.label();
}

// Distances of the list from the user; all of them and a stable re-sort only while no DESTINATION
// holds the list's order, and only when the user moved.
void lf_updateParkAirportDistances(LatLon position)
{
    std::lock_guard lock(g_parkAirportMutex);
    if (g_parkAirports.empty()) {
        return;
    }
    if (position.lat != g_parkAirportsSortPosition.lat || position.lon != g_parkAirportsSortPosition.lon) {
        g_parkAirportsSortPosition = position;
        if (DESTINATION.getValue().empty()) {
            for (ParkAirport& entry : g_parkAirports) {
                entry.distance = gf_distanceNm(LatLon{entry.lat, entry.lon}, position);
            }
            // The sort needs the distances just computed, and it runs with the non-recursive
            // g_parkAirportMutex already held.
            gf_sortParkAirportsByDistance();
        }
    } else {
        ParkAirport& head = g_parkAirports.front();
        head.distance = gf_distanceNm(LatLon{head.lat, head.lon}, position);
    }
}

// Returns a copy, so callers can go on using the entry after the lock is released, even if the
// list changes.
std::optional<ParkAirport> lf_head()
{
    std::lock_guard lock(g_parkAirportMutex);
    if (g_parkAirports.empty()) {
        return std::nullopt;
    }
    return g_parkAirports.front();
}

// Soft learning only where the stand file's real options say little, or the airport is small.
void lf_settleSoftLearning()
{
    // Either condition is enough: a factor of 60 with 12 stands allows soft learning, and so does
    // 44 with 200 stands. From 45 and 20 stands on, it is off.
    if (g_parkQualityFactor.real() < 45 || g_stands.size() < 20) {
        g_learnSoftAllowed = true;
        LEARN_SOFT.enable(true);
        return;
    }
    g_learnSoftAllowed = false;
    // exchange gives the old value, so only a setting that was on counts as a parameter change.
    // That mark makes lf_resetParkAirport save the learned file even without learned updates.
    if (LEARN_SOFT.value.exchange(false)) {
        LEARN_SOFT.refresh();
        LEARN_SOFT.enable(false);
        g_apfParamsChanged = true;
    }
}

// The user's stand at the park airport goes into the head entry (a new head when the park airport
// does not head the list) and the file.
void lf_recordUserStand()
{
    if (!g_userPositionKnown.load()) {
        return;
    }
    const std::string stand = gf_nearestStandName(LatLon{g_userAircraftCopy.lat, g_userAircraftCopy.lon});
    if (!gf_isStorableStandId(stand)) {
        return;
    }
    std::lock_guard lock(g_parkAirportMutex);
    if (!g_parkAirports.empty() && g_parkAirports.front().icao == g_parkAirportIcao) {
        ParkAirport& head = g_parkAirports.front();
        // An empty name keeps the stand stored earlier, and an unchanged one saves a write of the
        // file.
        if (!stand.empty() && stand != head.stand) {
            head.stand = stand;
            gf_writeParkAirportsLocked();
        }
        return;
    }
    // An entry of the park airport further down moves to the head, so that no code is listed twice.
    const auto entry = std::find_if(g_parkAirports.begin(), g_parkAirports.end(),
                                    [](const ParkAirport& p) { return p.icao == g_parkAirportIcao; });
    if (entry != g_parkAirports.end()) {
        // splice relinks the entry without copying it and keeps the others in order: A, B, C with
        // the park airport at C becomes C, A, B.
        g_parkAirports.splice(g_parkAirports.begin(), g_parkAirports, entry);
        if (!stand.empty()) {
            g_parkAirports.front().stand = stand;
        }
    } else {
        gf_addParkAirport(g_parkAirports.begin(), g_parkAirportIcao, stand, g_parkAirportPosition, 0.0);
    }
    gf_writeParkAirportsLocked();
}

// Runs after lf_recordUserStand, so a stand recorded during this load is the one reserved. The
// reservation is cleared when another airport heads the list, when the head has no stand, or when
// the loaded table lacks that stand.
void lf_settleReservedStand()
{
    const std::optional<ParkAirport> head = lf_head();
    if (head && head->icao == g_parkAirportIcao && !head->stand.empty()) {
        if (gf_findStandByName(head->stand) != g_stands.end()) {
            g_reservedStand = head->stand;
            g_shownReservedStandFound = true;
            gf_requestRepaint(WindowBand::Airport);
            return;
        }
        g_shownReservedStandFound = false;
        gf_requestRepaint(WindowBand::Airport);
    }
    g_reservedStand.clear();
}

}  // namespace

void gf_checkParkAirport(bool showCalculating)
{
    if (g_staticParkingBusy.load() && g_toBeAdded.empty()) {
        gf_enableParkingControls();
        gf_clearStatus();
        gf_updateStaticAverageFit(true);
        gf_updateLiveAverageFit(true);
    }
    if (g_parkAirportChosen) {
        gf_clearStatus();
        // Cleared before loading, so that one choice leads to one load, whether it succeeds or
        // not.
        g_parkAirportChosen = false;
        const std::string message = lf_loadParkAirportStands();
        if (!message.empty()) {
            gf_showStatus(message, true);
            lf_resetParkAirport();
        } else {
            lf_calculateStaticParking();
        }
        DESTINATION.enable(true);
        return;
    }
    const LatLon position{g_userAircraftCopy.lat, g_userAircraftCopy.lon};
    if (lf_inNoPositionBox(position)) {
        return;
    }
    // Must come before the choice and the in-sight check, because both take the head of the list
    // that this may re-sort.
    lf_updateParkAirportDistances(position);
    if (!g_parkAirportIcao.empty()) {
        lf_checkParkAirportInSight(position);
    } else {
        lf_chooseParkAirport(position, showCalculating);
    }
}

// On the ground the closest airport decides and the list is not consulted; in flight only the head
// of the list can be taken.
void lf_chooseParkAirport(LatLon position, bool showCalculating)
{
    if (g_userOnGround.load()) {
        const std::optional<Airport> airport = gf_closestAirport(position);
        if (!airport) {
            gf_showStatus("User aircraft on the ground, no airport in sight", true);
        } else if (gf_airportFileAvailable(airport->code)) {
            gf_logLine(fmt::format("User aircraft on the ground at {}", airport->code));
            if (lf_setParkAirport(airport->code)) {
                g_parkAirportChosen = true;
                lf_startStaticCalculation(showCalculating);
            }
        } else {
            gf_showStatus(fmt::format("User aircraft on the ground at {}, no airport file found", airport->code), true);
        }
        return;
    }
    DESTINATION.enable(true);
    const std::optional<ParkAirport> head = lf_head();
    if (!head) {
        return;
    }
    const double d = gf_distanceNm(position, LatLon{head->lat, head->lon});
    // lf_setParkAirport stands last because it changes the park airport: it may run only once
    // range and height have passed.
    if (d <= AIRPORT_RANGE.value.load() && lf_lowEnough() && lf_setParkAirport(head->icao)) {
        gf_showStatus(fmt::format("{} in sight at {:.1F} nm", head->icao, d), true);
        g_parkAirportChosen = true;
        // No "Calculating" status here, as it would replace the "in sight" message just shown.
        lf_startStaticCalculation(false);
    }
}

void lf_checkParkAirportInSight(LatLon position)
{
    if (g_userOnGround.load()) {
        return;  // never left while the user aircraft is on the ground
    }
    const double range = AIRPORT_RANGE.value.load();
    const double dp = gf_distanceNm(position, g_parkAirportPosition);
    if (dp <= range && lf_lowEnough()) {
        const std::optional<ParkAirport> head = lf_head();
        if (!head || head->icao == g_parkAirportIcao) {
            return;
        }
        const double dh = gf_distanceNm(position, LatLon{head->lat, head->lon});
        // The head takes over when it is at least as near: with both in range, 8 nm against 12 nm
        // leaves the park airport, 15 nm against 12 nm keeps it. The new one is chosen by a later
        // check, once the code is empty.
        if (dh <= range && dh <= dp) {
            gf_logLine(fmt::format("\n{} {} is in sight ({:.1F} nm), parked aircraft at {} will be removed first",
                                   gf_clockText(), head->icao, dh, lf_parkAirportLabel()));
            gf_leaveParkAirport();
        }
        return;
    }
    // Reached when the airport is out of range, but also when the user is above AIRPORT_HEIGHT
    // within range.
    gf_logLine(fmt::format("\n{} {} is out of sight ({:.1F} nm), parked aircraft will be removed", gf_clockText(),
                           lf_parkAirportLabel(), dp));
    gf_leaveParkAirport();
}

bool lf_setParkAirport(const std::string& icao)
{
    const std::optional<Airport> airport = gf_findAirport(icao);
    if (!airport) {
        return false;
    }
    {
        // All four values change under one lock, so a reader holding it never sees one airport's
        // code with another's position.
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao = airport->code;
        g_parkAirportIata = airport->iata;
        g_parkAirportPosition = LatLon{airport->lat, airport->lon};
        g_parkAirportElevation = airport->alt;
    }
    gf_logLine(fmt::format("The park airport is {}", airport->label()));
    return true;
}

void lf_startStaticCalculation(bool showStatus)
{
    // The controls stay disabled until gf_checkParkAirport finds static parking busy with nothing
    // left to add.
    gf_disableParkingControls();
    {
        std::lock_guard lock(g_trafficQueueMutex);
        // Emptied under the same lock that covers the switch to collecting, so the set starts
        // without callsigns from an earlier calculation.
        g_trafficReader.seenCallsigns.clear();
        g_trafficReader.collectCallsigns.exchange(true);
    }
    if (showStatus) {
        gf_showStatus("Calculating static parked aircraft ...", false);
    }
}

std::string lf_loadParkAirportStands()
{
    std::string message;
    {
        // Meanwhile the SimConnect thread's nearest-stand lookups answer "" without reading the table.
        const StandTableChange change;
        g_stands.clear();
        const std::string path = gf_findAirportFile(g_parkAirportIcao);
        if (path.empty()) {
            return fmt::format("{} not found", g_parkAirportIcao);
        }
        // Starts from defaults, so that nothing of the previous airport remains if reading stops
        // halfway.
        g_apfInfo = ApfInfo{};
        try {
            message = gf_readApf(path, g_apfInfo, g_parkQualityFactor);
        } catch (const std::exception& e) {
            // Errors of the stand file (65, 94 ...) end this load only, never the start-up thread.
            message = e.what();
        }
        if (!message.empty()) {
            // A read that fails midway may have added stands already; they go before the table
            // change ends.
            g_stands.clear();
        }
    }
    if (message.empty()) {
        lf_settleSoftLearning();
        lf_recordUserStand();
        {
            const StandTableChange change;
            // Shrinking may move the stands in memory, which invalidates iterators and references
            // into the table, so it counts as a table change of its own.
            g_stands.shrink_to_fit();
        }
        lf_settleReservedStand();
    }
    g_shownApfLoaded = message.empty();
    g_shownAirportName = g_apfInfo.airportName;
    gf_requestRepaint(WindowBand::Airport);
    g_learnedUpdates = 0;
    return message;
}

}  // namespace vrx
