// Set-up shared by the tests that run parts of a whole run of the program: settings in a folder of
// the test's own (ParametersFixture), the fakes of the livery and airport services, and the
// simulator link, traffic core and readers back to their start.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "platform/platform.h"
#include "support/fake_airports.h"
#include "support/fake_liveries.h"
#include "support/fake_shell.h"
#include "support/parameters_fixture.h"
#include "support/peer_process.h"
#include "traffic/traffic.h"

namespace vrx::testing {

// The state that a run leaves behind, back to the start.
inline void resetRunState()
{
    fake::resetAirports();
    fake::resetLiveries();
    resetSimEmulator();
    gf_resetSimConnectState();
    g_simConnectError = false;
    gf_resetTrafficCore();
    gf_resetReaders();
    g_readerError = false;
}

class RunFixture : public ParametersFixture {
protected:
    void SetUp() override
    {
        ParametersFixture::SetUp();
        resetRunState();
        // Room for the aircraft of a test, so that references taken in a test stay valid.
        g_liveAircraft.reserve(16);
        g_staticAircraft.reserve(16);
    }

    void TearDown() override
    {
        resetRunState();
        seam::resetAll();
        ParametersFixture::TearDown();
    }
};

}  // namespace vrx::testing
