/*
 * Returns the shell's process-wide variables to fixed starting values, so that one test does not
 * see what an earlier one left. The window is taken away first, because gf_resetStatusLine still
 * asks for a repaint. The values are stored one after another with no lock around the whole, so a
 * running thread could meet a half-reset state.
 */
#include "app/shell_reset.h"

#include "app/downloads.h"
#include "app/exit.h"
#include "app/install.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/status.h"
#include "app/window.h"

namespace vrx {

void gf_resetApplicationShell()
{
    gf_setMainWindow(nullptr);
    gf_resetStatusLine();
    gf_resetWindowValues();
    gf_resetMainLoopState();
    g_liveryCounter = -1;
    g_simaddonCount = 0;
    g_thirdpartyCount = 0;
    g_simaddonFilesDone = true;
    g_minutesToRenewal = 0;
    g_staticParkingBusy = false;
    g_rereadRequested = false;
    g_flushStaticRequested = false;
    g_clearNoMatchRequested = false;
    g_exitRequested = false;
    g_userClosed = false;
    g_exitState = ExitState::NOT_YET_SET;
    g_isRestart = false;
    g_workerCount = 0;
    g_rtOnThisPc = false;
    g_userMaxLive = 300;
    g_manualTrafficRadius = 40;
    g_apfParamsChanged = false;
    g_stockSceneryFolder.clear();
    seam::resetTransferLimits();
    seam::setMainPhaseRunner(nullptr);
    seam::setExitRunner(nullptr);
    seam::setStatusObserver(nullptr);
    seam::setRepaintObserver(nullptr);
}

}  // namespace vrx
