// tarnwick-fakes: none
// The whole program as a user runs it, nothing faked: tools/sampleworld writes a sample world (with a
// short, dense feed), tools/rtpeer plays RealTraffic on its feed and tarnwick_p3d runs headless as a
// child process in the world's program folder, against the emulated simulator of the world's
// scenario. The emulator's state file shows the simulator's objects from outside the process.
// Four starts in sequence (the RealTraffic ports are fixed): the first start with its scans,
// traffic, static parking and stand learning; a second start on the saved livery list and the
// learned stands; a start with a download server that serves only the database; one that serves
// nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "foundation/geodesy.h"
#include "support/child_process.h"

namespace vrx::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

const fs::path kBinaryDir = TARNWICK_BINARY_DIR;
constexpr std::uint16_t kPsxPort = 10747;  // the program's default
const std::string kLearnedFile = "airports/learned/thirdparty/unknown/EDDM.xml";

std::string lf_read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lf_lines(const fs::path& file)
{
    std::vector<std::string> lines;
    std::istringstream in(lf_read(file));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// The groups of a match, the whole match first.
using Groups = std::vector<std::string>;

// Every match of the pattern in the lines.
std::vector<Groups> lf_matches(const std::vector<std::string>& lines, const std::regex& pattern)
{
    std::vector<Groups> out;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_search(line, m, pattern)) {
            out.emplace_back(m.begin(), m.end());
        }
    }
    return out;
}

