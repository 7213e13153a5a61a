// The real window under Xvfb: the program's frame and FLTK window run in a child process against the
// fakes of the livery and airport services and the emulated simulator without a scenario. The test
// looks at the screen, clicks and types with xdotool, and closes the window as a window manager's
// close box does.
#include "run_fixture.h"
#include "window_fixture.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace vrx::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kWindowX = 400;  // the default position: no window manager moves it
constexpr int kWindowY = 20;

struct Pixel {
    int r = -1;
    int g = -1;
    int b = -1;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

std::ostream& operator<<(std::ostream& os, const Pixel& p)
{
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// Runs a command to its end; its standard output, or nothing when it failed.
std::optional<std::string> lf_run(const std::vector<std::string>& args)
{
    int out[2];
    if (pipe(out) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    while (spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return text;
}

// A screenshot of the whole screen as a binary PPM.
class Screen {
public:
    static std::optional<Screen> take(const std::string& display)
    {
        const std::optional<std::string> ppm = lf_run({"import", "-display", display, "-window", "root", "-depth", "8", "ppm:-"});
        if (!ppm) {
            return std::nullopt;
        }
        Screen screen;
        int maxValue = 0;
        int consumed = 0;
        if (std::sscanf(ppm->c_str(), "P6 %d %d %d%n", &screen.m_width, &screen.m_height, &maxValue, &consumed) != 3 ||
            maxValue != 255) {
            return std::nullopt;
        }
        screen.m_pixels = ppm->substr(static_cast<std::size_t>(consumed) + 1);
        if (screen.m_pixels.size() < static_cast<std::size_t>(screen.m_width) * screen.m_height * 3) {
            return std::nullopt;
        }
        return screen;
    }
    // A copy for a person to look at: TARNWICK_XVFB_SHOT names the PPM file.
    void keepWhenAsked() const
    {
        if (const char* path = std::getenv("TARNWICK_XVFB_SHOT")) {
            std::ofstream(path, std::ios::binary) << "P6 " << m_width << " " << m_height << " 255\n" << m_pixels;
        }
    }
    // A pixel of the window's client area.
    Pixel at(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(kWindowY + y) * m_width + (kWindowX + x)) * 3;
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(m_pixels[i + k]); };
        return {byte(0), byte(1), byte(2)};
    }

private:
    int m_width = 0;
    int m_height = 0;
    std::string m_pixels;
};

// The child's start-up thread: the settings as the start-up loads them, the controls enabled, then the
// main phase, which waits for the simulator.
void lf_childStartUp()
{
    const WorkerScope counted;
    gf_readParameters();
    for (GuiControl* edit :
         {static_cast<GuiControl*>(&MAX_LIVE), static_cast<GuiControl*>(&MATCHING_DEPTH),
          static_cast<GuiControl*>(&AIRPORT_RANGE), static_cast<GuiControl*>(&AIRPORT_HEIGHT)}) {
        edit->enable(true);
    }
    MAX_LIVE.showValue();
    gf_showStatus("Waiting for the simulator ...", false);
    lf_runMainPhase();
}

// The child process: the program's window on the display until its exit handler ends it; the widgets'
// final texts and marks go to the result file.
[[noreturn]] void lf_childProgram(const std::string& display, const std::filesystem::path& result)
{
    ::setenv("DISPLAY", display.c_str(), 1);
    gf_openLog();  // the program's own Log.txt, as the entry opens it
    seam::setExitRunner(nullptr);  // the real exit handler
    seam::setReaderPorts(0, 0);
    std::unique_ptr<platform::WindowHost> host = platform::makeDisplayHost();
    int code = 90;
    std::string maxLive;
    std::string logMark;
    if (host) {
        code = gf_runApplication(*host, &lf_childStartUp);
        if (const auto shown = host->shownControl(MAX_LIVE.controlId)) {
            maxLive = shown->text;
        }
        if (const auto shown = host->shownControl(LOG.controlId)) {
            logMark = shown->checked ? "checked" : "unchecked";
        }
    }
    std::ofstream(result) << "code=" << code << "\nMAX_LIVE=" << maxLive << "\nLOG=" << logMark << "\n";
    std::fflush(nullptr);
    _exit(code);
}

class XvfbWindow : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        gf_setMainWindow(nullptr);
    }

