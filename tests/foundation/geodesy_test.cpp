// Great-circle distance, bearing and destination on the program's sphere, heading differences and
// the motion curve. Airport positions: OurAirports open data (public domain), from the shared
// reference data.
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/foundation.h"

namespace vrx {
namespace {

// Checks the great-circle functions and the motion curve against answers worked out another way.
// The vector helpers give distance and bearing on the same sphere by different formulas, and
// Vincenty's formula on the ellipsoid bounds how far the sphere may be off. Real airport positions
// drive the pairwise tests, while small cases cover the equator, poles, antimeridian and
// antipodes. Positions are in degrees, bearings and headings in radians and destination distances
// in feet, so the tests convert through the two constants declared here.
constexpr double k_earthRadiusNm = 3437.746770784939;
// Feet per radian of the sphere that gf_destinationPoint uses.
constexpr double k_feetPerRadian = 1.0 / 4.787404208238998e-8;

// Coordinates from the centre of the sphere: x points to latitude 0, longitude 0, y to longitude
// 90 east and z to the north pole.
struct Vec {
    double x, y, z;
};
// The result has length 1, which the distance and bearing helpers rely on. Latitude 0, longitude
// 90 gives {0, 1, 0} apart from rounding.
Vec unit(const LatLon& p)
{
    const double phi = p.lat * M_PI / 180.0;
    const double lambda = p.lon * M_PI / 180.0;
    return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// For two unit vectors the length of this product is the sine of the angle between them, and dot
// gives its cosine.
Vec cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(const Vec& a) { return std::sqrt(dot(a, a)); }

// Central angle by the vector method, atan2(|a x b|, a . b): a different formula from the haversine.
double vectorDistanceNm(const LatLon& a, const LatLon& b)
{
    const Vec u = unit(a);
    const Vec v = unit(b);
    // With both sine and cosine, atan2 stays accurate for very close and for nearly opposite
    // points, where an arc cosine of the dot product loses digits. The sine part is never
    // negative, so the angle lies in 0 to pi and the distance in 0 to 10800 NM.
    return std::atan2(norm(cross(u, v)), dot(u, v)) * k_earthRadiusNm;
}

// Initial bearing from the local north and east directions at the start.
double vectorBearing(const LatLon& from, const LatLon& to)
{
    const double phi = from.lat * M_PI / 180.0;
    const double lambda = from.lon * M_PI / 180.0;
    // Both directions are perpendicular to the start vector, so projecting the target on them
    // drops its vertical part. At latitude 0, longitude 0 they are simply the y and z axes.
    const Vec east{-std::sin(lambda), std::cos(lambda), 0.0};
    const Vec north{-std::sin(phi) * std::cos(lambda), -std::sin(phi) * std::sin(lambda), std::cos(phi)};
    const Vec v = unit(to);
    // East goes first because a bearing runs clockwise from north: a target due east has north
    // part 0 and gives pi/2.
    double bearing = std::atan2(dot(v, east), dot(v, north));
    // atan2 returns -pi to pi, so due west arrives as -pi/2 and becomes 3 pi/2.
    if (bearing < 0) bearing += 2 * M_PI;
    return bearing;
}

// Vincenty's inverse formula on the WGS-84 ellipsoid, in nautical miles (1852 m).
double vincentyNm(const LatLon& p1, const LatLon& p2)
{
    const double a = 6378137.0;
    const double f = 1 / 298.257223563;
    // The polar radius, about 6356752 m against 6378137 m at the equator.
    const double b = (1 - f) * a;
    const double L = (p2.lon - p1.lon) * M_PI / 180.0;
    // Reduced latitudes place both points on an auxiliary sphere, where the loop below solves for
    // the longitude difference lambda.
    const double U1 = std::atan((1 - f) * std::tan(p1.lat * M_PI / 180.0));
    const double U2 = std::atan((1 - f) * std::tan(p2.lat * M_PI / 180.0));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1), sinU2 = std::sin(U2), cosU2 = std::cos(U2);
    double lambda = L, previous = 0, sinSigma = 0, cosSigma = 0, sigma = 0, cos2Alpha = 0, cos2SigmaM = 0;
    // The iteration may fail to settle for nearly antipodal points, so the count is capped.
    for (int i = 0; i < 200; ++i) {
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        sinSigma = std::sqrt(std::pow(cosU2 * sinLambda, 2) + std::pow(cosU1 * sinU2 - sinU1 * cosU2 * cosLambda, 2));
        // Identical points give 0 here; returning at once avoids dividing by it two steps later.
        if (sinSigma == 0) return 0;
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cos2Alpha = 1 - sinAlpha * sinAlpha;
        // Along the equator cos2Alpha is 0 and the quotient would be 0/0. The substitute has no
        // influence there, because C and, after the loop, B are 0 as well.
        cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cos2Alpha : 0;
        const double C = f / 16 * cos2Alpha * (4 + f * (4 - 3 * cos2Alpha));
        previous = lambda;
        lambda = L + (1 - C) * f * sinAlpha *
                         (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        // A change of 1e-12 radians is a few micrometres on the ground.
        if (std::abs(lambda - previous) < 1e-12) break;
    }
    const double u2 = cos2Alpha * (a * a - b * b) / (b * b);
    const double A = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
    const double B = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
    const double deltaSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4 *
                          (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                           B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    // Along the equator A is 1 and the correction 0, so this is b * sigma. There lambda settles at
    // L / (1 - f), which makes the length a * L, the plain equatorial arc.
    return b * A * (sigma - deltaSigma) / 1852.0;
}

// Airport positions of tests/data/foundation/airports_sample.csv (ident, name, latitude, longitude).
std::map<std::string, LatLon> airports()
{
    // The file is read once, on the first call; each call returns a copy of the finished table.
    static const std::map<std::string, LatLon> table = [] {
        std::map<std::string, LatLon> loaded;
        // If the file cannot be opened, the loop ends at once and the table stays empty, which the
        // size check in the first test reports.
        std::ifstream in(std::string(TARNWICK_TEST_DATA) + "/foundation/airports_sample.csv");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> fields;
            std::stringstream stream(line);
            std::string field;
            while (std::getline(stream, field, ',')) fields.push_back(field);
            // A comma inside a name would give five fields, so such a row is skipped instead of
            // being read with shifted columns.
            if (fields.size() != 4) continue;
            LatLon position;
            // from_chars ignores the locale, so the decimal point is read the same everywhere, but
            // it does not skip leading blanks: the field must start with the number.
            std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), position.lat);
            std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), position.lon);
            loaded[fields[0]] = position;
        }
        return loaded;
    }();
    return table;
}

