// Public interface of src/foundation: other folders include only this header.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/geodesy.h"
#include "foundation/random.h"
#include "foundation/strings.h"
#include "foundation/tasks.h"
#include "foundation/textfile.h"
#include "foundation/time.h"
#include "foundation/version.h"
#include "foundation/settings.h"
#include "foundation/settings_catalogue.h"
#include "foundation/xml.h"
#include "foundation/parameters.h"
