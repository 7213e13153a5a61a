// world.json of the sample world: what the generator meant, in plain text, for the tests and for
// whoever wants to know what to look for: the stands, the liveries, the flights of the feed (with
// what the database says of their registrations) and the registrations that AIG-regcodes gives a
// livery of their own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "liveries/liveries.h"
#include "support/dbase_fixture.h"
#include "world.h"

namespace sampleworld {

void writeManifest(const std::filesystem::path& file, const SampleAirport& airport,
                   const std::vector<vrx::LiveryData>& liveries, const vrx::testing::DbaseContent& dbase,
                   const std::vector<SampleFlight>& flights, const std::vector<vrx::testing::AigLivery>& aig);

}  // namespace sampleworld
