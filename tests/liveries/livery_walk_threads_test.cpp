// The folder walk: which files count, the folders not entered, the IVAO files, the task throttle,
// the walk order whatever order the tasks end in, failing tasks, and every way out awaiting its tasks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/app.h"
#include "scan_fixture.h"

namespace vrx::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// What the seams saw, shared with the task threads.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> launched;  // file names in launch (walk) order
    std::vector<std::string> finished;  // in the order the tasks ended
    std::map<std::string, std::string> bodyOf;  // file path -> "cfg" or "ivao"
    std::vector<std::int32_t> countAtLaunch;
    std::atomic<int> running{0};
    std::string failLaunchOf;  // a file name whose thread "cannot start"
    std::chrono::milliseconds taskTime{0};
    bool exitAfterFirstLaunch = false;
    bool gatePairs = false;  // the first task of each pair waits until the second has ended

    void reset()
    {
        std::lock_guard lock(mutex);
        launched.clear();
        finished.clear();
        bodyOf.clear();
        countAtLaunch.clear();
        running = 0;
        failLaunchOf.clear();
        taskTime = std::chrono::milliseconds(0);
        exitAfterFirstLaunch = false;
        gatePairs = false;
    }
};
Recorder g_rec;

// A body that stands for a file's reading: one record titled by the path, after the task time.
std::list<LiveryData> lf_fakeBody(const char* kind, std::int32_t priority, const fs::path& file)
{
    const TaskCountEnd countEnd;
    {
        std::lock_guard lock(g_rec.mutex);
        g_rec.bodyOf[file.string()] = kind;
    }
    std::this_thread::sleep_for(g_rec.taskTime);
    if (file.parent_path().filename() == "bad") throw std::runtime_error("bad task");
    std::list<LiveryData> records;
    records.push_back(gf_makeLiveryData(priority, "DLH", "B738", false, file.string(), "", false));
    return records;
}
std::list<LiveryData> lf_fakeCfgBody(std::int32_t priority, const fs::path& file) { return lf_fakeBody("cfg", priority, file); }
std::list<LiveryData> lf_fakeIvaoBody(std::int32_t priority, const fs::path& file) { return lf_fakeBody("ivao", priority, file); }

void lf_recordingLauncher(seam::ScanTask task)
{
    const std::string name = task.file.string();
    int index = 0;
    {
        std::lock_guard lock(g_rec.mutex);
        g_rec.countAtLaunch.push_back(g_runningTasks.load());
        if (name.find(g_rec.failLaunchOf) != std::string::npos && !g_rec.failLaunchOf.empty()) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
        }
        index = static_cast<int>(g_rec.launched.size());
        g_rec.launched.push_back(name);
        if (g_rec.exitAfterFirstLaunch) g_exitRequested = true;
    }
    std::thread([task = std::move(task), index, name]() mutable {
        g_rec.running.fetch_add(1);
        if (g_rec.gatePairs && index % 2 == 0) {
            std::unique_lock lock(g_rec.mutex);
            g_rec.changed.wait(lock, [&] {
                if (static_cast<int>(g_rec.launched.size()) <= index + 1) {
                    // The last task of the walk has no partner to wait for.
                    return g_rec.launched.size() == 5;
                }
                const std::string& partner = g_rec.launched[static_cast<std::size_t>(index + 1)];
                return std::find(g_rec.finished.begin(), g_rec.finished.end(), partner) != g_rec.finished.end();
            });
        }
        task.body(task.priority, task.file);
        g_rec.running.fetch_sub(1);
        std::lock_guard lock(g_rec.mutex);
        g_rec.finished.push_back(name);
        g_rec.changed.notify_all();
    }).detach();
}

