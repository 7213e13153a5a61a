// The frame of the main window and the program entry on the headless host, its window thread beside the
// test thread: the saved position, the private messages, the close box, the single instance, and the
// failures that end the entry with a message on standard error.
#include "run_fixture.h"
#include "window_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace vrx::testing {
namespace {

using namespace std::chrono_literals;

// The headless host with a position of the test's choice at the end.
class MovedHost : public platform::WindowHost {
public:
    const std::shared_ptr<platform::Window>& window() const override { return m_inner->window(); }
    bool open(const std::string& title, int x, int y) override
    {
        openedAt = {x, y};
        where = openedAt;
        return opens && m_inner->open(title, x, y);
    }
    int run(const platform::WindowEvents& events) override { return m_inner->run(events); }
    void quit(int code) override { m_inner->quit(code); }
    platform::ScreenPoint position() const override { return where; }
    void repaintNow() override { m_inner->repaintNow(); }
    int textWidth(std::string_view text) const override { return m_inner->textWidth(text); }
    std::optional<platform::ControlState> shownControl(std::uint16_t id) const override
    {
        return m_inner->shownControl(id);
    }

    platform::ScreenPoint openedAt;
    platform::ScreenPoint where;
    bool opens = true;

private:
    std::unique_ptr<platform::WindowHost> m_inner = platform::makeHeadlessHost();
};

std::atomic<int> l_startUps{0};
std::atomic<bool> l_release{false};

// A start-up thread that only counts itself and waits to be released; none waits for another.
void lf_countingStartUp()
{
    ++l_startUps;
    while (!l_release.load()) {
        std::this_thread::sleep_for(5ms);
    }
}

// A start-up thread that shows a text and ends the program as the exit handler would.
void lf_endingStartUp()
{
    gf_showStatus("hello from the start-up", false);
    gf_postToMainWindow(platform::WM_APP_END);
}

class WindowFrame : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        gf_setMainWindow(nullptr);  // the application installs its own
        l_startUps = 0;
        l_release = false;
    }
    void TearDown() override
    {
        l_release = true;
        seam::failStartUpThreadStart(false);
        std::this_thread::sleep_for(20ms);  // the counting threads see the release
        WindowFixture::TearDown();
    }

    void writePosition(const std::string& x, const std::string& y)
    {
        gf_resetSettings();
        std::string text = readParameters();
        const auto replace = [&text](const std::string& key, const std::string& value) {
            const std::string from = "name=\"" + key + "\" value=\"";
            const std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << key;
            const std::size_t end = text.find('"', at + from.size());
            text.replace(at + from.size(), end - at - from.size(), value);
        };
        replace("MAIN_WINDOW_X", x);
        replace("MAIN_WINDOW_Y", y);
        writeParameters(text);
        gf_resetSettings();
    }

    // Runs the application on the host on a thread of its own (the window thread) until it ends.
    int runApplication(MovedHost& host, StartUpBody body, const std::function<void()>& whileRunning)
    {
        std::atomic<int> code{-100};
        std::thread windowThread([&] { code = gf_runApplication(host, body); });
        whileRunning();
        windowThread.join();
        return code.load();
    }
};

TEST_F(WindowFrame, TheWindowOpensAtTheSavedPositionAndALimitIsReplacedByTheDefault)
{
    struct Case {
        const char* name;
        std::optional<std::pair<const char*, const char*>> file;  // nullopt: no parameters.xml
        int x;
        int y;
        std::optional<std::string> savedX;
        std::optional<std::string> savedY;
    };
    const Case cases[] = {
        {"no file", std::nullopt, 400, 20, std::nullopt, std::nullopt},
        {"saved", std::pair{"123", "45"}, 123, 45, "123", "45"},
        {"x above the maximum", std::pair{"40000", "45"}, 400, 45, "400", "45"},
        {"y at the minimum", std::pair{"123", "-30000"}, 123, 20, "123", "20"},
    };
    for (const Case& c : cases) {
        gf_resetSettings();
        if (c.file) {
            gf_readParameters();
            writePosition(c.file->first, c.file->second);
        } else {
            std::filesystem::remove(parametersFile());
        }
        lf_loadWindowPosition();
        EXPECT_EQ(MAIN_WINDOW_X.value.load(), c.x) << c.name;
        EXPECT_EQ(MAIN_WINDOW_Y.value.load(), c.y) << c.name;
        EXPECT_EQ(valueInFile("MAIN_WINDOW_X"), c.savedX) << c.name;
        EXPECT_EQ(valueInFile("MAIN_WINDOW_Y"), c.savedY) << c.name;
    }
}

