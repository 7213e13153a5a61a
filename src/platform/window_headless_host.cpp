// The headless host: the window thread's loop over the facade without a display. Repaint requests are
// taken and dropped (nothing is shown); the program reports what changed in afterWork.
#include <atomic>
#include <chrono>
#include "platform/close_requests.h"
#include "platform/window_headless.h"
#include "platform/window_host.h"

namespace vrx::platform {

WindowHost::~WindowHost() = default;

namespace {

using namespace std::chrono_literals;

class HeadlessHost : public WindowHost {
public:
    HeadlessHost() : m_backEnd(std::make_shared<HeadlessBackEnd>()), m_window(std::make_shared<Window>(m_backEnd)) {}

    const std::shared_ptr<Window>& window() const override { return m_window; }

    bool open(const std::string&, int x, int y) override
    {
        m_position = {x, y};
        return true;
    }

    int run(const WindowEvents& events) override
    {
        const CloseRequests closeRequests;
        int seenSignals = CloseRequests::count();
        m_quit = false;
        while (!m_quit) {
            m_window->waitForWork(100ms);
            const WindowWork work = m_window->takeWork();
            for (const WindowMessage& message : work.messages) {
                if (events.message) {
                    events.message(message);
                }
            }
            if (const int signals = CloseRequests::count(); signals != seenSignals && !m_quit) {
                seenSignals = signals;
                if (events.message) {
                    events.message({WM_CLOSE, 0, 0});
                }
            }
            if (events.afterWork) {
                events.afterWork();
            }
        }
        return m_code;
    }

    void quit(int code) override
    {
        m_code = code;
        m_quit = true;
    }

    ScreenPoint position() const override { return m_position; }

    std::optional<ControlState> shownControl(std::uint16_t id) const override { return m_window->control(id); }

    // No font without a display: an estimate of 7 pixels per character, the widest average advance
    // of the real window's font.
    int textWidth(std::string_view text) const override
    {
        int characters = 0;
        for (const char c : text) {
            characters += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
        }
        return 7 * characters;
    }

    void repaintNow() override
    {
        RecordingPainter painter;
        m_window->paint(painter, m_window->clientArea());
    }

private:
    const std::shared_ptr<HeadlessBackEnd> m_backEnd;
    const std::shared_ptr<Window> m_window;
    ScreenPoint m_position;
    bool m_quit = false;
    int m_code = 0;
};

}  // namespace

std::unique_ptr<WindowHost> makeHeadlessHost()
{
    return std::make_unique<HeadlessHost>();
}

}  // namespace vrx::platform
