/*
 * Stands in for the airports, stands and parking services, so that tests can script their answers
 * and read back the calls made to them. The service functions log into one shared AirportsFake and
 * mostly return an answer stored there, while stands, park airports and queues sit in plain
 * globals that tests fill directly. A few functions work on those globals for real: the stand and
 * airport searches, storing a reserved stand and cancelling a queued creation. As all of this
 * outlives a single test, resetAirports has to run before a test sets up its own state.
 */
#include "fake_airports.h"

#include <algorithm>
#include <limits>

#include "traffic/traffic.h"

namespace vrx {

namespace fake {

namespace {
AirportsFake g_fake;
}

AirportsFake& airports() { return g_fake; }

// Recorded calls and configured answers share one struct, so both go at once: set answers and
// hooks after this call. The struct is assigned in place, which keeps references from airports()
// valid. g_staticCreationQueue, g_staticAircraft and g_acceptTraffic are not touched here.
void resetAirports()
{
    g_fake = AirportsFake{};
    g_airports.clear();
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirports.clear();
        g_parkAirportIcao.clear();
        g_parkAirportIata.clear();
        g_parkAirportPosition = {};
        g_parkAirportElevation = 0.0;
    }
    g_parkAirportLoaded = false;
    g_parkAirportChosen = false;
    g_learnSoftAllowed = false;
    g_stands.clear();
    g_reservedStand.clear();
    g_parkedTimes.clear();
    g_learnedUpdates = 0;
    g_toBeAdded.clear();
    g_toBeRemoved.clear();
    g_maxParkLive = 0;
    g_tbloCount = 0;
    g_rtTrafficWeek = 0;
}

std::int32_t addStand(const std::string& id, double lat, double lon, double headingRadians,
                      std::vector<std::int32_t> adjacent, bool cargo)
{
    Stand stand;
    stand.id = id;
    // Numbers run from 1 and equal the index plus one, so the third stand gets number 3 at index
    // 2. This holds only while stands are appended and none is erased.
    stand.number = static_cast<std::int32_t>(g_stands.size()) + 1;
    stand.lat = lat;
    stand.lon = lon;
    stand.heading = headingRadians;
    stand.radius = 0.02;
    stand.adjacent = std::move(adjacent);
    stand.cargo = cargo;
    g_stands.push_back(stand);
    return stand.number;
}

// Leaves g_parkAirports alone. A test of gf_storeReservedStandOfParkAirport must also put an entry
// with the same icao at the front of that list.
void setParkAirport(const std::string& icao, LatLon position, double elevationFeet, const std::string& iata)
{
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao = icao;
        g_parkAirportIata = iata;
        g_parkAirportPosition = position;
        g_parkAirportElevation = elevationFeet;
    }
    // Raised last, so code that sees the flag after a reset finds code, position and elevation
    // already in place.
    g_parkAirportLoaded = true;
}

}  // namespace fake

std::vector<Airport> g_airports;
std::atomic<int> g_tbloCount{0};
std::list<ParkAirport> g_parkAirports;
std::string g_parkAirportIcao;
std::string g_parkAirportIata;
LatLon g_parkAirportPosition;
double g_parkAirportElevation = 0.0;
std::atomic<bool> g_parkAirportLoaded{false};
bool g_parkAirportChosen = false;
bool g_learnSoftAllowed = false;
std::atomic<std::int32_t> g_rtTrafficWeek{0};
std::vector<Stand> g_stands;
std::string g_reservedStand;
std::vector<ParkedTime> g_parkedTimes;
std::int32_t g_learnedUpdates = 0;
std::vector<StaticToAdd> g_toBeAdded;
std::vector<StaticToRemove> g_toBeRemoved;
std::int32_t g_maxParkLive = 0;

// Gives end() for an unknown name. The iterator is invalidated by the next addStand, which may
// reallocate the vector.
std::vector<Stand>::iterator gf_findStandByName(const std::string& id)
{
    return std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.id == id; });
}

