// The Win32 host opened on the test's thread, with what its loop hands to the program recorded, a
// script run inside the loop, and the client area rendered into a DIB.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/window_host.h"
#include "platform/window_win32.h"

// After the facade's headers: <windows.h> makes WM_CLOSE and WM_APP macros of the same values.
#include <windows.h>

namespace vrx::platform::testing {

// A message the script's loop starts with (the program's own messages are WM_APP + 1 and + 2).
inline constexpr std::uint32_t kScriptMessage = WM_APP + 40;

struct Seen {
    WindowMessage message;
    DWORD thread = 0;
};

struct SeenControl {
    std::uint16_t id = 0;
    WindowMessage message;
    std::string text;  // the state table's text of the control at that moment
};

// A 32-bit top-down DIB of the client area's size.
class ClientImage {
public:
    ClientImage(int width, int height) : m_width(width), m_height(height)
    {
        m_dc = ::CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_bitmap = ::CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        m_previous = ::SelectObject(m_dc, m_bitmap);
        // A colour no paint uses, so that a pixel nobody painted shows.
        const RECT all{0, 0, width, height};
        const HBRUSH unpainted = ::CreateSolidBrush(RGB(1, 2, 3));
        ::FillRect(m_dc, &all, unpainted);
        ::DeleteObject(unpainted);
    }
    ~ClientImage()
    {
        ::SelectObject(m_dc, m_previous);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc);
    }
    ClientImage(const ClientImage&) = delete;
    ClientImage& operator=(const ClientImage&) = delete;

    HDC dc() const { return m_dc; }
    bool valid() const { return m_bits != nullptr; }
    Rgb at(int x, int y) const
    {
        ::GdiFlush();
        const auto pixel = static_cast<const std::uint32_t*>(m_bits)[static_cast<std::size_t>(y) * m_width + x];
        return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                static_cast<std::uint8_t>(pixel)};
    }
    // How many pixels of the rectangle have the colour.
    int count(const Rect& rect, Rgb colour) const
    {
        int n = 0;
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left; x < rect.right; ++x) {
                n += at(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    void* m_bits = nullptr;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

inline std::wstring windowText(HWND window)
{
    wchar_t buffer[512] = {};
    ::GetWindowTextW(window, buffer, 512);
    return buffer;
}

class Win32HostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host = makeDisplayHost();
        ASSERT_NE(m_host, nullptr) << "no window can be made: the wine prefix needs its null display driver";
        m_window = m_host->window();
        m_windowThread = ::GetCurrentThreadId();
    }

    HWND hwnd() const { return static_cast<HWND>(win32WindowHandle(*m_host)); }
    HWND control(std::uint16_t id) const { return ::GetDlgItem(hwnd(), id); }

    // Runs the host's loop; the script runs inside it on the window thread, then the loop ends with
    // the code. Returns run()'s result.
    int runScript(const std::function<void()>& script, int code = 0)
    {
        WindowEvents events;
        events.message = [this, script, code](const WindowMessage& message) {
            m_seen.push_back({message, ::GetCurrentThreadId()});
            if (m_onMessage) {
                m_onMessage(message);
            }
            if (message.message == kScriptMessage) {
                if (script) {
                    script();
                }
                m_host->quit(code);
            }
        };
        events.control = [this](std::uint16_t id, const WindowMessage& message) {
            const std::optional<ControlState> state = m_window->control(id);
            m_seenControls.push_back({id, message, state ? state->text : std::string()});
            if (m_onControl) {
                m_onControl(id, message);
            }
        };
        m_window->post({kScriptMessage, 0, 0});
        return m_host->run(events);
    }

    // The messages of one kind the program was handed.
    std::vector<WindowMessage> seen(std::uint32_t message) const
    {
        std::vector<WindowMessage> out;
        for (const Seen& s : m_seen) {
            if (s.message.message == message) {
                out.push_back(s.message);
            }
        }
        return out;
    }

    // The client area as the window paints it (PrintWindow with PW_CLIENTONLY: WM_PRINTCLIENT).
    std::unique_ptr<ClientImage> printClient() const
    {
        auto image = std::make_unique<ClientImage>(880, 476);
        if (!image->valid() || ::PrintWindow(hwnd(), image->dc(), PW_CLIENTONLY) == 0) {
            return nullptr;
        }
        return image;
    }

    std::unique_ptr<WindowHost> m_host;
    std::shared_ptr<Window> m_window;
    DWORD m_windowThread = 0;
    std::vector<Seen> m_seen;
    std::vector<SeenControl> m_seenControls;
    std::function<void(const WindowMessage&)> m_onMessage;
    std::function<void(std::uint16_t, const WindowMessage&)> m_onControl;
};

}  // namespace vrx::platform::testing
