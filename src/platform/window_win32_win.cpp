// The Win32 host: the main window of the class "Tarnwick_P3D" with native check boxes, push buttons and
// subclassed edit controls at the facade's bounds, painted with GDI from a memory DC.
//
// Thread rules: worker threads only write the facade; its back end wakes this thread with one posted
// private message until the work is taken, and never sends or waits. Everything below that touches a
// window runs on the thread that opened it.
#include "platform/window_win32.h"
#include "platform/wide_text.h"
#include "platform/window.h"
#include "platform/window_host.h"

// After the facade's headers: <windows.h> makes WM_CLOSE and WM_APP macros of the same values.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vrx::platform {

namespace {

// Wakes the window thread; the program's own messages (WM_APP + 1, + 2) come through the facade.
constexpr UINT kWakeMessage = WM_APP + 0x100;
// Takes work that a refused wake post (a full message queue) left behind.
constexpr UINT_PTR kSafetyTimer = 1;
constexpr UINT kSafetyPeriodMs = 1000;
constexpr DWORD kFrameStyle = WS_CAPTION | WS_SYSMENU;
constexpr int kOuterWidth = 880;
constexpr int kOuterHeight = 516;
constexpr COLORREF kLightBlue = RGB(153, 204, 255);
constexpr std::uintptr_t kEnter = 13;

// Faces in the order tried. Tahoma at 11 px is the Windows dialog font (8 pt at 96 dpi) and narrower
// than DejaVu Sans, Segoe UI follows, DejaVu Sans is what wine finds through fontconfig.
constexpr const wchar_t* kFaces[] = {L"Tahoma", L"Segoe UI", L"DejaVu Sans"};
// The largest pixel height is taken whose sample is no wider than in DejaVu Sans at 11 px (the Linux
// window's font, with which every text of the layout fits its place) and whose cell fits an edit
// control (16 pixels with its border).
constexpr const wchar_t* kSample = L"The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kSampleWidth = 530;
constexpr int kMaxCellHeight = 14;
constexpr int kMinPixelHeight = 9;
constexpr int kMaxPixelHeight = 14;

COLORREF lf_colour(Rgb rgb)
{
    return RGB(rgb.r, rgb.g, rgb.b);
}

HFONT lf_createFont(const wchar_t* face, int pixelHeight)
{
    return ::CreateFontW(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
}

int CALLBACK lf_faceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool lf_faceExists(HDC dc, const wchar_t* face)
{
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    ::EnumFontFamiliesExW(dc, &wanted, &lf_faceFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

struct FontChoice {
    std::wstring face;
    int pixelHeight = 0;
};

FontChoice lf_chooseFont(HDC dc)
{
    FontChoice choice{kFaces[0], 11};
    for (const wchar_t* face : kFaces) {
        if (lf_faceExists(dc, face)) {
            choice.face = face;
            break;
        }
    }
    choice.pixelHeight = kMinPixelHeight;
    for (int height = kMaxPixelHeight; height > kMinPixelHeight; --height) {
        const HFONT font = lf_createFont(choice.face.c_str(), height);
        const HGDIOBJ previous = ::SelectObject(dc, font);
        SIZE size{};
        TEXTMETRICW metrics{};
        const bool measured = ::GetTextExtentPoint32W(dc, kSample, ::lstrlenW(kSample), &size) != 0 &&
                              ::GetTextMetricsW(dc, &metrics) != 0;
        ::SelectObject(dc, previous);
        ::DeleteObject(font);
        if (measured && size.cx <= kSampleWidth && metrics.tmHeight <= kMaxCellHeight) {
            choice.pixelHeight = height;
            break;
        }
    }
    return choice;
}

class GdiPainter : public Painter {
public:
    GdiPainter(HDC dc, HFONT font) : m_dc(dc), m_previousFont(::SelectObject(dc, font))
    {
        m_previousPen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
        ::SetBkMode(dc, TRANSPARENT);
    }
    ~GdiPainter() override
    {
        ::SelectObject(m_dc, m_previousPen);
        ::SelectObject(m_dc, m_previousFont);
    }
    GdiPainter(const GdiPainter&) = delete;
    GdiPainter& operator=(const GdiPainter&) = delete;

    void fillRect(const Rect& rect, Rgb colour) override
    {
        const RECT r{rect.left, rect.top, rect.right, rect.bottom};
        ::SetDCBrushColor(m_dc, lf_colour(colour));
        ::FillRect(m_dc, &r, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
    }
    void drawLine(int x1, int y1, int x2, int y2, Rgb colour) override
    {
        ::SetDCPenColor(m_dc, lf_colour(colour));
        ::MoveToEx(m_dc, x1, y1, nullptr);
        ::LineTo(m_dc, x2, y2);
        // LineTo leaves out the end point; the lines of the layout include it.
        ::SetPixelV(m_dc, x2, y2, lf_colour(colour));
    }
    void drawText(int x, int y, std::string_view text, Rgb colour) override
    {
        const std::wstring wide = wideFromUtf8(text);
        ::SetTextColor(m_dc, lf_colour(colour));
        ::TextOutW(m_dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
    }

private:
    HDC m_dc;
    HGDIOBJ m_previousFont;
    HGDIOBJ m_previousPen = nullptr;
};

class Win32BackEnd : public WindowBackEnd {
public:
    void wake() override
    {
        // Any thread; a post never waits for the window thread. Before the window exists the work
        // waits for open(), which takes it.
        if (const HWND window = hwnd.load()) {
            ::PostMessageW(window, kWakeMessage, 0, 0);
        }
    }
    std::atomic<HWND> hwnd{nullptr};
};

class Win32Host;

// What an edit control's subclass procedure needs.
struct EditRecord {
    Win32Host* host = nullptr;
    std::uint16_t id = 0;
    WNDPROC previous = nullptr;
};

LRESULT CALLBACK lf_mainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK lf_editProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

class Win32Host : public WindowHost {
public:
    Win32Host() : m_backEnd(std::make_shared<Win32BackEnd>()), m_window(std::make_shared<Window>(m_backEnd))
    {
        m_measureDc = ::CreateCompatibleDC(nullptr);
        m_fontChoice = lf_chooseFont(m_measureDc);
        m_font = lf_createFont(m_fontChoice.face.c_str(), m_fontChoice.pixelHeight);
        m_previousMeasureFont = ::SelectObject(m_measureDc, m_font);
    }

    ~Win32Host() override
    {
        m_backEnd->hwnd = nullptr;
        if (m_hwnd != nullptr) {
            ::KillTimer(m_hwnd, kSafetyTimer);
            ::DestroyWindow(m_hwnd);  // and its controls
            m_hwnd = nullptr;
        }
        lf_releaseBuffer();
        ::SelectObject(m_measureDc, m_previousMeasureFont);
        ::DeleteDC(m_measureDc);
        ::DeleteObject(m_font);
    }

    Win32Host(const Win32Host&) = delete;
    Win32Host& operator=(const Win32Host&) = delete;

    const std::shared_ptr<Window>& window() const override { return m_window; }

    bool open(const std::string& title, int x, int y) override
    {
        if (m_hwnd != nullptr) {
            return false;
        }
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        const std::wstring name = wideFromUtf8(title);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &lf_mainProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = name.c_str();
        // A class registered by an earlier host of this process is the same class.
        ::RegisterClassExW(&windowClass);
        // The controls are children that paint themselves: the paint leaves them out.
        const HWND hwnd = ::CreateWindowExW(0, name.c_str(), name.c_str(), kFrameStyle | WS_CLIPCHILDREN, x, y,
                                            kOuterWidth, kOuterHeight, nullptr, nullptr, instance, this);
        if (hwnd == nullptr) {
            return false;
        }
        m_hwnd = hwnd;
        m_backEnd->hwnd = hwnd;
        ::SetTimer(hwnd, kSafetyTimer, kSafetyPeriodMs, nullptr);
        lf_takeWork();
        ::ShowWindow(hwnd, SW_SHOW);
        return ::UpdateWindow(hwnd) != 0;
    }

    int run(const WindowEvents& events) override
    {
        m_events = events;
        m_quitRequested = false;
        m_running = true;
        // Messages posted before the loop ran, in their order.
        for (const WindowMessage& message : std::exchange(m_early, {})) {
            lf_deliver(message);
        }
        lf_takeWork();
        // A quit asked for by then has posted its WM_QUIT: the loop takes it, so that none is left
        // in the thread's queue for a later loop.
        MSG msg{};
        BOOL got = 0;
        while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        const int code = m_quitRequested || got < 0 ? m_code : static_cast<int>(msg.wParam);
        m_running = false;
        m_events = {};
        if (m_hwnd != nullptr) {
            ::ShowWindow(m_hwnd, SW_HIDE);
        }
        return code;
    }

    void quit(int code) override
    {
        m_code = code;
        if (m_running && !m_quitRequested) {
            ::PostQuitMessage(code);
        }
        m_quitRequested = true;
    }

    ScreenPoint position() const override
    {
        RECT rect{};
        if (m_hwnd == nullptr || ::GetWindowRect(m_hwnd, &rect) == 0) {
            return {};
        }
        return {rect.left, rect.top};
    }

    void repaintNow() override
    {
        if (m_hwnd != nullptr) {
            ::RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            ::GdiFlush();
        }
    }

    int textWidth(std::string_view text) const override
    {
        const std::wstring wide = wideFromUtf8(text);
        SIZE size{};
        if (::GetTextExtentPoint32W(m_measureDc, wide.c_str(), static_cast<int>(wide.size()), &size) == 0) {
            return 0;
        }
        return size.cx;
    }

    std::optional<ControlState> shownControl(std::uint16_t id) const override
    {
        std::optional<ControlState> state = m_window->control(id);
        const auto found = m_controls.find(id);
        if (!state || found == m_controls.end()) {
            return state;
        }
        const HWND control = found->second;
        state->enabled = ::IsWindowEnabled(control) != 0;
        switch (state->type) {
        case ControlType::Edit:
            state->text = utf8FromWide(lf_windowText(control));
            break;
        case ControlType::CheckBox:
            state->checked = ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
            break;
        case ControlType::PushButton:
            state->caption = utf8FromWide(lf_windowText(control));
            break;
        }
        return state;
    }

    HWND hwnd() const { return m_hwnd; }
    Win32Font font() const { return {utf8FromWide(m_fontChoice.face), m_fontChoice.pixelHeight}; }

    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case kWakeMessage:
        case WM_TIMER:
            lf_takeWork();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            const HDC dc = ::BeginPaint(window, &paint);
            if (dc != nullptr) {
                lf_paintInto(dc, paint.rcPaint);
            }
            ::EndPaint(window, &paint);
            return 0;
        }
        case WM_PRINTCLIENT: {
            RECT client{};
            ::GetClientRect(window, &client);
            lf_paintInto(reinterpret_cast<HDC>(wParam), client);
            return 0;
        }
        case WM_ERASEBKGND:
            // The paint covers the whole client area from its memory DC: no erase, no flicker.
            return 1;
        case WM_CLOSE:
            // Only the program decides; the window stays until it quits.
            lf_deliver({WM_CLOSE, 0, 0});
            lf_takeWork();
            return 0;
        case WM_COMMAND: {
            // Clicks of check boxes and buttons only; an edit control's notifications are its own.
            const auto id = static_cast<std::uint16_t>(LOWORD(wParam));
            if (lParam != 0 && HIWORD(wParam) == BN_CLICKED && lf_isButton(id)) {
                lf_deliver({static_cast<std::uint32_t>(WM_COMMAND), id, 0});
                lf_takeWork();
            }
            return 0;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC: {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetBkMode(dc, OPAQUE);
            ::SetBkColor(dc, kLightBlue);
            ::SetDCBrushColor(dc, kLightBlue);
            return reinterpret_cast<LRESULT>(::GetStockObject(DC_BRUSH));
        }
        case WM_DESTROY:
            if (m_running) {
                ::PostQuitMessage(0);
            }
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
        }
    }

    // Enter in an edit control: its text goes into the state table, then to the program.
    void enter(std::uint16_t id, HWND edit)
    {
        m_window->setText(id, utf8FromWide(lf_windowText(edit)));
        if (m_events.control) {
            m_events.control(id, {static_cast<std::uint32_t>(WM_CHAR), kEnter, 0});
        }
        lf_takeWork();
    }

private:
    static std::wstring lf_windowText(HWND window)
    {
        std::wstring text(static_cast<std::size_t>(std::max(0, ::GetWindowTextLengthW(window))) + 1, L'\0');
        const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
        text.resize(static_cast<std::size_t>(std::max(0, length)));
        return text;
    }

    bool lf_isButton(std::uint16_t id) const
    {
        const std::optional<ControlState> state = m_window->control(id);
        return m_controls.contains(id) && state &&
               (state->type == ControlType::CheckBox || state->type == ControlType::PushButton);
    }

    void lf_deliver(const WindowMessage& message)
    {
        if (!m_running) {
            m_early.push_back(message);
        } else if (m_events.message) {
            m_events.message(message);
        }
    }

    void lf_releaseBuffer()
    {
        if (m_bufferDc != nullptr) {
            ::SelectObject(m_bufferDc, m_previousBitmap);
            ::DeleteObject(m_buffer);
            ::DeleteDC(m_bufferDc);
            m_bufferDc = nullptr;
            m_buffer = nullptr;
        }
    }

    // The whole client area is painted into the memory DC, then the dirty part is copied at once.
    void lf_paintInto(HDC target, const RECT& dirty)
    {
        RECT client{};
        ::GetClientRect(m_hwnd, &client);
        const Rect area = m_window->clientArea();
        const int width = std::max<int>(client.right, area.right);
        const int height = std::max<int>(client.bottom, area.bottom);
        if (m_bufferDc == nullptr || width != m_bufferWidth || height != m_bufferHeight) {
            lf_releaseBuffer();
            m_bufferDc = ::CreateCompatibleDC(target);
            m_buffer = ::CreateCompatibleBitmap(target, width, height);
            m_previousBitmap = ::SelectObject(m_bufferDc, m_buffer);
            m_bufferWidth = width;
            m_bufferHeight = height;
        }
        const RECT all{0, 0, width, height};
        ::FillRect(m_bufferDc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        {
            GdiPainter painter(m_bufferDc, m_font);
            m_window->paint(painter, {dirty.left, dirty.top, dirty.right, dirty.bottom});
        }
        ::BitBlt(target, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top, m_bufferDc,
                 dirty.left, dirty.top, SRCCOPY);
    }

    HWND lf_createControl(std::uint16_t id, const ControlState& state)
    {
        const Rect& b = state.bounds;
        const wchar_t* windowClass = L"BUTTON";
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        std::wstring text;
        switch (state.type) {
        case ControlType::CheckBox:
            // Not an automatic box: the program sets the mark.
            style |= BS_CHECKBOX;
            break;
        case ControlType::PushButton:
            style |= BS_PUSHBUTTON;
            text = wideFromUtf8(state.caption);
            break;
        case ControlType::Edit:
            windowClass = L"EDIT";
            style |= WS_BORDER | ES_LEFT | ES_AUTOHSCROLL;
            break;
        }
        const HWND control = ::CreateWindowExW(0, windowClass, text.c_str(), style, b.left, b.top, b.right - b.left,
                                               b.bottom - b.top, m_hwnd,
                                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                               ::GetModuleHandleW(nullptr), nullptr);
        if (control == nullptr) {
            return nullptr;
        }
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        if (state.type == ControlType::Edit) {
            auto record = std::make_unique<EditRecord>();
            record->host = this;
            record->id = id;
            ::SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record.get()));
            record->previous = reinterpret_cast<WNDPROC>(
                ::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&lf_editProc)));
            m_edits.emplace(id, std::move(record));
        }
        m_controls.emplace(id, control);
        return control;
    }

    void lf_applyControl(std::uint16_t id)
    {
        const std::optional<ControlState> state = m_window->control(id);
        if (!state) {
            return;
        }
        const auto found = m_controls.find(id);
        const HWND control = found == m_controls.end() ? lf_createControl(id, *state) : found->second;
        if (control == nullptr) {
            return;
        }
        if ((::IsWindowEnabled(control) != 0) != state->enabled) {
            ::EnableWindow(control, state->enabled ? TRUE : FALSE);
        }
        if (state->type == ControlType::Edit) {
            const std::wstring wanted = wideFromUtf8(state->text);
            if (lf_windowText(control) != wanted) {
                ::SetWindowTextW(control, wanted.c_str());
            }
        } else if (state->type == ControlType::CheckBox) {
            ::SendMessageW(control, BM_SETCHECK, state->checked ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }

    // Takes what piled up: messages to the window procedure, control states to the controls, repaint
    // requests to the update region.
    void lf_takeWork()
    {
        if (m_hwnd == nullptr) {
            return;
        }
        while (true) {
            const WindowWork work = m_window->takeWork();
            if (work.messages.empty() && work.changedControls.empty() && work.invalidations.empty() &&
                !work.stackingChanged) {
                return;
            }
            for (const WindowMessage& message : work.messages) {
                lf_deliver(message);
            }
            for (const std::uint16_t id : work.changedControls) {
                lf_applyControl(id);
            }
            if (work.stackingChanged) {
                ::SetWindowPos(m_hwnd, m_window->alwaysOnTop() ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            }
            for (const Invalidation& invalidation : work.invalidations) {
                const RECT r{invalidation.rect.left, invalidation.rect.top, invalidation.rect.right,
                             invalidation.rect.bottom};
                ::InvalidateRect(m_hwnd, &r, invalidation.erase ? TRUE : FALSE);
            }
            // Labels beside the controls follow their states (greyed when disabled): paint them again.
            if (!work.changedControls.empty()) {
                ::InvalidateRect(m_hwnd, nullptr, FALSE);
            }
        }
    }

    const std::shared_ptr<Win32BackEnd> m_backEnd;
    const std::shared_ptr<Window> m_window;
    HWND m_hwnd = nullptr;
    std::map<std::uint16_t, HWND> m_controls;  // children of m_hwnd
    std::map<std::uint16_t, std::unique_ptr<EditRecord>> m_edits;
    std::vector<WindowMessage> m_early;
    WindowEvents m_events;
    FontChoice m_fontChoice;
    HFONT m_font = nullptr;
    HDC m_measureDc = nullptr;
    HGDIOBJ m_previousMeasureFont = nullptr;
    HDC m_bufferDc = nullptr;
    HBITMAP m_buffer = nullptr;
    HGDIOBJ m_previousBitmap = nullptr;
    int m_bufferWidth = 0;
    int m_bufferHeight = 0;
    bool m_running = false;
    bool m_quitRequested = false;
    int m_code = 0;
};

LRESULT CALLBACK lf_mainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<Win32Host*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host == nullptr || host->hwnd() != window) {
        // Messages of the creation, before CreateWindowExW has returned the handle.
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return host->handle(window, message, wParam, lParam);
}

LRESULT CALLBACK lf_editProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* record = reinterpret_cast<EditRecord*>(::GetWindowLongPtrW(edit, GWLP_USERDATA));
    if (message == WM_CHAR && wParam == kEnter) {
        record->host->enter(record->id, edit);
        return 0;  // consumed: the control does not beep
    }
    return ::CallWindowProcW(record->previous, edit, message, wParam, lParam);
}

// A top-level window can be made (wine without a display and without its null driver cannot).
bool lf_windowsAvailable()
{
    const HWND probe = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                         ::GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) {
        return false;
    }
    ::DestroyWindow(probe);
    return true;
}

}  // namespace

std::unique_ptr<WindowHost> makeDisplayHost()
{
    if (!lf_windowsAvailable()) {
        return nullptr;
    }
    return std::make_unique<Win32Host>();
}

void* win32WindowHandle(const WindowHost& host)
{
    const auto* win32 = dynamic_cast<const Win32Host*>(&host);
    return win32 != nullptr ? win32->hwnd() : nullptr;
}

Win32Font win32PaintFont(const WindowHost& host)
{
    const auto* win32 = dynamic_cast<const Win32Host*>(&host);
    return win32 != nullptr ? win32->font() : Win32Font{};
}

}  // namespace vrx::platform
