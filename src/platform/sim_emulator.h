// The emulated Prepar3D behind the simulator client API (platform/simconnect.h).
//
// One SimEmulator is the simulator that SimConnect_Open connects to: the one a test installs, or, when
// none is installed, the one described by the scenario file named in TARNWICK_SIM_SCENARIO (run in
// real time). Without either, opening fails, as when the simulator is not running.
//
// It runs in real time on its own thread (frames at the frame rate, simulated seconds, optional time
// compression) or is stepped by a test (stepFrames, advanceSeconds). All members are thread-safe.
//
// Scenario JSON (every key optional, unknown keys are an error):
//   "application": {"preset": "v5"|"v6", "name": "...", "version": [major, minor, buildMajor, buildMinor]}
//   "user": {"title", "atcModel", "atcId", "latitude", "longitude" (deg), "altitude" (ft), "onGround",
//            "heading", "pitch", "bank" (deg), "groundSpeed" (kt), "zulu": "2024-03-15T12:00:00Z",
//            "lights": mask number or list of "nav", "beacon", "landing", "taxi", "strobe", "panel",
//            "recognition", "wing", "logo", "cabin"}
//   "flightRunning": bool, "frameRate": fps, "groundElevation": ft, "timeCompression": factor,
//   "installedTitles": ["title", {"title", "atcModel", "staticCgHeight" (ft), "staticPitch" (deg)}],
//   "userObjectId", "objectIdBase" (first AI object id), "maxAiObjects", "refuseOpens",
//   "flightFile": name reported when a flight is loaded, "journalLimit": calls kept in the journal,
//   "stateFile": path of a JSON snapshot of the world, rewritten (atomically) once per simulated second
//                and at each client's close, for observers outside the process:
//                {"simTime", "running", "connections", "objects": [object], "closes": [{"connection",
//                 "name", "simTime", "owned": [object]}]} with every close so far and the AI objects
//                the closing client still owned at that moment; object: {"id", "title", "atcModel",
//                "atcId", "latitude", "longitude", "altitude", "heading", "onGround", "owner",
//                "frozenLatLon", "frozenAltitude", "frozenAttitude", "controlReleased"}
//   "script": [{"at": simulated seconds, "action": "quit" | "restart" | "teleport" {latitude, longitude,
//              [altitude]} | "loadFlight" {[file], [fileNameMessage]} | "flightRunning" {value} |
//              "frameRate" {value} | "maxAiObjects" {value} | "refuseOpens" {count} |
//              "failNextCall" {call, exception, [count]} | "refuseNextCall" {call, [count]}}]
#pragma once

#include "platform/simconnect.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

struct SimApplicationInfo {
    std::string name = "Lockheed Martin\xC2\xAE Prepar3D\xC2\xAE v5";
    std::uint32_t versionMajor = 5;
    std::uint32_t versionMinor = 3;
    std::uint32_t buildMajor = 17;
    std::uint32_t buildMinor = 28160;
};

// The user aircraft: degrees, feet, knots; zulu time in seconds since 1970-01-01 UTC.
struct SimUserAircraft {
    std::string title = "Default Aircraft";
    std::string atcModel = "B738";
    std::string atcId = "N12345";
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    bool onGround = true;
    double heading = 0;
    double pitch = 0;
    double bank = 0;
    double groundSpeed = 0;
    std::int64_t zuluTime = 1710504000;  // 2024-03-15 12:00:00 UTC
    std::uint32_t lights = 0;
};

struct SimInstalledTitle {
    std::string title;
    std::string atcModel;
    double staticCgHeight = 8.0;  // feet
    double staticPitch = 0.0;     // degrees
};

// One timed step of a scenario's script; which fields count depends on the action.
struct SimScriptStep {
    double at = 0;  // simulated seconds since the start
    std::string action;
    double latitude = 0;
    double longitude = 0;
    std::optional<double> altitude;
    double value = 0;
    int count = 1;
    std::string text;  // file of "loadFlight", call of "failNextCall" / "refuseNextCall"
    ScException exception = ScException::Error;
    bool fileNameMessage = true;
};

struct SimScenario {
    SimApplicationInfo application;
    SimUserAircraft user;
    bool flightRunning = true;
    double frameRate = 30;
    double groundElevation = 0;  // feet
    double timeCompression = 1;
    std::vector<SimInstalledTitle> installedTitles;
    std::uint32_t userObjectId = 1;
    std::uint32_t objectIdBase = 100;
    std::size_t maxAiObjects = 1000;
    int refuseOpens = 0;
    std::string flightFile = "Flight.fxml";
    std::size_t journalLimit = 200000;
    std::filesystem::path stateFile;  // empty: none
    std::vector<SimScriptStep> script;

    // Throws std::runtime_error with a message that names the offending key.
    static SimScenario parse(std::string_view jsonText);
    static SimScenario load(const std::filesystem::path& file);
};

struct SimClientEventRecord {
    std::string name;  // simulator event name, e.g. "FLAPS_SET"
    std::uint32_t data = 0;
    double simTime = 0;
};

struct SimFlightPlanInfo {
    std::string path;  // as passed to the call
    std::string type;  // <FPType>
    std::string departure;
    std::string destination;
};