TEST_F(WindowFrame, EndOfProgramSavesThePositionUnlessTheWindowWasMinimised)
{
    struct Case {
        const char* name;
        platform::ScreenPoint end;
        const char* savedX;
        const char* savedY;
    };
    const Case cases[] = {
        {"moved", {123, 45}, "123", "45"},
        {"minimised", {-32000, -32000}, "300", "200"},
    };
    for (const Case& c : cases) {
        writePosition("300", "200");
        l_startUps = 0;
        MovedHost host;
        const int code = runApplication(host, &lf_countingStartUp, [&] {
            ASSERT_TRUE(waitFor([] { return l_startUps.load() > 0; }, 5s));
            host.where = c.end;  // the user moved the window, or minimised it
            host.window()->post({platform::WM_APP_END, 0, 0});
        });
        EXPECT_EQ(code, 0) << c.name;
        EXPECT_EQ(host.openedAt.x, 300) << c.name;
        EXPECT_EQ(host.openedAt.y, 200) << c.name;
        EXPECT_EQ(valueInFile("MAIN_WINDOW_X"), c.savedX) << c.name;
        EXPECT_EQ(valueInFile("MAIN_WINDOW_Y"), c.savedY) << c.name;
        EXPECT_EQ(gf_mainWindow(), nullptr) << "late requests find no window";
        gf_openLog();  // the end closed Log.txt
    }
}

TEST_F(WindowFrame, TheExitStatusTellsASystemErrorFromACleanEnd)
{
    struct Case {
        ExitState state;
        int code;
    };
    const Case cases[] = {
        {ExitState::USER_CLOSED_SIM, 0},
        {ExitState::SIM_WAS_CLOSED, 0},
        {ExitState::NOT_YET_SET, 0},
        {ExitState::SYSTEM_ERROR, g_exitSystemError},
    };
    for (const Case& c : cases) {
        l_startUps = 0;
        MovedHost host;
        const int code = runApplication(host, &lf_countingStartUp, [&] {
            ASSERT_TRUE(waitFor([] { return l_startUps.load() > 0; }, 5s));
            g_exitState = c.state;  // what the exit handler ran with
            host.window()->post({platform::WM_APP_END, 0, 0});
        });
        EXPECT_EQ(code, c.code) << gf_exitStateText(c.state);
        gf_openLog();
    }
    g_exitState = ExitState::NOT_YET_SET;
}

TEST_F(WindowFrame, TheCloseBoxOnlyAsksForTheExitAndEveryStartUpMessageStartsAThread)
{
    MovedHost host;
    const int code = runApplication(host, &lf_countingStartUp, [&] {
        ASSERT_TRUE(waitFor([] { return l_startUps.load() == 1; }, 5s)) << "WM_APP+1 after the window exists";
        const std::shared_ptr<platform::Window> window = host.window();
        window->post({platform::WM_CLOSE, 0, 0});
        ASSERT_TRUE(waitFor([] { return !FakeShell::instance().exitRequests().empty(); }, 5s));
        EXPECT_EQ(FakeShell::instance().exitRequests().front(), (ExitRequest{ExitState::USER_CLOSED_SIM, 0}));
        EXPECT_EQ(gf_statusSnapshot().infoText, "Close window button clicked, closing Tarnwick_P3D ...");
        EXPECT_FALSE(window->closed()) << "the window stays until WM_APP+2";
        EXPECT_TRUE(window->control(MAX_LIVE.controlId)) << "the controls were created with the window";

        window->post({platform::WM_APP_START_UP, 0, 0});  // after a restart, while the first still runs
        EXPECT_TRUE(waitFor([] { return l_startUps.load() == 2; }, 5s)) << "no wait for the earlier thread";
        window->post({platform::WM_APP_END, 0, 0});
    });
    EXPECT_EQ(code, 0);
    gf_openLog();
}

TEST_F(WindowFrame, AStartUpThreadThatCannotStartEndsTheProgramWithAMessage)
{
    seam::failStartUpThreadStart(true);
    MovedHost host;
    ::testing::internal::CaptureStderr();
    const int code = runApplication(host, &lf_countingStartUp, [] {});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, g_exitStartUpFailed);
    EXPECT_NE(err.find("The start-up thread could not be started"), std::string::npos) << err;
    EXPECT_EQ(l_startUps.load(), 0);
    gf_openLog();
}

