// The window without a display: the Window's state table on a back end that only counts its wake-ups,
// a painter that records what a paint draws, and the window thread's loop for tests to run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"

namespace vrx::platform {

class HeadlessBackEnd : public WindowBackEnd {
public:
    void wake() override;
    std::size_t wakeCount() const { return m_wakes.load(); }

private:
    std::atomic<std::size_t> m_wakes{0};
};

struct PaintOp {
    enum class Kind { Fill, Line, Text };
    Kind kind = Kind::Fill;
    Rect rect;             // Fill; Line: (x1, y1, x2, y2)
    std::string text;      // Text
    int x = 0;             // Text
    int y = 0;             // Text
    Rgb colour;
};

class RecordingPainter : public Painter {
public:
    void fillRect(const Rect& rect, Rgb colour) override;
    void drawLine(int x1, int y1, int x2, int y2, Rgb colour) override;
    void drawText(int x, int y, std::string_view text, Rgb colour) override;
    const std::vector<PaintOp>& ops() const { return m_ops; }

private:
    std::vector<PaintOp> m_ops;
};

class HeadlessWindow {
public:
    using MessageHandler = std::function<void(const WindowMessage&)>;

    HeadlessWindow();
    const std::shared_ptr<Window>& window() const { return m_window; }

    // The window thread's step: takes the pending work once, hands each message to the handler in
    // order and paints the requested regions into a recording painter. Returns the messages handled.
    std::size_t pumpOnce(const MessageHandler& handler);
    // Pumps until `message` has been handled or the time is up; true when it was handled.
    bool pumpUntil(std::uint32_t message, std::chrono::milliseconds timeout, const MessageHandler& handler);

    // Every message and repaint request taken so far, oldest first.
    std::vector<WindowMessage> handledMessages() const;
    std::vector<Invalidation> repaintRequests() const;
    std::vector<PaintOp> lastPaint() const;
    std::size_t paintCount() const;
    std::size_t wakeCount() const { return m_backEnd->wakeCount(); }
    // Forgets the histories (not the window's state).
    void clearHistory();

private:
    const std::shared_ptr<HeadlessBackEnd> m_backEnd;
    const std::shared_ptr<Window> m_window;
    mutable std::mutex m_mutex;
    std::vector<WindowMessage> m_handled;
    std::vector<Invalidation> m_repaints;
    std::vector<PaintOp> m_lastPaint;
    std::size_t m_paints = 0;
};

}  // namespace vrx::platform
