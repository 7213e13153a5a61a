// Requests to close a program that runs without a window, counted while the object lives:
// SIGINT and SIGTERM; Windows: Ctrl-C, Ctrl-Break and the close of its console. One object at a time.
#pragma once

namespace vrx::platform {

class CloseRequests {
public:
    CloseRequests();
    // Ends the counting; on Windows a console close that waits for the program may then go on.
    ~CloseRequests();
    CloseRequests(const CloseRequests&) = delete;
    CloseRequests& operator=(const CloseRequests&) = delete;

    // Requests since the program started (a value to compare with an earlier one).
    static int count();
};

}  // namespace vrx::platform
