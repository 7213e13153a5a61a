// Public interface of src/traffic: other folders include only this header.
#pragma once

#include "traffic/records.h"
#include "traffic/tick.h"
#include "traffic/admission.h"
#include "traffic/range.h"
#include "traffic/sim_results.h"
#include "traffic/removal.h"
#include "traffic/collision.h"
#include "traffic/ai_events.h"
#include "traffic/flight_plan.h"
#include "traffic/failed_liveries.h"
#include "traffic/motion.h"
