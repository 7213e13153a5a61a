// The Win32 host on the window thread: the class and frame, the native controls at the facade's
// bounds, clicks and keys as the program's window procedures get them, the close box, the paint.
#include "window_win32_host.h"

#include <algorithm>
#include <cwchar>

namespace vrx::platform::testing {
namespace {

constexpr std::uint16_t kCheckBox = 32779;
constexpr std::uint16_t kButton = 32838;
constexpr std::uint16_t kEdit = 32821;
constexpr std::uint16_t kDisabledEdit = 32808;

class Win32Host : public Win32HostFixture {
protected:
    void SetUp() override
    {
        Win32HostFixture::SetUp();
        if (!m_host) {
            return;
        }
        m_window->createControl({ControlType::CheckBox, kCheckBox, "", {652, 149, 664, 161}, true});
        m_window->createControl({ControlType::PushButton, kButton, "Re-read", {758, 341, 848, 361}, true});
        m_window->createControl({ControlType::Edit, kEdit, "", {601, 315, 635, 331}, true});
        m_window->createControl({ControlType::Edit, kDisabledEdit, "", {217, 203, 241, 219}, false});
        ASSERT_TRUE(m_host->open("Tarnwick_P3D", 123, 45));
    }
};

TEST_F(Win32Host, TheFrameIsTheProgramsClassAndWindowAtTheSavedPosition)
{
    const HWND window = hwnd();
    ASSERT_NE(window, nullptr);
    wchar_t className[64] = {};
    ASSERT_GT(::GetClassNameW(window, className, 64), 0);
    EXPECT_STREQ(className, L"Tarnwick_P3D");
    EXPECT_EQ(windowText(window), L"Tarnwick_P3D");
    const auto classStyle = static_cast<UINT>(::GetClassLongPtrW(window, GCL_STYLE));
    EXPECT_EQ(classStyle & (CS_HREDRAW | CS_VREDRAW), static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(::GetClassLongPtrW(window, GCLP_HBRBACKGROUND)), ::GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(reinterpret_cast<HCURSOR>(::GetClassLongPtrW(window, GCLP_HCURSOR)),
              ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));

    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
    EXPECT_NE(style & WS_SYSMENU, 0u);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u) << "no resizing, no minimise or maximise box";
    EXPECT_NE(style & WS_VISIBLE, 0u);
    EXPECT_EQ(::GetParent(window), nullptr);
    EXPECT_EQ(::GetMenu(window), nullptr);

    RECT outer{};
    ASSERT_TRUE(::GetWindowRect(window, &outer));
    EXPECT_EQ(outer.left, 123);
    EXPECT_EQ(outer.top, 45);
    EXPECT_EQ(outer.right - outer.left, 880);
    EXPECT_EQ(outer.bottom - outer.top, 516);
    EXPECT_EQ(m_host->position().x, 123);
    EXPECT_EQ(m_host->position().y, 45);

