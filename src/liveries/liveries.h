// Public interface of src/liveries: other folders include only this header.
// The aircraft database, registration codes, the livery list and tables, and livery matching.
#pragma once

#include <string>
#include <vector>

#include "liveries/dbase.h"
#include "liveries/lookups.h"
#include "liveries/scrambler.h"
#include "liveries/regcode_files.h"
#include "liveries/livery_data.h"
#include "liveries/saved_list.h"
#include "liveries/tables.h"
#include "liveries/similar_types.h"
#include "liveries/regcode_tables.h"
#include "liveries/matching.h"
#include "liveries/livery_scan.h"

namespace vrx {

// Livery list: scan (or read the saved list), then build the livery tables; true when liveries exist.
// In automatic mode the folders of the AI add-on packages are appended to the folder list.
bool gf_scanLiveries(bool scan, bool automatic, bool prioritize, std::vector<std::string>& folders);
// Log.txt list of the flights without a livery.
void gf_logNoMatchFound();

}  // namespace vrx
