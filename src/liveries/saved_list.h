// output/LiveriesScanned.xml: the livery list of the last scan, written after a scan and read back
// at a start-up without one.
#pragma once

namespace vrx {

// Writes g_liveries (nothing when it is empty), then logs "{} liveries in {}".
void gf_writeLiveriesScanned();
// Replaces g_liveries with the file's liveries; UserErrorException 51 (not loadable), 52 (no
// <liveries>), 533 (no liv element).
void gf_readLiveriesScanned();

}  // namespace vrx
