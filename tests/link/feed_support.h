// Shared by the feed's tests: the fakes of the subsystems around the feed put back to their start,
// and Log.txt in the test's working folder, opened empty and read back line by line.
#pragma once

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/foundation.h"
#include "support/fake_airports.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"

namespace vrx::testing {

// The shell, airports and liveries fakes back to their start.
inline void resetFeedFakes() {
    FakeShell::instance().reset();
    fake::resetAirports();
    fake::resetLiveries();
}

// Every wait of the feed's loopback tests ends within this.
inline constexpr std::chrono::seconds kWaitBound{10};

// Polls the predicate until it holds; false when the bound passed first.
template <typename Predicate>
bool waitFor(Predicate predicate) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Opens Log.txt empty (its first line is the header).
inline void openFreshLog() { gf_openLog(); }

// The lines written since openFreshLog, without the header.
inline std::vector<std::string> logLines() {
    std::ifstream in("Log.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::string all = text.str();
    for (std::size_t begin = 0, end; (end = all.find("\r\n", begin)) != std::string::npos; begin = end + 2)
        lines.push_back(all.substr(begin, end - begin));
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

}  // namespace vrx::testing
