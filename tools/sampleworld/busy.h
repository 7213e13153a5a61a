// The busy variant of the sample world, for load measurements: Munich with three hundred stands and a
// feed that keeps about a given number of aircraft within 40 NM of the field from its first minute on
// (overflights and regional traffic crossing the area, arrivals that land and taxi in, departures that
// taxi out and climb away), and the program settings that let it show them all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "world.h"

namespace sampleworld {

// The airport of sampleAirport() with six rows of 50 stands between its runways.
SampleAirport busyAirport();

// About `minutes` of traffic with about `inRange` aircraft within 40 NM of the field at every moment,
// the first of them already on their way when the recording starts.
std::vector<SampleFlight> busyFlights(const SampleAirport& airport, const std::vector<AirlineType>& pairs,
                                      const std::vector<std::string>& registrations, double minutes,
                                      std::uint32_t seed, int inRange);

// The settings the park airport's learned stand file keeps for the busy world (written from the
// settings' current values): a fixed 40 NM range instead of the automatic one, 10 NM on the ground.
void useBusyAirportSettings();

// parameters.xml for the busy world: a fixed 40 NM range, no cap on live aircraft, and the static
// parking sized to 200 of the 300 stands.
std::string busyParameters();

// The first seconds of a path cut off: the path as it goes on from where it is after that time.
std::vector<PathPoint> pathAfter(const std::vector<PathPoint>& path, double seconds);

}  // namespace sampleworld
