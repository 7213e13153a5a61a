// Loopback tests of the UDP readers on their own threads: the repeat filter by where RealTraffic
// runs, NUL bytes, the buffer limit, a stop while the receive blocks, a port in use, and both
// readers end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "link/link.h"
#include "link/feed_support.h"
#include "support/fake_airports.h"
#include "support/fake_shell.h"
#include "traffic/traffic.h"

namespace vrx {
namespace {

using namespace std::chrono_literals;

// Runs UDP readers on real threads and feeds them datagrams over loopback sockets. start()
// launches gf_runReaderThread and waits for the bound port, send() addresses that port, and stop()
// ends the reader and joins its thread. Tests wait on counters or handled data before they stop a
// reader, and mostly check results after the join, when the thread can change nothing more.
// Settings such as g_rtOnThisPc are globals and are set before start(), since they decide what the
// reader receives and filters.
constexpr auto kBound = testing::kWaitBound;


// A reader that keeps what it was handed.
class RecordingReader : public UdpReader {
public:
    // Runs on the reader's thread while the test thread may call handled(), so both take the mutex
    // and handled() returns a copy.
    void processDatagram() override {
        std::lock_guard lock(mutex_);
        handled_.emplace_back(datagram);
    }
    // Counts the calls, so a test can tell one orderly stop (1) from a reader that never got its
    // port (0).
    void onStopped() override { ++stopped; }
    std::vector<std::string> handled() const {
        std::lock_guard lock(mutex_);
        return handled_;
    }
    std::atomic<int> stopped{0};

private:
    // Mutable so that the const handled() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> handled_;
};

class ReaderThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::resetFeedFakes();
        testing::openFreshLog();
        g_readerError = false;
        // open() returns a value only on failure, so an empty result means the socket is ready.
        ASSERT_FALSE(sender.open().has_value());
    }
    void TearDown() override {
        for (UdpReader* reader : running) reader->stopReader();
        // Joins the threads that stop() has not already removed; destroying a std::thread that is
        // still joinable would terminate the process.
        for (std::thread& t : threads) t.join();
    }