// Snapshot of one simulation object: degrees, feet, knots, percent.
struct SimObjectInfo {
    std::uint32_t objectId = 0;
    bool isUser = false;
    std::uint64_t ownerConnection = 0;  // handle id of the creating connection (0: user aircraft)
    std::string title;
    std::string atcModel;
    std::string atcId;
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double pitch = 0;
    double bank = 0;
    double heading = 0;
    double verticalSpeed = 0;  // feet per second
    double airspeed = 0;       // true airspeed = ground speed
    bool onGround = false;
    std::uint32_t lights = 0;  // ScLightBit mask
    bool gearDown = true;
    double flaps = 0;
    double spoilers = 0;
    double throttle[4] = {0, 0, 0, 0};  // engines 1 to 4
    bool enginesRunning = false;
    bool frozenLatLon = false;
    bool frozenAltitude = false;
    bool frozenAttitude = false;
    bool controlReleased = false;
    double staticCgHeight = 0;
    double staticPitch = 0;
    std::optional<SimFlightPlanInfo> flightPlan;
    std::vector<SimClientEventRecord> events;  // client events received, in order
    std::uint64_t positionUpdates = 0;         // data sets that moved the object
};

// One call the simulator received.
struct SimJournalEntry {
    std::uint64_t seq = 0;
    double simTime = 0;
    std::uint64_t connection = 0;
    std::uint32_t packetId = 0;  // 0 when the call was not sent
    std::string_view call;       // e.g. "SimConnect_AICreateNonATCAircraft" (static text)
    std::string args;            // JSON object text
    bool ok = true;              // false: the call returned Fail
    ScException exception = ScException::None;  // exception the call caused
    std::string toJson() const;
};

class SimEmulator {
public:
    explicit SimEmulator(SimScenario scenario = {});
    ~SimEmulator();
    SimEmulator(const SimEmulator&) = delete;
    SimEmulator& operator=(const SimEmulator&) = delete;

    // The simulator that SimConnect_Open connects to.
    static void install(std::shared_ptr<SimEmulator> emulator);
    static void uninstall();
    static std::shared_ptr<SimEmulator> installed();
    // The installed one, else one loaded from TARNWICK_SIM_SCENARIO, installed and started in real time;
    // null without a scenario (a broken scenario file is reported once on stderr).
    static std::shared_ptr<SimEmulator> installedOrFromEnvironment();

    // Stepped time.
    void stepFrames(std::uint64_t frames = 1);
    void advanceSeconds(double seconds);  // the frames of that many simulated seconds
    // Real time on an own thread; factor 0 takes the scenario's time compression.
    void startRealTime(double timeCompression = 0);
    void stopRealTime();
    bool realTimeRunning() const;

    double simSeconds() const;         // runs on while the simulator is closed (its script goes on)
    std::uint64_t frameCount() const;  // frames of the running simulator

    // World changes and scripted faults.
    void setFlightRunning(bool running);  // "Sim" event
    void setFrameRate(double framesPerSecond);
    void refuseOpens(int count);
    void quit();     // quit message to every connection, AI objects gone, later calls and opens fail
    void restart();  // after quit: the scenario's world runs again
    bool running() const;
    void teleportUser(double latitude, double longitude, std::optional<double> altitude = {});  // "PositionChanged"
    // "Sim" stopped, "FlightLoaded" (as file-name message or plain event), "Sim" running again.
    void loadFlight(std::string fileName, std::optional<SimUserAircraft> user = {}, bool fileNameMessage = true);
    void setUserAircraft(const SimUserAircraft& user);  // no event
    void failNextCall(std::string_view call, ScException exception, int count = 1);  // exception message
    void refuseNextCall(std::string_view call, int count = 1);                       // returns Fail
    void setMaxAiObjects(std::size_t count);
    void installTitle(SimInstalledTitle title);
    bool removeObject(std::uint32_t objectId);  // the simulator drops an AI object itself
    void postBareMessage(std::uint32_t recvId);  // a header-only message of any id to every connection

    // Inspection.
    SimObjectInfo user() const;
    std::vector<SimObjectInfo> aiObjects() const;
    std::optional<SimObjectInfo> object(std::uint32_t objectId) const;
    std::optional<SimObjectInfo> objectByAtcId(std::string_view atcId) const;
    std::size_t aiObjectCount() const;
    std::size_t connectionCount() const;
    // Exceptions that left the client's dispatch callback; each is counted, dropped and ends the batch.
    std::size_t callbackExceptions() const;
    std::size_t queuedMessageCount() const;
    std::size_t activeRequestCount() const;  // periodic data requests still answered
    std::vector<SimJournalEntry> journal() const;
    std::string journalJsonLines() const;  // one JSON object per line
    std::uint64_t journalDropped() const;  // entries dropped beyond journalLimit
    void clearJournal();
    SimScenario scenario() const;

    struct Impl;
    Impl& impl() noexcept { return *impl_; }  // the call handlers of platform/simconnect.cpp

private:
    std::unique_ptr<Impl> impl_;
};

// Tests: closes every open handle and uninstalls the simulator.
void resetSimEmulator();

}  // namespace vrx