    // Where the user moved it is where it is saved.
    ASSERT_TRUE(::SetWindowPos(window, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_EQ(m_host->position().x, 300);
    EXPECT_EQ(m_host->position().y, 200);
}

TEST_F(Win32Host, ControlsAreNativeChildrenAtTheFacadesBounds)
{
    struct Case {
        std::uint16_t id;
        const wchar_t* windowClass;
        DWORD typeBits;  // BS_TYPEMASK of a button
        Rect bounds;
        bool enabled;
        const wchar_t* text;
    };
    const Case cases[] = {
        {kCheckBox, L"Button", BS_CHECKBOX, {652, 149, 664, 161}, true, L""},
        {kButton, L"Button", BS_PUSHBUTTON, {758, 341, 848, 361}, true, L"Re-read"},
        {kEdit, L"Edit", 0, {601, 315, 635, 331}, true, L""},
        {kDisabledEdit, L"Edit", 0, {217, 203, 241, 219}, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const HWND child = control(c.id);
        ASSERT_NE(child, nullptr);
        wchar_t className[32] = {};
        ::GetClassNameW(child, className, 32);
        EXPECT_EQ(_wcsicmp(className, c.windowClass), 0) << "class";
        const auto style = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
        // (An edit's border is the control's own: wine takes WS_BORDER out of the style and draws it.)
        if (_wcsicmp(c.windowClass, L"Button") == 0) {
            EXPECT_EQ(style & BS_TYPEMASK, c.typeBits) << "a plain check box: the program sets the mark";
        }
        EXPECT_NE(style & WS_CHILD, 0u);
        RECT r{};
        ASSERT_TRUE(::GetWindowRect(child, &r));
        ::MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ((Rect{r.left, r.top, r.right, r.bottom}), c.bounds);
        EXPECT_EQ(::IsWindowEnabled(child) != 0, c.enabled);
        EXPECT_EQ(windowText(child), c.text);
        const std::optional<ControlState> shown = m_host->shownControl(c.id);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->enabled, c.enabled);
    }
    EXPECT_FALSE(m_host->shownControl(4711)) << "an id without a control";
}

TEST_F(Win32Host, OnlyClicksOfButtonsReachTheProgramAndEachOnce)
{
    runScript([this] {
        ::SendMessageW(control(kCheckBox), BM_CLICK, 0, 0);
        ::SendMessageW(control(kButton), BM_CLICK, 0, 0);
        // An edit control's own notifications: EN_UPDATE and EN_CHANGE, EN_SETFOCUS, EN_KILLFOCUS.
        ::SetWindowTextW(control(kEdit), L"42");
        ::SetFocus(control(kEdit));
        ::SetFocus(hwnd());
        ::SendMessageW(control(kEdit), WM_CHAR, L'7', 0);
        // A click on the check box after the edit's notifications.
        ::SendMessageW(control(kCheckBox), BM_CLICK, 0, 0);
    });
    const std::vector<WindowMessage> commands = seen(WM_COMMAND);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0], (WindowMessage{WM_COMMAND, kCheckBox, 0})) << "wParam is the control id";
    EXPECT_EQ(commands[1], (WindowMessage{WM_COMMAND, kButton, 0}));
    EXPECT_EQ(commands[2], (WindowMessage{WM_COMMAND, kCheckBox, 0}));
    EXPECT_TRUE(m_seenControls.empty()) << "a key other than Enter stays with the control";
    EXPECT_EQ(::SendMessageW(control(kCheckBox), BM_GETCHECK, 0, 0), BST_UNCHECKED)
        << "the box does not flip itself";
    EXPECT_EQ(windowText(control(kEdit)).size(), 3u) << "the typed key reached the control";
}

TEST_F(Win32Host, EnterHandsTheEditsTextToTheProgramWhichWritesItBack)
{
    m_onControl = [this](std::uint16_t id, const WindowMessage&) { m_window->setText(id, "300"); };
    runScript([this] {
        ::SetWindowTextW(control(kEdit), L"Z\u00fcrich 500");
        ::SendMessageW(control(kEdit), WM_CHAR, 13, 0);
    });
    ASSERT_EQ(m_seenControls.size(), 1u);
    EXPECT_EQ(m_seenControls[0].id, kEdit);
    EXPECT_EQ(m_seenControls[0].message, (WindowMessage{WM_CHAR, 13, 0}));
    EXPECT_EQ(m_seenControls[0].text, "Z\xc3\xbcrich 500") << "the typed text, in UTF-8, in the table by then";
    EXPECT_TRUE(seen(WM_COMMAND).empty());
    EXPECT_EQ(windowText(control(kEdit)), L"300") << "the value in effect is shown";
    EXPECT_EQ(m_host->shownControl(kEdit)->text, "300");
}

TEST_F(Win32Host, TheCloseBoxAsksTheProgramAndTheWindowStays)
{
    const int code = runScript(
        [this] {
            ::SendMessageW(hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
            ::SendMessageW(hwnd(), WM_CLOSE, 0, 0);
            EXPECT_TRUE(::IsWindow(hwnd()));
            EXPECT_TRUE(::IsWindowVisible(hwnd()));
        },
        7);
    EXPECT_EQ(code, 7) << "run() returns quit's code";
    EXPECT_EQ(seen(WM_CLOSE).size(), 2u);
    EXPECT_TRUE(::IsWindow(hwnd()));

    // The first loop took its own quit message: a second loop runs until its own quit.
    m_seen.clear();
    EXPECT_EQ(runScript([] {}, 3), 3);
    EXPECT_EQ(seen(kScriptMessage).size(), 1u);
}

TEST(Win32HostOpening, MessagesPostedBeforeTheLoopReachTheProgramFirstInOrder)
{
    // Posted before the window exists and taken by open(): kept for the loop, in their order.
    const std::unique_ptr<WindowHost> host = makeDisplayHost();
    ASSERT_NE(host, nullptr);
    host->window()->post({WM_APP + 50, 1, 0});
    host->window()->createControl({ControlType::CheckBox, kCheckBox, "", {5, 5, 17, 17}, true});
    host->window()->post({WM_APP + 50, 2, 0});
    ASSERT_TRUE(host->open("Tarnwick_P3D", 400, 20));
    EXPECT_NE(::GetDlgItem(static_cast<HWND>(win32WindowHandle(*host)), kCheckBox), nullptr);
    host->window()->post({kScriptMessage, 0, 0});
    std::vector<WindowMessage> seen;
    WindowEvents events;
    events.message = [&](const WindowMessage& message) {
        seen.push_back(message);
        if (message.message == kScriptMessage) {
            host->quit(0);
        }
    };
    EXPECT_EQ(host->run(events), 0);
    const std::vector<WindowMessage> expected{{WM_APP + 50, 1, 0}, {WM_APP + 50, 2, 0}, {kScriptMessage, 0, 0}};
    EXPECT_EQ(seen, expected);
}

TEST_F(Win32Host, ThePaintDrawsTheHandlersColoursAndTextsIntoTheClientArea)
{
    constexpr Rgb lime{50, 205, 50};
    constexpr Rgb red{255, 0, 0};
    constexpr Rgb yellow{255, 255, 0};
    constexpr Rgb black{0, 0, 0};
    constexpr Rgb white{255, 255, 255};
    std::vector<Rect> dirty;
    m_window->setPaintHandler([&](Painter& painter, const Rect& rect) {
        dirty.push_back(rect);
        painter.fillRect({0, 0, 880, 448}, black);
        painter.fillRect({397, 30, 425, 112}, red);
        painter.drawLine(0, 28, 880, 28, white);
        painter.drawLine(425, 29, 425, 112, black);
        painter.fillRect({0, 448, 880, 476}, lime);
        painter.drawText(3, 455, "Waiting for the simulator ...", yellow);
    });
    const std::unique_ptr<ClientImage> image = printClient();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->at(800, 462), lime) << "the status band";
    EXPECT_EQ(image->at(411, 45), red) << "the Sim lamp";
    EXPECT_EQ(image->at(424, 45), red);
    EXPECT_EQ(image->at(425, 45), black) << "the line between the boxes";
    EXPECT_EQ(image->at(425, 112), black) << "a line includes its end point";
    EXPECT_EQ(image->at(500, 28), white);
    EXPECT_EQ(image->at(500, 100), black);
    const int textPixels = image->count({3, 455, 200, 470}, yellow);
    EXPECT_GT(textPixels, 40) << "the status text is drawn in its colour";
    EXPECT_EQ(image->count({200, 450, 880, 476}, yellow), 0) << "and nowhere else";

    // The paint is handed the rectangle it is asked for: here the whole client area.
    ASSERT_FALSE(dirty.empty());
    EXPECT_EQ(dirty.back().left, 0);
    EXPECT_EQ(dirty.back().top, 0);
}

TEST_F(Win32Host, EditsAndCheckBoxesAreLightBlue)
{
    constexpr Rgb lightBlue{153, 204, 255};
    ClientImage image(34, 16);
    ASSERT_TRUE(image.valid());
    ::SendMessageW(control(kEdit), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(image.dc()), PRF_CLIENT | PRF_ERASEBKGND);
    EXPECT_EQ(image.at(20, 8), lightBlue) << "the edit's background";

    struct Case {
        UINT message;
        std::uint16_t id;
    };
    for (const Case c : {Case{WM_CTLCOLOREDIT, kEdit}, Case{WM_CTLCOLORSTATIC, kDisabledEdit}, Case{WM_CTLCOLORSTATIC, kCheckBox}}) {
        SCOPED_TRACE(c.id);
        ClientImage dc(4, 4);
        const auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
            hwnd(), c.message, reinterpret_cast<WPARAM>(dc.dc()), reinterpret_cast<LPARAM>(control(c.id))));
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(::GetBkColor(dc.dc()), RGB(153, 204, 255));
        EXPECT_EQ(::GetBkMode(dc.dc()), OPAQUE);
        const RECT all{0, 0, 4, 4};
        ::FillRect(dc.dc(), &all, brush);
        EXPECT_EQ(dc.at(1, 1), lightBlue) << "the brush the control fills with";
    }
}

