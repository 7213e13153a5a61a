// A deterministic harness for the motion model of live aircraft.
//
// A seeded scenario generator flies a path of waypoints and reports it as RealTraffic does (timed
// traffic records with jitter, gaps, duplicates and reports out of order). The harness then runs the
// traffic core's own intake, admission, simulator-result handling and motion steps tick by tick, plays
// the simulator on flat ground of a set elevation (it creates the objects, reports their static CG and
// answers the range requests with ground reports), and checks every position update sent.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "traffic/traffic.h"

namespace vrx::testing {

// One point of a generated path. Between two waypoints the aircraft moves along a straight line,
// its ground speed changing evenly in time from one waypoint's speed to the next one's.
struct Waypoint {
    LatLon position;
    double altitude = 0.0;     // feet above sea level; ignored on the ground (the ground elevation)
    double groundSpeed = 0.0;  // knots when passing this waypoint
    bool onGround = true;
    double waitSeconds = 0.0;  // standing still here before going on (ground speed 0 meanwhile)
};

struct ReportPlan {
    std::uint32_t seed = 1;
    double firstReport = 0.0;  // seconds after the scenario start
    double interval = 5.0;     // seconds between reports
    double jitter = 0.0;       // each report time varies by up to this many seconds either way
    double duplicateShare = 0.0;  // share of reports that arrive twice
    double swapShare = 0.0;       // share of reports that arrive late, after the one that follows them
    std::vector<std::pair<double, double>> gaps;  // no reports from .. to (seconds)
    double lastReport = std::numeric_limits<double>::infinity();  // the feed stops after this
    double latency = 0.5;         // seconds from the report's time stamp to its reception
    double groundElevation = 0.0;  // feet

    // Artifacts of real ADS-B feeds, each at a rate the test sets.
    // Share of reports after which the feed repeats that position for 1 to 3 s, the ground speed held.
    double repeatShare = 0.0;
    // Seconds after touchdown during which the feed keeps reporting the touchdown ground speed.
    double heldSpeedAfterTouchdown = 0.0;
    // Share of ground reports that lie 300 m to 4 km off (multipath), back at the next report.
    double outlierShare = 0.0;
    // The QNH (hPa) at which the feed's barometric altitudes are reported; the harness's world uses it.
    int qnh = 1013;
    // Knots that every ground report carries while the flight has not been reported airborne (the
    // speed it last had in the air, from the first report on); after an airborne report, the last
    // airborne speed reported. 0: off.
    double heldAirborneSpeed = 0.0;
    // Every report carries a random ground speed of 100 to 470 kt (a tow).
    bool absurdSpeeds = false;
    // Ground reports of a moving aircraft lie up to this many metres off, north and east each.
    double jitterMetres = 0.0;
    // Share of outliers that the feed sends again verbatim before the next report.
    double outlierRepeatShare = 0.0;
    // Ground reports of the take-off roll (20 kt and more before the first airborne report) carry no
    // ground speed.
    bool rollWithoutSpeed = false;
};

struct Flight {
    std::uint32_t hexid = 400001;
    std::string callsign = "DLH123";
    std::string type = "A320";
    std::string airline = "DLH";
    std::string regcode = "DAIPA";
};

// A traffic record and the second (after the scenario start) at which the reader receives it.
struct TimedReport {
    double receivedAt = 0.0;
    TrafficRecord record;
};

// The true state of a path at a time, as the generator reports it.
struct PathState {
    LatLon position;
    double altitude = 0.0;  // above sea level
    double groundSpeed = 0.0;
    double verticalSpeed = 0.0;  // feet per minute
    double track = 0.0;          // degrees
    bool airborne = false;
};

// The length of a path in seconds (waits included).
double gf_pathDuration(const std::vector<Waypoint>& path);
// Where the path is t seconds after its start (held at its end afterwards).
PathState gf_pathState(const std::vector<Waypoint>& path, double t, double groundElevation);
// The reports of a flight along the path, ordered by reception.
std::vector<TimedReport> gf_makeReports(const Flight& flight, const std::vector<Waypoint>& path, const ReportPlan& plan);

// One position update as the traffic tick handed it to the simulator link.
struct SentUpdate {
    std::int32_t tick = 0;
    AiPositionUpdate update;
    FlightPhase phase = FlightPhase::Unplaced;
    bool onGround = false;
};

struct HarnessOptions {
    double groundElevation = 300.0;  // feet
    double staticCgHeight = 8.0;     // feet, reported for every object
    double staticPitchDegrees = 0.7;
    AircraftCategory category = AircraftCategory::Large;
    double halfWingspanNm = 0.009;
    LatLon user{10.0, 10.0};  // the user aircraft, far away on the ground
};

class MotionHarness {
public:
    explicit MotionHarness(HarnessOptions options = {});
    ~MotionHarness();
    MotionHarness(const MotionHarness&) = delete;
    MotionHarness& operator=(const MotionHarness&) = delete;

    // Queues reports; each reaches the traffic queue at its reception second.
    void feed(const std::vector<TimedReport>& reports);
    // Runs ticks; runUntil stops early when the condition holds after a tick (true then).
    void run(int ticks);
    bool runUntil(const std::function<bool()>& condition, int maxTicks);