// The search is logged before it is answered, so failed searches are recorded too.
// allowOptionMatch reaches only the log and the chooser; the built-in search ignores it.
std::vector<Stand>::iterator gf_findStandForAircraft(LatLon position, const LiveAircraft& aircraft,
                                                     double maxDistanceNm, bool allowOptionMatch)
{
    auto& f = fake::airports();
    const fake::StandSearch search{position, aircraft.hexid, maxDistanceNm, allowOptionMatch};
    f.standSearches.push_back(search);
    if (f.standChooser) {
        const auto index = f.standChooser(search);
        // The chooser returns an index, not a stand number. With three stands, 2 gives the last
        // one, while 3 or nullopt gives end(). An occupied stand is accepted here.
        return index && *index < g_stands.size() ? g_stands.begin() + static_cast<std::ptrdiff_t>(*index)
                                                 : g_stands.end();
    }
    auto best = g_stands.end();
    double bestDistance = std::numeric_limits<double>::max();
    for (auto it = g_stands.begin(); it != g_stands.end(); ++it) {
        const double d = gf_distanceNm(position, LatLon{it->lat, it->lon});
        // The distance limit is inclusive, and the strict comparison lets the earlier stand win a
        // tie. With a limit of 0.05 and stands at 0.03 (occupied), 0.04 and 0.04, the second is
        // taken.
        if (!it->occupied && d <= maxDistanceNm && d < bestDistance) {
            best = it;
            bestDistance = d;
        }
    }
    return best;
}

std::string gf_nearestStandName(LatLon position)
{
    auto& f = fake::airports();
    f.nearestStandQueries.push_back(position);
    return f.nearestStandName;
}

// Only logs the arguments; the stand itself gains no option, whatever the configured answer.
bool gf_addRealOption(std::int32_t standNumber, const LiveAircraft& aircraft, bool trackSlot, WeekSlot slot,
                      bool forget)
{
    auto& f = fake::airports();
    f.realOptionCalls.push_back({standNumber, aircraft.hexid, trackSlot, slot, forget});
    return f.addRealOptionResult;
}

void gf_learnSoftOption(const LiveAircraft& aircraft, bool onGround)
{
    fake::airports().softOptionCalls.push_back({aircraft.hexid, onGround});
}

// The fake nearest-stand lookup reads no table, so the guard of the table has nothing to hold off.
StandTableChange::StandTableChange() = default;
StandTableChange::~StandTableChange() = default;

void lf_searchForCoupledCsAroundThisTime(WeekSlot, LiveAircraft& aircraft)
{
    fake::airports().coupledSearches.push_back(aircraft.hexid);
}

void gf_createNextStaticAircraft() { ++fake::airports().createNextStaticCalls; }

void gf_writeParkAirports() { ++fake::airports().writeParkAirportsCalls; }

std::mutex g_parkAirportMutex;

// Copies the values under the lock, so position and elevation belong to the same airport. An empty
// icao is what marks that there is no park airport.
ParkAirportSnapshot gf_parkAirportSnapshot()
{
    std::lock_guard lock(g_parkAirportMutex);
    return {!g_parkAirportIcao.empty(), g_parkAirportPosition, g_parkAirportElevation};
}

bool gf_storeReservedStandOfParkAirport(const std::string& stand)
{
    {
        std::lock_guard lock(g_parkAirportMutex);
        // The empty check must come first, because front() on an empty list is undefined. A first
        // entry for another airport also refuses the stand, and then nothing is written.
        if (g_parkAirports.empty() || g_parkAirports.front().icao != g_parkAirportIcao || g_parkAirportIcao.empty()) {
            return false;
        }
        g_parkAirports.front().stand = stand;
    }
    // Called after the inner block has released the mutex, which is not recursive: a writer that
    // locked it again would deadlock.
    gf_writeParkAirports();
    return true;
}