class LiveryWalk : public ScanFixture {
protected:
    void SetUp() override
    {
        ScanFixture::SetUp();
        g_rec.reset();
        seam::setTaskBodies(&lf_fakeCfgBody, &lf_fakeIvaoBody);
        seam::setTaskLauncher(&lf_recordingLauncher);
    }
    void TearDown() override
    {
        g_exitRequested = false;
        ScanFixture::TearDown();
    }
    static void touch(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "[General]\n";
    }
    std::set<std::string> scannedFiles() const
    {
        std::set<std::string> files;
        for (const LiveryData& livery : g_liveries) files.insert(livery.title);
        return files;
    }
};

TEST_F(LiveryWalk, TheFileNamesThatCount)
{
    for (const char* name : {"a/AIRCRAFT.CFG", "b/Aircraft.cfg", "c/sim.CFG", "d/aircraft.cfg.bak", "e/aircraft_old.cfg",
                             "f/sim.cfg.txt", "g/simulator.cfg", "h/aircraft.cfg/readme.txt", "i/Sim.Cfg"}) {
        touch(root() / name);
    }
    fs::create_directories(root() / "j");
    fs::create_symlink(root() / "b" / "Aircraft.cfg", root() / "j" / "sim.cfg");  // a link to a file counts
    gf_walkLiveryFolder(4, root());
    EXPECT_EQ(scannedFiles(), (std::set<std::string>{(root() / "a/AIRCRAFT.CFG").string(), (root() / "b/Aircraft.cfg").string(),
                                                     (root() / "c/sim.CFG").string(), (root() / "i/Sim.Cfg").string(),
                                                     (root() / "j/sim.cfg").string()}));
    for (const LiveryData& livery : g_liveries) EXPECT_EQ(livery.priority, 4);
    EXPECT_THAT(logLines(), IsEmpty());
}

TEST_F(LiveryWalk, AnEntryWhoseStatusFailsIsLoggedAndTheWalkGoesOn)
{
    touch(root() / "a" / "aircraft.cfg");
    fs::create_directories(root() / "b");
    fs::create_symlink("aircraft.cfg", root() / "b" / "aircraft.cfg");  // a link to itself
    fs::create_symlink("loop", root() / "b" / "loop");
    touch(root() / "c" / "sim.cfg");
    gf_walkLiveryFolder(1, root());
    EXPECT_EQ(scannedFiles(), (std::set<std::string>{(root() / "a/aircraft.cfg").string(), (root() / "c/sim.cfg").string()}));
    for (const char* name : {"aircraft.cfg", "loop"}) {
        const std::string path = (root() / "b" / name).string();
        EXPECT_EQ(logStartingWith("===> liveries search in " + path + " aborted, cause: ").size(), 1u) << name;
    }
}

TEST_F(LiveryWalk, FoldersThatAreNotEntered)
{
    const fs::path airports = root() / "my_airports";
    touch(airports / "aircraft.cfg");
    touch(airports / "sub" / "aircraft.cfg");
    gf_walkLiveryFolder(1, airports);
    EXPECT_EQ(scannedFiles(), std::set<std::string>{(airports / "aircraft.cfg").string()});

    g_liveries.clear();
    const fs::path normal = root() / "traffic";
    touch(normal / "x" / "aircraft.cfg");
    touch(normal / "airport_vehicles" / "sim.cfg");    // not entered
    touch(normal / "Airport" / "sim.cfg");             // "airport" is compared as written
    // A folder whose path is 250 bytes or longer is not entered; a long file path in a folder that is
    // entered is still read.
    const std::string base = normal.string() + "/";
    const fs::path longFolder = base + std::string(250 - base.size(), 'L');
    touch(longFolder / "aircraft.cfg");
    const fs::path shortFolder = base + std::string(240 - base.size(), 'S');
    touch(shortFolder / "aircraft.cfg");
    ASSERT_GE((shortFolder / "aircraft.cfg").string().size(), 250u);
    gf_walkLiveryFolder(1, normal);
    EXPECT_EQ(scannedFiles(), (std::set<std::string>{(normal / "x" / "aircraft.cfg").string(),
                                                     (normal / "Airport" / "sim.cfg").string(),
                                                     (shortFolder / "aircraft.cfg").string()}));
}