    void TearDown() override
    {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        if (m_xvfb > 0) {
            kill(m_xvfb, SIGTERM);
            waitpid(m_xvfb, nullptr, 0);
        }
        WindowFixture::TearDown();
    }

    // Xvfb on a display number it chooses itself (-displayfd); the reason when it cannot start.
    std::string startXvfb()
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            return "Xvfb is not installed (tools/setup.sh installs it)";
        }
        int fds[2];
        if (pipe(fds) != 0) {
            return "no pipe for Xvfb";
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1600x900x24", "-nolisten",
                                      "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&m_xvfb, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            m_xvfb = 0;
            return "Xvfb could not be started";
        }
        std::string number;
        char c = 0;
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = read(fds[0], &c, 1);
            if (n == 1) {
                if (c == '\n') {
                    break;
                }
                number += c;
            } else if (n == 0) {
                break;
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        close(fds[0]);
        if (number.empty()) {
            return "Xvfb did not report a display within 15 s";
        }
        m_display = ":" + number;
        return {};
    }

    std::string windowId()
    {
        for (int i = 0; i < 200; ++i) {
            if (const auto found = lf_run({"xdotool", "search", "--name", "^Tarnwick_P3D$"}); found && !found->empty()) {
                return found->substr(0, found->find('\n'));
            }
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    bool xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{"xdotool"};
        all.insert(all.end(), args.begin(), args.end());
        return lf_run(all).has_value();
    }

    // Polls the screen until the pixel has the colour; the last one seen.
    Pixel waitForPixel(int x, int y, Pixel wanted)
    {
        Pixel seen;
        for (int i = 0; i < 100; ++i) {
            if (const std::optional<Screen> screen = Screen::take(m_display)) {
                seen = screen->at(x, y);
                if (seen == wanted) {
                    return seen;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return seen;
    }

    // The window manager's close box: WM_DELETE_WINDOW to the window.
    bool closeBox(const std::string& id)
    {
        Display* display = XOpenDisplay(m_display.c_str());
        if (display == nullptr) {
            return false;
        }
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = std::stoul(id);
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
        XFlush(display);
        XCloseDisplay(display);
        return sent != 0;
    }

    pid_t m_xvfb = 0;
    pid_t m_child = 0;
    std::string m_display;
};

TEST_F(XvfbWindow, TheProgramsWindowShowsClicksTypesAndClosesCleanly)
{
    if (const std::string why = startXvfb(); !why.empty()) {
        std::printf("skipped: %s\n", why.c_str());
        GTEST_SKIP() << why;
    }
    ::setenv("DISPLAY", m_display.c_str(), 1);
    const std::filesystem::path result = m_appData / "child.txt";
    std::fflush(nullptr);
    m_child = fork();
    ASSERT_GE(m_child, 0);
    if (m_child == 0) {
        lf_childProgram(m_display, result);
    }

    const std::string id = windowId();
    ASSERT_FALSE(id.empty()) << "the window appears on " << m_display;

    constexpr Pixel lime{50, 205, 50};
    constexpr Pixel red{255, 0, 0};
    constexpr Pixel black{0, 0, 0};
    constexpr Pixel lightBlue{153, 204, 255};
    EXPECT_EQ(waitForPixel(800, 462, lime), lime) << "the status band with an info text";
    const std::optional<Screen> screen = Screen::take(m_display);
    ASSERT_TRUE(screen);
    screen->keepWhenAsked();
    EXPECT_EQ(screen->at(411, 45), red) << "the Sim lamp: no simulator";
    EXPECT_EQ(screen->at(439, 45), black) << "the RT lamp: RealTraffic not started";
    EXPECT_EQ(screen->at(426, 100), black) << "the line between the two boxes";
    EXPECT_EQ(screen->at(800, 250), lightBlue) << "the control band";
    EXPECT_EQ(screen->at(800, 420), black) << "the park airport band";

    // MAX_LIVE: click, replace the text by 500, Enter.
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(kWindowX + 618), std::to_string(kWindowY + 323), "click", "1"}));
    ASSERT_TRUE(xdotool({"key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace"}));
    ASSERT_TRUE(xdotool({"type", "500"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(waitFor([&] { return valueInFile("MAX_LIVE") == "300"; }, 10s)) << "parameters.xml holds 300";

    // One click on the LOG check box.
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(kWindowX + 658), std::to_string(kWindowY + 155), "click", "1"}));
    EXPECT_TRUE(waitFor([&] { return valueInFile("LOG") == "false"; }, 10s));

    // The close box asks for the exit; the exit handler ends the program.
    ASSERT_TRUE(closeBox(id));
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
        ended = waitpid(m_child, &status, WNOHANG) == m_child;
        if (!ended) {
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_TRUE(ended) << "the program ends within 30 s of the close box";
    m_child = 0;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string shown = readFileBytes(result);
    EXPECT_NE(shown.find("code=0\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("MAX_LIVE=300\n"), std::string::npos) << "the box shows 300: " << shown;
    EXPECT_NE(shown.find("LOG=unchecked\n"), std::string::npos) << "one click, one change of the mark: " << shown;
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "LOG=false"), 1) << "saved once";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "MAX_LIVE=300"), 1);
    EXPECT_TRUE(logHas("User closed Tarnwick_P3D"));
    EXPECT_EQ(valueInFile("MAIN_WINDOW_X"), "400") << "the position saved at the end";
}