TEST(Geodesy, DistancesBetweenRealAirports)
{
    const auto table = airports();
    // An empty table would let the loops below pass without comparing anything, so a wrong size
    // ends the test.
    ASSERT_EQ(table.size(), 19u);
    for (const auto& [fromIdent, from] : table) {
        for (const auto& [toIdent, to] : table) {
            SCOPED_TRACE(fromIdent + "-" + toIdent);
            const double distance = gf_distanceNm(from, to);
            // The same sphere by another formula: equal to rounding.
            EXPECT_NEAR(distance, vectorDistanceNm(from, to), 1e-6);
            // The WGS-84 ellipsoid differs from a sphere by at most about half a percent.
            if (fromIdent != toIdent) {
                // An airport paired with itself is left out because the quotient would be 0/0. For
                // 1000 NM on the ellipsoid the sphere may give 994 to 1006.
                EXPECT_NEAR(distance / vincentyNm(from, to), 1.0, 0.006);
            }
            EXPECT_DOUBLE_EQ(distance, gf_distanceNm(to, from));
        }
    }
}

TEST(Geodesy, BearingAndDestinationAgreeBetweenRealAirports)
{
    const auto table = airports();
    for (const auto& [fromIdent, from] : table) {
        for (const auto& [toIdent, to] : table) {
            // There is no direction from a point to itself, so a bearing could not be compared.
            if (fromIdent == toIdent) continue;
            SCOPED_TRACE(fromIdent + "-" + toIdent);
            const double bearing = gf_initialBearing(from, to);
            EXPECT_GE(bearing, 0.0);
            EXPECT_LT(bearing, 2 * M_PI);
            EXPECT_NEAR(bearing, vectorBearing(from, to), 1e-9);
            // Dividing by the radius gives the central angle in radians, which is then turned into
            // feet: 60 NM is pi/180 radians, or about 364567 feet.
            const double feet = gf_distanceNm(from, to) / k_earthRadiusNm * k_feetPerRadian;
            const LatLon there = gf_destinationPoint(from, bearing, feet);
            // Travelling the computed distance on the computed bearing must end at the target,
            // which ties the three functions together. A tolerance of 1e-7 degrees of latitude is
            // about one centimetre.
            EXPECT_NEAR(there.lat, to.lat, 1e-7);
            EXPECT_NEAR(there.lon, to.lon, 1e-7);
        }
    }
}

