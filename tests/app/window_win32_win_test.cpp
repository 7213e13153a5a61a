// The program's main window on the Win32 host (under wine without a display, on its null driver): its
// bands and lamps in the client area, a click and an Enter through the native controls to the
// program's handlers, and every text of the layout ending before the next item in the host's font.
#include "window_fixture.h"
#include "window_texts.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include "support/win32_host_fixture.h"

namespace vrx::testing {
namespace {

using platform::Rgb;
using platform::testing::ClientImage;
using platform::testing::kScriptMessage;

class Win32ProgramWindow : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        m_host = platform::makeDisplayHost();
        ASSERT_NE(m_host, nullptr) << "no window can be made: the wine prefix needs its null display driver";
        gf_setMainWindow(m_host->window());
        m_host->window()->setPaintHandler([](platform::Painter& painter, const platform::Rect&) {
            lf_paintMainWindow(painter);
        });
        lf_createControls();
        ASSERT_TRUE(m_host->open("Tarnwick_P3D", 400, 20));
    }

    void TearDown() override
    {
        gf_clearErrorAndStatus();
        gf_setMainWindow(FakeShell::instance().window().window());
        m_host.reset();
        WindowFixture::TearDown();
    }

    HWND hwnd() const { return static_cast<HWND>(platform::win32WindowHandle(*m_host)); }

    std::unique_ptr<ClientImage> printClient() const
    {
        auto image = std::make_unique<ClientImage>(880, 476);
        if (!image->valid() || ::PrintWindow(hwnd(), image->dc(), PW_CLIENTONLY) == 0) {
            return nullptr;
        }
        return image;
    }

    // The host's loop with the program's window procedures; the script runs inside it, then it ends.
    void runWithTheProgram(const std::function<void()>& script)
    {
        platform::WindowEvents events;
        events.message = [&](const platform::WindowMessage& message) {
            if (message.message == kScriptMessage) {
                script();
                m_host->quit(0);
            } else {
                lf_mainWindowProc(message);
            }
        };
        events.control = [](std::uint16_t id, const platform::WindowMessage& message) {
            gf_sendToControl(id, message.message, message.wParam, message.lParam);
        };
        m_host->window()->post({kScriptMessage, 0, 0});
        m_host->run(events);
    }

    std::unique_ptr<platform::WindowHost> m_host;
};

TEST_F(Win32ProgramWindow, TheBandsAndLampsShowTheProgramsColours)
{
    constexpr Rgb lime{50, 205, 50};
    constexpr Rgb red{255, 0, 0};
    constexpr Rgb yellow{255, 255, 0};
    constexpr Rgb black{0, 0, 0};
    constexpr Rgb white{255, 255, 255};
    constexpr Rgb lightBlue{153, 204, 255};
    struct Case {
        const char* what;
        std::function<void()> state;
        int x;
        int y;
        Rgb colour;
    };
    const auto startState = [] {
        g_simConnected = false;
        g_rtNotStarted = true;
        gf_clearErrorAndStatus();
        gf_showStatus("Waiting for the simulator ...", false);
    };
    const auto flightWithRealTraffic = [](LampState traffic) {
        return [traffic] {
            g_simConnected = true;
            g_flightRunningShown = true;
            g_userAircraftTitle = "Lockheed Martin C-130";
            g_rtNotStarted = false;
            g_rtLampOn = true;
            g_trafficLamp = traffic;
        };
    };
    const Case cases[] = {
        {"the status band with an info text", startState, 800, 462, lime},
        {"the Sim lamp: no simulator", startState, 411, 45, red},
        {"the RT lamp: RealTraffic not started", startState, 439, 45, black},
        {"the line between the two boxes", startState, 425, 100, black},
        {"the header line", startState, 600, 28, white},
        {"the control band", startState, 800, 250, lightBlue},
        {"the park airport band", startState, 800, 420, black},
        {"the status band with an error", [] { gf_showError("lf_startUpTRWK: sys error 23"); }, 800, 462, red},
        {"the Sim lamp: a flight runs", flightWithRealTraffic(LAMP_RECEIVING), 411, 45, lime},
        {"the RT lamp: traffic received", flightWithRealTraffic(LAMP_RECEIVING), 439, 45, lime},
        {"the RT lamp: traffic stale", flightWithRealTraffic(LAMP_STALE), 439, 45, yellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.state();
        const std::unique_ptr<ClientImage> image = printClient();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->at(c.x, c.y), c.colour);
    }

    startState();
    const std::unique_ptr<ClientImage> image = printClient();
    ASSERT_TRUE(image);
    EXPECT_GT(image->count({3, 455, 300, 470}, yellow), 40) << "the status text in yellow";
    EXPECT_GT(image->count({398, 63, 420, 76}, black), 10) << "\"Sim\" in black on the red box";
    EXPECT_GT(image->count({398, 63, 420, 76}, red), 10);
}