    std::int32_t tick() const;
    // The live aircraft of that hexid, or nullptr.
    LiveAircraft* aircraft(std::uint32_t hexid) const;
    const std::vector<SentUpdate>& updates(std::uint32_t hexid);
    // Every phase the aircraft went through, in order (repeats collapsed).
    const std::vector<FlightPhase>& phases(std::uint32_t hexid);
    // Every client event queued for the object of the aircraft, in order.
    std::vector<AiClientEvent> events(std::uint32_t hexid) const;
    // Ticks at which the aircraft touched down, and whether a ground report said so in that tick.
    struct Touchdown {
        std::int32_t tick = 0;
        bool byGroundReport = false;
    };
    const std::vector<Touchdown>& touchdowns(std::uint32_t hexid);
    // Each take-off run that began: the second of the path (the scenario second of the report whose
    // intake began it), the speed the reports' positions showed and whether that report was airborne.
    struct TakeOffRunStart {
        std::int32_t tick = 0;
        double pathSecond = 0.0;
        double impliedKnots = 0.0;
        bool airborneReport = false;
    };
    const std::vector<TakeOffRunStart>& takeOffRunStarts(std::uint32_t hexid);
    // Broken properties, one text each (empty when all held).
    const std::vector<std::string>& violations() const { return m_violations; }
    // Whether the aircraft of that hexid was removed (its object removal was asked for).
    bool removed(std::uint32_t hexid) const;

    // The largest ground speed of the reports fed (bounds the step length of the teleport check).
    double maxReportedKnots() const { return m_maxKnots; }

    // The true path of a flight, for the track error: its waypoints, the plan's ground elevation and
    // the delay from a path time to the tick at which the aircraft is to be there (latency and the
    // display lag).
    void setTruePath(std::uint32_t hexid, std::vector<Waypoint> path, const ReportPlan& plan);
    // Metres from each position sent on the ground to the true path's ground track (its nearest point
    // on a segment between two ground waypoints).
    std::vector<double> groundTrackErrors(std::uint32_t hexid) const;
    // Metres between each position sent on the ground and where the true path was at the display lag.
    std::vector<double> groundPositionErrors(std::uint32_t hexid) const;

private:
    struct SimObject {
        std::uint32_t hexid = 0;
        LatLon position;
        double altitude = 0.0;
        bool haveUpdate = false;
        AiPositionUpdate last;
    };
    struct Track {
        std::vector<SentUpdate> updates;
        std::vector<FlightPhase> phases;
        std::vector<Touchdown> touchdowns;
        std::vector<AiClientEvent> events;
        std::vector<TakeOffRunStart> takeOffRuns;
        bool removed = false;
        std::uint32_t objectId = 0;
    };
    // The reports the intake took of a flight, newest last (position, record time).
    using Accepted = std::vector<std::pair<LatLon, double>>;

    void tickOnce();
    void createRequestedObjects();
    void answerRangeRequest(std::int32_t n);
    void takeSimulatorQueues();
    void checkPhase(const LiveAircraft& a, const char* where);
    void checkDueOrder(const LiveAircraft& a);
    void checkUpdate(const LiveAircraft& a, const SentUpdate& sent);
    void checkShownSpeed(const LiveAircraft& a, const std::vector<SentUpdate>& updates);
    void takeRecord(TrafficRecord& record);
    // Knots of the true path at the point of its ground track nearest to the position (negative when
    // the flight has no true path).
    double trueSpeedNear(std::uint32_t hexid, LatLon at) const;
    void violation(const LiveAircraft& a, const std::string& text);

    HarnessOptions m_options;
    std::vector<TimedReport> m_pending;  // by reception
    std::size_t m_nextPending = 0;
    std::map<std::uint32_t, SimObject> m_objects;  // by object id
    std::uint32_t m_nextObjectId = 100;
    std::map<std::uint32_t, Track> m_tracks;  // by hexid
    std::map<std::uint32_t, FlightPhase> m_lastPhase;      // by hexid
    std::map<std::uint32_t, SentUpdate> m_lastUpdate;      // by object id
    std::vector<std::string> m_violations;
    std::map<std::uint32_t, bool> m_groundReportedOnGround;  // objects told "on ground" this tick
    double m_maxKnots = 0.0;
    // Record time of the last airborne report each hexid received (none: never airborne).
    std::map<std::uint32_t, double> m_lastAirborneReport;
    std::map<std::uint32_t, double> m_lastReportTime;
    std::map<std::uint32_t, Accepted> m_accepted;          // by hexid
    std::map<std::uint32_t, std::set<std::int32_t>> m_assignedDue;  // due ticks given to reports, by hexid
    struct TruePath {
        std::vector<Waypoint> path;
        double groundElevation = 0.0;
        double delaySeconds = 0.0;
    };
    std::map<std::uint32_t, TruePath> m_truePaths;
};

// Metres north and east of a position (a local flat offset, as the ground curves use).
LatLon gf_offsetMetres(LatLon from, double northMetres, double eastMetres);

// A reported point: position, ground and true airspeed, due tick; altitude only when airborne.
TrackPoint gf_trackPoint(LatLon at, double knots, std::int32_t due, bool airborne = false, double altitude = 0.0);

// The motion part of the traffic tick's aircraft pass for one aircraft in the simulator, as the tick
// makes it: advance when the front point is due (then the vertical speed and airspeed to send), step
// while the front point moves. True when the aircraft is still in the simulator; `update` is then
// what the tick hands to the simulator link. `afterStage` is told "advance" and "step".
bool gf_moveAircraft(LiveAircraft& a, std::int32_t tick, AiPositionUpdate& update,
                     const std::function<void(const char*)>& afterStage = {});

// Phase changes that the motion model and the placement may make.
bool gf_phaseChangeAllowed(FlightPhase from, FlightPhase to);

}  // namespace vrx::testing