// The values of the window at their longest realistic length, every optional text drawn.
void lf_longestValues(bool parkingBusy)
{
    g_simConnected = true;
    g_flightRunningShown = true;
    g_simulatorText = "Lockheed Martin Prepar3D v5 Ac (6.1.11.31213)";  // a 30-character name and its version
    g_userStand = "V106A";
    g_userAircraftTitle = "FSPXAI Airbus A321-200 Sharklets CFM Lufthansa D-AIDW";
    g_userModelKnown = true;
    g_liveryCounter = 123456;
    g_simaddonCount = 999;
    g_thirdpartyCount = 999;
    g_rtNotStarted = false;
    g_rtLampOn = true;
    g_weatherLamp = LAMP_RECEIVING;
    g_trafficLamp = LAMP_STALE;
    g_qnh = 1013;
    g_liveCount = 999;
    gf_setEditionText("RT prof edition: 10.0.226 beta");
    g_tbloCount = 88;
    g_staticParkingBusy = parkingBusy;
    g_parkAirportLoaded = true;
    g_minutesToRenewal = 19;
    fake::setParkAirport("EDDM", LatLon{48.35, 11.79}, 1487.0, "MUC");
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_reservedStand = "V106A";
    }
    g_shownApfLoaded = true;
    g_shownAirportName = "Munich Franz Josef Strauss";
    g_shownPublisher = "Aerosoft";
    g_shownHandmade = true;
    g_rtTrafficWeek = 52;
    g_softParkingMark = true;
    g_shownQualityText = "44/99";
    g_shownReservedStandFound = true;
    g_shownLearnedUpdates = 9999;
    g_shownStandCount = 999;
    g_parkedLiveCount = 999;
    g_shownLiveAverageFit = 99.5F;
    g_parkedStaticCount = 999;
    g_shownStaticAverageFit = 99.5F;
    g_shownMaxPark = 999;
    g_shownParkPercent = 100;
    gf_showStatus("Downloading or unzipping of new version 10.8.3 failed, you may download it by hand from "
                  "https://www.tarnwick-p3d.org",
                  false);
}