TEST(Geodesy, SmallCasesOnTheEquator)
{
    EXPECT_DOUBLE_EQ(gf_distanceNm({51.47, -0.46}, {51.47, -0.46}), 0.0);
    // One degree of arc is pi/180 * 3437.7467..., which is 60 NM, along the equator as well as
    // along a meridian.
    EXPECT_NEAR(gf_distanceNm({0, 0}, {0, 1}), 60.0, 1e-9);
    EXPECT_NEAR(gf_distanceNm({0, 0}, {1, 0}), 60.0, 1e-9);
    struct Case {
        LatLon to;
        double bearing;
    };
    // The last pair goes from a point to itself, where no direction exists; the expected bearing
    // is 0.
    for (const Case& c : std::vector<Case>{{{0, 1}, M_PI / 2}, {{1, 0}, 0.0}, {{0, -1}, 3 * M_PI / 2}, {{-1, 0}, M_PI},
                                           {{0, 0}, 0.0}}) {
        EXPECT_NEAR(gf_initialBearing({0, 0}, c.to), c.bearing, 1e-12);
    }
    // A hair west of north: the bearing stays below 2 pi.
    for (const double west : {-1e-20, -1e-15, -1e-9}) {
        const double bearing = gf_initialBearing({0, 0}, {1, west});
        EXPECT_GE(bearing, 0.0) << west;
        // For a tiny negative angle such as -1e-20, adding 2 pi rounds to exactly 2 pi, which is
        // outside the half-open range.
        EXPECT_LT(bearing, g_twoPi) << west;
        // The difference wraps, so a bearing of 0 and one just below 2 pi both count as north.
        EXPECT_NEAR(gf_angleDiff(0.0, bearing), 0.0, 1e-9) << west;
    }
    const LatLon same = gf_destinationPoint({12.5, -45.25}, 1.0, 0.0);
    EXPECT_NEAR(same.lat, 12.5, 1e-12);
    EXPECT_NEAR(same.lon, -45.25, 1e-12);
    // -180 and 180 are the same meridian, and the result is given as 180 for either input.
    EXPECT_NEAR(gf_destinationPoint({10, -180}, 0.3, 0.0).lon, 180.0, 1e-12);
    EXPECT_NEAR(gf_destinationPoint({10, 180}, 0.3, 0.0).lon, 180.0, 1e-12);
}

