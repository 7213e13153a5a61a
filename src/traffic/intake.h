// Intake of queued traffic records: known flights, duplicates by callsign and type, new flights.
#pragma once

#include "traffic/records.h"

namespace vrx {

// The intake of one record (the tick calls it under g_trafficQueueMutex); a new flight's identity
// is moved out of the record.
void lf_takeTrafficRecord(TrafficRecord& record);
// Completes the type of a new flight from the database, then creates it.
void lf_newFlight(TrafficRecord& record);
// Category and altitude filter, then a new LiveAircraft in state New, phase Unplaced.
void lf_createLiveAircraft(TrafficRecord& record);

}  // namespace vrx