TEST_F(Win32Host, TextsAreMeasuredInThePaintFont)
{
    const Win32Font font = win32PaintFont(*m_host);
    EXPECT_FALSE(font.face.empty());
    EXPECT_GE(font.pixelHeight, 9);
    const int one = m_host->textWidth("Max aircraft matching depth");
    EXPECT_GT(one, 0);
    EXPECT_GT(m_host->textWidth("Max aircraft matching depth and more"), one);
    EXPECT_EQ(m_host->textWidth(""), 0);
    // The paint draws with the same font: the text of that width covers exactly those columns.
    m_window->setPaintHandler([](Painter& painter, const Rect&) {
        painter.fillRect({0, 0, 880, 476}, {0, 0, 0});
        painter.drawText(10, 200, "Max aircraft matching depth", {255, 255, 255});
    });
    const std::unique_ptr<ClientImage> image = printClient();
    ASSERT_TRUE(image);
    int right = 0;
    for (int x = 10; x < 400; ++x) {
        for (int y = 200; y < 220; ++y) {
            const Rgb c = image->at(x, y);
            if (c.r > 64 || c.g > 64 || c.b > 64) {
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GT(right, 10 + one / 2);
    EXPECT_LE(right, 10 + one) << "the drawn text ends within its measured width";
}

}  // namespace
}  // namespace vrx::platform::testing
