// The main window's controls on the fake shell's headless window, with settings of the test's own and
// the request flags of the main loop back to their start.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "liveries/liveries.h"
#include "platform/platform.h"
#include "support/fake_airports.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"
#include "support/parameters_fixture.h"
#include "traffic/traffic.h"

namespace vrx::testing {

class WindowFixture : public ParametersFixture {
protected:
    void SetUp() override
    {
        ParametersFixture::SetUp();
        fake::resetAirports();
        fake::resetLiveries();
        gf_resetTrafficCore();
        gf_readParameters();  // parameters.xml with every default, as the start-up leaves it
        g_rtNotConnectedYet = true;
        lf_createControls();
        FakeShell::instance().window().window()->setJournal(false);
        FakeShell::instance().window().window()->setJournal(true);
    }

    void TearDown() override
    {
        g_rtNotConnectedYet = true;
        g_liveriesProcessed = false;
        gf_resetTrafficCore();
        fake::resetAirports();
        ParametersFixture::TearDown();
    }

    static std::shared_ptr<platform::Window> window() { return FakeShell::instance().window().window(); }
    static platform::ControlState control(std::uint16_t id) { return window()->control(id).value(); }

    // Types the text into the edit box and presses Enter in it.
    static void typeAndEnter(std::uint16_t id, const std::string& text)
    {
        window()->setText(id, text);
        gf_sendToControl(id, WM_CHAR, 13, 0);
    }

    // The info texts shown since the journal start, without the clears.
    static std::vector<StatusEvent> shownTexts()
    {
        std::vector<StatusEvent> shown;
        for (const StatusEvent& event : FakeShell::instance().statusEvents()) {
            if (!event.text.empty()) {
                shown.push_back(event);
            }
        }
        return shown;
    }
    static std::string lastShown()
    {
        const std::vector<StatusEvent> shown = shownTexts();
        return shown.empty() ? std::string() : shown.back().text;
    }

    // How many Log.txt lines are exactly the text.
    int logCount(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : logLines()) {
            count += line == text ? 1 : 0;
        }
        return count;
    }
};

}  // namespace vrx::testing
