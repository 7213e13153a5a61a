// The main window's status line, callable from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace vrx {

// Shows an info text (empty: clears it) unless an error text is latched; logs it when log is true.
void gf_showStatus(std::string_view text, bool log);
// gf_showStatus with the empty text.
void gf_clearStatus();
// Latches an error text and logs "Error {}" with it.
void gf_showError(std::string_view text);

// Guards the four values below; the paint of the status line takes it too. Taken before the log's mutex.
extern std::mutex g_statusMutex;
extern std::string g_infoText;   // empty: no info text
extern std::string g_errorText;  // empty: no error latched
extern int g_statusClock;        // simulator seconds counted by the main loop
extern int g_infoSetAt;          // g_statusClock when the info text was set, at least 1; 0: no timeout runs

struct StatusSnapshot {
    std::string infoText;
    std::string errorText;
    int statusClock = 0;
    int infoSetAt = 0;
};
StatusSnapshot gf_statusSnapshot();

// The main loop's second: advances g_statusClock and clears an info text 25 or more seconds old.
void gf_advanceStatusClock();
// Empties the latched error text, then clears the info text.
void gf_clearErrorAndStatus();
// Empties both texts and sets the clock and the set moment to 0 (the reset before a restart).
void gf_resetStatusLine();

// The busy state of the static parking (g_staticParkingBusy): the parking controls are disabled meanwhile.
void gf_disableParkingControls();
void gf_enableParkingControls();

namespace seam {
// Tests of other subsystems: told of every status call (info: log is the caller's flag; error: true),
// after the status line has handled it. nullptr: nobody is told.
enum class StatusKind { Info, Error };
using StatusObserver = void (*)(StatusKind kind, std::string_view text, bool log);
void setStatusObserver(StatusObserver observer);
}  // namespace seam

}  // namespace vrx
