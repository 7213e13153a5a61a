// output/LiveriesScanned.xml: the livery list of the last scan, written after a scan and read back
// at a start-up without one.
#pragma once

namespace vrx {

// Writes g_liveries (nothing when it is empty), then logs "{} liveries in {}".
void gf_writeLiveriesScanned();
// Replaces g_liveries with the file's liveries (a liv without airline or title is skipped with a
// warning); false, with its status line, when the file exists but cannot be read or parsed.
// UserErrorException 51 (missing), 52 (no <liveries>), 533 (no usable liv element).
bool gf_readLiveriesScanned();

}  // namespace vrx