// Succeeds only while the request is still queued. Otherwise it returns false and keeps a
// g_staticAircraft record of that callsign. The attempt is logged either way.
bool gf_cancelStaticCreation(const std::string& callsign)
{
    fake::airports().cancelCalls.push_back(callsign);
    auto request = std::find_if(g_staticCreationQueue.begin(), g_staticCreationQueue.end(),
                                [&](const AiCreateRequest& r) { return r.callsign == callsign; });
    if (request == g_staticCreationQueue.end()) {
        return false;
    }
    g_staticCreationQueue.erase(request);
    auto record = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(),
                               [&](const AircraftRecord& r) { return r.callsign == callsign; });
    // A missing record is no failure: removing the request alone already counts as cancelled.
    if (record != g_staticAircraft.end()) {
        g_staticAircraft.erase(record);
    }
    return true;
}

namespace {
// Callers log first, then run this hook, and read their answer afterwards, so a hook can still
// change what the current call returns. The hook must not call resetAirports, which would replace
// the function while it runs.
void lf_shellCall(const std::string& call)
{
    if (fake::airports().onShellCall) {
        fake::airports().onShellCall(call);
    }
}
}  // namespace

// Compares the code exactly, case included, and returns a copy, so later changes to g_airports do
// not reach the caller.
std::optional<Airport> gf_findAirport(const std::string& code)
{
    const auto found =
        std::find_if(g_airports.begin(), g_airports.end(), [&](const Airport& airport) { return airport.code == code; });
    if (found == g_airports.end()) {
        return std::nullopt;
    }
    return *found;
}

bool gf_readAirports()
{
    ++fake::airports().readAirportsCalls;
    lf_shellCall("gf_readAirports");
    return fake::airports().readAirportsResult;
}

bool gf_scanAddonAirports(bool automatic, const std::vector<std::string>& folders)
{
    fake::airports().scanAddonAirportsCalls.emplace_back(automatic, folders);
    lf_shellCall("gf_scanAddonAirports");
    return fake::airports().scanAddonAirportsResult;
}

bool gf_readParkAirports()
{
    ++fake::airports().readParkAirportsCalls;
    lf_shellCall("gf_readParkAirports");
    return fake::airports().readParkAirportsResult;
}

void gf_putParkAirportFirst(const std::string& icao, LatLon position)
{
    fake::airports().putFirstCalls.emplace_back(icao, position);
    lf_shellCall("gf_putParkAirportFirst");
}

bool gf_rereadParkAirports(bool checkReserved, std::string& message)
{
    fake::airports().rereadCalls.push_back(checkReserved);
    lf_shellCall("gf_rereadParkAirports");
    // Filled in on success and failure alike, replacing whatever text the caller passed.
    message = fake::airports().rereadText;
    return fake::airports().rereadResult;
}

// Counted without running onShellCall, so a test that watches the order of steps does not see this
// one.
void gf_applyParkAirportRequests() { ++fake::airports().applyRequestsCalls; }

void gf_checkParkAirport(bool showCalculating)
{
    fake::airports().checkParkAirportCalls.push_back(showCalculating);
    lf_shellCall("gf_checkParkAirport");
}

void gf_leaveParkAirport()
{
    ++fake::airports().leaveParkAirportCalls;
    lf_shellCall("gf_leaveParkAirport");
}

void gf_adjustStaticParking()
{
    ++fake::airports().adjustStaticParkingCalls;
    lf_shellCall("gf_adjustStaticParking");
}

int gf_updateStaticAverageFit(bool show)
{
    fake::airports().staticAverageFitCalls.push_back(show);
    return fake::airports().staticAverageFitResult;
}

// Changes the real flag under the queue's mutex and logs nothing; tests check g_acceptTraffic
// itself.
void gf_setAcceptTraffic(bool accept)
{
    std::lock_guard lock(g_trafficQueueMutex);
    g_acceptTraffic = accept;
}

}  // namespace vrx
