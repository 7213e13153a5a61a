// Public interface of src/link: other folders include only this header.
#pragma once

#include "link/sim_ids.h"
#include "link/sim_queues.h"
#include "link/sim_client.h"
#include "link/udp_reader.h"
#include "link/traffic_reader.h"
#include "link/weather_reader.h"
#include "link/psx_server.h"
