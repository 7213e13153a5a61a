#include "platform/close_requests.h"

#include <windows.h>

#include <atomic>

namespace vrx::platform {

namespace {

std::atomic<int> l_requests{0};
std::atomic<bool> l_counting{false};

BOOL WINAPI lf_onConsoleEvent(DWORD event)
{
    l_requests.fetch_add(1);
    // The system ends the process soon after a close, logoff or shutdown handler returns: the
    // handler waits (within the system's limit) until the program has ended its run.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        for (int i = 0; i < 45 && l_counting.load(); ++i) ::Sleep(100);
    }
    return TRUE;
}

}  // namespace

CloseRequests::CloseRequests()
{
    l_counting = true;
    ::SetConsoleCtrlHandler(&lf_onConsoleEvent, TRUE);
}

CloseRequests::~CloseRequests()
{
    ::SetConsoleCtrlHandler(&lf_onConsoleEvent, FALSE);
    l_counting = false;
}

int CloseRequests::count()
{
    return l_requests.load();
}

}  // namespace vrx::platform
