/*
 * Writes a small XML flight plan per aircraft and hands its path to the simulator through
 * SimConnect. The folder has to be created first, since that call sets g_flightPlanFolder, which
 * setFlightPlan joins with a name made from the object id. Removal works out the same folder
 * itself when none was set. A failed write or a refused request ends in a status message and a
 * cleared flightPlanSet.
 */
#include "traffic/flight_plan.h"

#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "platform/platform.h"

namespace vrx {

std::filesystem::path g_flightPlanFolder;

namespace {

std::filesystem::path lf_flightPlanFolderPath() { return g_dataFolder / "orig_dest"; }

// Text from the feed as XML character data.
std::string lf_xmlEscaped(std::string_view text)
{
    // Appends to a separate string, so the ampersands of added entities are not escaped a second
    // time.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

const char* lf_flightRules(AircraftCategory category)
{
    switch (category) {
    case AircraftCategory::Buzjets:
    case AircraftCategory::Large:
    case AircraftCategory::Heavy:
        return "IFR";
    default:
        return "VFR";
    }
}

}  // namespace

bool gf_createFlightPlanFolder()
{
    g_flightPlanFolder = lf_flightPlanFolderPath();
    // create_directory makes one level only, so the parent has to exist before the flight plan
    // folder. A failure throws here instead of returning false.
    if (!std::filesystem::exists(g_dataFolder)) {
        std::filesystem::create_directory(g_dataFolder);
    }
    if (!std::filesystem::exists(g_flightPlanFolder)) {
        std::filesystem::create_directory(g_flightPlanFolder);
    }
    return std::filesystem::is_directory(g_flightPlanFolder);
}

bool gf_removeFlightPlanFolder()
{
    const std::filesystem::path folder = g_flightPlanFolder.empty() ? lf_flightPlanFolderPath() : g_flightPlanFolder;
    try {
        // Errors thrown in this block are only logged; the check after it decides the result.
        if (std::filesystem::exists(folder)) {
            std::filesystem::remove_all(folder);
        }
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("gf_removeFlightPlanFolder: {}", e.what()));
    }
    // The error_code overload does not throw for file system errors, and a check that fails counts
    // as not removed.
    std::error_code error;
    return !std::filesystem::exists(folder, error) && !error;
}

std::filesystem::path gf_flightPlanFileName(std::int32_t objectId)
{
    return std::filesystem::path(fmt::format("{}.pln", objectId));
}

bool gf_writeFlightPlanFile(const std::filesystem::path& path, const LiveAircraft& aircraft)
{
    TextFileWriter writer;
    if (!writer.open(path)) {
        return false;
    }
    const std::string text = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\n"
        "<FlightPlan.FlightPlan>\n"
        "<FPType>{}</FPType>\n"
        "<DepartureID>{}</DepartureID>\n"
        "<DestinationID>{}</DestinationID>\n"
        "</FlightPlan.FlightPlan>\n"
        "</SimBase.Document>\n",
        lf_flightRules(aircraft.category), lf_xmlEscaped(aircraft.origin), lf_xmlEscaped(aircraft.destination));
    writer.write(text);
    // The result of closing is passed on, so a successful open alone does not give true.
    return writer.close();
}

void LiveAircraft::setFlightPlan()
{
    // Without both ends no file is written and flightPlanSet keeps its earlier value.
    if (origin.empty() || destination.empty()) {
        return;
    }
    std::filesystem::path path = g_flightPlanFolder / gf_flightPlanFileName(static_cast<std::int32_t>(objectId));
    if (!gf_writeFlightPlanFile(path, *this)) {
        // An empty path marks the failed write and skips the simulator call.
        path.clear();
    }
    bool failed = path.empty();
    if (!failed) {
        // The lock covers only the SimConnect call and is released before the status message.
        std::lock_guard lock(g_simConnectMutex);
        failed = scFailed(SimConnect_AISetAircraftFlightPlan(g_simConnect.load(), objectId, path.string().c_str(),
                                                             REQUEST_AI_FLIGHT_PLAN));
    }
    if (failed) {
        gf_showStatus(shortIdText() + " creating a flight plan failed !", true);
        flightPlanSet = false;
    } else {
        flightPlanSet = true;
    }
}

}  // namespace vrx
