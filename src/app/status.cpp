/*
 * Keeps one info text and one latched error text behind g_statusMutex and has the window repaint
 * when they change. While an error is latched, new info texts are refused until
 * gf_clearErrorAndStatus or gf_resetStatusLine empties it. Info texts run out by a clock that
 * gf_advanceStatusClock moves on. Changes are made under the mutex; the repaint request and the
 * test observer follow only after its release.
 */
#include "app/status.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/window.h"
#include "foundation/foundation.h"
#include "foundation/settings_catalogue.h"

namespace vrx {

std::mutex g_statusMutex;
std::string g_infoText;
std::string g_errorText;
int g_statusClock = 0;
int g_infoSetAt = 0;
std::atomic<bool> g_staticParkingBusy{false};

namespace {

// An info text disappears this many status-clock seconds after it was set.
constexpr int kInfoTimeout = 25;

std::atomic<seam::StatusObserver> l_observer{nullptr};

void lf_tellObserver(seam::StatusKind kind, std::string_view text, bool log)
{
    if (const seam::StatusObserver observer = l_observer.load()) {
        observer(kind, text, log);
    }
}

// The repaint is asked for after g_statusMutex is released: the window's paint takes the toolkit's
// lock and then g_statusMutex, so asking the window while holding it could deadlock.
void lf_repaintStatus()
{
    gf_requestRepaint(WindowBand::Status);
}

// Caller holds g_statusMutex. Returns whether the text was taken (no error latched); the caller then
// requests the repaint once the mutex is released.
bool lf_setInfoLocked(std::string_view text, bool log)
{
    if (!g_errorText.empty()) {
        return false;
    }
    g_infoText = text;
    // 0 means that no timeout runs, so a text set while the clock is still 0 is stored as set at 1
    // and goes when the clock reaches 26.
    g_infoSetAt = text.empty() ? 0 : std::max(g_statusClock, 1);
    if (log && !text.empty()) {
        gf_logString(g_infoText);
    }
    return true;
}

// Sets all nine alike. The earlier state of each is not remembered, so enabling also opens a
// control that was closed before the disable.
void lf_enableParkingControls(bool enabled)
{
    const std::array<const GuiControl*, 9> controls{
        &parking_percentage, &INITIAL_LOAD_ONLY, &PARK_FAKE,       &PARK_SOFT,      &CUSTOM_MAX_PARK,
        &MAX_FIT_FL,         &WEEK,              &g_flushStaticButton, &g_rereadButton};
    for (const GuiControl* control : controls) {
        control->enable(enabled);
    }
}

}  // namespace

void gf_showStatus(std::string_view text, bool log)
{
    bool taken = false;
    {
        std::lock_guard lock(g_statusMutex);
        taken = lf_setInfoLocked(text, log);
    }
    if (taken) {
        lf_repaintStatus();
    }
    // Told even when a latched error kept the text out, so the observer sees the calls and not
    // what is displayed.
    lf_tellObserver(seam::StatusKind::Info, text, log);
}

void gf_clearStatus()
{
    gf_showStatus("", true);
}

void gf_showError(std::string_view text)
{
    {
        std::lock_guard lock(g_statusMutex);
        g_infoText.clear();
        g_infoSetAt = 0;
        g_errorText = text;
        // Logged with the mutex still held, so error lines enter the log in the order in which the
        // texts were latched.
        gf_logString(fmt::format("Error {}", text));
    }
    lf_repaintStatus();
    lf_tellObserver(seam::StatusKind::Error, text, true);
}

StatusSnapshot gf_statusSnapshot()
{
    std::lock_guard lock(g_statusMutex);
    return {g_infoText, g_errorText, g_statusClock, g_infoSetAt};
}

void gf_advanceStatusClock()
{
    bool cleared = false;
    {
        std::lock_guard lock(g_statusMutex);
        ++g_statusClock;
        if (g_infoSetAt > 0 && g_statusClock - g_infoSetAt >= kInfoTimeout) {
            cleared = lf_setInfoLocked("", true);
        }
    }
    if (cleared) {
        lf_repaintStatus();
        lf_tellObserver(seam::StatusKind::Info, "", true);
    }
}

void gf_clearErrorAndStatus()
{
    {
        std::lock_guard lock(g_statusMutex);
        // Must come first and in a lock scope of its own: an info change is refused while an error
        // is latched, and gf_clearStatus takes the same non-recursive mutex itself.
        g_errorText.clear();
    }
    gf_clearStatus();
}

void gf_resetStatusLine()
{
    {
        std::lock_guard lock(g_statusMutex);
        g_infoText.clear();
        g_errorText.clear();
        g_statusClock = 0;
        g_infoSetAt = 0;
    }
    lf_repaintStatus();
}

void gf_disableParkingControls()
{
    g_staticParkingBusy.exchange(true);
    lf_enableParkingControls(false);
    gf_clearStatus();
    gf_requestRepaint(WindowBand::Controls);
}

void gf_enableParkingControls()
{
    g_staticParkingBusy.exchange(false);
    g_minutesToRenewal = 19;
    gf_requestRepaint(WindowBand::Controls);
    lf_enableParkingControls(true);
    gf_clearStatus();
    gf_requestRepaint(WindowBand::Controls);
}

namespace seam {
void setStatusObserver(StatusObserver observer)
{
    l_observer = observer;
}
}  // namespace seam

}  // namespace vrx
