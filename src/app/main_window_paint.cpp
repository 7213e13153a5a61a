// The paint of the main window: the bands, the information band with its boxes and lamps, the labels
// of the controls, the park airport area and the status line, all from the values as they are now.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "airports/airports.h"
#include "app/main_window.h"
#include "app/main_window_ui.h"
#include "app/status.h"
#include "app/window.h"
#include "foundation/foundation.h"
#include "foundation/settings_catalogue.h"
#include "link/link.h"

namespace vrx {

namespace {

using platform::Painter;
using platform::Rgb;

// The separator lines of the control band.
struct Line {
    int x1, y1, x2, y2;
};
constexpr Line kControlLines[] = {
    {0, 140, 880, 140}, {0, 168, 642, 168}, {0, 196, 642, 196}, {0, 224, 642, 224},
    {0, 252, 642, 252}, {0, 280, 642, 280}, {0, 308, 880, 308},
};

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing above U+10FFFF.
bool lf_isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            code = byte & 0x1FU;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            code = byte & 0x0FU;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            code = byte & 0x07U;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0U) != 0x80U) {
                return false;
            }
            code = (code << 6U) | (next & 0x3FU);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        i += length;
    }
    return true;
}

// Text is drawn through the painter, which takes UTF-8; a text that is not valid UTF-8 is logged
// and not drawn, the rest of the paint goes on.
void lf_drawText(Painter& painter, int x, int y, const std::string& text, Rgb colour)
{
    if (!lf_isValidUtf8(text)) {
        gf_logString(fmt::format("{} conversion exception {}, error code: {}", text,
                                 "Invalid UTF-8 sequence found in input string.", 1113));
        return;
    }
    painter.drawText(x, y, text, colour);
}

void lf_drawTextGreyed(Painter& painter, int x, int y, const std::string& text, bool enabled)
{
    lf_drawText(painter, x, y, text, enabled ? colour::black : colour::grey);
}

Rgb lf_yellowWhen(bool on)
{
    return on ? colour::yellow : colour::black;
}

bool lf_receivingOrStale(LampState lamp)
{
    return lamp == LAMP_RECEIVING || lamp == LAMP_STALE;
}

bool lf_checkBoxEnabled(const GuiControl& control)
{
    const std::shared_ptr<platform::Window> window = gf_mainWindow();
    if (!window) {
        return true;
    }
    const std::optional<platform::ControlState> state = window->control(control.controlId);
    return !state || state->enabled;
}

void lf_paintInfoBand(Painter& painter)
{
    const bool connected = g_simConnected.load();
    const std::string title = g_userAircraftTitle.get();
    Rgb simColour = colour::red;
    if (connected) {
        simColour = g_flightRunningShown.load() && !title.empty() ? colour::lime : colour::yellow;
    }
    painter.fillRect({397, 30, 425, 112}, simColour);
    lf_drawText(painter, 398, 63, "Sim", colour::black);
    if (connected) {
        std::string line = g_simulatorText.get();
        const std::string stand = g_userStand.get();
        if (!stand.empty()) {
            line += ", user stand " + stand;
        }
        lf_drawText(painter, 5, 35, line, simColour);
        lf_drawText(painter, 5, 63, title, g_userModelKnown.load() ? simColour : colour::yellow);
    }

    const std::int64_t liveries = g_liveryCounter.load();
    if (liveries > 0) {
        lf_drawText(painter, 5, 91, fmt::format("# liveries: {}", liveries), colour::lime);
    } else {
        lf_drawText(painter, 5, 91, "# liveries: ...", colour::red);
    }
    const int simaddons = g_simaddonCount.load();
    if (simaddons > 0) {
        lf_drawText(painter, 141, 91, fmt::format("# {}: {}", "simaddon", simaddons),
                    g_simaddonFilesDone.load() ? colour::lime : colour::yellow);
    } else {
        lf_drawText(painter, 141, 91, std::string("# ") + "simaddon" + ": ...", colour::yellow);
    }
    const int thirdparty = g_thirdpartyCount.load();
    if (thirdparty > 0) {
        lf_drawText(painter, 278, 91, fmt::format("# thirdp: {}", thirdparty), colour::lime);
    } else {
        lf_drawText(painter, 278, 91, "# thirdp: ...", colour::yellow);
    }

    const bool rtOn = g_rtLampOn.load();
    const LampState traffic = g_trafficLamp.load();
    const LampState weather = g_weatherLamp.load();
    Rgb rtColour = colour::black;
    if (!g_rtNotStarted.load()) {
        if (!rtOn) {
            rtColour = colour::red;
        } else {
            rtColour = traffic == LAMP_RECEIVING ? colour::lime : colour::yellow;
        }
    }
    painter.fillRect({425, 30, 453, 112}, rtColour);
    lf_drawText(painter, 430, 63, "RT", colour::black);
    if (rtOn) {
        lf_drawText(painter, 458, 35, gf_editionText(), colour::lime);
        if (weather != LAMP_OFF) {
            lf_drawText(painter, 458, 63, "Weather", weather == LAMP_RECEIVING ? colour::lime : colour::yellow);
        }
        if (traffic != LAMP_OFF) {
            lf_drawText(painter, 458, 91, "Traffic", traffic == LAMP_RECEIVING ? colour::lime : colour::yellow);
        }
    }
    painter.drawLine(425, 29, 425, 112, colour::black);
}

