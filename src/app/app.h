// Public interface of src/app: other folders include only this header.
#pragma once


#include "app/controls.h"
#include "app/exit.h"
#include "app/startup.h"
#include "app/status.h"
#include "app/window.h"
