#include "platform/window.h"

#include <algorithm>
#include <utility>

namespace vrx::platform {

bool Rect::intersects(const Rect& other) const
{
    return !empty() && !other.empty() && left < other.right && other.left < right && top < other.bottom &&
           other.top < bottom;
}

Rect Rect::united(const Rect& other) const
{
    if (other.empty()) {
        return *this;
    }
    if (empty()) {
        return other;
    }
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

Painter::~Painter() = default;
WindowBackEnd::~WindowBackEnd() = default;

Window::Window(std::shared_ptr<WindowBackEnd> backEnd) : m_backEnd(std::move(backEnd)) {}

bool Window::lf_markPendingLocked()
{
    const bool wake = !m_workPending;
    m_workPending = true;
    m_workArrived.notify_all();
    return wake;
}

// The back end is called outside the lock, so that it may itself look at the window.
void Window::lf_wakeIfNeeded(bool wake)
{
    if (wake && m_backEnd) {
        m_backEnd->wake();
    }
}

bool Window::createControl(const ControlSpec& spec)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (spec.id == 0 || m_controls.contains(spec.id)) {
            return false;
        }
        ControlState state;
        state.type = spec.type;
        state.caption = spec.caption;
        state.bounds = spec.bounds;
        state.enabled = spec.enabled;
        if (spec.type == ControlType::Edit) {
            state.text = spec.caption;
        }
        m_controls.emplace(spec.id, std::move(state));
        m_creationOrder.push_back(spec.id);
        m_changed.push_back(spec.id);
        wake = lf_markPendingLocked();
    }
    lf_wakeIfNeeded(wake);
    return true;
}

bool Window::lf_changeControl(const ControlCall& call)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_journalOn) {
            m_journal.push_back(call);
        }
        const auto found = m_controls.find(call.id);
        if (found == m_controls.end()) {
            return false;
        }
        ControlState& state = found->second;
        bool changed = false;
        switch (call.kind) {
        case ControlCall::Kind::Check:
            changed = state.checked != call.flag;
            state.checked = call.flag;
            break;
        case ControlCall::Kind::Text:
            changed = state.text != call.text;
            state.text = call.text;
            break;
        case ControlCall::Kind::Enable:
            changed = state.enabled != call.flag;
            state.enabled = call.flag;
            break;
        }
        if (!changed) {
            return true;
        }
        if (std::find(m_changed.begin(), m_changed.end(), call.id) == m_changed.end()) {
            m_changed.push_back(call.id);
        }
        wake = lf_markPendingLocked();
    }
    lf_wakeIfNeeded(wake);
    return true;
}

bool Window::setCheck(std::uint16_t id, bool checked)
{
    return lf_changeControl({ControlCall::Kind::Check, id, {}, checked});
}

bool Window::setText(std::uint16_t id, std::string_view text)
{
    return lf_changeControl({ControlCall::Kind::Text, id, std::string(text), false});
}

bool Window::enable(std::uint16_t id, bool enabled)
{
    return lf_changeControl({ControlCall::Kind::Enable, id, {}, enabled});
}

std::optional<ControlState> Window::control(std::uint16_t id) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_controls.find(id);
    if (found == m_controls.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::uint16_t> Window::controlIds() const
{
    std::lock_guard lock(m_mutex);
    return m_creationOrder;
}

void Window::setAlwaysOnTop(bool onTop)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_alwaysOnTop == onTop) {
            return;
        }
        m_alwaysOnTop = onTop;
        m_stackingChanged = true;
        wake = lf_markPendingLocked();
    }
    lf_wakeIfNeeded(wake);
}

bool Window::alwaysOnTop() const
{
    std::lock_guard lock(m_mutex);
    return m_alwaysOnTop;
}

bool Window::post(WindowMessage message)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            return false;
        }
        m_messages.push_back(message);
        wake = lf_markPendingLocked();
    }
    lf_wakeIfNeeded(wake);
    return true;
}

void Window::invalidate(const Rect& rect, bool erase)
{
    const Rect clipped{std::max(rect.left, m_clientArea.left), std::max(rect.top, m_clientArea.top),
                       std::min(rect.right, m_clientArea.right), std::min(rect.bottom, m_clientArea.bottom)};
    if (clipped.empty()) {
        return;
    }
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        const Invalidation request{clipped, erase};
        // The same band asked for twice before the window thread looked is painted once.
        if (std::find(m_invalidations.begin(), m_invalidations.end(), request) == m_invalidations.end()) {
            m_invalidations.push_back(request);
        }
        wake = lf_markPendingLocked();
    }
    lf_wakeIfNeeded(wake);
}

WindowWork Window::takeWork()
{
    std::lock_guard lock(m_mutex);
    WindowWork work;
    work.messages.swap(m_messages);
    work.changedControls.swap(m_changed);
    std::sort(work.changedControls.begin(), work.changedControls.end());
    work.invalidations.swap(m_invalidations);
    work.stackingChanged = std::exchange(m_stackingChanged, false);
    m_workPending = false;
    return work;
}

bool Window::waitForWork(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_workArrived.wait_for(lock, timeout, [this] { return m_workPending; });
}

void Window::setPaintHandler(PaintHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_paint = std::move(handler);
}

void Window::paint(Painter& painter, const Rect& dirty) const
{
    PaintHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_paint;
    }
    if (handler) {
        handler(painter, dirty);
    }
}

void Window::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

bool Window::closed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void Window::setJournal(bool on)
{
    std::lock_guard lock(m_mutex);
    m_journalOn = on;
    if (!on) {
        m_journal.clear();
    }
}

std::vector<ControlCall> Window::journal() const
{
    std::lock_guard lock(m_mutex);
    return m_journal;
}

}  // namespace vrx::platform
