/*
 * Loads the airport list from an XML file into a global vector sorted by code, and answers lookups
 * by code and by position. gf_readAirports has to succeed before either lookup can find anything;
 * it reads the file once and turns a failure into a user error. The lookups return copies, so a
 * result outlives a later reset of the list.
 */
#include <algorithm>
#include <charconv>
#include <stdexcept>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "airports/airports.h"

namespace vrx {

std::vector<Airport> g_airports;
bool g_airportsLoaded = false;

std::string Airport::label() const
{
    std::string text = code.empty() ? std::string("?") : code;
    if (!iata.empty()) {
        text += " (" + iata + ")";
    }
    return text;
}

namespace {

// The standard text-to-number conversions (leading white space and a sign skipped, trailing text
// ignored), failing with the program's own texts whatever the C++ library says.
template <typename T>
T lf_toNumber(const char* text, const char* name)
{
    std::string_view s(text);
    std::size_t i = 0;
    // For example, "  -12.5ft" loses its two spaces, sets negative, converts 12.5, ignores "ft"
    // and returns -12.5.
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    T value{};
    const char* first = s.data() + i;
    const auto [end, error] = std::from_chars(first, s.data() + s.size(), value, std::chars_format::general);
    // Empty text, as from a missing attribute, converts nothing and is refused. std::from_chars
    // accepts a minus of its own, so without the second test "--5" or "+-5" would pass.
    if (end == first || (end > first && first[0] == '-')) {
        throw std::invalid_argument(fmt::format("invalid {} argument", name));
    }
    // An out-of-range number still moves end past its digits, so it gets through the check above
    // and is reported here.
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range(fmt::format("{} argument out of range", name));
    }
    return negative ? -value : value;
}

void lf_loadAirportList(const std::filesystem::path& path)
{
    g_airports.reserve(44000);
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_file(path.c_str());
    if (!result) {
        throw std::runtime_error(fmt::format("{} not loaded {}", path.string(), result.description()));
    }
    const pugi::xml_node airports = document.child("airports");
    if (!airports) {
        throw std::runtime_error(fmt::format("{} not found", path.string()));
    }
    // One airport with a missing or unreadable alt, lat or lon throws and ends the whole load, not
    // just that entry. The text attributes may be missing and are then empty.
    for (const pugi::xml_node element : airports.children("airport")) {
        Airport airport;
        airport.alt = static_cast<double>(lf_toNumber<float>(element.attribute("alt").value(), "stof"));
        airport.lat = lf_toNumber<double>(element.attribute("lat").value(), "stod");
        airport.lon = lf_toNumber<double>(element.attribute("lon").value(), "stod");
        airport.iata = element.attribute("iata").value();
        airport.code = element.attribute("code").value();
        g_airports.push_back(std::move(airport));
    }
    std::sort(g_airports.begin(), g_airports.end(),
              [](const Airport& a, const Airport& b) { return a.code < b.code; });
    gf_logLine(fmt::format("{} airports read from \"{}\"", g_airports.size(), path.string()));
    g_airports.shrink_to_fit();
}

}  // namespace

UserErrorException lf_airportListError(const std::exception& e)
{
    if (dynamic_cast<const pugi::xpath_exception*>(&e) != nullptr) {
        return UserErrorException(user_err::airportListXPath, e.what());
    }
    return UserErrorException(user_err::airportListOther, e.what());
}

bool gf_readAirports()
{
    if (g_airportsLoaded) {
        return !g_airports.empty();
    }
    // Every load starts empty and a failed one leaves nothing behind, so a retry never appends twice.
    g_airports.clear();
    try {
        lf_loadAirportList(g_inputFolder / g_airportListName);
    } catch (const std::exception& e) {
        g_airports.clear();
        throw lf_airportListError(e);
    }
    // Set only after a complete load, so a failed one is tried again on the next call. A valid
    // file without airports also counts as loaded: later calls return false without reading it
    // again.
    g_airportsLoaded = true;
    return !g_airports.empty();
}

std::optional<Airport> gf_findAirport(const std::string& code)
{
    for (const Airport& airport : g_airports) {
        if (airport.code == code) {
            return airport;
        }
    }
    return std::nullopt;
}

std::optional<Airport> gf_closestAirport(LatLon position)
{
    double best = 100.0;
    const Airport* closest = nullptr;
    const Airport* neighbour = nullptr;
    for (const Airport& airport : g_airports) {
        const double d = gf_distanceNm(position, LatLon{airport.lat, airport.lon});
        if (d <= 5.0 && d < best) {
            // The neighbour is the candidate that was last displaced by a nearer one, so it
            // depends on list order. Distances of 4, 2 and 3 NM in that order give the second as
            // closest and the first as neighbour; the third is passed over.
            if (closest != nullptr) {
                neighbour = closest;
            }
            closest = &airport;
            best = d;
        }
    }
    if (neighbour == nullptr) {
        return closest != nullptr ? std::optional<Airport>(*closest) : std::nullopt;
    }
    gf_logLine(fmt::format("Airport {} is closest, neighbour is {}", closest->code, neighbour->code));
    std::string closestStand;
    std::string neighbourStand;
    const double dc = gf_readDestApfForClosestStand(*closest, position, closestStand);
    const double dn = gf_readDestApfForClosestStand(*neighbour, position, neighbourStand);
    // A tie stays with the closest airport; the neighbour wins only if its stand is strictly
    // nearer.
    if (dn >= dc) {
        return *closest;
    }
    gf_logLine(fmt::format("Airport {} is closest, but stand {} at neighbouring airport {} is closest at {:.0F} meters ...",
                           closest->code, neighbourStand, neighbour->code, dn * 1852.0));
    return *neighbour;
}

void gf_resetAirportList()
{
    g_airports.clear();
    // Clearing the flag as well makes the next gf_readAirports read the file again.
    g_airportsLoaded = false;
}

}  // namespace vrx
