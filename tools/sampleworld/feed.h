// The recorded RealTraffic feed of the sample world: arrivals that land and taxi to stands,
// departures that push back, taxi and take off, and aircraft passing overhead, reported as
// RealTraffic's traffic lines with the gaps, jitter and repeats of real feeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/geodesy.h"

namespace sampleworld {

// One point of a flown path; between two points the speed changes evenly in time.
struct PathPoint {
    vrx::LatLon position;
    double altitude = 0.0;  // feet above sea level; the field elevation on the ground
    double knots = 0.0;
    bool onGround = true;
    double waitSeconds = 0.0;  // standing here before going on
};

struct FeedFlight {
    std::uint32_t hexid = 0;
    std::string callsign;
    std::string type;
    std::string registration;
    std::string origin;
    std::string destination;
    std::string category = "A3";  // the feed's emitter category
    double startSecond = 0.0;     // seconds after the recording's start
    std::vector<PathPoint> path;
};

struct FeedOptions {
    std::uint32_t seed = 7;
    double interval = 2.0;        // seconds between reports of one flight
    double jitter = 0.4;          // seconds either way
    double repeatShare = 0.04;    // ground reports after which the position repeats for 1 to 3 s
    double gapShare = 0.02;       // reports after which the flight goes silent for 5 to 20 s
    double fieldElevation = 0.0;  // feet
    double epoch = 1766347200.0;  // record time of the recording's start
    double weatherEvery = 9.0;    // seconds between weather datagrams
    int qnh = 1013;
};

// Seconds a path takes, waits included.
double pathSeconds(const std::vector<PathPoint>& path);

// The recording, one "<seconds> <T|W> <datagram>" line each, ordered by time.
std::vector<std::string> recordFeed(const std::vector<FeedFlight>& flights, const FeedOptions& options,
                                    double durationSeconds);

}  // namespace sampleworld
