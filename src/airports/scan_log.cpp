// The scan log of the airports scan and what the scan produced; apart from the driver so that the
// decoder needs nothing else.
#include "airports/airports_scan.h"

namespace vrx {

std::vector<std::string> g_scanLog;
std::mutex g_scanLogMutex;
std::atomic<bool> g_scanProducedOutput{false};
std::mutex g_archiveLinkMutex;

void gf_addScanLogLine(std::string_view line)
{
    std::lock_guard lock(g_scanLogMutex);
    g_scanLog.emplace_back(line);
}

}  // namespace vrx
