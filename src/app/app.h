// Public interface of src/app: other folders include only this header.
#pragma once

#include "app/controls.h"
#include "app/destination.h"
#include "app/downloads.h"
#include "app/exception_reporter.h"
#include "app/exit.h"
#include "app/install.h"
#include "app/main_loop.h"
#include "app/main_phase.h"
#include "app/main_window.h"
#include "app/main_window_ui.h"
#include "app/shell_reset.h"
#include "app/startup.h"
#include "app/status.h"
#include "app/window.h"
