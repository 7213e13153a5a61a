// The records that carry one flight from the traffic feed to the simulator: identity, track points,
// the layered aircraft records, their states and phases, the per-category constants and the texts
// that name a flight in Log.txt.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/foundation.h"
#include "liveries/liveries.h"
#include "link/link.h"

namespace vrx {

struct Stand;

// ---------------------------------------------------------------------------------------------
// States, phases, categories

enum class AircraftState : std::int32_t {
    New = 0,                // record made, not yet requested from the simulator
    CreationRequested = 1,  // placed and queued for AI creation
    InSim = 2,              // the AI object exists and its lights have been toggled
    Recreate = 3,           // removed for a livery change; back to New when the removal is reported
    Removing = 4,           // removal requested, object id queued
};

enum class FlightPhase : std::int32_t {
    PushBack = 0,
    AfterPushBack = 1,
    Taxi = 2,
    TakeOff = 3,
    Airborne = 4,
    ToStand = 5,
    AtStand = 6,
    Unplaced = 7,
};

// "Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"; std::out_of_range for other numbers.
std::string gf_categoryName(std::int32_t category);

// A fixed map from every category 0..5 to a value; any other key raises std::out_of_range.
template <typename T>
struct CategoryTable {
    std::array<T, g_categoryCount> values;

    constexpr const T& at(std::int32_t category) const
    {
        if (category < 0 || category >= g_categoryCount) {
            throw std::out_of_range("aircraft category " + std::to_string(category));
        }
        return values[static_cast<std::size_t>(category)];
    }
    constexpr const T& at(AircraftCategory category) const { return at(static_cast<std::int32_t>(category)); }
};

// Per-category constants, in the order Light, Buzjets, Large, Heavy, HighPerf, Rotorcraft.
// Angles and rates are held in radians, except the two pitch tables, which the constructor varies
// in degrees before it converts them.
inline constexpr CategoryTable<std::int32_t> g_flareTicksTable{{250, 300, 400, 450, 150, 100}};
inline constexpr CategoryTable<std::int32_t> g_onGroundSlotsTable{{250, 300, 350, 450, 150, 100}};
inline constexpr CategoryTable<std::int32_t> g_rotationTicksTable{{100, 200, 200, 250, 100, 100}};
inline constexpr CategoryTable<std::int32_t> g_climbPitchTicksTable{{200, 250, 300, 400, 200, 100}};
inline constexpr CategoryTable<double> g_rotationPitchDegreesTable{{-9.0, -8.0, -6.0, -5.0, -6.0, -20.0}};
inline constexpr CategoryTable<double> g_climbPitchDegreesTable{{-15.0, -18.0, -16.5, -12.5, -20.0, -30.0}};
// radians per tick
inline constexpr CategoryTable<double> g_maxTurnRateTable{
    {0.15 * g_degToRad, 0.10 * g_degToRad, 0.07 * g_degToRad, 0.05 * g_degToRad, 0.10 * g_degToRad, 0.20 * g_degToRad}};
// feet per tick
inline constexpr CategoryTable<double> g_maxClimbRateTable{{0.5, 0.75, 0.6, 0.5, 1.0, 0.75}};
// knots
inline constexpr CategoryTable<double> g_standTaxiSpeedTable{{5.0, 4.5, 4.0, 3.0, 4.5, 5.0}};
// knots
inline constexpr CategoryTable<double> g_takeOffGroundSpeedTable{{90.0, 110.0, 140.0, 150.0, 220.0, 0.0}};
// radians
inline constexpr CategoryTable<double> g_maxBankTable{
    {40.0 * g_degToRad, 35.0 * g_degToRad, 30.0 * g_degToRad, 20.0 * g_degToRad, 90.0 * g_degToRad, 75.0 * g_degToRad}};
// radians per tick
inline constexpr CategoryTable<double> g_bankRateTable{{0.035 * g_degToRad, 0.0275 * g_degToRad, 0.02 * g_degToRad,
                                                         0.015 * g_degToRad, 0.1 * g_degToRad, 0.06 * g_degToRad}};
// radians per tick
inline constexpr CategoryTable<double> g_pitchRateTable{{0.01 * g_degToRad, 0.0085 * g_degToRad, 0.0075 * g_degToRad,
                                                          0.005 * g_degToRad, 0.03 * g_degToRad, 0.03 * g_degToRad}};

// ---------------------------------------------------------------------------------------------
// Identity and track points

struct FlightIdentity {
    std::string airline;          // ICAO airline code; "PVT" when none is known at admission
    std::string type;             // ICAO type code
    std::string origin;           // as the feed gives it
    std::string destination;      // as the feed gives it
    std::string callsign;
    std::string learnedCallsign;  // callsign under which stand use is learned
    std::string coupledCallsign;  // coupled callsign of a stand option
    std::string regcode;          // registration
    bool coupledSearched = false;

