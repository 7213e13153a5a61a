// The two system calls that the shared part of the socket classes makes (socket.cpp), one source
// per system.
#pragma once

#include "platform/socket.h"

namespace vrx::detail {

// Shuts both directions down, which wakes a call blocked on the socket in another thread.
void shutdownNativeSocket(NativeSocket fd);
// Gives the socket back to the system.
void closeNativeSocket(NativeSocket fd);

}  // namespace vrx::detail
