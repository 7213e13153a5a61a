// The sample world's airport: Munich (EDDM) at its real reference point and elevation with its two
// real runways (OurAirports, public domain), two rows of generated stands on the apron between the
// runways, and the traffic of the recorded feed around it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "feed.h"
#include "foundation/geodesy.h"

namespace sampleworld {

struct Runway {
    std::string ident;        // of the end the traffic uses
    vrx::LatLon threshold;    // that end
    vrx::LatLon farEnd;
    double headingDegrees = 0.0;
};

struct SampleStand {
    std::string name;  // e.g. "G12" (gate, number 12)
    int number = 0;
    vrx::LatLon position;
    double headingDegrees = 0.0;
    double radiusMetres = 0.0;
    bool cargo = false;
    vrx::LatLon lane;  // the point of the taxi lane in front of it
};

struct SampleAirport {
    std::string icao = "EDDM";
    std::string iata = "MUC";
    std::string name = "Munich Airport";
    vrx::LatLon reference{48.353802, 11.7861};
    double elevationFeet = 1487.0;
    Runway arrivals;    // 26R
    Runway departures;  // 26L
    std::vector<SampleStand> stands;
};

SampleAirport sampleAirport();

// One flight of the feed with the airline and type whose livery it should get.
struct SampleFlight {
    FeedFlight feed;
    std::string airline;
    enum class Kind { Arrival, Departure, Overflight } kind = Kind::Arrival;
    int standNumber = 0;  // the stand an arrival taxis to or a departure leaves
};

// Airline and type pairs the flights use, each given a livery by the sample world.
struct AirlineType {
    std::string airline;
    std::string type;
};

// About `minutes` of traffic: arrivals, departures and overflights with real airlines and types from
// the pairs, registrations from the list where one is given (empty: none).
std::vector<SampleFlight> sampleFlights(const SampleAirport& airport, const std::vector<AirlineType>& pairs,
                                        const std::vector<std::string>& registrations, double minutes,
                                        std::uint32_t seed);

// The stand the user aircraft stands on.
const SampleStand& userStand(const SampleAirport& airport);

}  // namespace sampleworld
