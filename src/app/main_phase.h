// The main phase: joins the prepared program to the simulator and RealTraffic, then runs the main loop.
#pragma once

#include <cstdint>

namespace vrx {

// Runs on the start-up thread once per start-up; returns when the main loop ends or an exit is requested.
// Catches every standard exception itself.
void lf_runMainPhase();
// True when a flight runs and a valid user position is known; false when an exit was requested or the
// user closed the program meanwhile.
bool gf_waitForFlight();

// The SimConnect thread: started by the main phase (an earlier one still held is stopped and joined
// first), asked to stop and joined by the exit handler.
void gf_startSimClientThread();
void gf_requestSimClientStop();
void gf_joinSimClientThread();
bool gf_simClientThreadRunning();

namespace seam {
// The UDP ports the main phase starts the weather and traffic readers on (49004 and 49005; 0 takes a
// free port, tests).
void setReaderPorts(std::uint16_t weatherPort, std::uint16_t trafficPort);
}  // namespace seam

}  // namespace vrx