TEST_F(LiveryWalk, IvaoFilesGoToTheirOwnReader)
{
    touch(root() / "IVAO_MTL" / "IVAO_B738" / "aircraft.cfg");
    touch(root() / "x" / "ivao_x-csl" / "B738" / "aircraft.cfg");
    touch(root() / "ivao_mtl" / "IVAO_A320" / "aircraft.cfg");
    touch(root() / "plain" / "sim.cfg");
    gf_walkLiveryFolder(1, root());
    EXPECT_EQ(g_rec.bodyOf, (std::map<std::string, std::string>{
                                {(root() / "IVAO_MTL" / "IVAO_B738" / "aircraft.cfg").string(), "ivao"},
                                {(root() / "x" / "ivao_x-csl" / "B738" / "aircraft.cfg").string(), "ivao"},
                                {(root() / "ivao_mtl" / "IVAO_A320" / "aircraft.cfg").string(), "cfg"},
                                {(root() / "plain" / "sim.cfg").string(), "cfg"},
                            }));
}

TEST_F(LiveryWalk, RecordsKeepTheWalkOrderWhenTasksEndInReverse)
{
    g_hardwareThreads = 2;
    g_rec.gatePairs = true;
    for (int i = 0; i < 5; ++i) touch(root() / ("f" + std::to_string(i)) / "aircraft.cfg");
    gf_walkLiveryFolder(1, root());
    ASSERT_EQ(g_rec.launched.size(), 5u);
    EXPECT_EQ(titles(g_liveries), g_rec.launched);
    // A task's thread notes its end after the walk has its records: wait for the last notes.
    std::unique_lock lock(g_rec.mutex);
    g_rec.changed.wait_for(lock, std::chrono::seconds(10), [] { return g_rec.finished.size() == 5; });
    // The first task of each pair ended after the second.
    ASSERT_EQ(g_rec.finished.size(), 5u);
    const auto position = [&](const std::string& name) {
        return std::find(g_rec.finished.begin(), g_rec.finished.end(), name) - g_rec.finished.begin();
    };
    EXPECT_GT(position(g_rec.launched[0]), position(g_rec.launched[1]));
    EXPECT_GT(position(g_rec.launched[2]), position(g_rec.launched[3]));
    // Never more than two tasks counted at a launch (the count includes the task being launched).
    for (const std::int32_t count : g_rec.countAtLaunch) EXPECT_LE(count, 2);
}

TEST_F(LiveryWalk, AThrowingTaskLosesOnlyItsOwnFile)
{
    for (const char* name : {"a/aircraft.cfg", "bad/aircraft.cfg", "c/sim.cfg"}) touch(root() / name);
    for (const std::int32_t threads : {1, 4}) {
        gf_closeLog();
        gf_openLog();
        g_liveries.clear();
        g_hardwareThreads = threads;
        gf_walkLiveryFolder(1, root());
        EXPECT_EQ(scannedFiles(), (std::set<std::string>{(root() / "a/aircraft.cfg").string(), (root() / "c/sim.cfg").string()}));
        const auto inner = logStartingWith("===> liveries search aborted, futs inner, bad task");
        const auto outer = logStartingWith("===> liveries search aborted, futs outer, bad task");
        EXPECT_EQ(inner.size() + outer.size(), 1u) << threads;
        EXPECT_EQ(g_runningTasks.load(), 0);
    }
}

TEST_F(LiveryWalk, ATaskIsCountedBeforeItsThreadStartsAndUncountedWhenItCannotStart)
{
    g_rec.failLaunchOf = "nostart";
    touch(root() / "a" / "aircraft.cfg");
    touch(root() / "nostart" / "aircraft.cfg");
    gf_walkLiveryFolder(1, root());
    EXPECT_EQ(scannedFiles(), std::set<std::string>{(root() / "a/aircraft.cfg").string()});
    for (const std::int32_t count : g_rec.countAtLaunch) EXPECT_GE(count, 1);
    EXPECT_EQ(g_runningTasks.load(), 0);
    const std::string file = (root() / "nostart" / "aircraft.cfg").string();
    EXPECT_EQ(logStartingWith("===> liveries search in " + file + " aborted, cause: no thread").size(), 1u);
    EXPECT_EQ(logStartingWith("===> liveries search aborted, futs ").size(), 1u);  // the broken promise
}