bool lf_has(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Whether a local port could be bound now (the program binds the RealTraffic ports on 127.0.0.1).
bool lf_portFree(int type, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) {
        return false;
    }
    const int yes = 1;
    if (type == SOCK_STREAM) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

struct Stand {
    std::string name;
    LatLon position;
    double heading = 0.0;
};

struct PlannedFlight {
    std::string callsign;
    std::string type;
    std::string airline;
    std::string registration;
    std::string registeredAirline;
    std::string registeredType;
    std::string kind;
    std::string stand;
    double start = 0.0;
};

// world.json: what the sample world's generator meant.
struct Manifest {
    std::string userStand;
    std::map<std::string, Stand> stands;
    std::vector<PlannedFlight> flights;
    std::map<std::string, std::string> aigTitle;  // registration -> livery title
    std::multimap<std::pair<std::string, std::string>, std::string> liveries;  // airline, type -> title
    std::set<std::string> titles;

    static Manifest read(const fs::path& file)
    {
        const json j = json::parse(lf_read(file));
        Manifest m;
        m.userStand = j.at("userStand");
        for (const json& s : j.at("stands")) {
            m.stands[s.at("name")] = Stand{s.at("name"), {s.at("latitude"), s.at("longitude")}, s.at("heading")};
        }
        for (const json& f : j.at("flights")) {
            m.flights.push_back({f.at("callsign"), f.at("type"), f.at("airline"), f.at("registration"),
                                 f.at("registeredAirline"), f.at("registeredType"), f.at("kind"), f.at("stand"),
                                 f.at("start")});
        }
        for (const json& a : j.at("aigRegcodes")) {
            for (const json& r : a.at("registrations")) {
                m.aigTitle[r] = a.at("title");
            }
        }
        for (const json& l : j.at("liveries")) {
            m.liveries.emplace(std::make_pair(l.at("airline"), l.at("type")), l.at("title"));
            m.titles.insert(l.at("title").get<std::string>());
        }
        return m;
    }

    const PlannedFlight* flight(const std::string& callsign) const
    {
        const auto it = std::find_if(flights.begin(), flights.end(),
                                     [&](const PlannedFlight& f) { return f.callsign == callsign; });
        return it == flights.end() ? nullptr : &*it;
    }
    // The first flight of a kind in the feed, with a registration if asked.
    const PlannedFlight* first(const std::string& kind, bool registered) const
    {
        const PlannedFlight* best = nullptr;
        for (const PlannedFlight& f : flights) {
            if (f.kind == kind && (!registered || !f.registration.empty()) && (!best || f.start < best->start)) {
                best = &f;
            }
        }
        return best;
    }
};

struct SimObject {
    std::uint32_t id = 0;
    std::string title;
    std::string atcId;
    LatLon position;
    double heading = 0.0;
    bool onGround = false;
};

std::vector<SimObject> lf_objects(const json& list)
{
    std::vector<SimObject> out;
    for (const json& o : list) {
        out.push_back({o.at("id"), o.at("title"), o.at("atcId"), {o.at("latitude"), o.at("longitude")}, o.at("heading"),
                       o.at("onGround")});
    }
    return out;
}

struct Counters {
    std::string liveries;
    int live = 0;
    int parkedLive = 0;
    int parkedStatic = 0;
    int thirdParty = 0;
    std::string sim;
    std::string rt;
};

double lf_metres(LatLon a, LatLon b) { return gf_distanceNm(a, b) * 1852.0; }

double lf_headingDifference(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// Log lines of the program.
const std::regex kStaticParked(R"(^(\S+)\s*: (\S+)\s+parked \d\d:\d\d:\d\d)");
const std::regex kLiveParks(R"(^(\S+)\s*: (\S+)\s+parks \d\d:\d\d:\d\d)");
const std::regex kArrived(R"(^(\S+)\s*: (\S+)\s+arrived at stand)");
const std::regex kMatched(R"(^\s+(\S+)\s.*=\w= (.+?)\s*$)");
const std::regex kPositions(R"(^(\d+) positions \()");
const std::regex kCounters(
    R"(^counters: liveries (\S+), live (\d+), parked live (\d+), parked static (\d+), simaddon \d+, thirdp (\d+), sim (connected|not connected), RT (.+)$)");

class SampleWorldEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = kBinaryDir / "src" / "tarnwick_p3d";
        rtpeer = kBinaryDir / "tools" / "rtpeer" / "rtpeer";
        const fs::path sampleworld = kBinaryDir / "tools" / "sampleworld" / "sampleworld";
        for (const fs::path& binary : {program, rtpeer, sampleworld}) {
            ASSERT_TRUE(fs::exists(binary)) << "build it first: " << binary;
        }
        top = fs::temp_directory_path() / ("tarnwick_sample_world_e2e_" + std::to_string(::getpid()));
        fs::remove_all(top);
        world = top / "world";
        fs::create_directories(top / "runtime");
        fs::permissions(top / "runtime", fs::perms::owner_all, fs::perm_options::replace);

        // The sample world with a feed of five minutes, compact: the runs take less than that.
        ChildProcess generator({{sampleworld.string(), "--out", world.string(), "--compact", "--minutes", "5",
                                 "--liveries", "400", "--registrations", "2000", "--seed", "7"},
                                {}, {}, top / "sampleworld.txt", top / "sampleworld.err"});
        ASSERT_TRUE(generator.started());
        ASSERT_EQ(generator.waitForExit(60s), std::optional<int>(0)) << lf_read(top / "sampleworld.err");
        manifest = Manifest::read(world / "world.json");
        ASSERT_EQ(manifest.titles.size(), 400U);

        // The emulator writes its state file for this test.
        json scenario = json::parse(lf_read(world / "scenario.json"));
        scenario["stateFile"] = (world / "state.json").string();
        std::ofstream(world / "scenario.json") << scenario.dump(2);

        // The world's environment, as env.sh holds it.
        const std::regex exportLine(R"(^export (\w+)='(.*)'$)");
        for (const std::string& line : lf_lines(world / "env.sh")) {
            std::smatch m;
            if (std::regex_match(line, m, exportLine)) {
                environment[m[1]] = m[2].str();
            }
        }
        ASSERT_EQ(environment.size(), 5U);
        environment["XDG_RUNTIME_DIR"] = (top / "runtime").string();
        environment["DISPLAY"] = std::nullopt;
        environment["WAYLAND_DISPLAY"] = std::nullopt;
    }

    void TearDown() override
    {
        stopRun();
        if (!HasFailure()) {
            fs::remove_all(top);
        } else {
            std::printf("the sample world and the runs' files are kept in %s\n", top.c_str());
        }
    }

    // ---- One start of the program beside rtpeer

    void startRun(const std::string& name, const std::string& downloadBase)
    {
        stopRun();
        run = name;
        objectsSeen.clear();
        state = json();
        // Another program (a benchmark, a run by hand) may still hold the fixed ports for a while.
        ASSERT_TRUE(waitFor(
            [] {
                return lf_portFree(SOCK_DGRAM, 49004) && lf_portFree(SOCK_DGRAM, 49005) &&
                       lf_portFree(SOCK_STREAM, kPsxPort);
            },
            120s))
            << "the RealTraffic ports 49004, 49005 (UDP) and " << kPsxPort << " (TCP) stay taken";
        fs::remove(world / "state.json");
        auto env = environment;
        env["TARNWICK_DOWNLOAD_BASE"] = downloadBase;
        rtpeerProcess = std::make_unique<ChildProcess>(ChildOptions{
            {rtpeer.string(), "--recording", (world / "feed.txt").string(), "--retime", "--loop", "--psx-port",
             std::to_string(kPsxPort), "--after-version", "--reconnect", "--log", (top / (name + "_rtpeer.log")).string()},
            {}, {}, top / (name + "_rtpeer.out"), top / (name + "_rtpeer.err")});
        ASSERT_TRUE(rtpeerProcess->started());
        programProcess = std::make_unique<ChildProcess>(
            ChildOptions{{program.string()}, world / "program", env, stdoutFile(), top / (name + "_stderr.txt")});
        ASSERT_TRUE(programProcess->started());
    }

    // The close box: SIGINT; the program's exit status.
    std::optional<int> closeProgram()
    {
        if (!programProcess) {
            return std::nullopt;
        }
        programProcess->signal(SIGINT);
        const std::optional<int> status = programProcess->waitForExit(90s);
        observe();
        return status;
    }

    void stopRun()
    {
        if (programProcess && programProcess->running()) {
            programProcess->signal(SIGKILL);
            programProcess->waitForExit(10s);
        }
        programProcess.reset();
        if (rtpeerProcess) {
            rtpeerProcess->signal(SIGTERM);
            rtpeerProcess->waitForExit(10s);
            rtpeerProcess.reset();
        }
        if (!run.empty() && fs::exists(world / "program" / "Log.txt")) {
            fs::copy_file(world / "program" / "Log.txt", top / (run + "_Log.txt"), fs::copy_options::overwrite_existing);
        }
    }

    fs::path stdoutFile() const { return top / (run + "_stdout.txt"); }
    std::vector<std::string> log() const { return lf_lines(world / "program" / "Log.txt"); }
    std::vector<std::string> output() const { return lf_lines(stdoutFile()); }

    // Reads the emulator's newest snapshot and keeps every object's poses seen.
    void observe()
    {
        const std::string text = lf_read(world / "state.json");
        if (text.empty()) {
            return;
        }
        json j = json::parse(text, nullptr, false);
        if (j.is_discarded()) {
            return;
        }
        state = std::move(j);
        for (const SimObject& o : lf_objects(state.at("objects"))) {
            objectsSeen[o.atcId].push_back(o);
        }
    }

    std::vector<SimObject> objectsNow() const
    {
        return state.is_object() ? lf_objects(state.at("objects")) : std::vector<SimObject>{};
    }

    // Polls the condition every 200 ms, the emulator observed before each look.
    bool waitFor(const std::function<bool()>& condition, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            observe();
            if (condition()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            if (programProcess && !programProcess->running()) {
                ADD_FAILURE() << run << ": the program ended by itself";
                return false;
            }
            std::this_thread::sleep_for(200ms);
        }
    }

    std::optional<Counters> lastCounters() const
    {
        const auto all = lf_matches(output(), kCounters);
        if (all.empty()) {
            return std::nullopt;
        }
        const Groups& m = all.back();
        return Counters{m[1], std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), m[6], m[7]};
    }

    // callsign -> livery title of the log's matching lines.
    std::map<std::string, std::string> matchedTitles() const
    {
        std::map<std::string, std::string> out;
        for (const Groups& m : lf_matches(log(), kMatched)) {
            out[m[1]] = m[2];
        }
        return out;
    }

    bool isStatic(const std::string& atcId) const
    {
        for (const Groups& m : lf_matches(log(), kStaticParked)) {
            if (m[2] == atcId) {
                return true;
            }
        }
        return false;
    }

    // The options the learned file holds: stand -> callsigns.
    std::multimap<std::string, std::string> learnedOptions() const
    {
        std::multimap<std::string, std::string> out;
        pugi::xml_document document;
        if (!document.load_file((world / "program" / kLearnedFile).c_str())) {
            return out;
        }
        for (const pugi::xml_node stand : document.child("parkpositions").children("parkpos")) {
            for (const pugi::xml_node option : stand.children("opt")) {
                out.emplace(stand.attribute("id").value(), option.attribute("cs").value());
            }
        }
        return out;
    }

    // ---- What every start must show

    // Every live aircraft in the simulator carries the livery its registration or airline and type
    // call for, the one the log names.
    void expectLiveriesAsMatched()
    {
        const auto matched = matchedTitles();
        int checked = 0;
        for (const auto& [atcId, poses] : objectsSeen) {
            if (isStatic(atcId)) {
                continue;
            }
            SCOPED_TRACE(run + ": " + atcId);
            const PlannedFlight* f = manifest.flight(atcId);
            ASSERT_NE(f, nullptr) << "only the feed's flights are live aircraft";
            const std::string& title = poses.back().title;
            EXPECT_TRUE(manifest.titles.count(title)) << title;
            ASSERT_TRUE(matched.count(atcId)) << "the log names the matched livery";
            EXPECT_EQ(matched.at(atcId), title);
            if (const auto aig = manifest.aigTitle.find(f->registration); aig != manifest.aigTitle.end()) {
                EXPECT_EQ(title, aig->second) << "the livery AIG-regcodes gives the registration";
            } else {
                const bool registered = !f->registeredType.empty();
                const auto key = registered ? std::make_pair(f->registeredAirline, f->registeredType)
                                            : std::make_pair(f->airline, f->type);
                const auto [from, to] = manifest.liveries.equal_range(key);
                if (from != to || !registered) {
                    EXPECT_TRUE(std::any_of(from, to, [&](const auto& l) { return l.second == title; }))
                        << title << " is no livery of " << key.first << " " << key.second;
                }
            }
            ++checked;
        }
        EXPECT_GE(checked, 3) << run << ": live aircraft seen";
    }

    void expectEveryObjectLeft(const std::optional<int>& status)
    {
        EXPECT_EQ(status, std::optional<int>(0)) << run << ": exit status; stderr:\n"
                                                 << lf_read(top / (run + "_stderr.txt")).substr(0, 4000);
        ASSERT_TRUE(state.is_object()) << run << ": no state file";
        EXPECT_TRUE(state.at("objects").empty()) << run << ": objects left in the simulator: " << state.at("objects");
        ASSERT_FALSE(state.at("closes").empty()) << run << ": the program closed its connection";
        const json& close = state.at("closes").back();
        EXPECT_TRUE(close.at("owned").empty())
            << run << ": the program removes its objects itself before it closes: " << close.at("owned");
    }

    fs::path program;
    fs::path rtpeer;
    fs::path top;
    fs::path world;
    Manifest manifest;
    std::map<std::string, std::optional<std::string>> environment;
    std::string run;
    std::unique_ptr<ChildProcess> rtpeerProcess;
    std::unique_ptr<ChildProcess> programProcess;
    json state;
    std::map<std::string, std::vector<SimObject>> objectsSeen;
};

