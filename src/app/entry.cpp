// The program entry: one instance at a time, Log.txt opened before anything is logged, then the main
// window on the display, or without a display the headless window that reports on standard output.
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "app/main_window_ui.h"
#include "app/status.h"
#include "app/window.h"
#include "foundation/foundation.h"
#include "platform/platform.h"

namespace vrx {

namespace {

std::mutex l_consoleMutex;
std::string l_lastStatus;
std::string l_lastCounters;

}  // namespace

void gf_reportToConsole(std::FILE* stream)
{
    const StatusSnapshot status = gf_statusSnapshot();
    const std::string statusLine =
        status.errorText.empty() ? "status: " + status.infoText : "error: " + status.errorText;
    const std::int64_t liveries = g_liveryCounter.load();
    const std::string counters = fmt::format(
        "counters: liveries {}, live {}, parked live {}, parked static {}, simaddon {}, thirdp {}, sim {}, RT {}",
        liveries > 0 ? std::to_string(liveries) : "...", g_liveCount.load(), g_parkedLiveCount.load(),
        g_parkedStaticCount.load(), g_simaddonCount.load(), g_thirdpartyCount.load(),
        g_simConnected.load() ? "connected" : "not connected",
        g_rtNotStarted.load() ? "not started" : (g_rtLampOn.load() ? "up" : "down"));
    std::lock_guard lock(l_consoleMutex);
    bool wrote = false;
    if (statusLine != l_lastStatus) {
        l_lastStatus = statusLine;
        std::fprintf(stream, "%s\n", statusLine.c_str());
        wrote = true;
    }
    if (counters != l_lastCounters) {
        l_lastCounters = counters;
        std::fprintf(stream, "%s\n", counters.c_str());
        wrote = true;
    }
    if (wrote) {
        std::fflush(stream);
    }
}

int gf_programEntry(StartUpBody startUp)
{
    const std::string name(g_programName);
    const platform::InstanceLock instance(name);
    if (instance.result() == platform::InstanceLock::Result::OtherInstance) {
        std::fprintf(stderr, "%s already runs; this start ends here\n", name.c_str());
        return -1;
    }
    if (instance.result() == platform::InstanceLock::Result::Failed) {
        std::fprintf(stderr, "%s: the single-instance lock is not available (%s)\n", name.c_str(),
                     instance.error().c_str());
    }
    try {
        gf_openLog();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: Log.txt could not be opened: %s\n", name.c_str(), error.what());
        return g_exitLogFailed;
    }
    if (std::unique_ptr<platform::WindowHost> host = platform::makeDisplayHost()) {
        return gf_runApplication(*host, startUp);
    }
    std::fprintf(stdout, "%s: no display, running without a window\n", name.c_str());
    std::fflush(stdout);
    const std::unique_ptr<platform::WindowHost> host = platform::makeHeadlessHost();
    return gf_runApplication(*host, startUp, [] { gf_reportToConsole(stdout); });
}

}  // namespace vrx
