// Public interface of src/platform: other folders include only this header.
#pragma once


#include "platform/simconnect.h"