    // Starts the reader's thread body on a free port and waits until it is bound.
    void start(UdpReader& reader, bool isTrafficReader) {
        // running and threads are parallel: the same index means the same reader in both, so
        // entries are added and erased in pairs.
        running.push_back(&reader);
        // Port 0 lets the system choose a free port. The lambda holds the reader by reference, so
        // the reader has to outlive its thread.
        threads.emplace_back([&reader, isTrafficReader] { gf_runReaderThread(reader, 0, isTrafficReader); });
        ASSERT_TRUE(testing::waitFor([&] { return reader.boundPort != 0; }));
    }
    void send(const UdpReader& reader, const std::string& data, const char* host = "127.0.0.1") {
        ASSERT_TRUE(sender.sendTo(host, reader.boundPort, data)) << sender.lastError();
    }
    void stop(UdpReader& reader) {
        reader.stopReader();
        for (std::size_t i = 0; i < running.size(); ++i) {
            if (running[i] != &reader) continue;
            // std::thread has no timed join. Joining inside an async task gives a future that can
            // report whether the join finished within kBound.
            auto done = std::async(std::launch::async, [t = &threads[i]] { t->join(); });
            ASSERT_EQ(done.wait_for(kBound), std::future_status::ready) << "the reader thread did not end";
            threads.erase(threads.begin() + static_cast<std::ptrdiff_t>(i));
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }

    UdpSocket sender;
    std::vector<UdpReader*> running;
    std::vector<std::thread> threads;
};

TEST_F(ReaderThreadTest, RepeatsAreDroppedOnlyWhenRealTrafficRunsElsewhere) {
    struct Case {
        bool rtOnThisPc;
        std::vector<std::string> handled;
    };
    // The filter compares a datagram with the one just before it: A, A, B, A becomes A, B, A, and
    // the last A stays because B came between. With RealTraffic on this PC all four are handled.
    const std::vector<Case> cases{{false, {"A", "B", "A"}}, {true, {"A", "A", "B", "A"}}};
    for (const Case& c : cases) {
        g_rtOnThisPc = c.rtOnThisPc;
        RecordingReader reader;
        start(reader, false);
        for (const char* d : {"A", "A", "B", "A"}) send(reader, d);
        // Dropped repeats are counted too, so the count reaches 4 in both cases and is the thing
        // to wait for, not the number handled.
        ASSERT_TRUE(testing::waitFor([&] { return reader.datagramCount == 4; })) << reader.datagramCount;
        stop(reader);
        EXPECT_EQ(reader.handled(), c.handled) << "on this PC: " << c.rtOnThisPc;
        EXPECT_EQ(reader.stopped, 1);
    }
}

TEST_F(ReaderThreadTest, OnThisPcOnlyDatagramsTo127001ArriveElsewhereAll) {
    for (bool onThisPc : {true, false}) {
        g_rtOnThisPc = onThisPc;
        RecordingReader reader;
        start(reader, false);
        // The datagram that may be lost goes first. Once the second has been handled, the first is
        // not merely late.
        send(reader, "to 127.0.0.2", "127.0.0.2");
        send(reader, "to 127.0.0.1");
        ASSERT_TRUE(testing::waitFor([&] { return reader.handled().size() >= 1; }));
        if (!onThisPc) {
            ASSERT_TRUE(testing::waitFor([&] { return reader.handled().size() == 2; }));
        }
        stop(reader);
        std::vector<std::string> expected{"to 127.0.0.1"};
        if (!onThisPc) expected.insert(expected.begin(), "to 127.0.0.2");
        EXPECT_EQ(reader.handled(), expected) << "on this PC: " << onThisPc;
    }
}

TEST_F(ReaderThreadTest, DatagramIsHandledUpToItsFirstNul) {
    g_rtOnThisPc = true;
    RecordingReader reader;
    start(reader, false);
    // The explicit lengths keep the NUL in the string: 3 + 1 + 3 = 7 here, 1 + 3 = 4 below. A
    // datagram that starts with NUL is still counted and handled, as empty text.
    send(reader, std::string("abc\0def", 7));
    send(reader, std::string("\0xyz", 4));
    ASSERT_TRUE(testing::waitFor([&] { return reader.datagramCount == 2; }));
    stop(reader);
    EXPECT_EQ(reader.handled(), (std::vector<std::string>{"abc", ""}));
}

TEST_F(ReaderThreadTest, BufferLimit) {
    g_rtOnThisPc = true;
    RecordingReader reader;
    start(reader, false);
    // Sizes around the limit: 16384 is logged as an overrun, 16385 is neither handled nor counted,
    // and 16383 is handled. The accepted one goes last, so a count of 1 also shows that the reader
    // carried on after the other two.
    send(reader, std::string(16384, 'x'));
    send(reader, std::string(16385, 'y'));
    send(reader, std::string(16383, 'z'));
    ASSERT_TRUE(testing::waitFor([&] { return reader.datagramCount == 1; }));
    stop(reader);
    auto handled = reader.handled();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], std::string(16383, 'z'));
    auto lines = testing::logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "buffer overrun: 16384 bytes"), 1);
    // Counting by prefix as well proves that the 16385 byte datagram left no overrun line of its
    // own.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("buffer"); }),
              1);
}

TEST_F(ReaderThreadTest, StopWhileTheReceiveBlocks) {
    g_rtOnThisPc = true;
    RecordingReader reader;
    start(reader, false);
    ASSERT_TRUE(testing::waitFor([] { return g_workerCount == 1; }));
    std::this_thread::sleep_for(50ms);  // the thread now waits in its receive
    stop(reader);
    EXPECT_EQ(reader.stopped, 1);
    EXPECT_FALSE(reader.socket.isOpen());
    EXPECT_EQ(g_workerCount, 0);
    // A requested stop is not an error, even though it interrupts a blocked receive.
    EXPECT_FALSE(g_readerError);
    EXPECT_EQ(testing::logLines(), std::vector<std::string>{"          QNH Reader connected"});
}

