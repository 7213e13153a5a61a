// A download that stalls while the program is asked to end: the transfer ends at once, and the end of
// the program leaves no temporary file behind even while a detached thread is still inside it.
#include "run_fixture.h"
#include "window_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/loopback_http_server.h"

namespace vrx::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Files in the working folder whose name holds ".part-".
int partFiles()
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        count += entry.path().filename().string().find(".part-") != std::string::npos ? 1 : 0;
    }
    return count;
}

std::atomic<int> l_downloadResult{-1};

// A start-up thread that only downloads the database.
void lf_downloadingStartUp()
{
    l_downloadResult = gf_downloadDbase("input/temp2.xml") ? 1 : 0;
}

class StalledDownload : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        fs::create_directories("input");
        fs::remove("dbase.zip");
        ::setenv("TARNWICK_DOWNLOAD_BASE", server.baseUrl().c_str(), 1);
        // The server sends a little, then nothing: without an exit the transfer waits a minute.
        seam::TransferLimits limits;
        limits.lowSpeedBytesPerSecond = 100;
        limits.lowSpeedTime = 60s;
        seam::setTransferLimits(limits);
        server.set("/dbase.zip", {200, std::string(200000, 'z'), HttpReply::Mode::Stall, 1000});
        g_exitRequested = false;
        g_userClosed = false;
        l_downloadResult = -1;
    }
    void TearDown() override
    {
        g_exitRequested = true;  // a transfer still running ends now
        waitFor([] { return l_downloadResult.load() != -1; }, 20s);
        g_exitRequested = false;
        seam::resetTransferLimits();
        ::unsetenv("TARNWICK_DOWNLOAD_BASE");
        WindowFixture::TearDown();
    }

    LoopbackHttpServer server;
};

TEST_F(StalledDownload, AnExitRequestEndsTheTransferAndRemovesItsFile)
{
    struct Case {
        const char* name;
        std::atomic<bool>* flag;
    };
    const Case cases[] = {{"exit or restart requested", &g_exitRequested}, {"user closed", &g_userClosed}};
    for (const Case& c : cases) {
        *c.flag = false;
        l_downloadResult = -1;
        std::thread worker(&lf_downloadingStartUp);
        EXPECT_TRUE(waitFor([] { return partFiles() == 1; }, 10s)) << c.name << ": the transfer runs";
        *c.flag = true;
        worker.join();
        *c.flag = false;
        EXPECT_EQ(l_downloadResult.load(), 0) << c.name;
        EXPECT_EQ(partFiles(), 0) << c.name;
        EXPECT_FALSE(fs::exists("dbase.zip")) << c.name;
        EXPECT_FALSE(fs::exists("input/temp2.xml")) << c.name;
    }
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.ends_with("dbase.zip failed: Operation was aborted by an application callback");
                            }),
              2)
        << "the transfers ended because of the exit, not the stall limit";
}

TEST_F(StalledDownload, TheEndOfTheProgramRemovesTheFileOfATransferStillRunning)
{
    std::unique_ptr<platform::WindowHost> host = platform::makeHeadlessHost();
    gf_setMainWindow(nullptr);
    std::atomic<int> code{-100};
    std::thread windowThread([&] { code = gf_runApplication(*host, &lf_downloadingStartUp); });
    EXPECT_TRUE(waitFor([] { return partFiles() == 1; }, 10s)) << "the start-up thread downloads";
    // The exit handler gave up waiting for the start-up thread and ends the program.
    host->window()->post({platform::WM_APP_END, 0, 0});
    windowThread.join();
    EXPECT_EQ(code.load(), 0);
    EXPECT_EQ(partFiles(), 0) << "nothing is left when the process ends now";
    EXPECT_EQ(l_downloadResult.load(), -1) << "the detached thread was still inside the transfer";
    gf_openLog();  // the end closed Log.txt
}

}  // namespace
}  // namespace vrx::testing
