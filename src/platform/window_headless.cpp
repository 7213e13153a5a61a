#include "platform/window_headless.h"

namespace vrx::platform {

void HeadlessBackEnd::wake()
{
    ++m_wakes;
}

void RecordingPainter::fillRect(const Rect& rect, Rgb colour)
{
    m_ops.push_back({PaintOp::Kind::Fill, rect, {}, 0, 0, colour});
}

void RecordingPainter::drawLine(int x1, int y1, int x2, int y2, Rgb colour)
{
    m_ops.push_back({PaintOp::Kind::Line, {x1, y1, x2, y2}, {}, 0, 0, colour});
}

void RecordingPainter::drawText(int x, int y, std::string_view text, Rgb colour)
{
    m_ops.push_back({PaintOp::Kind::Text, {}, std::string(text), x, y, colour});
}

HeadlessWindow::HeadlessWindow()
    : m_backEnd(std::make_shared<HeadlessBackEnd>()), m_window(std::make_shared<Window>(m_backEnd))
{
}

std::size_t HeadlessWindow::pumpOnce(const MessageHandler& handler)
{
    WindowWork work = m_window->takeWork();
    {
        std::lock_guard lock(m_mutex);
        m_handled.insert(m_handled.end(), work.messages.begin(), work.messages.end());
        m_repaints.insert(m_repaints.end(), work.invalidations.begin(), work.invalidations.end());
    }
    // Handlers run without the lock: they may post, repaint or change controls themselves.
    for (const WindowMessage& message : work.messages) {
        if (handler) {
            handler(message);
        }
    }
    Rect dirty;
    for (const Invalidation& request : work.invalidations) {
        dirty = dirty.united(request.rect);
    }
    if (!dirty.empty()) {
        RecordingPainter painter;
        m_window->paint(painter, dirty);
        std::lock_guard lock(m_mutex);
        m_lastPaint = painter.ops();
        ++m_paints;
    }
    return work.messages.size();
}

bool HeadlessWindow::pumpUntil(std::uint32_t message, std::chrono::milliseconds timeout,
                               const MessageHandler& handler)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool seen = false;
    const MessageHandler watch = [&](const WindowMessage& m) {
        if (handler) {
            handler(m);
        }
        seen = seen || m.message == message;
    };
    while (true) {
        pumpOnce(watch);
        if (seen) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        m_window->waitForWork(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                              std::chrono::milliseconds(1));
    }
}

std::vector<WindowMessage> HeadlessWindow::handledMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_handled;
}

std::vector<Invalidation> HeadlessWindow::repaintRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_repaints;
}

std::vector<PaintOp> HeadlessWindow::lastPaint() const
{
    std::lock_guard lock(m_mutex);
    return m_lastPaint;
}

std::size_t HeadlessWindow::paintCount() const
{
    std::lock_guard lock(m_mutex);
    return m_paints;
}

void HeadlessWindow::clearHistory()
{
    std::lock_guard lock(m_mutex);
    m_handled.clear();
    m_repaints.clear();
    m_lastPaint.clear();
    m_paints = 0;
}

}  // namespace vrx::platform
