// The window facade and its headless back end: control state table, messages, repaint requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace vrx::platform {
namespace {

ControlSpec lf_spec(ControlType type, std::uint16_t id, std::string caption, bool enabled = false)
{
    return {type, id, std::move(caption), {10, 20, 22, 32}, enabled};
}

TEST(Window, ControlsAreKeptByIdWithTheirState)
{
    HeadlessWindow headless;
    Window& window = *headless.window();
    ASSERT_TRUE(window.createControl(lf_spec(ControlType::CheckBox, 32779, "Log", true)));
    ASSERT_TRUE(window.createControl(lf_spec(ControlType::Edit, 32821, "")));
    ASSERT_TRUE(window.createControl(lf_spec(ControlType::PushButton, 32838, "Re-read")));

    EXPECT_FALSE(window.createControl(lf_spec(ControlType::Edit, 32821, "again"))) << "an id is taken once";
    EXPECT_FALSE(window.createControl(lf_spec(ControlType::Edit, 0, ""))) << "0 is no control id";
    EXPECT_EQ(window.controlIds(), (std::vector<std::uint16_t>{32779, 32821, 32838}));

    struct Case {
        const char* what;
        bool (*apply)(Window&);
        std::uint16_t id;
        bool expectedResult;
    };
    const Case cases[] = {
        {"check", [](Window& w) { return w.setCheck(32779, true); }, 32779, true},
        {"text", [](Window& w) { return w.setText(32821, "-1"); }, 32821, true},
        {"enable", [](Window& w) { return w.enable(32838, true); }, 32838, true},
        {"unknown id", [](Window& w) { return w.setText(4711, "x"); }, 4711, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.apply(window), c.expectedResult) << c.what;
    }

    const auto box = window.control(32779);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->type, ControlType::CheckBox);
    EXPECT_EQ(box->caption, "Log");
    EXPECT_TRUE(box->checked);
    EXPECT_TRUE(box->enabled);
    EXPECT_EQ(box->bounds, (Rect{10, 20, 22, 32}));
    EXPECT_EQ(window.control(32821)->text, "-1");
    EXPECT_TRUE(window.control(32838)->enabled);
    EXPECT_FALSE(window.control(4711));
}

TEST(Window, WorkPilesUpAndWakesTheBackEndOnce)
{
    HeadlessWindow headless;
    Window& window = *headless.window();
    window.createControl(lf_spec(ControlType::Edit, 32840, ""));
    window.takeWork();
    const std::size_t wakesBefore = headless.wakeCount();

    window.setText(32840, "EHAM");
    window.setText(32840, "EDDF");
    window.invalidate({0, 448, 880, 476});
    window.invalidate({0, 448, 880, 476});  // the same band twice is painted once
    window.invalidate({0, 112, 880, 392}, false);
    window.invalidate({0, 500, 880, 600});  // outside the client area: ignored
    window.post({WM_APP_START_UP, 0, 0});
    window.post({WM_APP_END, 1, 2});
    EXPECT_EQ(headless.wakeCount(), wakesBefore + 1) << "one wake-up for everything that piled up";

    const WindowWork work = window.takeWork();
    EXPECT_EQ(work.messages, (std::vector<WindowMessage>{{WM_APP_START_UP, 0, 0}, {WM_APP_END, 1, 2}}));
    EXPECT_EQ(work.changedControls, (std::vector<std::uint16_t>{32840}));
    EXPECT_EQ(work.invalidations,
              (std::vector<Invalidation>{{{0, 448, 880, 476}, true}, {{0, 112, 880, 392}, false}}));
    EXPECT_EQ(window.control(32840)->text, "EDDF");

    window.setText(32840, "EDDF");  // no change: nothing to do, no wake-up
    EXPECT_EQ(headless.wakeCount(), wakesBefore + 1);
    window.setText(32840, "LOWW");
    EXPECT_EQ(headless.wakeCount(), wakesBefore + 2) << "after takeWork the next change wakes again";
}

TEST(Window, PostAfterCloseIsRefusedButPendingMessagesStay)
{
    HeadlessWindow headless;
    Window& window = *headless.window();
    EXPECT_TRUE(window.post({WM_CLOSE, 0, 0}));
    window.close();
    EXPECT_TRUE(window.closed());
    EXPECT_FALSE(window.post({WM_APP_END, 0, 0}));
    std::vector<std::uint32_t> handled;
    EXPECT_EQ(headless.pumpOnce([&](const WindowMessage& m) { handled.push_back(m.message); }), 1U);
    EXPECT_EQ(handled, (std::vector<std::uint32_t>{WM_CLOSE}));
}