TEST_F(Win32ProgramWindow, AClickAndAnEnterReachTheProgramsHandlersThroughTheNativeControls)
{
    ASSERT_EQ(m_host->window()->controlIds().size(), 39u);
    for (const std::uint16_t id : m_host->window()->controlIds()) {
        ASSERT_NE(::GetDlgItem(hwnd(), id), nullptr) << id;
    }
    MAX_LIVE.enable(true);
    ASSERT_TRUE(m_host->shownControl(LOG.controlId)->checked);
    runWithTheProgram([this] {
        ::SendMessageW(::GetDlgItem(hwnd(), LOG.controlId), BM_CLICK, 0, 0);
        const HWND maxLive = ::GetDlgItem(hwnd(), MAX_LIVE.controlId);
        ::SetWindowTextW(maxLive, L"500");
        ::SendMessageW(maxLive, WM_CHAR, 13, 0);
    });
    EXPECT_FALSE(m_host->shownControl(LOG.controlId)->checked) << "one click, one change of the mark";
    EXPECT_EQ(valueInFile("LOG"), "false");
    EXPECT_EQ(logCount("LOG=false"), 1) << "saved once";
    EXPECT_EQ(valueInFile("MAX_LIVE"), "300") << "500 clamped to the limit";
    EXPECT_EQ(m_host->shownControl(MAX_LIVE.controlId)->text, "300") << "the edit shows the value in effect";
}

TEST_F(Win32ProgramWindow, EveryTextEndsBeforeTheNextItemInTheHostsFont)
{
    const platform::Win32Font font = platform::win32PaintFont(*m_host);
    std::printf("paint font: %s at %d px\n", font.face.c_str(), font.pixelHeight);
    const std::vector<PaintedText> texts = lf_longestPaintedTexts();
    ASSERT_GT(texts.size(), 80u);
    for (const PaintedText& t : texts) {
        lf_expectFits(t, m_host->textWidth(t.text));
    }
}

std::atomic<bool> l_windowSeenByTheStartUp{false};

// The start-up of the entry's run: it finds the program's window, shows a text and ends the program.
void lf_windowCheckingStartUp()
{
    l_windowSeenByTheStartUp = ::FindWindowW(L"Tarnwick_P3D", L"Tarnwick_P3D") != nullptr;
    gf_showStatus("hello from the start-up", false);
    gf_postToMainWindow(platform::WM_APP_END);
}

class Win32ProgramEntry : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        gf_setMainWindow(nullptr);  // the entry installs its own
        l_windowSeenByTheStartUp = false;
    }
    void TearDown() override
    {
        gf_clearErrorAndStatus();
        gf_openLog();
        WindowFixture::TearDown();
    }
};

TEST_F(Win32ProgramEntry, TheEntryRunsTheProgramInItsWindowAndSavesItsPosition)
{
    ::testing::internal::CaptureStdout();
    const int code = gf_programEntry(&lf_windowCheckingStartUp);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(l_windowSeenByTheStartUp) << "the window of class and title Tarnwick_P3D exists";
    EXPECT_EQ(out.find("no display"), std::string::npos) << out;
    EXPECT_EQ(valueInFile("MAIN_WINDOW_X"), "400") << "the position saved at the end";
    EXPECT_EQ(valueInFile("MAIN_WINDOW_Y"), "20");
    EXPECT_EQ(::FindWindowW(L"Tarnwick_P3D", L"Tarnwick_P3D"), nullptr) << "no window is left after the entry";
}

}  // namespace
}  // namespace vrx::testing
