// The walk of one livery root folder: one scan task per aircraft.cfg or sim.cfg, each on a thread
// of its own, at most g_hardwareThreads at once, their records kept in the order the files were found.
#include <atomic>
#include <deque>
#include <thread>

#include <fmt/format.h>

#include "app/app.h"
#include "foundation/foundation.h"
#include "liveries/scan_internal.h"

namespace vrx {

namespace fs = std::filesystem;

namespace {

void lf_launchOnThread(seam::ScanTask task)
{
    std::thread([task = std::move(task)]() mutable { task.body(task.priority, task.file); }).detach();
}

std::atomic<seam::TaskLauncher> g_taskLauncher{nullptr};
std::atomic<seam::TaskBody> g_cfgBody{nullptr};
std::atomic<seam::TaskBody> g_ivaoBody{nullptr};

using PendingResults = std::deque<std::future<std::list<LiveryData>>>;

// Waits for every task still pending when the walk is left by an exception, so that no task of this
// walk runs beside what its caller does next.
struct AwaitPending {
    explicit AwaitPending(PendingResults& results) : pending(results) {}
    AwaitPending(const AwaitPending&) = delete;
    AwaitPending& operator=(const AwaitPending&) = delete;
    ~AwaitPending()
    {
        for (auto& result : pending) {
            if (result.valid()) result.wait();
        }
    }
    PendingResults& pending;
};

// Takes the oldest result: its records go to the end of the livery list; a task that failed
// yields nothing but its warning.
void lf_takeOldest(PendingResults& pending, const char* where)
{
    std::future<std::list<LiveryData>> result = std::move(pending.front());
    pending.pop_front();
    try {
        std::list<LiveryData> records = result.get();
        g_liveries.insert(g_liveries.end(), std::make_move_iterator(records.begin()),
                          std::make_move_iterator(records.end()));
    } catch (const std::exception& failure) {
        gf_logWarning(fmt::format("liveries search aborted, futs {}, {}", where, failure.what()));
    }
}

bool lf_isCfgFile(const fs::path& path)
{
    return gf_upperEquals(".CFG", path.extension().string()) &&
           (gf_upperEquals("AIRCRAFT", path.stem().string()) || gf_upperEquals("SIM", path.stem().string()));
}

bool lf_exitAsked() { return g_exitRequested.load() || g_userClosed.load(); }

// Starts the task of one configuration file; its future joins the pending results.
void lf_startTask(PendingResults& pending, std::int32_t priority, const fs::path& file)
{
    const std::string text = file.string();
    const bool ivao = text.find("ivao_x-csl") != std::string::npos || text.find("IVAO_MTL") != std::string::npos;
    seam::TaskBody body = ivao ? g_ivaoBody.load() : g_cfgBody.load();
    if (body == nullptr) body = ivao ? &lf_searchIvaoLiveriesinFile : &lf_searchLiveriesinFile;
    seam::ScanTask task{decltype(seam::ScanTask::body)(body), priority, file};
    pending.push_back(task.body.get_future());
    // Counted before its thread starts, so the throttle never sees fewer tasks than run.
    g_runningTasks.fetch_add(1);
    try {
        const seam::TaskLauncher launcher = g_taskLauncher.load();
        (launcher != nullptr ? launcher : &lf_launchOnThread)(std::move(task));
    } catch (...) {
        // The body never ran (its future holds a broken promise), so it will not end its count.
        g_runningTasks.fetch_sub(1);
        throw;
    }
}

}  // namespace

namespace seam {
void setTaskLauncher(TaskLauncher launcher) { g_taskLauncher = launcher; }
void setTaskBodies(TaskBody cfgBody, TaskBody ivaoBody)
{
    g_cfgBody = cfgBody;
    g_ivaoBody = ivaoBody;
}
}  // namespace seam

void gf_walkLiveryFolder(std::int32_t priority, const fs::path& folder)
{
    PendingResults pending;
    const AwaitPending awaitOnThrow{pending};
    try {
        fs::recursive_directory_iterator entries(folder);
        for (; entries != fs::recursive_directory_iterator(); ++entries) {
            // An exit stops the walk; the tasks started so far are still collected below.
            if (lf_exitAsked()) break;
            const fs::path& path = entries->path();
            try {
                const std::string text = path.string();
                if (text.find("airport") != std::string::npos || text.size() >= 250) {
                    entries.disable_recursion_pending();
                }
                // The entry's status, links followed; the type the directory listing gave is used
                // for entries that are no links, which spares a query per entry.
                std::error_code error;
                const bool regular = entries->is_regular_file(error);
                if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
                    throw fs::filesystem_error("status", path, error);
                }
                if (!regular || !lf_isCfgFile(path)) continue;
                gf_waitForFreeThread();
                lf_startTask(pending, priority, path);
                if (pending.size() > static_cast<std::size_t>(std::max(1, g_hardwareThreads.load()))) {
                    lf_takeOldest(pending, "inner");
                }
            } catch (const std::exception& failure) {
                gf_logWarning(fmt::format("liveries search in {} aborted, cause: {}", path.string(), failure.what()));
            }
        }
    } catch (const std::exception& failure) {
        // The walk ends here, but only after the tasks it started have delivered.
        gf_logWarning(fmt::format("liveries search in folder {} aborted because of iterator problem: {}",
                                  folder.string(), failure.what()));
    }
    while (!pending.empty()) lf_takeOldest(pending, "outer");
}

}  // namespace vrx
