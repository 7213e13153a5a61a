// The walk of one livery root folder: one scan task per aircraft.cfg or sim.cfg, each on a thread
// of its own, at most g_hardwareThreads at once, their records kept in the order the files were found.
#include <atomic>
#include <deque>
#include <thread>
#include <vector>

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
    // Depth first, a folder's entries right after the folder itself. A sub-folder that cannot be
    // opened or read on is warned and skipped; the walk goes on with the folder above it.
    std::vector<fs::directory_iterator> open;
    std::error_code error;
    open.emplace_back(folder, error);
    if (error) {
        gf_logWarning(fmt::format("liveries search in folder {} aborted because of iterator problem: {}",
                                  folder.string(), error.message()));
        return;
    }
    std::vector<fs::path> openPaths{folder};
    while (!open.empty() && !lf_exitAsked()) {
        fs::directory_iterator& entries = open.back();
        if (entries == fs::directory_iterator()) {
            open.pop_back();
            openPaths.pop_back();
            continue;
        }
        const fs::directory_entry entry = *entries;
        entries.increment(error);
        if (error) {
            // The root's own listing failing ends the walk; a sub-folder's ends that sub-folder.
            gf_logWarning(open.size() == 1
                              ? fmt::format("liveries search in folder {} aborted because of iterator problem: {}",
                                            folder.string(), error.message())
                              : fmt::format("liveries search in folder {} cut short, cannot be read on: {}",
                                            openPaths.back().string(), error.message()));
            open.pop_back();
            openPaths.pop_back();
        }
        const fs::path& path = entry.path();
        bool enter = false;
        try {
            const std::string text = path.string();
            // Links to folders are not entered, as a recursive iteration does not follow them.
            std::error_code linkError;
            enter = entry.symlink_status(linkError).type() == fs::file_type::directory &&
                    text.find("airport") == std::string::npos && text.size() < 250;
            // The entry's status, links followed; the type the directory listing gave is used
            // for entries that are no links, which spares a query per entry.
            std::error_code statusError;
            const bool regular = entry.is_regular_file(statusError);
            if (statusError && statusError != std::errc::no_such_file_or_directory &&
                statusError != std::errc::not_a_directory) {
                throw fs::filesystem_error("status", path, statusError);
            }
            if (regular && lf_isCfgFile(path)) {
                gf_waitForFreeThread();
                lf_startTask(pending, priority, path);
                if (pending.size() > static_cast<std::size_t>(std::max(1, g_hardwareThreads.load()))) {
                    lf_takeOldest(pending, "inner");
                }
            }
        } catch (const std::exception& failure) {
            gf_logWarning(fmt::format("liveries search in {} aborted, cause: {}", path.string(), failure.what()));
        }
        if (!enter) continue;
        fs::directory_iterator inside(path, error);
        if (error) {
            gf_logWarning(fmt::format("liveries search in folder {} skipped, cannot be read: {}", path.string(),
                                      error.message()));
            continue;
        }
        open.push_back(std::move(inside));
        openPaths.push_back(path);
    }
    while (!pending.empty()) lf_takeOldest(pending, "outer");
}

}  // namespace vrx