// A reader whose handler fails: with an int (no standard exception) or a runtime error.
class FailingReader : public UdpReader {
public:
    explicit FailingReader(bool standard) : standard_(standard) {}
    void processDatagram() override {
        if (standard_) throw std::runtime_error("handler failed");
        // An int does not derive from std::exception, so a handler for that type alone would miss
        // it.
        throw 7;
    }
    void onStopped() override {}

private:
    bool standard_;
};

// Installed as the status observer, it makes the report of a failure fail as well.
void lf_statusCannotBeShown(seam::StatusKind, std::string_view, bool) { throw std::bad_alloc(); }

// An exception that escapes a thread's function calls std::terminate, so a leak would end the
// whole test program. Both cases must still set g_readerError, bring g_workerCount back to 0 and
// clear boundPort.
TEST_F(ReaderThreadTest, NoExceptionLeavesTheReaderThread) {
    struct Case {
        const char* name;
        bool standard;
        bool statusFails;  // the text of the failure cannot be shown either
        const char* shown;
    };
    const Case cases[] = {
        {"not a standard exception", false, false, "The WeatherReader has stopped with an error: unknown exception"},
        {"the failure cannot be shown", true, true, nullptr},
    };
    for (const Case& c : cases) {
        testing::FakeShell::instance().reset();
        g_readerError = false;
        if (c.statusFails) seam::setStatusObserver(&lf_statusCannotBeShown);
        FailingReader reader(c.standard);
        start(reader, false);
        send(reader, "datagram");
        // Waiting for the flag before stop() makes sure the handler's failure ended the reader,
        // not the stop request.
        ASSERT_TRUE(testing::waitFor([] { return g_readerError.load(); })) << c.name;
        stop(reader);
        // Removed after the join, so the reader thread has finished with the observer, and before
        // the next case or test can report through it.
        seam::setStatusObserver(nullptr);
        EXPECT_EQ(g_workerCount, 0) << c.name;
        EXPECT_EQ(reader.boundPort.load(), 0) << c.name;
        if (c.shown) {
            EXPECT_EQ(testing::FakeShell::instance().statusEvents().back().text, c.shown);
        }
    }
}

TEST_F(ReaderThreadTest, PortInUseStopsTheReaderWithError32) {
    g_rtOnThisPc = true;
    UdpSocket holder;
    ASSERT_FALSE(holder.open().has_value());
    ASSERT_FALSE(holder.bind(true, 0).has_value());
    RecordingReader reader;
    g_trafficLamp = LAMP_STALE;
    // Runs directly on the test thread: the port is held, so the bind fails and the call returns
    // instead of waiting for datagrams.
    gf_runReaderThread(reader, holder.localPort(), true);
    EXPECT_TRUE(g_readerError);
    EXPECT_EQ(reader.stopped, 0);
    // A successful start shows receiving and a stop shows off, so an unchanged stale lamp proves
    // that neither path ran.
    EXPECT_EQ(g_trafficLamp.load(), LAMP_STALE);
    EXPECT_EQ(g_workerCount, 0);
    const std::string error = "sys error 32: bind to stream socket failed with error: 10048 Address already in use";
    using Event = testing::StatusEvent;
    EXPECT_EQ(testing::FakeShell::instance().statusEvents(),
              (std::vector<Event>{{Event::Kind::Info, "The TrafficReader  has stopped with an error: " + error, true}}));
    EXPECT_EQ(testing::logLines(), (std::vector<std::string>{"          Traffic Reader disconnected",
                                                             "The TrafficReader  has stopped with an error: " + error}));

    // Cleared so that the weather run has to set it again by itself.
    g_readerError = false;
    RecordingReader weather;
    gf_runReaderThread(weather, holder.localPort(), false);
    EXPECT_TRUE(g_readerError);
    EXPECT_EQ(testing::FakeShell::instance().statusEvents().back().text,
              "The WeatherReader has stopped with an error: " + error);
}