struct PaintedText {
    std::string text;
    int x = 0;
    int y = 0;
    int nextX = 880;  // the x of the next item to its right on its rows, or the window's width
};

// The texts of the paint with the next item after each: a text at the same y, a box, a vertical line
// or a control whose rows meet the text's rows.
std::vector<PaintedText> lf_paintedTexts(int textHeight)
{
    platform::RecordingPainter painter;
    lf_paintMainWindow(painter);
    const std::vector<platform::PaintOp>& ops = painter.ops();
    const std::shared_ptr<platform::Window> window = gf_mainWindow();
    std::vector<PaintedText> texts;
    for (const platform::PaintOp& op : ops) {
        if (op.kind != platform::PaintOp::Kind::Text) {
            continue;
        }
        PaintedText painted{op.text, op.x, op.y, 880};
        const auto meetsRows = [&](int top, int bottom) { return top < op.y + textHeight && bottom > op.y; };
        const auto consider = [&](int x) {
            if (x > op.x) {
                painted.nextX = std::min(painted.nextX, x);
            }
        };
        for (const platform::PaintOp& other : ops) {
            if (other.kind == platform::PaintOp::Kind::Text && other.y == op.y) {
                consider(other.x);
            } else if (other.kind == platform::PaintOp::Kind::Fill && meetsRows(other.rect.top, other.rect.bottom)) {
                consider(other.rect.left);
            } else if (other.kind == platform::PaintOp::Kind::Line && other.rect.left == other.rect.right &&
                       meetsRows(std::min(other.rect.top, other.rect.bottom), std::max(other.rect.top, other.rect.bottom) + 1)) {
                consider(other.rect.left);
            }
        }
        for (const std::uint16_t id : window->controlIds()) {
            const platform::Rect bounds = window->control(id)->bounds;
            if (meetsRows(bounds.top, bounds.bottom)) {
                consider(bounds.left);
            }
        }
        texts.push_back(painted);
    }
    return texts;
}

TEST_F(XvfbWindow, EveryTextEndsBeforeTheNextItemWithTheRealFont)
{
    if (const std::string why = startXvfb(); !why.empty()) {
        std::printf("skipped: %s\n", why.c_str());
        GTEST_SKIP() << why;
    }
    gf_setMainWindow(FakeShell::instance().window().window());
    lf_createControls();
    std::vector<PaintedText> texts;
    for (const bool busy : {false, true}) {
        lf_longestValues(busy);
        const std::vector<PaintedText> painted = lf_paintedTexts(14);
        texts.insert(texts.end(), painted.begin(), painted.end());
    }
    ASSERT_GT(texts.size(), 80u);

    // The widths come from the FLTK window's font on the X server, in a child process.
    const std::filesystem::path widthsFile = m_appData / "widths.txt";
    std::fflush(nullptr);
    m_child = fork();
    ASSERT_GE(m_child, 0);
    if (m_child == 0) {
        ::setenv("DISPLAY", m_display.c_str(), 1);
        std::unique_ptr<platform::WindowHost> host = platform::makeDisplayHost();
        std::ofstream out(widthsFile);
        for (const PaintedText& t : texts) {
            out << (host ? host->textWidth(t.text) : -1) << "\n";
        }
        out.close();
        std::fflush(nullptr);
        _exit(host ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(m_child, &status, 0), m_child);
    m_child = 0;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the FLTK host opened on " << m_display;
    std::ifstream in(widthsFile);
    for (const PaintedText& t : texts) {
        int width = -1;
        ASSERT_TRUE(in >> width) << t.text;
        EXPECT_GT(width, 0) << t.text;
        EXPECT_LT(t.x + width, t.nextX) << "\"" << t.text << "\" at (" << t.x << ", " << t.y << ") is " << width
                                         << " pixels wide and runs into the item at x = " << t.nextX;
    }
    gf_clearStatus();
}

}  // namespace
}  // namespace vrx::testing
