// The park airport's stand file as a whole (fetch, meta check, parameters, stands, learned file,
// numbering, overlaps, quality factor, summary and window values), and the two light readers: the
// nearest stand of an airport and the offline-learning test of an archived stock file.
#include <fmt/format.h>

#include "airports/airports.h"
#include "airports/stand_file_internal.h"
#include "app/app.h"
#include "link/link.h"

namespace vrx {

namespace {

// Built on use: the folder globals of another file are not ready during static initialisation.
std::filesystem::path lf_parkAirportDownload() { return g_airportsFolder / "park_airport.xml"; }
// A name of its own, apart from the park airport's download, so looking up a destination does not
// overwrite that file. It is relative, so it lies in the current working directory.
const char* const g_destAirportDownload = "airport.xml";

void lf_detail(std::string_view name, const auto& value) { gf_logIndented(fmt::format("{:24}: {}", name, value)); }

// The local file of a stand file reference: the reference itself when local, else the download of
// the server key into `download`. Sets `message` on failure.
std::optional<std::filesystem::path> lf_fetch(const std::string& file, const std::filesystem::path& download,
                                              std::string& message)
{
    // The prefix alone decides: a reference starting with "airports" is a local path, anything
    // else is a server key. An empty path from lf_localReferencePath means refused, and is passed
    // on with the message set.
    if (file.starts_with("airports")) {
        auto path = lf_localReferencePath(file);
        if (!path) {
            message = fmt::format("{} could not be loaded: {}", file, "unsafe path");
        }
        return path;
    }
    // lf_downloadApf reports through its text: empty means the download worked.
    message = lf_downloadApf(file, download);
    if (!message.empty()) {
        return std::nullopt;
    }
    return download;
}

// Runs the loading steps in a fixed order: parameters, stands, learned file, numbering, window
// values and last the loaded flag. An exception in a step skips the rest, so the flag is not
// raised by a load that broke off.
void lf_readApfSteps(const std::string& file, const pugi::xml_document& document, ApfInfo& info, QualityFactor& qf)
{
    g_rtTrafficWeek = lf_intParameter(document, "RT_traffic_week").value_or(0);
    info.publisher = lf_stringParameter(document, "publisher").value_or(std::string());
    const std::optional<std::int32_t> altitude = lf_intParameter(document, "altitude");
    if (!altitude) {
        // The altitude is the one parameter here without a fallback. This is thrown before any
        // stand is read, and gf_readApf lets it through to its own caller.
        throw UserErrorException(user_err::standFileParameter, "altitude");
    }
    info.altitude = *altitude;
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportElevation = *altitude;
    }
    info.airportName = lf_stringParameter(document, "airport_name").value_or(std::string());
    lf_readParkpositions(document, file);
    // A missing factor becomes -1, which differs from a real score of 0; lf_qualityText shows
    // blanks when both are negative.
    qf = QualityFactor::of(lf_intParameter(document, "Qf_real").value_or(-1),
                           lf_intParameter(document, "Qf_soft").value_or(-1));

    // One derivation of the learned file for reading it now and saving it later.
    g_parkLearnedFile = gf_learnedApfPath(file, info.publisher);
    if (g_parkLearnedFile.empty() || !std::filesystem::exists(g_parkLearnedFile)) {
        // Without a learned file the percentage is fixed at 30 and its control disabled, and qf
        // keeps the values given by the stand file.
        parking_percentage.value = 30;
        parking_percentage.enable(false);
        parking_percentage.showValue();
        lf_detail(parking_percentage.name, fmt::format("{}%", 30));
    } else {
        lf_readLearned(g_parkLearnedFile, info);
        // Replaces the stand file's own factors with ones computed from the options in g_stands,
        // so it has to follow the reading of the stands and of the learned file.
        qf = lf_QualityFactor();
        // gf_readApf cleared the flag before these steps, so true here belongs to this load and
        // not to an earlier airport.
        if (g_handmade) {
            gf_logLine("A handmade airport file overruled the archived file!");
        }
    }

    g_shownStandCount = static_cast<std::int32_t>(g_stands.size());
    gf_requestRepaint(WindowBand::Airport);
    lf_numberStands();
    lf_computeAdjacentStands();
    gf_logLine(fmt::format("Airport file read from \"{}\" for {}", g_handmade ? g_parkLearnedFile.string() : file,
                           info.airportName));
    g_shownPublisher = info.publisher;
    g_shownHandmade = g_handmade;
    gf_requestRepaint(WindowBand::Airport);
    lf_detail("publisher", info.publisher);
    lf_detail("altitude", fmt::format("{} ft", info.altitude));
    lf_detail("num_parkpos", g_stands.size());
    lf_detail("quality factor", lf_qualityText(qf));
    lf_detail("RT traffic week", g_rtTrafficWeek.load());
    g_shownQualityText = lf_qualityText(qf);
    gf_requestRepaint(WindowBand::Airport);

    // The reader's elevation first: whoever sees the file loaded sees its elevation too.
    g_trafficReader.parkAirportElevation.set(static_cast<double>(info.altitude));
    g_parkAirportLoaded.exchange(true);
    g_flushStaticButton.enable(true);
    g_apfParamsChanged = false;
}

}  // namespace

// The first parameter element with that name, else an empty node. pugixml returns empty nodes for
// missing elements, so a document without a parameters element simply gives no match.
pugi::xml_node lf_parameterElement(const pugi::xml_document& document, std::string_view name)
{
    for (const pugi::xml_node parameter : document.child("parameters").children("parameter")) {
        if (name == parameter.attribute("name").value()) {
            return parameter;
        }
    }
    return {};
}

