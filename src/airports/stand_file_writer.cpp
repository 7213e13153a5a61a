/*
 * Turns an airport's stands into an XML tree in memory and hands the finished tree to
 * gf_writeXmlFile. AirportFile::write drives it: meta data first, then the parameters, then one
 * parkpos element per stand, with opt elements below it when learned is set. The learned flag and
 * g_handmade choose between two forms of a stand: the full one with position and flags, and a
 * short one with the id and what learning changed. A failure in the first two steps returns before
 * gf_writeXmlFile is reached.
 */
#include <optional>

#include <fmt/format.h>

#include "airports/airports.h"
#include "liveries/liveries.h"

namespace vrx {

namespace {

std::string lf_flag(bool value) { return value ? "true" : "false"; }

// One of the registration's spellings is in the aircraft database.
bool lf_knownRegistration(const std::string& registration)
{
    // Only whether a lookup succeeds counts here; the record itself is not used.
    std::optional<DbaseRecord> record;
    for (const std::string& form : gf_regcodeVariants(registration)) {
        if (gf_findDbaseRecord(form, record)) {
            return true;
        }
    }
    return false;
}

void lf_attribute(pugi::xml_node node, const char* name, const std::string& value)
{
    node.append_attribute(name).set_value(value.c_str());
}

}  // namespace

bool lf_writeApfParameters(pugi::xml_document& document, const AirportFile& file, bool learned)
{
    pugi::xml_node parameters = document.append_child("parameters");
    if (!parameters) {
        return false;
    }
    gf_appendStringParameter(parameters, "airport_name", file.airportName);
    gf_appendStringParameter(parameters, "publisher", file.publisher);
    if (g_handmade) {
        gf_appendStringParameter(parameters, "handmade", "true");
    }
    // A learned file leaves the altitude out unless g_handmade is set.
    if (g_handmade || !learned) {
        gf_appendIntParameter(parameters, "altitude", file.altitude);
    }
    // Matches the number of parkpos elements, because write() adds one for each stand.
    gf_appendIntParameter(parameters, "num_parkpos", static_cast<std::int32_t>(file.stands.size()));
    if (g_handmade) {
        gf_appendIntParameter(parameters, "Qf_real", file.qfReal);
        gf_appendIntParameter(parameters, "Qf_soft", file.qfSoft);
    }
    if (file.publisher == "unknown") {
        gf_appendStringParameter(parameters, "BGLpath", file.bglPath);
    }
    if (learned) {
        gf_appendIntParameter(parameters, LATERAL_RANGE.name, LATERAL_RANGE.value);
        gf_appendBoolParameter(parameters, AUTO_RANGE.name, AUTO_RANGE.value);
        gf_appendBoolParameter(parameters, WEEK.name, WEEK.value);
        gf_appendBoolParameter(parameters, PARK_FAKE.name, PARK_FAKE.value);
        gf_appendBoolParameter(parameters, PARK_SOFT.name, PARK_SOFT.value);
        gf_appendIntParameter(parameters, parking_percentage.name, parking_percentage.value);
        gf_appendBoolParameter(parameters, INITIAL_LOAD_ONLY.name, INITIAL_LOAD_ONLY.value);
        gf_appendIntParameter(parameters, MAX_FIT.name, MAX_FIT.value);
        // Read once, so the sign test and the written number come from the same value; a negative
        // one leaves the parameter out.
        const std::int32_t maxLive = MAX_LIVE.value;
        if (maxLive >= 0) {
            gf_appendIntParameter(parameters, MAX_LIVE.name, maxLive);
        }
        gf_appendBoolParameter(parameters, LEARN_SOFT.name, LEARN_SOFT.value);
    }
    return true;
}

void lf_writeOpt(pugi::xml_node parkpos, const StandOption& option)
{
    pugi::xml_node opt = parkpos.append_child("opt");
    lf_attribute(opt, "reg", option.registration);
    // A registration the database knows stands for airline and type, so both are left out; with an
    // empty or unknown one they would be lost.
    if (option.registration.empty() || !lf_knownRegistration(option.registration)) {
        lf_attribute(opt, "airl", option.airline);
        lf_attribute(opt, "type", option.type);
    }
    if (option.soft) {
        lf_attribute(opt, "soft", "true");
    }
    lf_attribute(opt, "day", std::to_string(option.day));
    lf_attribute(opt, "hh", lf_bitset2hours(option.halfHours));
    // Callsign AB1 with coupled callsign AB2 gives "AB1:AB2". Without a callsign the colon still
    // leads, as in ":AB2", and with neither no cs attribute is written.
    std::string cs = option.callsign;
    if (!option.coupledCallsign.empty()) {
        cs += ":" + option.coupledCallsign;
    }
    if (!cs.empty()) {
        lf_attribute(opt, "cs", cs);
    }
}

void lf_writeParkpos(pugi::xml_node parkpositions, bool learned, const Stand& stand)
{
    pugi::xml_node parkpos = parkpositions.append_child("parkpos");
    lf_attribute(parkpos, "id", stand.id);
    // Held in nautical miles, written in metres: 0.0135 x 1852 = 25.002 becomes "25.0".
    const std::string radius = fmt::format("{:.1F}", stand.radius * 1852.0);
    // A stand with manual set carries its whole geometry even in a learned file; unless g_handmade
    // is set, the others there are identified by id alone.
    if (!learned || stand.manual || g_handmade) {
        lf_attribute(parkpos, "latitude", fmt::format("{:.6f}", stand.lat));
        lf_attribute(parkpos, "longitude", fmt::format("{:.6f}", stand.lon));
        lf_attribute(parkpos, "heading", fmt::format("{:.1F}", stand.heading * g_radToDeg));
        lf_attribute(parkpos, "radius", radius);
        // In this form heli takes the place of the cargo flag, so a heli stand's cargo value is
        // not written.
        if (stand.heli) {
            lf_attribute(parkpos, "heli", "true");
        } else {
            lf_attribute(parkpos, "cargo", lf_flag(stand.cargo));
        }
        lf_attribute(parkpos, "ramp", lf_flag(stand.ramp));
        if (stand.manual) {
            lf_attribute(parkpos, "manual", "true");
        }
    } else {
        // Each marker goes with its new value, so a stand with nothing changed has only its id and
        // any options.
        if (stand.radiusChanged) {
            lf_attribute(parkpos, "radius_change", "true");
            lf_attribute(parkpos, "radius", radius);
        }
        if (stand.cargoChanged) {
            lf_attribute(parkpos, "cargo_change", "true");
            lf_attribute(parkpos, "cargo", lf_flag(stand.cargo));
        }
    }
    if (learned) {
        for (const StandOption& option : stand.options) {
            if (option.id != 0) {
                lf_writeOpt(parkpos, option);
            }
        }
    }
}

bool AirportFile::write(const std::filesystem::path& path, bool learned) const
{
    pugi::xml_document document;
    if (!gf_writeMeta(document)) {
        return false;
    }
    if (!lf_writeApfParameters(document, *this, learned)) {
        return false;
    }
    pugi::xml_node parkpositions = document.append_child("parkpositions");
    for (const Stand& stand : stands) {
        lf_writeParkpos(parkpositions, learned, stand);
    }
    // Written to a temporary file and renamed over the old one, so a failed write loses nothing.
    return gf_writeXmlFile(document, path);
}

}  // namespace vrx