TEST(Geodesy, PolesAntimeridianAndAntipodes)
{
    // A quarter and a half of the circumference of 21600 NM.
    EXPECT_NEAR(gf_distanceNm({90, 0}, {0, 0}), 5400.0, 1e-6);
    // From pole to pole is half the circumference whatever the longitudes are.
    EXPECT_NEAR(gf_distanceNm({90, 0}, {-90, 77}), 10800.0, 1e-6);
    EXPECT_NEAR(gf_distanceNm({90, 0}, {90, 123}), 0.0, 1e-6);
    EXPECT_NEAR(gf_initialBearing({0, 0}, {90, 0}), 0.0, 1e-12);
    EXPECT_NEAR(gf_initialBearing({-45, 20}, {-90, 0}), M_PI, 1e-12);
    // From the north pole every way leads south.
    EXPECT_NEAR(gf_destinationPoint({90, 0}, M_PI, 60 / k_earthRadiusNm * k_feetPerRadian).lat, 89.0, 1e-9);
    // Straight over the pole: the latitude comes back down on the far side.
    const LatLon over = gf_destinationPoint({80, 10}, 0.0, 20 * 60 / k_earthRadiusNm * k_feetPerRadian);
    // 20 * 60 NM is 20 degrees: 10 up to the pole and 10 down again, on the opposite meridian, 10
    // - 180 = -170.
    EXPECT_NEAR(over.lat, 80.0, 1e-9);
    EXPECT_NEAR(over.lon, -170.0, 1e-9);
    // Exactly to the pole from Baker Lake: rounding must not turn the latitude into NaN.
    const LatLon bakerLake = airports().at("CYBK");
    // The angle left to the pole in radians, divided by radians per foot, gives feet.
    const double toPole = (M_PI / 2 - bakerLake.lat * g_degToRad) / 4.787404208238998e-8;
    const LatLon pole = gf_destinationPoint(bakerLake, 0.0, toPole);
    EXPECT_FALSE(std::isnan(pole.lat));
    EXPECT_NEAR(pole.lat, 90.0, 1e-6);

    // Across the antimeridian.
    EXPECT_NEAR(gf_distanceNm({0, 179.5}, {0, -179.5}), 60.0, 1e-9);
    // The short way is 1 degree east across the antimeridian, not 359 degrees west.
    EXPECT_NEAR(gf_initialBearing({0, 179.5}, {0, -179.5}), M_PI / 2, 1e-12);
    EXPECT_NEAR(gf_initialBearing({0, -179.5}, {0, 179.5}), 3 * M_PI / 2, 1e-12);
    const LatLon east = gf_destinationPoint({0, 179.9}, M_PI / 2, 0.2 * 60 / k_earthRadiusNm * k_feetPerRadian);
    // 179.9 + 0.2 is 180.1, which has to wrap to -179.9.
    EXPECT_NEAR(east.lon, -179.9, 1e-9);
    const LatLon west = gf_destinationPoint({0, -179.9}, 3 * M_PI / 2, 0.2 * 60 / k_earthRadiusNm * k_feetPerRadian);
    EXPECT_NEAR(west.lon, 179.9, 1e-9);
    const auto table = airports();
    EXPECT_NEAR(gf_distanceNm(table.at("NFFN"), table.at("PHNL")), vectorDistanceNm(table.at("NFFN"), table.at("PHNL")),
                1e-6);

    // Antipodes are half the circumference apart, also where rounding lifts the haversine above 1.
    struct Pair {
        LatLon a;
        LatLon b;
    };
    // An antipode has the latitude negated and the longitude shifted by 180 degrees: 120.7 - 180 =
    // -59.3.
    for (const Pair& p : std::vector<Pair>{{{0, 0}, {0, 180}}, {{45.14, 120.7}, {-45.14, -59.3}},
                                           {{-33.946098, 151.177002}, {33.946098, -28.822998}}}) {
        const double distance = gf_distanceNm(p.a, p.b);
        EXPECT_FALSE(std::isnan(distance));
        EXPECT_NEAR(distance, 10800.0, 1e-6);
    }
}

TEST(Geodesy, AngleDifferenceTurnsTheShortWay)
{
    // diff is the turn from a to b: positive to the right, negative to the left.
    struct Case {
        double a;
        double b;
        double diff;
    };
    const std::vector<Case> cases = {
        {0.1, 6.2, 6.1 - 2 * M_PI},   // left through north
        {6.2, 0.1, 2 * M_PI - 6.1},   // right through north
        {1.0, 2.0, 1.0},
        {2.0, 1.0, -1.0},
        {0.0, M_PI, M_PI},            // exactly opposite: +pi when a < b
        {M_PI, 0.0, -M_PI},           // and -pi when a > b
        {3.0, 3.0, 0.0},
        {0.0, 2 * M_PI - 1e-9, -1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b);
        EXPECT_NEAR(gf_angleDiff(c.a, c.b), c.diff, 1e-12);
    }
    // The first case again, with 6.1 - 2 pi written out as a number.
    EXPECT_NEAR(gf_angleDiff(0.1, 6.2), -0.183185307, 1e-9);
}