    // "{:8}" of the callsign.
    std::string callsignText() const;
    // "{:3}->{:3}" of origin and destination when either is set, else eight blanks.
    std::string routeText() const;
    // callsignText, then " {} {}" of the registration and the airline/type text.
    std::string shortIdText() const;
    // callsignText, registration "{:8}", route text, airline/type text, separated by blanks.
    std::string idText() const;
    // airline/type text, a blank, the registration.
    std::string noMatchKey() const;

    // Not empty, not "@@@@@@@@", at most 8 characters.
    bool hasUsableCallsign() const;
    // Three capital letters and a digit at the start of the callsign set the airline; true then.
    bool airlineFromCallsign();
};

// "{:3} {:4}" of an airline and a type code.
std::string gf_airlineTypeText(std::string_view airline, std::string_view type);

// A record that begins with an airline and a type code (identities, stand options, liveries).
template <typename R>
concept AirlineTypeRecord = requires(const R& r) {
    { r.airline } -> std::convertible_to<std::string_view>;
    { r.type } -> std::convertible_to<std::string_view>;
};

template <AirlineTypeRecord R>
std::string gf_airlineTypeText(const R& record)
{
    return gf_airlineTypeText(std::string_view(record.airline), std::string_view(record.type));
}

template <AirlineTypeRecord A, AirlineTypeRecord B>
bool gf_sameAirlineAndType(const A& a, const B& b)
{
    return std::string_view(a.airline) == std::string_view(b.airline) &&
           std::string_view(a.type) == std::string_view(b.type);
}

// One position report; the position is the leading pair.
struct TrackPoint : LatLon {
    double roll = 0.0;  // radians, sign inverted from the feed
    bool hasRoll = false;
    double heading = 0.0;  // radians, (0, 2 pi]
    bool hasHeading = false;
    double altitude = 0.0;       // feet; 0 on the ground
    double groundSpeed = 0.0;    // knots
    double track = 0.0;          // degrees
    double verticalSpeed = 0.0;  // feet per minute
    double trueAirspeed = 0.0;   // knots
    // Knots the reported positions show from the flight's previous reported position to this one;
    // negative when unknown (the first report, or a point the model made).
    double impliedSpeed = -1.0;
    std::int32_t dueTick = 0;    // traffic tick at which the motion model is to reach the point
    // The due tick the reader gave the report, from which its timing windows count however often
    // the point is retimed or pushed back behind another; 0 for a point the model made.
    std::int32_t reportedDue = 0;
    bool airborne = false;
    bool stationary = false;  // the aircraft did not move to reach this point
    bool headingValid = false;
};

// One parsed traffic line.
struct TrafficRecord {
    FlightIdentity identity;
    TrackPoint point;
    double recordTime = 0.0;  // seconds: time stamp of the traffic line
    std::uint32_t hexid = 0;  // above 10000

