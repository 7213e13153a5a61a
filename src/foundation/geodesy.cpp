/*
 * Computes distances, bearings, destinations and turns on a sphere, and evaluates the flat curve
 * between two track points. Positions come in and go out in degrees, while the trigonometry and
 * the angles exchanged with callers are in radians. The functions keep no state, so they can be
 * called in any order and from several threads.
 */
#include "foundation/geodesy.h"

#include <algorithm>
#include <cmath>

namespace vrx {

double gf_distanceNm(const LatLon& a, const LatLon& b)
{
    const double phi1 = a.lat * g_degToRad;
    const double lambda1 = a.lon * g_degToRad;
    const double phi2 = b.lat * g_degToRad;
    const double lambda2 = b.lon * g_degToRad;
    const double s1 = std::sin((phi1 - phi2) * 0.5);
    const double s2 = std::sin((lambda1 - lambda2) * 0.5);
    // One degree of latitude apart on a meridian, s2 is 0 and s1 is sin(0.5 degrees), so the
    // arcsine gives 0.0087266 and the result is 60 NM.
    const double h = std::cos(phi2) * std::cos(phi1) * s2 * s2 + s1 * s1;
    // Near antipodes rounding can lift h just above 1, where asin gives NaN.
    return std::asin(std::sqrt(std::min(h, 1.0))) * g_distanceFactorNm;
}

double gf_initialBearing(const LatLon& from, const LatLon& to)
{
    const double phi1 = from.lat * g_degToRad;
    const double phi2 = to.lat * g_degToRad;
    const double dLambda = (to.lon - from.lon) * g_degToRad;
    double theta = std::atan2(std::sin(dLambda) * std::cos(phi2),
                              std::sin(phi2) * std::cos(phi1) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda));
    // atan2 gives -pi..pi; due west comes out as -pi/2 and becomes 3 pi/2. Two equal positions
    // give 0.
    if (theta < 0.0) theta += g_twoPi;
    // A bearing a hair west of north rounds up to 2 pi, which is north.
    return theta < g_twoPi ? theta : 0.0;
}

LatLon gf_destinationPoint(const LatLon& from, double bearing, double distanceFeet)
{
    const double delta = distanceFeet * g_radiansPerFoot;
    const double phi1 = from.lat * g_degToRad;
    const double lambda1 = from.lon * g_degToRad;
    const double theta = bearing;
    // Rounding can carry the sine just past +-1 on a path through a pole.
    const double sinPhi2 = std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta);
    const double phi2 = std::asin(std::clamp(sinPhi2, -1.0, 1.0));
    const double dLambda =
        std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1), std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    // Wraps the longitude across the date line. A sum of 190 degrees gives 180 - fmod(-10, 360) =
    // 190, which the last step turns into -170; a sum of -190 gives 180 - 10 = 170 directly.
    double lambda2 = g_pi - std::fmod(g_pi - lambda1 - dLambda, g_twoPi);
    if (lambda2 < -g_pi) lambda2 += g_twoPi;
    if (lambda2 > g_pi) lambda2 -= g_twoPi;
    return LatLon{phi2 * g_radToDeg, lambda2 * g_radToDeg};
}

double gf_angleDiff(double a, double b)
{
    if (a < b) {
        const double d = b - a;
        return d > g_pi ? d - g_twoPi : d;
    }
    // Swapping the arguments leaves one case to solve: from 350 to 10 degrees the swapped call
    // finds 340, reduces it to -20, and the sign change gives +20.
    if (a > b) return -gf_angleDiff(b, a);
    return 0.0;
}

bool gf_pointOnCurve(const BezierCurve& curve, double t, LatLon& position, double& heading)
{
    // A control point that is not a number marks a curve that was never set; both fields start
    // that way.
    if (std::isnan(curve.controlEast) || std::isnan(curve.controlNorth)) return false;
    // Written as a negated range test so that a NaN parameter is rejected too.
    if (!(t >= curve.tStart && t <= curve.tEnd)) return false;
    const double span = curve.tEnd - curve.tStart;
    // A window of one instant has only its end point; dividing by its zero length would give NaN.
    const double u = span > 0.0 ? (t - curve.tStart) / span : 1.0;
    if (!(u >= 0.0 && u <= 1.0)) return false;
    const double g = 1.0 - u;
    // The curve starts at (0, 0), so the start point's term drops out. Halfway, at u = 0.5, the
    // offset is half the control point plus a quarter of the end point.
    const double east = 2.0 * u * g * curve.controlEast + u * u * curve.endEast;
    const double north = 2.0 * u * g * curve.controlNorth + u * u * curve.endNorth;
    // This is the derivative of the curve; with east as the first argument of atan2 the angle
    // counts clockwise from north.
    double h = std::atan2(2.0 * g * curve.controlEast + 2.0 * u * (curve.endEast - curve.controlEast),
                          2.0 * g * curve.controlNorth + 2.0 * u * (curve.endNorth - curve.controlNorth));
    if (h < 0.0) h += g_twoPi;
    position.lat = curve.originLat + north / g_metresPerDegreeLat;
    // A degree of longitude shrinks with the cosine of the latitude. The origin's latitude serves
    // for the whole curve.
    position.lon = curve.originLon + east / (g_metresPerDegreeLat * std::cos(curve.originLat * (g_pi / 180.0)));
    heading = h;
    return true;
}

double gf_qnhCorrectedAltitude(double barometricFeet, double qnhHpa)
{
    if (!std::isfinite(qnhHpa) || qnhHpa <= 0.0) {
        return barometricFeet;
    }
    // At 1023 hPa the correction is 10 * 27 = +270 ft, at 1003 hPa it is -270 ft. An unusable QNH
    // has already returned the altitude as it came.
    return barometricFeet + (qnhHpa - g_standardPressureHpa) * g_feetPerHpa;
}

}  // namespace vrx