TEST_F(WindowFrame, ADataFolderThatCannotBeCreatedEndsTheProgramWithAMessage)
{
    const std::filesystem::path notAFolder = m_appData / "file";
    writeFileBytes(notAFolder, "x");
    ::setenv("TARNWICK_APPDATA", notAFolder.string().c_str(), 1);
    gf_resetDataFolders();
    MovedHost host;
    ::testing::internal::CaptureStderr();
    const int code = runApplication(host, &lf_countingStartUp, [] {});
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::setenv("TARNWICK_APPDATA", m_appData.string().c_str(), 1);
    gf_resetDataFolders();
    EXPECT_EQ(code, g_exitDataFolderFailed);
    EXPECT_NE(err.find("could not be created"), std::string::npos) << err;
    EXPECT_EQ(l_startUps.load(), 0) << "no start-up without the data folder";
    gf_openLog();
}

TEST_F(WindowFrame, AWindowThatCannotOpenEndsWithoutALoop)
{
    MovedHost host;
    host.opens = false;
    EXPECT_EQ(runApplication(host, &lf_countingStartUp, [] {}), 0);
    EXPECT_TRUE(logHas("initInstance failed"));
    EXPECT_EQ(l_startUps.load(), 0);
}

class ProgramEntry : public WindowFrame {
protected:
    void SetUp() override
    {
        WindowFrame::SetUp();
        m_runtime = m_appData / "runtime";
        std::filesystem::create_directories(m_runtime);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.string().c_str(), 1);
        if (const char* display = std::getenv("DISPLAY")) {
            m_display = display;
        }
        ::unsetenv("DISPLAY");
    }
    void TearDown() override
    {
        if (!m_display.empty()) {
            ::setenv("DISPLAY", m_display.c_str(), 1);
        }
        ::unsetenv("XDG_RUNTIME_DIR");
        gf_openLog();
        WindowFrame::TearDown();
    }
    std::filesystem::path m_runtime;
    std::string m_display;
};

TEST_F(ProgramEntry, WithoutADisplayTheStatusLineAndCountersGoToStandardOutput)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows always has its windows (wine: the prefix's null display driver); "
                    "app.window_win32_win_test runs the entry in the Win32 window";
#endif
    ::testing::internal::CaptureStdout();
    const int code = gf_programEntry(&lf_endingStartUp);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("Tarnwick_P3D: no display, running without a window"), std::string::npos) << out;
    EXPECT_NE(out.find("status: hello from the start-up\n"), std::string::npos) << out;
    EXPECT_NE(out.find("counters: liveries ..., live 0, parked live 0, parked static 0"), std::string::npos) << out;
}

TEST_F(ProgramEntry, ASecondInstanceEndsAtOnceAndLeavesTheLogAlone)
{
    const platform::InstanceLock first("Tarnwick_P3D");
    ASSERT_EQ(first.result(), platform::InstanceLock::Result::Held);
    gf_logString("first instance line");
    const std::string logBefore = readFileBytes("Log.txt");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(gf_programEntry(&lf_countingStartUp), -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Tarnwick_P3D already runs; this start ends here\n");
    EXPECT_EQ(readFileBytes("Log.txt"), logBefore);
    EXPECT_EQ(l_startUps.load(), 0);

    const platform::InstanceLock second("Tarnwick_P3D");
    EXPECT_EQ(second.result(), platform::InstanceLock::Result::OtherInstance);
}

TEST_F(ProgramEntry, ALogThatCannotBeOpenedEndsTheProgramWithAMessage)
{
    gf_closeLog();
    const std::filesystem::path saved = "Log.saved";
    std::filesystem::rename("Log.txt", saved);
    std::filesystem::create_directory("Log.txt");
    ::testing::internal::CaptureStderr();
    const int code = gf_programEntry(&lf_countingStartUp);
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::filesystem::remove_all("Log.txt");
    std::filesystem::rename(saved, "Log.txt");
    EXPECT_EQ(code, g_exitLogFailed);
    EXPECT_NE(err.find("Log.txt could not be opened"), std::string::npos) << err;
    EXPECT_EQ(l_startUps.load(), 0);
}

}  // namespace
}  // namespace vrx::testing