// Maps stand ids to positions in g_stands. The positions hold only until stands are added, removed
// or reordered; build a new index after that.
StandIndex lf_standIndex()
{
    StandIndex index;
    index.reserve(g_stands.size());
    for (std::size_t i = 0; i < g_stands.size(); ++i) {
        index.emplace(g_stands[i].id, i);
    }
    return index;
}

// Returns an empty text on success and otherwise the reason. Most failures come back as text, but
// a UserErrorException leaves as an exception, so callers have to handle both.
std::string gf_readApf(const std::string& file, ApfInfo& info, QualityFactor& qf)
{
    if (g_parkAirportIcao.empty()) {
        return "gf_readApf, no park airport set";
    }
    std::string message;
    const std::optional<std::filesystem::path> local = lf_fetch(file, lf_parkAirportDownload(), message);
    if (!local) {
        return message;
    }
    g_handmade = false;
    try {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_file(local->c_str());
        if (!result) {
            return fmt::format("{} could not be loaded: {}", file, result.description());
        }
        // Tested before lf_readApfSteps, so none of a refused file's parameters or stands are
        // taken over.
        if (!gf_checkMeta(document)) {
            return fmt::format("{} but refused to load, copyright problem", file);
        }
        lf_readApfSteps(file, document, info, qf);
        return g_stands.empty() ? "no stands found" : "";
    } catch (const UserErrorException&) {
        // Listed before the general handler so that a user error keeps its type instead of being
        // turned into a text.
        throw;
    } catch (const std::exception& e) {
        return fmt::format("exception in readApf: {}", e.what());
    }
}

// Returns nautical miles. 100.0 is both the answer for "nothing found" and the starting limit, so
// a stand 100 nm away or farther is never chosen. standId is written only when a stand is chosen
// and otherwise keeps what the caller put in.
double gf_readDestApfForClosestStand(const Airport& airport, LatLon position, std::string& standId)
{
    try {
        const std::string file = gf_findAirportFile(airport.code);
        if (file.empty()) {
            return 100.0;
        }
        std::string message;
        const std::optional<std::filesystem::path> local = lf_fetch(file, g_destAirportDownload, message);
        if (!local) {
            return 100.0;
        }
        pugi::xml_document document;
        // A file that cannot be parsed gives an empty node, so it is treated just like one without
        // a parkpositions element.
        const pugi::xml_node parkpositions =
            document.load_file(local->c_str()) ? document.child("parkpositions") : pugi::xml_node();
        if (!parkpositions) {
            std::error_code ignored;
            // Drops the unusable download. The error_code form keeps a failed removal from
            // throwing.
            std::filesystem::remove(g_destAirportDownload, ignored);
            return 100.0;
        }
        double best = 100.0;
        for (const pugi::xml_node parkpos : parkpositions.children("parkpos")) {
            const double d = gf_distanceNm(position, LatLon{gf_attrDouble(parkpos, "latitude"),
                                                            gf_attrDouble(parkpos, "longitude")});
            // For distances 0.40, 0.15 and 0.20 the second stand wins with 0.15. The strict
            // comparison keeps the first of two equally near stands.
            if (d < best) {
                best = d;
                standId = parkpos.attribute("id").value();
            }
        }
        return best;
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("exception in gf_readDestApfForClosestStand: {}", e.what()));
        return 100.0;
    }
}

// False covers both a file that could not be loaded and one that fails the test; only the first
// case is logged.
bool gf_suitableForOfflineLearning(const std::string& icao)
{
    const std::string key = gf_serverKey("stock", icao);
    // A temporary file of this test's own: parallel scan tasks and a user's ICAO.xml never meet.
    const std::filesystem::path temp = lf_uniqueDownloadPath(".", gf_isSafeIcao(icao) ? icao : "airport");
    bool suitable = false;
    bool loaded = false;
    // An empty key skips the download, leaves loaded false and so ends in the warning below.
    if (!key.empty()) {
        CurlHandle handle = gf_curlInit();
        pugi::xml_document document;
        if (gf_downloadFile(handle.get(), gf_getP3dDownloadUrl() + key, temp, false) && document.load_file(temp.c_str())) {
            loaded = true;
            const std::int32_t qfReal = lf_intParameter(document, "Qf_real").value_or(-1);
            const std::int32_t qfSoft = lf_intParameter(document, "Qf_soft").value_or(-1);
            const std::optional<std::int32_t> week = lf_intParameter(document, WEEK.name);
            // At least one factor must be known and the week must be present and 12 or more. A
            // Qf_real of 50 with week 12 passes even without Qf_soft; week 11 or no week does not.
            suitable = (qfReal >= 0 || qfSoft >= 0) && week && *week >= 12;
        }
    }
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    if (!loaded) {
        gf_logWarning(fmt::format("{} Not suitable for offline learning", icao));
    }
    return suitable;
}

// Forgets what was taken from the last stand file, but leaves g_stands, g_parkAirportLoaded and
// the values shown in the window as they are.
void gf_resetStandFiles()
{
    g_apfInfo = ApfInfo{};
    g_handmade = false;
    g_rtTrafficWeek = 0;
    g_parkLearnedFile.clear();
    g_parkQualityFactor = QualityFactor{};
}

}  // namespace vrx