TEST(Geodesy, PointOnTheMotionCurve)
{
    // A quadratic curve from the origin at 100 to a point 1000 north and 1000 east at 200, bent by
    // a control point due north. End and control point are offsets from the origin.
    BezierCurve curve;
    curve.originLat = 50.0;
    curve.originLon = 8.0;
    curve.tStart = 100.0;
    curve.tEnd = 200.0;
    curve.endNorth = 1000.0;
    curve.endEast = 1000.0;
    curve.controlEast = 0.0;
    curve.controlNorth = 1000.0;
    LatLon position{-1, -1};
    double heading = -1;

    ASSERT_TRUE(gf_pointOnCurve(curve, 100.0, position, heading));
    EXPECT_DOUBLE_EQ(position.lat, 50.0);
    EXPECT_DOUBLE_EQ(position.lon, 8.0);
    EXPECT_NEAR(heading, 0.0, 1e-12);  // towards the control point, due north

    ASSERT_TRUE(gf_pointOnCurve(curve, 200.0, position, heading));
    EXPECT_NEAR(position.lat, 50.0 + 1000.0 / 111132.95, 1e-12);
    // A degree of longitude shrinks with the cosine of the origin's latitude, so at 50 degrees the
    // same offset of 1000 is about 0.0140 degrees of longitude against 0.0090 of latitude.
    EXPECT_NEAR(position.lon, 8.0 + 1000.0 / (111132.95 * std::cos(50.0 * M_PI / 180.0)), 1e-12);
    EXPECT_NEAR(heading, M_PI / 2, 1e-12);  // arriving from the control point, due east

    ASSERT_TRUE(gf_pointOnCurve(curve, 150.0, position, heading));
    EXPECT_NEAR(position.lat, 50.0 + 750.0 / 111132.95, 1e-12);   // 2ug*1000 + u*u*1000 at u = 0.5
    // Halfway, the tangent is an equal mix of the leg north to the control point and the leg east
    // to the end, hence 45 degrees.
    EXPECT_NEAR(heading, M_PI / 4, 1e-12);

    // Westward and southward tangents give headings within 0..2 pi.
    BezierCurve back = curve;
    back.endEast = -1000.0;
    back.endNorth = -1000.0;
    back.controlEast = -1000.0;
    back.controlNorth = 0.0;
    ASSERT_TRUE(gf_pointOnCurve(back, 100.0, position, heading));
    // The tangent at the start points to the control point, 1000 to the west; at the end it runs
    // from there 1000 to the south.
    EXPECT_NEAR(heading, 3 * M_PI / 2, 1e-12);
    ASSERT_TRUE(gf_pointOnCurve(back, 200.0, position, heading));
    EXPECT_NEAR(heading, M_PI, 1e-12);

    // No point: outside the window or without a control point; the outputs stay as they were.
    struct Miss {
        BezierCurve curve;
        double t;
    };
    BezierCurve noControl = curve;
    noControl.controlEast = std::nan("");
    BezierCurve noNorth = curve;
    noNorth.controlNorth = std::nan("");
    // The last row matters because NaN compares false with both ends of the window, so a test for
    // "before start or after end" alone would let it through.
    for (const Miss& m : std::vector<Miss>{{curve, 99.999}, {curve, 200.001}, {noControl, 150.0}, {noNorth, 150.0},
                                           {curve, std::nan("")}}) {
        // The outputs are reset for each case so that a write by a failing call shows up.
        position = {-1, -1};
        heading = -1;
        EXPECT_FALSE(gf_pointOnCurve(m.curve, m.t, position, heading));
        EXPECT_EQ(position.lat, -1);
        EXPECT_EQ(position.lon, -1);
        EXPECT_EQ(heading, -1);
    }
    EXPECT_FALSE(gf_pointOnCurve(BezierCurve{}, 0.0, position, heading));
}

TEST(Geodesy, CurveOfOneInstantGivesItsEndPoint)
{
    BezierCurve curve;
    curve.originLat = 40.0;
    curve.originLon = -74.0;
    // A window of zero length would make the curve parameter 0/0; the expected result is the end
    // point, as if the parameter were 1.
    curve.tStart = curve.tEnd = 500.0;
    curve.endNorth = 30.0;
    curve.endEast = 40.0;
    curve.controlEast = 0.0;
    curve.controlNorth = 30.0;
    LatLon position;
    double heading = 0;
    ASSERT_TRUE(gf_pointOnCurve(curve, 500.0, position, heading));
    EXPECT_FALSE(std::isnan(position.lat));
    EXPECT_FALSE(std::isnan(heading));
    EXPECT_NEAR(position.lat, 40.0 + 30.0 / 111132.95, 1e-12);
    EXPECT_NEAR(position.lon, -74.0 + 40.0 / (111132.95 * std::cos(40.0 * M_PI / 180.0)), 1e-12);
    // The heading is that of the last leg, from the control point at 30 north, 0 east to the end
    // at 30 north, 40 east.
    EXPECT_NEAR(heading, M_PI / 2, 1e-12);
    EXPECT_FALSE(gf_pointOnCurve(curve, 500.5, position, heading));
}

}  // namespace
}  // namespace vrx
