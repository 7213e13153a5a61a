// Spherical-Earth helpers: distances in nautical miles, bearings and headings in radians (0..2 pi,
// north 0, east pi/2), positions in degrees.
#pragma once

#include <limits>

namespace vrx {

struct LatLon {
    double lat = 0.0;
    double lon = 0.0;
};

inline constexpr double g_degToRad = 0.017453292519943295;
inline constexpr double g_radToDeg = 57.29577951308232;
// Twice the Earth radius of 10800/pi NM (one nautical mile per minute of arc).
inline constexpr double g_distanceFactorNm = 6875.493541569878;
// Reciprocal of an Earth radius of 20888146.40466 ft.
inline constexpr double g_radiansPerFoot = 4.787404208238998e-8;
inline constexpr double g_metresPerDegreeLat = 111132.95;
inline constexpr double g_twoPi = 6.283185307179586;
inline constexpr double g_pi = 3.141592653589793;

// Great-circle distance by the haversine formula.
double gf_distanceNm(const LatLon& a, const LatLon& b);
// Initial great-circle bearing from one position to another, [0, 2 pi).
double gf_initialBearing(const LatLon& from, const LatLon& to);
// The position at a bearing (radians) and a distance (feet) from a start; longitude in (-180, 180].
LatLon gf_destinationPoint(const LatLon& from, double bearing, double distanceFeet);
// Signed turn from heading a to heading b, within [-pi, pi]; headings expected within 0..2 pi.
double gf_angleDiff(double a, double b);

// The pressure (hPa) that barometric altitudes of the traffic feed refer to, and the feet of height
// per hPa of QNH near the ground.
inline constexpr double g_standardPressureHpa = 1013.0;
inline constexpr double g_feetPerHpa = 27.0;
// A barometric altitude (feet, at standard pressure) as height above sea level at the given QNH: what
// to compare with an elevation. At a high QNH an aircraft on the ground reports less than the field
// elevation.
double gf_qnhCorrectedAltitude(double barometricFeet, double qnhHpa);

// The quadratic curve along which the motion model steers between two track points: it starts at the
// origin, bends towards the control point and ends at the end point (metres north/east of the origin).
struct BezierCurve {
    double originLat = 0.0;
    double originLon = 0.0;
    double tStart = 0.0;
    double endNorth = 0.0;
    double endEast = 0.0;
    double tEnd = 0.0;
    double controlEast = std::numeric_limits<double>::quiet_NaN();
    double controlNorth = std::numeric_limits<double>::quiet_NaN();
};

// The position and tangent heading at parameter t; false, outputs untouched, when there is no curve
// or t lies outside [tStart, tEnd]. A curve whose window is a single instant gives its end point.
bool gf_pointOnCurve(const BezierCurve& curve, double t, LatLon& position, double& heading);

}  // namespace vrx
