// Public interface of src/foundation: other folders include only this header.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/log.h"
