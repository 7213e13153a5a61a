// Linux: the client API serves the emulated simulator of TARNWICK_SIM_SCENARIO; there is no
// client library of the simulator to load.
#include "platform/sim_emulator_impl.h"
#include "platform/simconnect_backend.h"

namespace vrx {

std::shared_ptr<ScBackend> scPlatformBackend() {
    auto sim = SimEmulator::installedOrFromEnvironment();
    if (!sim) return nullptr;
    return std::shared_ptr<ScBackend>(sim, &sim->impl());
}

std::string scClientLibraryProblem() { return {}; }

}  // namespace vrx
