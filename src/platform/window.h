// The main window as the program sees it: a state table of child controls addressed by their 16-bit id
// (check boxes, edit boxes, push buttons), a queue of posted messages and the regions to repaint.
//
// Every member may be called from any thread and never waits for the window thread: a caller writes the
// locked state and the back end is woken once, however many changes pile up before the window thread
// takes them (takeWork). The toolkit behind it is a WindowBackEnd: the headless one of
// platform/window_headless.h for tests, a real toolkit for the program.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrx::platform {

// Private messages of the program (WM_APP + n).
inline constexpr std::uint32_t WM_APP = 0x8000;
inline constexpr std::uint32_t WM_APP_START_UP = WM_APP + 1;  // run the start-up thread
inline constexpr std::uint32_t WM_APP_END = WM_APP + 2;       // save the window position and quit
// The close button of the window's caption.
inline constexpr std::uint32_t WM_CLOSE = 0x0010;

// Client coordinates; right and bottom are exclusive.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    bool intersects(const Rect& other) const;
    // The smallest rectangle holding both; an empty one adds nothing.
    Rect united(const Rect& other) const;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// What a paint handler draws with; implemented by each back end.
class Painter {
public:
    virtual ~Painter();
    virtual void fillRect(const Rect& rect, Rgb colour) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2, Rgb colour) = 0;
    // The top-left corner of the UTF-8 text at (x, y), transparent background.
    virtual void drawText(int x, int y, std::string_view text, Rgb colour) = 0;
};

enum class ControlType { CheckBox, PushButton, Edit };

struct ControlSpec {
    ControlType type = ControlType::CheckBox;
    std::uint16_t id = 0;
    std::string caption;
    Rect bounds;
    bool enabled = false;
};

struct ControlState {
    ControlType type = ControlType::CheckBox;
    std::string caption;
    Rect bounds;
    bool enabled = false;
    bool checked = false;
    std::string text;  // edit boxes; the caption stays the creation text
};

struct WindowMessage {
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    friend bool operator==(const WindowMessage&, const WindowMessage&) = default;
};

struct Invalidation {
    Rect rect;
    bool erase = true;
    friend bool operator==(const Invalidation&, const Invalidation&) = default;
};

// One change of a control's state, as asked for (journal of the headless window).
struct ControlCall {
    enum class Kind { Check, Text, Enable };
    Kind kind = Kind::Check;
    std::uint16_t id = 0;
    std::string text;   // Text
    bool flag = false;  // Check, Enable
    friend bool operator==(const ControlCall&, const ControlCall&) = default;
};

// What piled up for the window thread since it last looked.
struct WindowWork {
    std::vector<WindowMessage> messages;      // oldest first
    std::vector<std::uint16_t> changedControls;  // ids whose state changed, each once, in id order
    std::vector<Invalidation> invalidations;  // in the order asked for
    bool stackingChanged = false;             // alwaysOnTop() changed
};

class WindowBackEnd {
public:
    virtual ~WindowBackEnd();
    // Any thread: the window has work. Called once until the window thread takes the work.
    virtual void wake() = 0;
};

using PaintHandler = std::function<void(Painter&, const Rect& dirty)>;

class Window {
public:
    explicit Window(std::shared_ptr<WindowBackEnd> backEnd);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates a control; false when the id is 0 or already taken.
    bool createControl(const ControlSpec& spec);
    // The setters return false for an id without a control (nothing changes then).
    bool setCheck(std::uint16_t id, bool checked);
    bool setText(std::uint16_t id, std::string_view text);
    bool enable(std::uint16_t id, bool enabled);
    std::optional<ControlState> control(std::uint16_t id) const;
    // Ids of the created controls in creation order.
    std::vector<std::uint16_t> controlIds() const;

    // Keeps the window above all other windows, or makes it an ordinary one.
    void setAlwaysOnTop(bool onTop);
    bool alwaysOnTop() const;

    // Queues a message for the window thread; false after close().
    bool post(WindowMessage message);
    // Asks for the rectangle to be painted again (clipped to the client area; an empty one is ignored).
    void invalidate(const Rect& rect, bool erase = true);

    // Window thread: takes what piled up and lets the next change wake the back end again.
    WindowWork takeWork();
    // Waits until work is pending or the time is up; true when work is pending.
    bool waitForWork(std::chrono::milliseconds timeout) const;
    // The paint of the client area, run by the back end on the window thread.
    void setPaintHandler(PaintHandler handler);
    void paint(Painter& painter, const Rect& dirty) const;

    // No more messages are accepted; pending ones stay to be taken.
    void close();
    bool closed() const;

    // Keeps every control call in a journal (tests).
    void setJournal(bool on);
    std::vector<ControlCall> journal() const;

    const Rect& clientArea() const { return m_clientArea; }

private:
    // Caller holds m_mutex; returns whether the back end must be woken.
    bool lf_markPendingLocked();
    void lf_wakeIfNeeded(bool wake);
    bool lf_changeControl(const ControlCall& call);

    const std::shared_ptr<WindowBackEnd> m_backEnd;
    const Rect m_clientArea{0, 0, 880, 476};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_workArrived;
    std::map<std::uint16_t, ControlState> m_controls;
    std::vector<std::uint16_t> m_creationOrder;
    std::vector<WindowMessage> m_messages;
    std::vector<std::uint16_t> m_changed;
    std::vector<Invalidation> m_invalidations;
    bool m_workPending = false;
    bool m_alwaysOnTop = false;
    bool m_stackingChanged = false;
    bool m_closed = false;
    bool m_journalOn = false;
    std::vector<ControlCall> m_journal;
    PaintHandler m_paint;
};

}  // namespace vrx::platform
