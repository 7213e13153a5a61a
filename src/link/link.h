// Public interface of src/link: other folders include only this header.
#pragma once

#include "link/sim_ids.h"
#include "link/sim_queues.h"
#include "link/sim_client.h"