TEST_F(LiveryWalk, AnExitStopsTheWalkAfterItsStartedTasksHaveEnded)
{
    g_rec.exitAfterFirstLaunch = true;
    g_rec.taskTime = std::chrono::milliseconds(100);
    for (int i = 0; i < 6; ++i) touch(root() / ("f" + std::to_string(i)) / "aircraft.cfg");
    gf_walkLiveryFolder(1, root());
    EXPECT_EQ(g_rec.launched.size(), 1u);
    // The walk took the started task's records, so it waited for it to end.
    EXPECT_EQ(titles(g_liveries), g_rec.launched);
}

TEST_F(LiveryWalk, AnEmptyOrMissingRoot)
{
    fs::create_directories(root() / "empty" / "sub");
    touch(root() / "empty" / "readme.txt");
    gf_walkLiveryFolder(1, root() / "empty");
    EXPECT_THAT(g_liveries, IsEmpty());
    EXPECT_THAT(logLines(), IsEmpty());

    touch(root() / "file.cfg");
    gf_walkLiveryFolder(1, root() / "file.cfg");
    EXPECT_EQ(logStartingWith("===> liveries search in folder " + (root() / "file.cfg").string() +
                              " aborted because of iterator problem: ")
                  .size(),
              1u);
}

// Runs the body as an unprivileged user in a child process (file permissions bind root too little
// to make a folder unreadable); the child's exit code is the result.
int lf_runUnprivileged(const std::function<int()>& body)
{
    if (::geteuid() != 0) return body();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 91;
}

// An unreadable sub-folder loses only its own files: the walk warns with its path and goes on with
// the entries after it, before and after it in the listing alike; a link to a folder above is not
// followed.
TEST_F(LiveryWalk, AnUnreadableFolderIsSkippedAndTheWalkGoesOn)
{
    TempTree tree("livery_walk_locked");
    fs::permissions(tree.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    std::set<std::string> expected;
    for (const char* name : {"a/aircraft.cfg", "b/c/sim.cfg", "m/aircraft.cfg", "x/y/z/Aircraft.cfg", "zz/sim.cfg"}) {
        touch(tree.path() / name);
        expected.insert((tree.path() / name).string());
    }
    for (const char* locked : {"b/locked", "locked", "x/y/locked"}) {
        touch(tree.path() / locked / "inside" / "aircraft.cfg");
        fs::permissions(tree.path() / locked, fs::perms::none);
    }
    fs::create_directory_symlink(tree.path(), tree.path() / "x" / "up");
    gf_closeLog();
    gf_openLog();
    const int result = lf_runUnprivileged([&] {
        g_liveries.clear();
        gf_walkLiveryFolder(1, tree.path());
        if (scannedFiles() != expected) return 2;
        if (titles(g_liveries) != g_rec.launched) return 3;  // every task collected in walk order
        if (g_runningTasks.load() != 0) return 4;
        return 0;
    });
    for (const char* locked : {"b/locked", "locked", "x/y/locked"}) {
        fs::permissions(tree.path() / locked, fs::perms::owner_all);
    }
    EXPECT_EQ(result, 0);
    for (const char* locked : {"b/locked", "locked", "x/y/locked"}) {
        EXPECT_EQ(logStartingWith("===> liveries search in folder " + (tree.path() / locked).string() +
                                  " skipped, cannot be read: ")
                      .size(),
                  1u)
            << locked;
    }
    EXPECT_THAT(logStartingWith("===> liveries search in folder " + tree.path().string() + " aborted"), IsEmpty());
}

}  // namespace
}  // namespace vrx::testing
