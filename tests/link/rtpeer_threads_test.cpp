// The feed against the RealTraffic stand-in tools/rtpeer: the sample recording replayed into both
// readers, the version handshake, the position lines rtpeer logs, and "exit" ending its session.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "link/feed_support.h"
#include "link/link.h"
#include "traffic/traffic.h"

// Handed to posix_spawn, so the peer inherits the variables set in this process at that moment.
extern char** environ;

namespace vrx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kBound = testing::kWaitBound;


// Binary mode keeps "\r\n" as it is. A file that can't be opened gives an empty string, which then
// fails the comparison in the test.
std::string lf_read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The traffic and weather datagrams of the recording.
std::pair<int, int> lf_countKinds(const std::string& recording) {
    std::istringstream in(recording);
    int traffic = 0;
    int weather = 0;
    for (std::string line; std::getline(in, line);) {
        // The kind stands between two spaces after the time, as in "0.2 T a,b". An empty line has
        // no match, so front() is not reached for it; lines that start with '#' are comments and
        // don't count.
        if (line.find(" T ") != std::string::npos && line.front() != '#') ++traffic;
        if (line.find(" W ") != std::string::npos && line.front() != '#') ++weather;
    }
    return {traffic, weather};
}

// Runs the real peer program as a child process against the readers and the server in this
// process. The fixture owns the reader threads and the child, and both must be gone before the
// next test starts.
class RtPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::resetFeedFakes();
        testing::openFreshLog();
        fake::setParkAirport("EGLL", {51.4700, -0.4543}, 83.0, "LHR");
        g_rtOnThisPc = true;
        g_rtConnected = false;
        g_trafficRadiusNm = 40.0;
        g_userAircraftCopy = {};
        g_userAircraftCopy.lat = 51.47;
        g_userAircraftCopy.lon = -0.4543;
        g_userAircraftCopy.altitude = 83;
        g_trafficReader.userPosition.set({51.47, -0.4543});
        g_trafficReader.parkAirportElevation.set(83.0);
        // The recording test compares this count with an exact number, so it has to start at zero.
        g_trafficReader.datagramCount = 0;
        gf_resetReaders();
        std::lock_guard lock(g_trafficQueueMutex);
        g_trafficQueue.clear();
        g_acceptTraffic = true;
    }
    void TearDown() override {
        gf_closeRtServer();
        // Both readers are asked to stop before the joins below, which would otherwise wait on
        // threads that still run. A std::thread destroyed without a join would end the process.
        g_weatherReader.stopReader();
        g_trafficReader.stopReader();
        for (std::thread& t : readers) t.join();
        // Zero means there is no child left to end. The check matters because kill with pid 0
        // would signal the whole process group, this test included.
        if (peer > 0) {
            kill(peer, SIGTERM);
            waitpid(peer, nullptr, 0);
        }
        g_rtOnThisPc = false;
        std::lock_guard lock(g_trafficQueueMutex);
        g_trafficQueue.clear();
    }

    void startReader(UdpReader& reader, bool isTraffic) {
        // The reader is captured by reference because it outlives the thread, the flag by value
        // because this call returns while the thread still runs.
        readers.emplace_back([&reader, isTraffic] { gf_runReaderThread(reader, 0, isTraffic); });
        // Port 0 lets the system choose. The chosen port must be known before spawnPeer, which
        // passes it on the command line.
        ASSERT_TRUE(testing::waitFor([&] { return reader.boundPort != 0; }));
    }

    void spawnPeer(const std::vector<std::string>& options, const std::string& errorFile = {}) {
        const std::string binary = std::string(TARNWICK_BINARY_DIR) + "/tools/rtpeer/rtpeer";
        ASSERT_TRUE(std::filesystem::exists(binary)) << binary << " is built with the project (target rtpeer)";
        std::vector<std::string> args{binary};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // These pointers lead into the strings of args, so args must not change from here until
        // the spawn. The null added below ends the list, as posix_spawn requires.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sends the peer's standard error to the file, emptied at each start, so a test reads the
        // messages of its latest run alone.
        if (!errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int result = posix_spawn(&peer, binary.c_str(), &actions, nullptr, argv.data(), environ);
        // Released before the assertion, which leaves the function when the spawn failed.
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(result, 0);
    }

    // The peer's exit status; -2 when it had not ended within the bound (it is then killed, so
    // that no stray peer outlives the test and holds its output open).
    int waitForPeer() {
        // Asks every 10 ms without blocking, since a plain waitpid has no time limit.
        for (auto deadline = Clock::now() + kBound; Clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
            int status = 0;
            if (waitpid(peer, &status, WNOHANG) == peer) {
                // The child has been collected and its pid may be given to another process, so
                // TearDown must not signal it any more.
                peer = 0;
                // A peer ended by a signal has no exit status and gives -1, which can't be
                // mistaken for a status of 0 to 255.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        // SIGKILL can't be caught or ignored, so the blocking waitpid that follows comes to an
        // end.
        kill(peer, SIGKILL);
        waitpid(peer, nullptr, 0);
        peer = 0;
        return -2;
    }

    std::vector<std::thread> readers;
    pid_t peer = 0;
};

TEST_F(RtPeerTest, RecordingHandshakePositionsAndExit) {
    const std::string recording = std::string(TARNWICK_TEST_DATA) + "/rt_sample.txt";
    const std::pair<int, int> kinds = lf_countKinds(lf_read(recording));
    const int trafficLines = kinds.first;  // plain names: lambdas below capture them
    const int weatherLines = kinds.second;
    // Guards the test itself: with an almost empty recording the counts below would prove little.
    ASSERT_GT(trafficLines, 100);
    ASSERT_GT(weatherLines, 0);
    // The server and both readers come before the peer, because their ports are among its
    // arguments.
    gf_startRtServer("0");
    startReader(g_weatherReader, false);
    startReader(g_trafficReader, true);
    const std::filesystem::path log = std::filesystem::current_path() / "rtpeer.log";
    // A log left by an earlier run could otherwise satisfy the checks at the end.
    std::filesystem::remove(log);
    spawnPeer({"--recording", recording, "--speed", "20", "--after-version", "--traffic-port", std::to_string(g_trafficReader.boundPort),
               "--weather-port", std::to_string(g_weatherReader.boundPort), "--psx-port",
               std::to_string(g_rtServer.listenSocket.localPort()), "--version", "9.9.1", "--level", "1", "--log",
               log.string()});

    auto waiting = std::async(std::launch::async, [] { gf_waitForRealTraffic(); });
    ASSERT_EQ(waiting.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(g_rtConnected);
    EXPECT_FALSE(g_rtProfessional);
    EXPECT_EQ(gf_editionText(), "RT stnd edition: 9.9.1");

    // The count has to be reached exactly, so one lost datagram makes this wait run out.
    ASSERT_TRUE(testing::waitFor([&] { return g_trafficReader.datagramCount == trafficLines; }))
        << g_trafficReader.datagramCount << " of " << trafficLines;
    ASSERT_TRUE(testing::waitFor([&] { return g_weatherReader.datagramCount == weatherLines; }));
    EXPECT_EQ(g_qnhHpa, 1012);
    {
        std::lock_guard lock(g_trafficQueueMutex);
        // A datagram need not end as a queued record, so more than half is asked for and not the
        // full number. The lock is needed because the traffic reader is still running.
        EXPECT_GT(g_trafficQueue.size(), static_cast<std::size_t>(trafficLines) / 2);
        for (const TrafficRecord& r : g_trafficQueue) {
            EXPECT_GT(r.hexid, 10000u);
            EXPECT_FALSE(r.identity.callsign.empty() && r.identity.regcode.empty());
        }
    }

    const std::string line = gf_userPositionLine(g_userAircraftCopy);
    gf_sendUserPosition();
    // Another altitude makes the second line differ from the first, so the log shows that both
    // arrived.
    g_userAircraftCopy.altitude = 90;
    const std::string second = gf_userPositionLine(g_userAircraftCopy);
    gf_sendUserPosition();
    gf_closeRtServer();
    // The peer has to end before its log is read, otherwise the last events could still be
    // missing.
    EXPECT_EQ(waitForPeer(), 0);

    const std::string peerLog = lf_read(log);
    // Matches from the space before an event to the end of its line, so a longer event that merely
    // begins the same way doesn't count.
    auto has = [&](const std::string& event) { return peerLog.find(" " + event + "\n") != std::string::npos; };
    EXPECT_TRUE(has("connected")) << peerLog;
    EXPECT_TRUE(has("recv Qs999=version")) << peerLog;
    EXPECT_TRUE(has(R"(sent {"level":1,"version":"9.9.1"})")) << peerLog;
    // The line as built ends in "\r\n", two characters that the log does not show.
    EXPECT_TRUE(has("recv " + line.substr(0, line.size() - 2))) << peerLog;
    EXPECT_TRUE(has("recv " + second.substr(0, second.size() - 2))) << peerLog;
    EXPECT_TRUE(has("recv exit")) << peerLog;
    EXPECT_TRUE(has("replayed " + std::to_string(trafficLines + weatherLines) + " datagrams")) << peerLog;
}

TEST_F(RtPeerTest, HugeIntervalsAndTinySpeedsWaitBeyondTheRun) {
    UdpSocket sink;
    ASSERT_FALSE(sink.open().has_value());
    ASSERT_FALSE(sink.bind(true, 0).has_value());
    const std::string port = std::to_string(sink.localPort());
    const auto file = std::filesystem::current_path() / "two_datagrams.txt";
    // The second datagram is due one second after the first.
    std::ofstream(file, std::ios::binary) << "0 W first\n1 W second\n";
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> received;  // within the half second the run lasts
    };
    // The first three cases put the next datagram about 1e300 seconds or infinitely far away, so
    // one arrives. At speed 4 the gap of 1 s shrinks to 0.25 s, inside the run of 0.5 s, and both
    // arrive.
    const std::vector<Case> cases{
        {{"--weather", "first", "--weather-every", "1e300"}, {"first"}},
        {{"--weather", "first", "--weather-every", "inf"}, {"first"}},
        {{"--recording", file.string(), "--speed", "1e-300"}, {"first"}},
        {{"--recording", file.string(), "--speed", "4"}, {"first", "second"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--weather-port", port, "--duration", "0.5"});
        spawnPeer(options);
        EXPECT_EQ(waitForPeer(), 0);
        std::vector<std::string> received;
        char buffer[64];
        // The peer has ended by now and its datagrams wait in the socket, so reading goes on until
        // 100 ms pass with nothing.
        for (ReceiveResult r; (r = sink.receive(buffer, sizeof buffer, 100ms)).status == IoStatus::Ok;)
            received.emplace_back(buffer, std::min(r.size, sizeof buffer));
        EXPECT_EQ(received, c.received) << c.options[0] << " " << c.options[3];
    }
}

TEST_F(RtPeerTest, AFailingTaskIsReportedAndEndsThePeerWithStatus1) {
    const std::string errors = (std::filesystem::current_path() / "failing_task.err").string();
    // Every task of the peer throws at its start (the peer's own test switch).
    setenv("RTPEER_FAIL_TASKS", "1", 1);
    spawnPeer({"--weather", "{\"QNH\": 1013}", "--weather-port", "9", "--duration", "30"}, errors);
    // The child got its copy of the environment at the spawn, so the switch is removed here at
    // once and later peers start without it.
    unsetenv("RTPEER_FAIL_TASKS");
    EXPECT_EQ(waitForPeer(), 1) << "ended by itself, not aborted or left running";
    EXPECT_NE(lf_read(errors).find("rtpeer: a task failed: task failure asked for by RTPEER_FAIL_TASKS"),
              std::string::npos)
        << lf_read(errors);
}

TEST_F(RtPeerTest, MalformedRecordingsAreRefusedWithTheirLine) {
    struct Case {
        std::string recording;
        int status;
        std::string error;
    };
    const std::vector<Case> cases{
        {"# comment\n\n0.1 W {\"QNH\":1013}\r\n0.2 T a,b\n", 0, ""},
        {"0.5 X data\n", 2, "rtpeer: recording line 1: the kind is not T or W\n"},
        {"# c\nsoon T a,b\n", 2, "rtpeer: recording line 2: the time is not a number of seconds\n"},
        {"-1 T a,b\n", 2, "rtpeer: recording line 1: the time is not a number of seconds\n"},
        {"1.0 T a\n0.5 T b\n", 2, "rtpeer: recording line 2: the time goes back\n"},
        {"1.0\n", 2, "rtpeer: recording line 1: expected '<seconds> <kind> <datagram>'\n"},
    };
    UdpSocket sink;  // takes the datagrams of the recording that is read
    ASSERT_FALSE(sink.open().has_value());
    ASSERT_FALSE(sink.bind(true, 0).has_value());
    const auto file = std::filesystem::current_path() / "bad_recording.txt";
    const auto errors = std::filesystem::current_path() / "rtpeer_errors.txt";
    for (const Case& c : cases) {
        // The temporary stream is closed at the end of this statement, so the peer finds the
        // complete file.
        std::ofstream(file, std::ios::binary) << c.recording;
        spawnPeer({"--recording", file.string(), "--speed", "0", "--traffic-port", std::to_string(sink.localPort()),
                   "--weather-port", std::to_string(sink.localPort())},
                  errors.string());
        EXPECT_EQ(waitForPeer(), c.status) << c.recording;
        EXPECT_EQ(lf_read(errors), c.error) << c.recording;
    }
}

}  // namespace
}  // namespace vrx