TEST(Window, PumpHandsMessagesOverInOrderAndPaintsTheDirtyRegion)
{
    HeadlessWindow headless;
    Window& window = *headless.window();
    Rect paintedDirty;
    window.setPaintHandler([&](Painter& painter, const Rect& dirty) {
        paintedDirty = dirty;
        painter.fillRect({0, 448, 880, 476}, {50, 205, 50});
        painter.drawLine(0, 449, 880, 449, {255, 255, 255});
        painter.drawText(3, 455, "Restarting after 3 seconds", {255, 255, 0});
    });
    window.invalidate({0, 448, 880, 476});
    window.invalidate({0, 28, 880, 112});
    std::vector<std::uint32_t> handled;
    const auto handler = [&](const WindowMessage& m) {
        handled.push_back(m.message);
        if (m.message == WM_APP_START_UP) {
            window.post({WM_APP_END, 0, 0});  // posted while handling: taken by the next pump
        }
    };
    window.post({WM_APP_START_UP, 0, 0});

    EXPECT_EQ(headless.pumpOnce(handler), 1U);
    EXPECT_EQ(handled, (std::vector<std::uint32_t>{WM_APP_START_UP}));
    EXPECT_EQ(paintedDirty, (Rect{0, 28, 880, 476})) << "the union of the requested bands";
    const std::vector<PaintOp> ops = headless.lastPaint();
    ASSERT_EQ(ops.size(), 3U);
    EXPECT_EQ(ops[0].kind, PaintOp::Kind::Fill);
    EXPECT_EQ(ops[1].kind, PaintOp::Kind::Line);
    EXPECT_EQ(ops[2].text, "Restarting after 3 seconds");
    EXPECT_EQ(ops[2].x, 3);
    EXPECT_EQ(ops[2].colour, (Rgb{255, 255, 0}));

    EXPECT_TRUE(headless.pumpUntil(WM_APP_END, std::chrono::milliseconds(100), handler));
    EXPECT_EQ(handled, (std::vector<std::uint32_t>{WM_APP_START_UP, WM_APP_END}));
    EXPECT_EQ(headless.paintCount(), 1U) << "nothing was invalidated for the second pump";
    EXPECT_EQ(headless.repaintRequests().size(), 2U);
    EXPECT_FALSE(headless.pumpUntil(WM_APP_START_UP, std::chrono::milliseconds(20), handler));
}

TEST(Window, JournalKeepsEveryControlCallWhenOn)
{
    HeadlessWindow headless;
    Window& window = *headless.window();
    window.createControl(lf_spec(ControlType::CheckBox, 32850, "ILO"));
    window.setCheck(32850, true);  // before the journal: not kept
    window.setJournal(true);
    window.setCheck(32850, false);
    window.enable(32850, true);
    window.setText(32855, "24");  // an id without a control is kept too
    EXPECT_EQ(window.journal(), (std::vector<ControlCall>{{ControlCall::Kind::Check, 32850, {}, false},
                                                          {ControlCall::Kind::Enable, 32850, {}, true},
                                                          {ControlCall::Kind::Text, 32855, "24", false}}));
    window.setJournal(false);
    EXPECT_TRUE(window.journal().empty());
}

TEST(Window, AlwaysOnTopIsAStackingChange)
{
    HeadlessWindow headless;
    Window& window = *headless.window();
    window.takeWork();
    window.setAlwaysOnTop(true);
    EXPECT_TRUE(window.alwaysOnTop());
    EXPECT_TRUE(window.takeWork().stackingChanged);
    window.setAlwaysOnTop(true);
    EXPECT_FALSE(window.takeWork().stackingChanged) << "no change, nothing for the window thread";
}

TEST(Rect, UnionAndIntersection)
{
    struct Case {
        Rect a;
        Rect b;
        Rect united;
        bool intersects;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 20, 20}, true},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 20, 10}, false},  // touching edges do not intersect
        {{0, 0, 0, 0}, {5, 5, 20, 20}, {5, 5, 20, 20}, false},     // an empty one adds nothing
        {{0, 28, 880, 112}, {}, {0, 28, 880, 112}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.united(c.b), c.united);
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
    }
}

}  // namespace
}  // namespace vrx::platform