    // Altitude at or above 10000 ft or at or below 0 ft, or more than 120 ft from the park airport's
    // elevation (-1000 ft when no park airport is set).
    bool altitudeAccepted() const;
};

// ---------------------------------------------------------------------------------------------
// Aircraft records

// A flight's identity and what is derived for its type.
struct AircraftData : FlightIdentity {
    AircraftCategory category = AircraftCategory::Large;
    bool cargo = false;
    bool fsltlTitle = false;
    double halfWingspan = 0.0;    // nautical miles
    double staticCgHeight = 0.0;  // feet, as reported for the object
    double staticPitch = 0.0;     // radians, as reported for the object
    double rotationPitch = 0.0;   // radians, negative = nose up
    double climbPitch = 0.0;      // radians, negative = nose up
    double maxTurnRate = 0.0;     // radians per tick
    double turnRate = 0.0;        // radians per tick
    double maxClimbRate = 0.0;    // feet per tick
    double standTaxiSpeed = 0.0;  // knots
    std::uint32_t hexid = 0;
    std::int32_t flareTicks = 0;
    std::int32_t onGroundSlots = 0;
    std::int32_t rotationTicks = 0;
    std::int32_t climbPitchTicks = 0;
    std::string_view liveryTitle;  // into the livery tables; empty when none was found

    // Takes the identity; derives half span, durations and pitches from the type's category. The
    // category itself stays Large until the creator stores it.
    explicit AircraftData(FlightIdentity&& identity);

    // Livery matching (src/liveries): a live flight gets a title (or none) and fsltlTitle, never a
    // changed cargo flag; a static aircraft at a stand takes the stand's cargo flag when its
    // registration finds nothing, and keeps a title it already has. True: a title was found.
    void matchLivery();
    bool matchLiveryAtStand(const Stand& stand);
    // The tries of the matching: by registration, by an airline and type, by type alone.
    bool matchRegcodeLivery();
    bool matchAirlineTypeLivery(const std::string& airline, const std::string& type);
    bool matchTypeLivery(const std::string& type);
    // The similar types of this type for which this airline has liveries (read at once).
    const std::vector<std::string>& airlineSimilarTypes() const;

    // The simulator's static CG height (feet) and pitch (radians) of the created object.
    void applyStaticCg(double heightFeet, double pitchRadians);
};

// An aircraft with its simulator object and stand; static parked aircraft are these.
struct AircraftRecord : AircraftData {
    std::uint32_t objectId = 0;  // 0 = no simulator object yet
    double standLat = 0.0;       // degrees
    double standLon = 0.0;       // degrees
    double standHeading = 0.0;   // radians
    WeekSlot parkedSlot{};       // half hour of the week at which it started to stand there
    std::int32_t optionId = 0;
    std::int32_t standNumber = 0;  // 0 = none
    AircraftState state = AircraftState::New;
    std::int32_t throttleIndex = 5;  // 5 = none sent yet
    std::int32_t flapsIndex = 4;
    bool cargoStand = false;
    bool learned = false;
    bool removeWhenCreated = false;
    bool erase = false;  // dropped from its container at the end of the current pass
    // Traffic tick at which the record began to wait for the simulator (creation handed over,
    // re-creation or removal asked for); -1 while it waits for nothing.
    std::int32_t waitSinceTick = -1;

    AircraftRecord(AircraftData&& data, std::int32_t standNumber, double standLat, double standLon,
                   double standHeading, bool cargoStand);

    // AI control events, queued for objectId.
    void setFlaps(std::int32_t index);
    void setGear(std::uint8_t value);
    void setThrottle(std::int32_t index);
    void parkedShutdown();

