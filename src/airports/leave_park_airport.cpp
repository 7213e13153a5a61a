// Leaving the park airport: its static aircraft and the live aircraft on the ground lose their stands
// and are removed, what was learned is saved to the learned stand file, and the park airport state
// is reset so that the next one starts clean.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>
#include <system_error>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/app.h"
#include "link/link.h"
#include "traffic/traffic.h"
#include "platform/platform.h"

namespace vrx {

namespace {

bool lf_leavesWithTheAirport(FlightPhase phase)
{
    switch (phase) {
    case FlightPhase::PushBack:
    case FlightPhase::AfterPushBack:
    case FlightPhase::Taxi:
    case FlightPhase::TakeOff:
    case FlightPhase::AtStand:
        return true;
    default:
        return false;
    }
}

void lf_removeGroundedLive()
{
    std::vector<std::uint32_t> hexids;
    for (const LiveAircraft& live : g_liveAircraft) {
        if (lf_leavesWithTheAirport(live.phase)) {
            hexids.push_back(live.hexid);
        }
    }
    // A cancelled creation erases its record, so each aircraft is looked up again.
    for (const std::uint32_t hexid : hexids) {
        auto it = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                               [&](const LiveAircraft& a) { return a.hexid == hexid; });
        if (it == g_liveAircraft.end()) {
            continue;
        }
        gf_releaseStand(*it);
        it->standLat = 0.0;
        it->standLon = 0.0;
        it->standHeading = 0.0;
        it->standNumber = 0;
        it->cargoStand = false;
        gf_removeLiveAircraft(hexid);
    }
}

// The learned file's path as the publisher names it, for a message when no safe path exists.
std::string lf_learnedFileText(const std::string& publisher, const std::string& icao)
{
    const std::filesystem::path base = publisher == "stock"      ? g_learnedStockFolder
                                       : publisher == "simaddon" ? g_learnedSimaddonFolder
                                                                 : g_learnedThirdpartyFolder / platform::pathFromUtf8(publisher);
    return platform::utf8FromPath(base / platform::pathFromUtf8(icao + ".xml"));
}

// Temporary files of earlier atomic writes of the file (file.<pid>.<n>.tmp) that a killed program
// left behind. Saves of the learned file are serialised, so none of them is being written now.
void lf_removeStaleTempFiles(const std::filesystem::path& target)
{
    const std::string prefix = target.filename().string() + ".";
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator it(target.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".tmp")) {
            continue;
        }
        const std::string_view middle =
            std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4);
        const std::size_t dot = middle.find('.');
        const auto digits = [](std::string_view t) {
            return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (dot != std::string_view::npos && digits(middle.substr(0, dot)) && digits(middle.substr(dot + 1))) {
            stale.push_back(it->path());
        }
    }
    for (const std::filesystem::path& path : stale) {
        std::filesystem::remove(path, error);
    }
}

}  // namespace

void lf_saveLearnedApf()
{
    // Options set aside by a static search (id 0) are set aside for that search only: numbered
    // again, as a renewal does, they are saved like every other option read or learned.
    for (Stand& stand : g_stands) {
        std::int32_t id = 1;
        for (StandOption& option : stand.options) {
            option.id = id++;
        }
    }
    AirportFile file;
    file.icao = g_parkAirportIcao;
    file.airportName = g_apfInfo.airportName;
    file.publisher = g_apfInfo.publisher;
    file.bglPath.clear();
    file.rtTrafficWeek = 0;
    file.qfReal = 0;
    file.qfSoft = 0;
    file.altitude = g_apfInfo.altitude;
    if (g_handmade) {
        file.stands = g_stands;
        const QualityFactor qf = lf_QualityFactor();
        file.qfReal = qf.real();
        file.qfSoft = qf.soft();
    } else {
        for (Stand& stand : g_stands) {
            std::erase_if(stand.options, [](const StandOption& o) { return !o.learned; });
            if (stand.options.empty() && !stand.manual && !stand.radiusChanged && !stand.cargoChanged) {
                continue;
            }
            file.stands.push_back(stand);
        }
    }

    const std::string time = gf_utcClockText();
    // The learned file was derived from the stand file when it was read; an unsafe publisher or
    // code gave none, and a folder that cannot be made is a failed save like a failed write.
    const std::filesystem::path target = g_parkLearnedFile;
    const std::string shown = target.empty() ? lf_learnedFileText(file.publisher, file.icao) : target.string();
    bool saved = false;
    if (!target.empty()) {
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) {
            gf_logWarning(fmt::format("could not create the folder {}: {}", target.parent_path().string(),
                                      error.message()));
        } else {
            lf_removeStaleTempFiles(target);
            saved = file.write(target, true);
        }
    }
    if (saved) {
        const std::int32_t n = g_learnedUpdates;
        gf_showStatus(fmt::format("{}{} \"{}\" saved with {} update{} {}", time, g_handmade ? " handmade" : "",
                                  shown, n, n == 1 || n < 0 ? "" : "s",
                                  g_apfParamsChanged ? "and one or more parameter changes" : ""),
                      true);
    } else {
        gf_showStatus(fmt::format("{} saving \"{}\" did not succeed", time, shown), true);
    }
    g_learnedUpdates = 0;
    g_apfParamsChanged = false;
}

void lf_resetParkAirport()
{
    if (g_parkAirportLoaded.load() && (g_apfParamsChanged || g_learnedUpdates > 0)) {
        lf_saveLearnedApf();
        g_learnedUpdates = 0;
    }
    g_handmade = false;
    g_parkAirportLoaded.exchange(false);
    g_rtTrafficWeek = 0;
    g_flushStaticButton.enable(false);
    parking_percentage.enable(false);
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_parkAirportIcao.clear();
        g_parkAirportIata.clear();
        g_parkAirportPosition = LatLon{0.0, 0.0};
        g_parkAirportElevation = 0.0;
    }
    g_trafficReader.parkAirportElevation.set(std::nullopt);
    if (g_shownLearnedUpdates.exchange(0) != 0) {
        gf_requestRepaint(WindowBand::Airport);
    }
    g_toBeRemoved.clear();
    g_toBeAdded.clear();
    {
        // The simulator link's thread looks up the user's stand in the table meanwhile.
        const StandTableChange change;
        g_stands.clear();
    }
    g_shownApfLoaded = false;
    g_shownAirportName = std::string();
    gf_requestRepaint(WindowBand::Airport);
    g_shownPublisher = std::string();
    g_shownHandmade = false;
    gf_requestRepaint(WindowBand::Airport);
}

void gf_leaveParkAirport()
{
    g_toBeAdded.clear();
    gf_removeAllStatic();
    lf_removeGroundedLive();
    lf_resetParkAirport();
    const std::int32_t userMaxLive = g_userMaxLive.load();
    if (MAX_LIVE.value.load() != userMaxLive) {
        MAX_LIVE.value = userMaxLive;
        MAX_LIVE.showValue();
        gf_applyMaxLive();
    }
}

}  // namespace vrx
