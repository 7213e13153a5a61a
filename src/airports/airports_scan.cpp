// The airports scan driver: folders to walk, one decoding task per airport BGL file, the scan log,
// and the copies of generated stand files into TBLO.
#include <deque>
#include <future>

#include <fmt/format.h>

#include "airports/scan_internal.h"
#include "app/app.h"

namespace vrx {

namespace fs = std::filesystem;

// Number of stand files the latest scan put into TBLO. gf_scanAddonAirports zeroes it at the
// start, sets it to the ORBX copies and then adds the third party copies.
std::atomic<int> g_tbloCount{0};

namespace {

std::atomic<seam::ScanTaskObserver> g_taskObserver{nullptr};

void lf_showSimaddonState(bool done)
{
    // Stored before the repaint is requested, so that a repaint that follows at once already finds
    // the new state.
    g_simaddonFilesDone = done;
    gf_requestRepaint(WindowBand::Information);
}

// The ICAO stand files of an add-on folder; a folder that does not exist holds none.
std::vector<std::string> lf_listStandFiles(const fs::path& folder)
{
    if (!fs::exists(folder)) return {};
    return gf_listIcaoXmlFiles(folder);
}

std::string lf_zipWarning(const fs::path& tblo)
{
    return fmt::format("zip folder \"{}\", and mail to \"{}\" please!\\n", tblo.string(), g_supportMailAddress);
}

// Copies the stand files that still need offline learning from one add-on folder into TBLO.
// Returns the number copied; done counts the files that need no learning.
int lf_copyForOfflineLearning(const fs::path& folder, const std::vector<std::string>& icaos, const fs::path& tblo,
                              bool simaddon, int& done)
{
    // Each ICAO ends in one of three ways: counted in done, counted in copied, or logged as a
    // failed copy and counted in neither. The caller relies on this: with 5 files, 2 done, 2
    // copied and 1 failed, the sum 4 differs from 5 and the folder is not shown as finished.
    int copied = 0;
    for (const std::string& icao : icaos) {
        if (!gf_suitableForOfflineLearning(icao)) {
            ++done;
            continue;
        }
        const fs::path source = folder / (icao + ".xml");
        const fs::path target = tblo / (icao + ".xml");
        std::error_code error;
        gf_copyFileOver(source, target, error);
        if (error) {
            // The simaddon flag changes nothing but the wording of this message.
            gf_logWarning(simaddon ? fmt::format("failed to copy {}", source.string())
                                   : fmt::format("\"{}\" failed to copy \"{}\"", source.string(), target.string()));
            continue;
        }
        gf_logLine(fmt::format("{} copied to {}", icao, target.string()));
        ++copied;
        // Reached after a successful copy only, because a failed one has left through continue.
        // Where a .txt of the same ICAO lies beside it, the XML is thereby moved to TBLO rather
        // than duplicated.
        if (fs::exists(folder / (icao + ".txt"))) fs::remove(source);
    }
    return copied;
}

// Awaits one task; its failure is raised here.
void lf_await(std::future<void>& task) { task.get(); }

}  // namespace

// Body of one decoding task, run on its own thread. The paths are taken by value because the
// scanning thread moves its iterator on while the task still works.
void lf_toParkingPositions(fs::path path, fs::path sceneryRoot)
{
    const std::string pathText = path.string();
    try {
        // A file that cannot be opened or read gives no words and is passed over without an
        // exception; the task still reports its end.
        std::optional<BglWords> words = BglWords::readFile(path);
        if (words) {
            ScanAirportSink sink(sceneryRoot.string());
            lf_decodeBglWords(*words, pathText, sink);
        }
    } catch (const std::exception&) {
        gf_logWarning(fmt::format("Exception in lf_toParkingPositions: {}", pathText));
        // Reported before the rethrow, since the last line of the function is not reached then.
        // The exception itself waits in the future until lf_await raises it on the scanning
        // thread.
        gf_taskFinished();
        throw;
    }
    gf_taskFinished();
}

fs::path gf_tbloPath()
{
    const std::string program = PROGRAM_INSTALL_PATH.getValue();
    if (!program.empty()) return lf_folderPath(program) / g_tbloFolder;
    // The error_code overload does not throw when the working folder cannot be determined; the
    // bare relative folder is returned then.
    std::error_code error;
    const fs::path here = fs::current_path(error);
    return error ? g_tbloFolder : here / g_tbloFolder;
}

namespace seam {
void setScanTaskObserver(ScanTaskObserver observer) { g_taskObserver = observer; }
}  // namespace seam

// Walks one folder tree and starts a task for each airport scenery file, holding back when too
// many are pending. An exception while handling one entry is logged and the walk goes on; an
// iterator error ends it. The function returns after all started tasks were awaited.
void lf_scanFolderForAirports(const std::string& folder)
{
    gf_addScanLogLine("Scanning for addon airports in " + folder);
    // Oldest task at the front: tasks are awaited in the order they were started.
    std::deque<std::future<void>> pending;
    std::string examined;
    // Every way out of the walk awaits the tasks it started, so none writes on after the scan.
    const auto awaitAll = [&] {
        while (!pending.empty()) {
            // The try lies inside the loop so that one failed task does not keep the others from
            // being awaited. The pop comes after it, because a second get() on the same future is
            // not allowed.
            try {
                lf_await(pending.front());
            } catch (const std::exception& e) {
                gf_addScanLogLine(
                    fmt::format("{} airports search in {} aborted, futs outer error: {}", g_warningPrefix, folder, e.what()));
            }
            pending.pop_front();
        }
    };

    std::error_code error;
    const fs::path root = lf_folderPath(folder);
    // With the error_code overload a missing or unreadable root does not throw: the loop is
    // skipped and the error is logged below it.
    fs::recursive_directory_iterator it(root, error);
    const fs::recursive_directory_iterator end;
    while (!error && it != end) {
        bool stop = false;
        try {
            const fs::directory_entry& entry = *it;
            examined = entry.path().string();
            if (lf_isStockSceneryPath(examined)) {
                // Keeps the walk from going down into a stock scenery folder; its neighbours are
                // still visited.
                it.disable_recursion_pending();
            } else if (lf_isAirportSceneryFile(entry)) {
                if (g_exitRequested || g_userClosed) {
                    // A flag instead of a direct break, which lets the loop end in one place; the
                    // tasks already running are still awaited.
                    stop = true;
                } else {
                    gf_waitForFreeThread();
                    // Counted once, before its thread starts; uncounted when it cannot start.
                    g_runningTasks.fetch_add(1);
                    std::future<void> task;
                    try {
                        // launch::async forces a thread of its own; the default policy could put
                        // the decoding off until get(). It throws when no thread can be started,
                        // which is what the handler below undoes the count for.
                        task = std::async(std::launch::async, lf_toParkingPositions, entry.path(), root);
                    } catch (...) {
                        g_runningTasks.fetch_sub(1);
                        throw;
                    }
                    pending.push_back(std::move(task));
                    // Loaded once, so the null test and the call use the same pointer even if the
                    // observer is changed in between.
                    if (const auto observer = g_taskObserver.load()) observer(entry.path());
                    // Bounds the queue. With 8 hardware threads the ninth pending task makes the
                    // scan wait for the oldest one, leaving 8; a thread count of 0 is taken as 1.
                    if (pending.size() > static_cast<std::size_t>(std::max(1, g_hardwareThreads.load()))) {
                        try {
                            lf_await(pending.front());
                        } catch (const std::exception& e) {
                            gf_addScanLogLine(fmt::format("{} airports search aborted, futs inner, \n{}\n{}\n{}",
                                                          g_warningPrefix, e.what(), pending.size(), examined));
                        }
                        pending.pop_front();
                    }
                }
            }
        } catch (const std::exception& e) {
            gf_addScanLogLine(fmt::format("{} airports search in folder {} aborted, cause: {}", g_warningPrefix, folder, e.what()));
        }
        if (stop) break;
        // An error set here ends the loop through its condition.
        it.increment(error);
    }
    if (error) {
        gf_addScanLogLine(fmt::format("{} airports search in folder {} aborted because of iterator problem: {}",
                                      g_warningPrefix, folder, error.message()));
    }
    awaitAll();
}

// Runs the whole scan in a fixed order: old log removed, folders scanned, log written, stand files
// listed, TBLO rebuilt from them. The result stays true once any scan of this process has produced
// output.
bool gf_scanAddonAirports(bool readSimLists, const std::vector<std::string>& folders)
{
    try {
        if (fs::exists(g_airportsScanLogFile)) fs::remove(g_airportsScanLogFile);
    } catch (const std::exception&) {
        gf_logLine("problems with removing previous files (maybe still open?)");
    }
    g_tbloCount = 0;
    {
        std::lock_guard lock(g_scanLogMutex);
        // clear() at the end of a scan keeps the capacity, so later scans normally find the room
        // already there.
        if (g_scanLog.capacity() < 2048) g_scanLog.reserve(2048);
    }

    std::vector<std::string> list = folders;
    if (readSimLists) {
        lf_readSceneryCfg(list);
        lf_readSceneryAddonsXml(list);
    }
    for (const std::string& folder : list) lf_checkAirportFolder(folder);

    {
        // Held over both writing and clearing, so that no line can be added in between and be
        // lost. The mutex is not recursive: nothing called in this block may add a scan log line.
        std::lock_guard lock(g_scanLogMutex);
        std::error_code ignored;
        fs::create_directories(g_airportsScanLogFile.parent_path(), ignored);
        if (gf_writeLines(g_scanLog, g_airportsScanLogFile)) {
            gf_logLine(g_airportsScanLogFile.string() + " written");
        } else {
            gf_logWarning(g_airportsScanLogFile.string() + " could not be written");
        }
        g_scanLog.clear();
    }
    gf_clearStatus();

    // Listed after the folders were scanned, so that files written there during the scan are
    // included.
    const std::vector<std::string> third = lf_listStandFiles(g_myThirdpartyFolder);
    const std::vector<std::string> orbx = lf_listStandFiles(g_myOrbxFolder);
    lf_showSimaddonState(orbx.empty());

    const fs::path tblo = gf_tbloPath();
    // Starts from an empty TBLO, so files copied by an earlier scan do not remain in it.
    if (fs::exists(tblo)) fs::remove_all(tblo);

    int simaddonCopied = 0;
    if (!orbx.empty()) {
        fs::create_directories(tblo);
        int done = 0;
        simaddonCopied = lf_copyForOfflineLearning(g_myOrbxFolder, orbx, tblo, true, done);
        lf_showSimaddonState(done + simaddonCopied == static_cast<int>(orbx.size()));
        if (simaddonCopied > 0) {
            g_tbloCount = simaddonCopied;
            gf_logLine("");
            gf_logWarning(lf_zipWarning(tblo));
        } else {
            gf_logLine("All your ORBX airports are done, no off line learning needed.");
            // The folder was created before copying and holds no copied file here, so it goes
            // again.
            fs::remove_all(tblo);
        }
    }
    if (!third.empty()) {
        fs::create_directories(tblo);
        int done = 0;
        const int copied = lf_copyForOfflineLearning(g_myThirdpartyFolder, third, tblo, false, done);
        if (copied > 0) {
            g_tbloCount += copied;
            gf_logLine("");
            gf_logWarning(lf_zipWarning(tblo));
        } else {
            gf_logLine("All your third party airports are done, no off line learning needed.");
            // Both sources share TBLO: removing it after ORBX files were copied would delete those
            // as well.
            if (simaddonCopied == 0) fs::remove_all(tblo);
        }
    }
    if (g_tbloCount > 0) gf_requestRepaint(WindowBand::Information);

    if (g_scanProducedOutput) gf_logLine("Airports scan successful");
    return g_scanProducedOutput;
}

}  // namespace vrx