    // The simulator refused the creation; may raise UserErrorException 81.
    void creationFailed();
};

// A live flight: its record and its motion state.
struct LiveAircraft : AircraftRecord {
    double lat = 0.0;            // degrees, current position of the AI object
    double lon = 0.0;
    double pitch = 0.0;          // radians
    double bank = 0.0;           // radians
    double heading = 0.0;        // radians
    double altitude = 0.0;       // feet
    double verticalSpeed = 0.0;  // feet per second, as sent
    double trueAirspeed = 0.0;   // knots, as sent
    std::deque<TrackPoint> points;  // oldest first
    double lastRecordTime = 0.0;    // seconds
    // What the flight itself last reported, for the intake's gates: the queued points may be the
    // motion model's own (stationary copies, holds, dead reckoning).
    double reportedSpeed = 0.0;  // knots, of the last report past the time gate, accepted or not
    LatLon reportedPosition;     // of the last accepted report
    double reportedSince = 0.0;  // record time at which that position was first reported
    bool reportedAirborne = false;
    // The last accepted reports (position, record time), newest last: the speed the positions show
    // is taken over several seconds, so that position noise of a few metres reads as no speed.
    std::array<std::pair<LatLon, double>, 4> recentReports{};
    std::size_t recentCount = 0;
    // A ground report set aside as a jump, kept until the next report confirms or refutes it.
    std::optional<std::pair<LatLon, double>> jumpCandidate;  // position, record time
    double checkLat = 0.0;          // position at the last live-versus-parked check
    double checkLon = 0.0;
    std::int64_t parkedSince = 0;  // system clock in 100 ns units; 0 = not parked
    std::int32_t extrapolationCount = 0;
    std::int32_t holdStartTick = 0;
    FlightPhase phase = FlightPhase::Unplaced;
    FlightPhase previousPhase = FlightPhase::Unplaced;
    bool arrivalPending = false;
    bool onGround = false;
    bool flightPlanSet = false;  // a flight plan file was written and accepted
    bool heldForUser = false;    // the admission holds this flight back because of the user aircraft
    bool recreated = false;      // the object is being created again after a livery change
    bool holding = false;
    double latStep = 0.0;  // degrees per tick
    double lonStep = 0.0;
    double pitchRate = 0.0;    // radians per tick
    double bankRate = 0.0;     // radians per tick
    double headingRate = 0.0;  // radians per tick
    double altitudeRate = 0.0;       // feet per tick
    double verticalSpeedFpm = 0.0;   // feet per minute
    double speed = 0.0;              // knots; negative while pushing back
    BezierCurve curve{};             // no curve while its control point is not a number
    double curveT = 0.0;
    double curveStep = 0.0;
    double curveTurn = 0.0;  // degrees
    double curveMetres = 0.0;  // length of the curve
    TrackPoint pushBackAlternative{};
    std::int32_t earlyWindow = 1000;
    std::int32_t lateWindow = 1000;
    std::int32_t pushBackStage = 0;
    std::int32_t rotationCounter = 1;
    std::int32_t leaveSteps = 0;
    double targetHeading = 0.0;          // radians
    double heightAboveGround = 2500.0;   // feet, as reported for the object
    double heightAboveElevation = 0.0;   // feet
    double runwayHeading = 0.0;          // radians
    double afterPushBackDistance = 0.0;  // nautical miles
    double standFirstDistance = 0.0;     // nautical miles
    double standLastDistance = 0.0;      // nautical miles
    double headingOffset = 0.0;          // degrees
    std::optional<double> keptHeading;   // radians, heading at a livery change
    bool pushBackToPositive = false;
    bool pushBackSideKnown = false;
    std::optional<double> groundElevation;  // feet
    std::int32_t landingStage = 0;
    bool approach = false;
    bool landed = false;
    bool towed = false;
    bool climbConfigured = false;
    bool departing = false;
    bool highLightsSet = false;
    bool lowLightsSet = false;
    bool settling = false;
    bool rollOut = false;
    bool leavingStand = false;
    bool turnPending = false;
    // Position of the last stand search at the end of a taxi (NaN: none yet).
    double standSearchLat = std::numeric_limits<double>::quiet_NaN();
    double standSearchLon = std::numeric_limits<double>::quiet_NaN();

    // The first point (copied), the aircraft data and the record time of the first report.
    LiveAircraft(const TrackPoint& first, AircraftData&& data, double recordTime);