void lf_paintLabels(Painter& painter)
{
    const auto text = [&painter](int x, int y, const std::string& label, Rgb rgb) {
        lf_drawText(painter, x, y, label, rgb);
    };
    const auto greyed = [&painter](int x, int y, const std::string& label, bool enabled) {
        lf_drawTextGreyed(painter, x, y, label, enabled);
    };
    const bool busy = g_staticParkingBusy.load();

    text(5, 119, "Install path:", colour::black);

    text(25, 147, "Scan for liveries", lf_yellowWhen(SCAN_LIVERIES.value.load()));
    text(237, 147, "Automatic", colour::black);
    text(343, 147, "Prioritize", colour::black);
    greyed(450, 147, "STUB", SUPPRESS_STUB.value.load());
    text(672, 147, "Log", colour::black);
    text(768, 147, "Stay on top", lf_yellowWhen(ALWAYS_ON_TOP.value.load()));

    text(25, 175, "Scan for addon airports", lf_yellowWhen(SCAN_AIRPORTS.value.load()));
    text(237, 175, "Automatic", colour::black);
    if (const int tblo = g_tbloCount.load(); tblo > 0) {
        text(323, 175, fmt::format("{} airport{} in {} folder", tblo, gf_plural(tblo), g_tbloFolder.string()),
             colour::yellow);
    }
    text(672, 175, "Nav lights", colour::black);
    text(768, 175, "Learn Soft", colour::black);

    text(5, 203, "Max aircraft matching depth", colour::black);
    text(253, 203, "Optional:", colour::black);
    greyed(343, 203, "Light aircraft", lf_checkBoxEnabled(LIGHT_AIRCRAFT));
    greyed(450, 203, "Helicopters", lf_checkBoxEnabled(HELICOPTERS));
    greyed(556, 203, "FighterJets", lf_checkBoxEnabled(HIGH_PERF_AIRCRAFT));
    text(672, 203, "Aerowinx", lf_yellowWhen(AEROWINX.value.load()));
    text(768, 203, "GUID changes", lf_yellowWhen(!GUID_CHANGES.value.load()));

    text(5, 231, "Traffic injection", colour::black);
    text(167, 231, "radius:", colour::black);
    text(260, 231, "nm,  or", colour::black);
    text(343, 231, "auto range", colour::black);
    greyed(430, 231, "ah:", AUTO_RANGE.value.load());
    greyed(510, 231, "ft", AUTO_RANGE.value.load());

    text(5, 259, "Callsigns", colour::black);
    text(172, 259, "block:", colour::black);

    text(5, 287, "Collision avoidance", colour::black);
    text(237, 287, "User ground", colour::black);
    text(343, 287, "User air", colour::black);
    text(450, 287, "Live X parked", colour::black);

    text(5, 315, fmt::format("Airport parking{}", busy ? " active" : ""), busy ? colour::yellow : colour::black);
    text(217, 315, "generic max park:",
         CUSTOM_MAX_PARK.value.load() == CUSTOM_MAX_PARK.defaultValue ? colour::grey : colour::yellow);
    text(536, 315, "max live:", MAX_LIVE.value.load() == MAX_LIVE.defaultValue ? colour::grey : colour::yellow);
    greyed(672, 315, "Straight push backs only", STRAIGHT_PBS_ONLY.value.load());

    text(139, 343, "destination:", colour::black);
    text(303, 343, "range:", colour::black);
    text(393, 343, "nm", colour::black);
    text(440, 343, "height above gnd:", colour::black);
    text(621, 343, "ft", colour::black);
    const int minutes = g_minutesToRenewal.load();
    if (g_parkAirportLoaded.load() && !busy && !INITIAL_LOAD_ONLY.value.load() && minutes > 0 && minutes < 20) {
        text(5, 343, fmt::format("(next in {} min)", minutes), colour::black);
    }

    text(25, 371, "Fake", colour::black);
    text(91, 371, "Week", colour::black);
    text(171, 371, "Soft", colour::black);
    text(264, 371, "wanted: ", colour::black);
    text(363, 371, "%", colour::black);
    text(450, 371, "ILO", lf_yellowWhen(INITIAL_LOAD_ONLY.value.load()));
    text(506, 371, "Max fit:", colour::black);
}

