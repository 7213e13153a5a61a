// The main window's texts at their longest realistic values, each with the next item to its right:
// what the texts-fit checks of the real windows measure with their fonts.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "window_fixture.h"

namespace vrx::testing {

// The values of the window at their longest realistic length, every optional text drawn.
inline void lf_longestValues(bool parkingBusy)
{
    g_simConnected = true;
    g_flightRunningShown = true;
    g_simulatorText = "Lockheed Martin Prepar3D v5 Ac (6.1.11.31213)";  // a 30-character name and its version
    g_userStand = "V106A";
    g_userAircraftTitle = "FSPXAI Airbus A321-200 Sharklets CFM Lufthansa D-AIDW";
    g_userModelKnown = true;
    g_liveryCounter = 123456;
    g_simaddonCount = 999;
    g_thirdpartyCount = 999;
    g_rtNotStarted = false;
    g_rtLampOn = true;
    g_weatherLamp = LAMP_RECEIVING;
    g_trafficLamp = LAMP_STALE;
    g_qnh = 1013;
    g_liveCount = 999;
    gf_setEditionText("RT prof edition: 10.0.226 beta");
    g_tbloCount = 88;
    g_staticParkingBusy = parkingBusy;
    g_parkAirportLoaded = true;
    g_minutesToRenewal = 19;
    fake::setParkAirport("EDDM", LatLon{48.35, 11.79}, 1487.0, "MUC");
    {
        std::lock_guard lock(g_parkAirportMutex);
        g_reservedStand = "V106A";
    }
    g_shownApfLoaded = true;
    g_shownAirportName = "Munich Franz Josef Strauss";
    g_shownPublisher = "Aerosoft";
    g_shownHandmade = true;
    g_rtTrafficWeek = 52;
    g_softParkingMark = true;
    g_shownQualityText = "44/99";
    g_shownReservedStandFound = true;
    g_shownLearnedUpdates = 9999;
    g_shownStandCount = 999;
    g_parkedLiveCount = 999;
    g_shownLiveAverageFit = 99.5F;
    g_parkedStaticCount = 999;
    g_shownStaticAverageFit = 99.5F;
    g_shownMaxPark = 999;
    g_shownParkPercent = 100;
    gf_showStatus("Downloading or unzipping of new version 10.8.3 failed, you may download it by hand from "
                  "https://www.tarnwick-p3d.org",
                  false);
}

struct PaintedText {
    std::string text;
    int x = 0;
    int y = 0;
    int nextX = 880;  // the x of the next item to its right on its rows, or the window's width
};

// The texts of the paint with the next item after each: a text at the same y, a box, a vertical line
// or a control whose rows meet the text's rows.
inline std::vector<PaintedText> lf_paintedTexts(int textHeight)
{
    platform::RecordingPainter painter;
    lf_paintMainWindow(painter);
    const std::vector<platform::PaintOp>& ops = painter.ops();
    const std::shared_ptr<platform::Window> window = gf_mainWindow();
    std::vector<PaintedText> texts;
    for (const platform::PaintOp& op : ops) {
        if (op.kind != platform::PaintOp::Kind::Text) {
            continue;
        }
        PaintedText painted{op.text, op.x, op.y, 880};
        const auto meetsRows = [&](int top, int bottom) { return top < op.y + textHeight && bottom > op.y; };
        const auto consider = [&](int x) {
            if (x > op.x) {
                painted.nextX = std::min(painted.nextX, x);
            }
        };
        for (const platform::PaintOp& other : ops) {
            if (other.kind == platform::PaintOp::Kind::Text && other.y == op.y) {
                consider(other.x);
            } else if (other.kind == platform::PaintOp::Kind::Fill && meetsRows(other.rect.top, other.rect.bottom)) {
                consider(other.rect.left);
            } else if (other.kind == platform::PaintOp::Kind::Line && other.rect.left == other.rect.right &&
                       meetsRows(std::min(other.rect.top, other.rect.bottom), std::max(other.rect.top, other.rect.bottom) + 1)) {
                consider(other.rect.left);
            }
        }
        for (const std::uint16_t id : window->controlIds()) {
            const platform::Rect bounds = window->control(id)->bounds;
            if (meetsRows(bounds.top, bounds.bottom)) {
                consider(bounds.left);
            }
        }
        texts.push_back(painted);
    }
    return texts;
}

// The texts of the paint with both states of the parking band, over the controls of the fake shell's
// window.
inline std::vector<PaintedText> lf_longestPaintedTexts()
{
    gf_setMainWindow(FakeShell::instance().window().window());
    lf_createControls();
    std::vector<PaintedText> texts;
    for (const bool busy : {false, true}) {
        lf_longestValues(busy);
        const std::vector<PaintedText> painted = lf_paintedTexts(14);
        texts.insert(texts.end(), painted.begin(), painted.end());
    }
    return texts;
}

// The text, `width` pixels wide in a window's font, ends before the next item.
inline void lf_expectFits(const PaintedText& t, int width)
{
    EXPECT_GT(width, 0) << t.text;
    EXPECT_LT(t.x + width, t.nextX) << "\"" << t.text << "\" at (" << t.x << ", " << t.y << ") is " << width
                                     << " pixels wide and runs into the item at x = " << t.nextX;
}

}  // namespace vrx::testing
