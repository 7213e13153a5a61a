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

// The pace of the flights: seconds, nautical miles, knots.
struct Timeline {
    double firstArrival = 30.0;
    double arrivalEvery = 150.0;
    double arrivalsEndBefore = 300.0;  // no arrival starts later than this before the end
    double finalNm = 10.0;             // where an arrival is first seen on final
    double exitKnots = 18.0;           // leaving the runway
    double taxiKnots = 15.0;
    double laneKnots = 10.0;           // on the lane before the stand
    int arrivalStandStep = 5;          // the n-th arrival taxis to north-row stand (n * step) % 24 ...
    int arrivalStandFirst = 0;         // ... counted from this one
    bool exitAbreastOfStand = false;   // leave the runway abreast of the stand: a straight taxi to it
    double departureEvery = 170.0;
    double departuresEndBefore = 400.0;
    double departureStandWait = 120.0;  // standing at the stand before the push-back
    double pushedWait = 60.0;           // standing after the push-back
    double firstOverflight = 60.0;
    double overflightEvery = 240.0;
    double overflightsEndBefore = 200.0;
    int registrationEvery = 3;  // every n-th flight flies with a registration (while there are any)
};

// A short, dense timeline for tests: arrivals first seen on a short final that taxi briskly to the
// stands next to their runway exit, departures that push back soon.
Timeline compactTimeline();

// About `minutes` of traffic: arrivals, departures and overflights with real airlines and types from
// the pairs, registrations from the list where one is given (empty: none).
std::vector<SampleFlight> sampleFlights(const SampleAirport& airport, const std::vector<AirlineType>& pairs,
                                        const std::vector<std::string>& registrations, double minutes,
                                        std::uint32_t seed, const Timeline& timeline = {});

// The stand the user aircraft stands on.
const SampleStand& userStand(const SampleAirport& airport);

}  // namespace sampleworld