void lf_paintParkingBand(Painter& painter)
{
    std::string icao;
    std::string iata;
    std::string reserved;
    {
        std::lock_guard lock(g_parkAirportMutex);
        icao = g_parkAirportIcao;
        iata = g_parkAirportIata;
        reserved = g_reservedStand;
    }
    if (icao.empty()) {
        return;
    }
    const int y1 = g_parkingRowY;
    const int y2 = y1 + 28;
    const bool loaded = g_shownApfLoaded.load();
    const std::string label = iata.empty() ? icao : fmt::format("{} ({})", icao, iata);
    lf_drawText(painter, 5, y1, label, loaded ? colour::lime : colour::yellow);
    if (!loaded) {
        return;
    }
    const auto lime = [&painter](int x, int y, const std::string& text) {
        lf_drawText(painter, x, y, text, colour::lime);
    };
    lime(85, y1,
         fmt::format(" {}, {}{}, wk={}", g_shownAirportName.get(), g_shownPublisher.get(),
                     g_shownHandmade.load() ? " (h)" : "", g_rtTrafficWeek.load()));
    if (g_softParkingMark.load()) {
        lime(370, y1, "*S*");
    }
    lime(430, y1, fmt::format("qf: {}", g_shownQualityText.get()));
    if (!reserved.empty()) {
        lf_drawText(painter, 571, y1, fmt::format("reserved stand: {}", reserved),
                    g_shownReservedStandFound.load() ? colour::lime : colour::red);
    }
    lime(748, y1, fmt::format("# updates: {:4}", g_shownLearnedUpdates.load()));

    lime(5, y2, fmt::format("# stands: {:3}", g_shownStandCount.load()));
    lime(111, y2, fmt::format("parked live: {:3}", g_parkedLiveCount.load()));
    if (const float fit = g_shownLiveAverageFit.load(); fit > 0.0F) {
        lime(249, y2, fmt::format("average fit: {}", gf_numberText(fit)));
    }
    lime(430, y2, fmt::format("parked static: {:3}", g_parkedStaticCount.load()));
    if (const float fit = g_shownStaticAverageFit.load(); !WEEK.value.load() && fit > 0.0F) {
        lime(571, y2, fmt::format("average fit: {}", gf_numberText(fit)));
    }
    if (const int maxPark = g_shownMaxPark.load(); maxPark == 0) {
        lime(708, y2, "no max park live");
    } else {
        lime(708, y2, fmt::format("max park: {:3} (={} %)", maxPark, g_shownParkPercent.load()));
    }
}

}  // namespace

void lf_paintMainWindow(Painter& painter)
{
    painter.fillRect(gf_windowBandRect(WindowBand::Header), colour::black);
    painter.fillRect(gf_windowBandRect(WindowBand::Information), colour::black);
    painter.fillRect(gf_windowBandRect(WindowBand::Controls), colour::lightBlue);
    painter.fillRect(gf_windowBandRect(WindowBand::Airport), colour::black);
    painter.fillRect(gf_windowBandRect(WindowBand::Status), colour::lime);
    for (const int y : {28, 113, 449, 392}) {
        painter.drawLine(0, y, 880, y, colour::white);
    }

    lf_drawText(painter, 3, 7, fmt::format("Version {}", g_programVersion.toString()), colour::lime);
    lf_drawText(painter, 390, 7, std::string(g_programName), colour::lime);
    lf_drawText(painter, 632, 7, std::string(g_copyrightText), colour::lime);

    for (const Line& line : kControlLines) {
        painter.drawLine(line.x1, line.y1, line.x2, line.y2, colour::black);
    }
    painter.drawLine(642, 140, 642, 308, colour::black);

    lf_paintInfoBand(painter);
    if (g_rtLampOn.load()) {
        if (lf_receivingOrStale(g_weatherLamp.load()) && g_qnh.load() > 0) {
            lf_drawText(painter, 642, 63, fmt::format("qnh: {:4}", g_qnh.load()), colour::lime);
        }
        if (lf_receivingOrStale(g_trafficLamp.load())) {
            lf_drawText(painter, 642, 91, fmt::format("live: {:3}", g_liveCount.load()), colour::lime);
        }
    }
    lf_paintLabels(painter);
    lf_paintParkingBand(painter);

    // The status texts are copied under the status mutex and drawn after it is released.
    std::string errorText;
    std::string infoText;
    {
        std::lock_guard lock(g_statusMutex);
        errorText = g_errorText;
        infoText = g_infoText;
    }
    const platform::Rect status = gf_windowBandRect(WindowBand::Status);
    if (!errorText.empty()) {
        painter.fillRect(status, colour::red);
        lf_drawText(painter, 3, 455, errorText, colour::yellow);
    } else {
        painter.fillRect(status, colour::lime);
        if (!infoText.empty()) {
            lf_drawText(painter, 3, 455, infoText, colour::yellow);
        }
    }
}

}  // namespace vrx