class FeedReadersTest : public ReaderThreadTest {
protected:
    void SetUp() override {
        ReaderThreadTest::SetUp();
        fake::resetAirports();
        g_rtOnThisPc = true;
        g_trafficRadiusNm = 40.0;
        // The test datagrams report 51.5, -0.4, roughly 2.7 nautical miles from here and so well
        // inside the radius of 40.
        g_trafficReader.userPosition.set({51.47, -0.4543});
        gf_resetReaders();
        // Differs from the 1001 that the test sends, so the change can be seen.
        g_qnhHpa = 1013;
        // Taken after gf_resetReaders, which clears data guarded by the same mutex; locking
        // earlier could deadlock.
        std::lock_guard lock(g_trafficQueueMutex);
        g_trafficQueue.clear();
        g_acceptTraffic = true;
    }
    void TearDown() override {
        // The base class joins the readers first, so no thread can add to the queue after it is
        // cleared.
        ReaderThreadTest::TearDown();
        std::lock_guard lock(g_trafficQueueMutex);
        g_trafficQueue.clear();
    }
};

TEST_F(FeedReadersTest, TrafficAndWeatherEndToEnd) {
    start(g_weatherReader, false);
    // start() returns as soon as boundPort is set, so the lamp must show receiving by then, before
    // any datagram has come.
    EXPECT_EQ(g_weatherLamp.load(), LAMP_RECEIVING);
    start(g_trafficReader, true);
    EXPECT_EQ(g_trafficLamp.load(), LAMP_RECEIVING);

    send(g_weatherReader, R"({"QNH":1001})");
    send(g_trafficReader,
         "RTTFC,4000001,51.5,-0.4,5000,-800,1,270.5,250.0,BAW123,A320,G-EUUA,LHR,JFK,1766347200.25,R,3d0a94,"
         "adsb_icao,1234,0,262,240,0.000,3.5,268.00,271.25,-800,0,A3,");
    ASSERT_TRUE(testing::waitFor([] { return g_qnhHpa == 1001; }));
    ASSERT_TRUE(testing::waitFor([] {
        std::lock_guard lock(g_trafficQueueMutex);
        return g_trafficQueue.size() == 1;
    }));
    {
        std::lock_guard lock(g_trafficQueueMutex);
        EXPECT_EQ(g_trafficQueue.front().identity.callsign, "BAW123");
    }
    // Read as soon as the aircraft is in the queue, so the reader has to store the time no later
    // than it queues the aircraft.
    EXPECT_DOUBLE_EQ(g_trafficReader.rtDataTime, 1766347200.25);

    stop(g_weatherReader);
    stop(g_trafficReader);
    // The two readers differ here: stopping traffic turns its lamp off, while the weather lamp
    // keeps its last state.
    EXPECT_EQ(g_trafficLamp.load(), LAMP_OFF);
    EXPECT_EQ(g_weatherLamp.load(), LAMP_RECEIVING);
    auto lines = testing::logLines();
    for (const char* line : {"          QNH Reader connected", "          Traffic Reader connected",
                             "QNH Reader has stopped", "Traffic Reader has stopped"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;

    // A reset lets both readers start again.
    gf_resetReaders();
    start(g_trafficReader, true);
    send(g_trafficReader,
         "RTTFC,4000002,51.5,-0.4,5000,-800,1,270.5,250.0,BAW124,A320,G-EUUB,LHR,JFK,1766347210,R,3d0a95,"
         "adsb_icao,1234,0,262,240,0.000,3.5,268.00,271.25,-800,0,A3,");
    // The queue may still hold the first aircraft, so the wait is on the time, which the reset put
    // back to 0. A whole number of this size is exact in a double, so == is reliable.
    ASSERT_TRUE(testing::waitFor([] { return g_trafficReader.rtDataTime == 1766347210.0; }));
    stop(g_trafficReader);
}

}  // namespace
}  // namespace vrx
