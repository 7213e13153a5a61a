// Shared set-up of the application shell's tests: a fresh shell with a headless main window, Log.txt
// open in the test's working folder, real clocks, and exit requests recorded instead of run.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "foundation/foundation.h"
#include "platform/platform.h"

namespace vrx::testing {

struct RecordedExit {
    ExitState state;
    int delaySeconds;
    friend bool operator==(const RecordedExit&, const RecordedExit&) = default;
};

// Exit requests while a ShellTest runs with recordExits().
inline std::mutex g_recordedExitsMutex;
inline std::vector<RecordedExit> g_recordedExits;

inline void lf_recordExit(ExitState state, int delaySeconds)
{
    std::lock_guard lock(g_recordedExitsMutex);
    g_recordedExits.push_back({state, delaySeconds});
}

inline std::vector<RecordedExit> recordedExits()
{
    std::lock_guard lock(g_recordedExitsMutex);
    return g_recordedExits;
}

// The lines of Log.txt in the working folder, without their CR LF.
inline std::vector<std::string> logLines()
{
    std::ifstream in(std::string(g_logFileName), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    std::istringstream split(content.str());
    while (std::getline(split, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

inline int countLines(const std::vector<std::string>& lines, const std::string& text)
{
    int count = 0;
    for (const std::string& line : lines) {
        count += line == text ? 1 : 0;
    }
    return count;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seam::resetAll();
        gf_resetApplicationShell();
        {
            std::lock_guard lock(g_recordedExitsMutex);
            g_recordedExits.clear();
        }
        gf_setMainWindow(window.window());
        gf_openLog();
    }

    void TearDown() override
    {
        gf_closeLog();
        gf_resetApplicationShell();
        seam::resetAll();
    }

    // Exit requests are recorded (recordedExits()) and start no exit handler.
    static void recordExits() { seam::setExitRunner(&lf_recordExit); }

    // The repaint requests of one rectangle taken by the window thread so far.
    int repaintsOf(const platform::Rect& rect)
    {
        window.pumpOnce({});
        int count = 0;
        for (const platform::Invalidation& request : window.repaintRequests()) {
            count += request.rect == rect && request.erase ? 1 : 0;
        }
        return count;
    }

    platform::HeadlessWindow window;
};

}  // namespace vrx::testing
