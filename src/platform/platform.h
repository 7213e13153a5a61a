// Public interface of src/platform: other folders include only this header.
#pragma once

#include "platform/appdata.h"
#include "platform/c_locale.h"
#include "platform/close_requests.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/simconnect.h"
#include "platform/socket.h"
#include "platform/timer_resolution.h"
#include "platform/sim_emulator.h"
#include "platform/window.h"
#include "platform/window_headless.h"
#include "platform/window_host.h"