    LatLon position() const { return LatLon{lat, lon}; }

    // Intake of a report of this flight; false when the hexid differs.
    bool takeReport(const TrafficRecord& record);
    bool updateIdentity(const TrafficRecord& record);
    void fillRoute(const TrafficRecord& record);
    bool updateRoute(const TrafficRecord& record);

    // First placement: livery, phase, stand, initial position, CreationRequested.
    void placeFirst();

    // Stand choice at the end of a taxi; true when a stand was taken.
    bool goToStand(bool wide);
    // Member of a copy of a live aircraft: removes the static aircraft when it collides.
    bool removeCollidingStatic(AircraftRecord& staticAircraft) const;

    // Livery of a new flight from the cache or the livery matching; true when it has a title.
    bool findLivery();
    // Prepares the re-creation of the object after an identity change (state Recreate).
    void liveryChange();

    // The object of a new live aircraft exists.
    void liveAIAdded(const SimResult& result);
    // Writes the flight plan file and hands it to the simulator.
    void setFlightPlan();

    // Motion model.
    void addTrackPoint(TrackPoint& point);
    void advance();
    void step();
    void retimeNextPoint(int ticks);
    double legSpeed() const;
    // legSpeed of a ground leg, each point's reported speed replaced by what its positions show
    // where the two disagree by far.
    double groundLegSpeed() const;
    double turnAfterNextPoint() const;
    bool userNearTrack() const;
    bool filterGroundPoint(TrackPoint& point);
    bool extendTrack();
    void addExtrapolatedPoint(int count);
    void beginNextLeg();
    void markCargoStand();
    void addStandPoints(LatLon standPosition, double standHeading);
    void touchdown();

    // Motion model: legs, stages and configurations (src/traffic/motion_*.cpp).
    void changePhase(FlightPhase next);
    void keepDueOrder(std::size_t from);
    void setLegSteps();
    void resetWindows();
    void shrinkWindows();
    bool hasCurve() const;
    void clearCurve();
    void retimeStationaryPoint();
    // The latest tick a point may fall due at within the late window, counted from its report's due
    // tick (from its own for a point the model made).
    std::int64_t latestDue(const TrackPoint& point) const;
    void groundTurn(double target);
    bool filterApproachPoint(TrackPoint& point);
    bool checkStandPoint(TrackPoint& point);
    bool afterPushBackReport(TrackPoint& point);
    void pushBackSideReport(const TrackPoint& point);
    void leaveStand();
    void arriveAtStand();
    void beginGroundLeg();
    void timeGroundLeg();
    void makeCurve();
    // makeCurve when the curve is not too sharp to fly at taxi speed; otherwise the queue stays as
    // it was. True when the curve is made.
    bool makeFlyableCurve();
    // Ticks the current curve needs at that speed: its length, and its sharpest bend at the largest
    // turn rate; at least the shortest leg.
    std::int32_t curveTicks(double knots) const;
    void insertMidpoint();
    void smoothSpeedChange();
    void pullOut();
    void pushBack();
    void startTakeOffRun();
    void groundLegControls();
    bool laterPointsAirborne() const;
    bool laterPointsAtTakeOffSpeed() const;
    void startRotation();
    void takeOffStep();
    void rollOutStep();
    void abandonLanding();
    void approachStages();
    void settleStep();
    void timeAirLeg();
    void beginAirLeg();
    void setBankRate(double headingChange, int ticks);
    void planGroundDescent();
    bool skipToAirbornePoint(int j);
    double approachVerticalSpeed() const;
    void configureEnRoute();
    void configureLowAltitude();
    void integrateAttitude();
};

// A live aircraft parked at a stand, as the parking-time check lists it.
struct LiveParked {
    std::string callsign;
    std::string second;  // left empty by the traffic core
    std::int32_t standNumber = 0;
    std::int32_t minutesParked = 0;
};

}  // namespace vrx