TEST_F(SampleWorldEndToEnd, StartsScansParksLearnsAndStartsAgainOnWhatItSaved)
{
    const std::string server = environment.at("TARNWICK_DOWNLOAD_BASE").value();
    const PlannedFlight* arrival = manifest.first("arrival", true);
    ASSERT_NE(arrival, nullptr);
    ASSERT_TRUE(manifest.aigTitle.count(arrival->registration)) << "the first arrival's registration has a livery";
    const std::multimap<std::string, std::string> generatedOptions = learnedOptions();
    ASSERT_FALSE(generatedOptions.empty());
    for (const auto& [stand, callsign] : generatedOptions) {
        ASSERT_NE(callsign, arrival->callsign) << "nothing learned of the arrival before the first start";
    }

    // ---- First start: update check, database, livery scan, airports scan, park airport.
    ASSERT_NO_FATAL_FAILURE(startRun("run1", server));
    ASSERT_TRUE(waitFor([&] { return !lf_matches(log(), kPositions).empty(); }, 120s))
        << "run1: RealTraffic connects, the park airport is found and its statics calculated";
    {
        const auto lines = log();
        EXPECT_FALSE(lf_has(lines, "Program Version file not found?")) << "the version file was read";
        EXPECT_TRUE(lf_has(lines, "2000 dbase records read"));
        EXPECT_TRUE(lf_has(lines, "liveries scan automatic starts"));
        EXPECT_TRUE(lf_has(lines, "400 liveries found in " + (world / "AI Traffic" / "Aircraft").string()));
        EXPECT_TRUE(lf_has(lines, "400 liveries in output/LiveriesScanned.xml"));
        EXPECT_TRUE(lf_has(lines, "SCAN_LIVERIES=false")) << "the next start reads the saved list";
        EXPECT_TRUE(lf_has(lines, "airports scan automatic starts"));
        EXPECT_TRUE(lf_has(lines, "found:" + (world / "Scenery" / "EDDM").string()));
        EXPECT_TRUE(lf_has(lines, "Airports scan successful"));
        EXPECT_TRUE(lf_has(lines, "The park airport is EDDM (MUC)"));
        EXPECT_TRUE(lf_has(lines, "Read from learned airport file: \"" + kLearnedFile + "\""));
        EXPECT_TRUE(lf_has(lines, "Airport file read from \"airports/my_thirdparty/EDDM.xml\" for Munich Airport"));
        const auto parkpos = lf_matches(lines, std::regex(R"(^\s*num_parkpos\s*: (\d+)$)"));
        ASSERT_EQ(parkpos.size(), 1U);
        EXPECT_EQ(parkpos.front()[1], "48");
        pugi::xml_document scanned;
        ASSERT_TRUE(scanned.load_file((world / "program" / "output" / "LiveriesScanned.xml").c_str()));
        std::set<std::string> titles;
        for (const pugi::xml_node l : scanned.child("liveries").children("liv")) {
            titles.insert(l.attribute("title").value());
        }
        EXPECT_EQ(titles, manifest.titles) << "the saved livery list holds the world's liveries";
        pugi::xml_document standFile;
        ASSERT_TRUE(standFile.load_file((world / "program" / "airports" / "my_thirdparty" / "EDDM.xml").c_str()))
            << "the stand file the airports scan made of the scenery";
        std::set<std::string> stands;
        for (const pugi::xml_node s : standFile.child("parkpositions").children("parkpos")) {
            stands.insert(s.attribute("id").value());
        }
        EXPECT_EQ(stands.size(), manifest.stands.size());
        for (const auto& [name, stand] : manifest.stands) {
            EXPECT_TRUE(stands.count(name)) << name;
        }
    }

    // ---- Static parking: as many statics as the calculation chose, each on a stand of its own.
    std::size_t chosen = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto lines = log();
            const auto positions = lf_matches(lines, kPositions);
            if (positions.empty()) {
                return false;
            }
            chosen = std::stoul(positions.back()[1]);
            const auto parked = lf_matches(lines, kStaticParked);
            const auto counters = lastCounters();
            const auto objects = objectsNow();
            const auto statics = std::count_if(objects.begin(), objects.end(),
                                               [&](const SimObject& o) { return isStatic(o.atcId); });
            return parked.size() == chosen && static_cast<std::size_t>(statics) == chosen && counters &&
                   counters->parkedStatic == static_cast<int>(chosen);
        },
        120s))
        << "run1: the chosen statics are in the simulator and counted (" << chosen << " chosen)";
    EXPECT_GE(chosen, 5U);
    {
        const auto matched = matchedTitles();
        std::set<std::string> standsTaken;
        for (const Groups& m : lf_matches(log(), kStaticParked)) {
            const std::string standName = m[1];
            const std::string callsign = m[2];
            SCOPED_TRACE(callsign + " at " + standName);
            ASSERT_TRUE(manifest.stands.count(standName));
            EXPECT_NE(standName, manifest.userStand) << "never on the user's stand";
            EXPECT_TRUE(standsTaken.insert(standName).second) << "one static per stand";
            const auto objects = objectsNow();
            const auto object = std::find_if(objects.begin(), objects.end(),
                                             [&](const SimObject& o) { return o.atcId == callsign; });
            ASSERT_NE(object, objects.end());
            const Stand& stand = manifest.stands.at(standName);
            EXPECT_LT(lf_metres(object->position, stand.position), 1.0);
            EXPECT_LT(lf_headingDifference(object->heading, stand.heading), 1.0);
            EXPECT_TRUE(object->onGround);
            ASSERT_TRUE(matched.count(callsign));
            EXPECT_EQ(object->title, matched.at(callsign));
        }
    }

    // ---- The first arrival lands and parks at the stand the stand choice gave it.
    const std::regex arrivedPattern(R"(^(\S+)\s*: )" + arrival->callsign + R"(\s+arrived at stand)");
    std::string arrivalStand;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto arrived = lf_matches(log(), arrivedPattern);
            if (arrived.empty()) {
                return false;
            }
            arrivalStand = arrived.front()[1];
            return true;
        },
        330s))
        << "run1: " << arrival->callsign << " arrives at a stand";
    EXPECT_EQ(arrivalStand, arrival->stand) << "the stand next to where the feed ends";
    ASSERT_TRUE(manifest.stands.count(arrivalStand));
    const Stand& stand = manifest.stands.at(arrivalStand);
    ASSERT_TRUE(waitFor(
        [&] {
            const auto objects = objectsNow();
            return std::any_of(objects.begin(), objects.end(), [&](const SimObject& o) {
                return o.atcId == arrival->callsign && o.onGround && lf_metres(o.position, stand.position) < 1.0 &&
                       lf_headingDifference(o.heading, stand.heading) < 1.0;
            });
        },
        30s))
        << "run1: the arrival's object stands on " << arrivalStand;
    {
        const auto& track = objectsSeen.at(arrival->callsign);
        EXPECT_TRUE(std::any_of(track.begin(), track.end(), [](const SimObject& o) { return !o.onGround; }))
            << "it was seen in the air first";
    }
    // Departures first seen at their stands park there.
    const auto parks = lf_matches(log(), kLiveParks);
    ASSERT_FALSE(parks.empty());
    for (const Groups& m : parks) {
        const PlannedFlight* f = manifest.flight(m[2]);
        ASSERT_NE(f, nullptr) << m[2];
        EXPECT_EQ(f->kind, "departure") << f->callsign;
        EXPECT_EQ(m[1], f->stand) << f->callsign;
        const auto& track = objectsSeen[f->callsign];
        EXPECT_TRUE(std::any_of(track.begin(), track.end(),
                                [&](const SimObject& o) {
                                    return lf_metres(o.position, manifest.stands.at(f->stand).position) < 1.0;
                                }))
            << f->callsign << " was seen on its stand";
    }

    // ---- The window's values count the simulator's objects.
    EXPECT_TRUE(waitFor(
        [&] {
            const auto counters = lastCounters();
            const auto objects = objectsNow();
            const auto statics = std::count_if(objects.begin(), objects.end(),
                                               [&](const SimObject& o) { return isStatic(o.atcId); });
            const auto live = static_cast<int>(objects.size()) - static_cast<int>(statics);
            return counters && counters->parkedLive >= 1 && counters->live + counters->parkedLive == live &&
                   counters->parkedStatic == statics;
        },
        30s))
        << "run1: counters " << (output().empty() ? "" : output().back()) << " vs " << objectsNow().size()
        << " objects";
    {
        const auto counters = lastCounters();
        ASSERT_TRUE(counters);
        EXPECT_EQ(counters->liveries, "400");
        EXPECT_EQ(counters->thirdParty, 1);
        EXPECT_EQ(counters->sim, "connected");
        EXPECT_EQ(counters->rt, "up");
    }
    expectLiveriesAsMatched();
    const std::string departureTitle = objectsSeen.at(manifest.first("departure", false)->callsign).back().title;

    // ---- The close box: every object leaves, the learned file is saved with the arrival's stand.
    std::optional<int> status = closeProgram();
    expectEveryObjectLeft(status);
    EXPECT_TRUE(lf_has(output(), "\"" + kLearnedFile + "\" saved with"));
    EXPECT_TRUE(lf_has(log(), "User closed Tarnwick_P3D"));
    {
        const auto learned = learnedOptions();
        const auto [from, to] = learned.equal_range(arrivalStand);
        EXPECT_TRUE(std::any_of(from, to, [&](const auto& o) { return o.second == arrival->callsign; }))
            << "the learned file holds the arrival at " << arrivalStand;
        EXPECT_GE(learned.size(), generatedOptions.size()) << "nothing learned before is lost";
    }
    stopRun();

    // ---- Second start: the saved livery list, no scan; the learned file read back.
    ASSERT_NO_FATAL_FAILURE(startRun("run2", server));
    ASSERT_TRUE(waitFor([&] { return objectsSeen.count(manifest.first("departure", false)->callsign) > 0; }, 120s))
        << "run2: traffic in the simulator";
    {
        const auto lines = log();
        EXPECT_FALSE(lf_has(lines, "liveries scan automatic starts")) << "no scan";
        EXPECT_FALSE(lf_has(lines, "liveries found in"));
        EXPECT_TRUE(lf_has(lines, "No scan done, 400 liveries read from output/LiveriesScanned.xml"));
        EXPECT_FALSE(lf_has(lines, "airports scan automatic starts"));
        EXPECT_TRUE(lf_has(lines, "Read from learned airport file: \"" + kLearnedFile + "\""));
        EXPECT_FALSE(lf_has(lines, "could not be loaded"));
        EXPECT_FALSE(lf_has(lines, "learned stand")) << "every learned stand is one of the airport's";
        const auto counters = lastCounters();
        ASSERT_TRUE(counters);
        EXPECT_EQ(counters->liveries, "400") << "the same liveries count";
    }
    EXPECT_EQ(objectsSeen.at(manifest.first("departure", false)->callsign).back().title, departureTitle)
        << "the saved list gives the same livery";
    status = closeProgram();
    expectEveryObjectLeft(status);
    {
        const auto learned = learnedOptions();
        const auto [from, to] = learned.equal_range(arrivalStand);
        EXPECT_TRUE(std::any_of(from, to, [&](const auto& o) { return o.second == arrival->callsign; }))
            << "what was learned stays learned";
    }
    stopRun();

    // ---- A download server that serves only the database: said so, the program runs on.
    const fs::path partial = top / "partial_server";
    fs::create_directories(partial);
    fs::copy_file(world / "server" / "dbase.zip", partial / "dbase.zip");
    ASSERT_NO_FATAL_FAILURE(startRun("run3", "file://" + partial.string() + "/"));
    ASSERT_TRUE(waitFor([&] { return objectsSeen.count(manifest.first("departure", false)->callsign) > 0; }, 120s))
        << "run3: traffic in the simulator";
    {
        const auto lines = log();
        EXPECT_TRUE(lf_has(lines, "===> Program Version file not found?"));
        EXPECT_TRUE(lf_has(lines, "===> downloading AIG-regcodes failed?"));
        EXPECT_TRUE(lf_has(lines, "2000 dbase records read"));
        EXPECT_TRUE(lf_has(lines, "No scan done, 400 liveries read from output/LiveriesScanned.xml"));
    }
    status = closeProgram();
    expectEveryObjectLeft(status);
    stopRun();

    // ---- A download server that serves nothing: the database cannot be had, which ends the run
    // with the error in the status line and the log; the window stays until it is closed, and the
    // exit status then tells the system error from a clean close.
    const fs::path empty = top / "empty_server";
    fs::create_directories(empty);
    ASSERT_NO_FATAL_FAILURE(startRun("run4", "file://" + empty.string() + "/"));
    ASSERT_TRUE(waitFor([&] { return lf_has(output(), "error: "); }, 60s)) << "run4: an error in the status line";
    EXPECT_TRUE(lf_has(output(), "data base could not be read from on-line?"));
    {
        const auto lines = log();
        EXPECT_TRUE(lf_has(lines, "===> Program Version file not found?"));
        EXPECT_TRUE(lf_has(lines, "===> downloading dbase failed?"));
        EXPECT_TRUE(lf_has(lines, "data base could not be read from on-line?"));
        EXPECT_FALSE(lf_has(lines, ") connected")) << "no simulator connection";
    }
    EXPECT_TRUE(programProcess->running()) << "the window stays open";
    status = closeProgram();
    EXPECT_EQ(status, std::optional<int>(5)) << lf_read(top / "run4_stderr.txt").substr(0, 4000);
    EXPECT_TRUE(objectsSeen.empty()) << "no aircraft created";
}

}  // namespace
}  // namespace vrx::testing
