// The reader lamps of the main window and the reset of the reader state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "link/link.h"
#include "link/feed_support.h"
#include "support/fake_shell.h"
#include "traffic/traffic.h"

namespace vrx {
namespace {

// Checks when the two reader lamps change, how often they are repainted, and what a reset does to
// the readers. gf_updateReaderLamps compares each reader's datagramCount with its
// countAtLastCheck: a difference means data came since the last check, equal counts turn the lamp
// stale. The tests play the part of the reader threads by raising the counters themselves, then
// run the update and read the lamps and the fake shell's repaint count. The lamps and readers are
// globals, so SetUp puts them back before each test.
class ReaderLampsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::resetFeedFakes();
        g_weatherLamp = LAMP_RECEIVING;
        g_trafficLamp = LAMP_RECEIVING;
        gf_resetReaders();
        // gf_resetReaders leaves the traffic counters alone, so they are zeroed by hand; otherwise
        // counts from an earlier test would carry over.
        g_trafficReader.datagramCount = 0;
        g_trafficReader.countAtLastCheck = 0;
        g_rtLampOn = true;
    }
    int repaints() const { return testing::FakeShell::instance().repaintCount(WindowBand::Information); }
};

TEST_F(ReaderLampsTest, StaleWithoutDatagramsAndReceivingOnceAfterwards) {
    struct Step {
        int newWeather;
        int newTraffic;
        LampState weather;
        LampState traffic;
        int repaints;
    };
    const std::vector<Step> steps{
        {1, 1, LAMP_RECEIVING, LAMP_RECEIVING, 0},  // latches set: nothing to change
        {0, 2, LAMP_STALE, LAMP_RECEIVING, 1},
        {0, 0, LAMP_STALE, LAMP_STALE, 2},          // stale is repainted at every check without data
        {3, 0, LAMP_RECEIVING, LAMP_STALE, 2},
        {1, 1, LAMP_RECEIVING, LAMP_RECEIVING, 1},  // receiving again is painted once
        {5, 5, LAMP_RECEIVING, LAMP_RECEIVING, 0},
    };
    int step = 0;
    for (const Step& s : steps) {
        // The counts grow from step to step. Weather is 1 after the first step and still 1 in the
        // second, so it goes stale; the fourth step raises it to 4 and it receives again. The two
        // repaints there are one for the recovered weather lamp and one for the traffic lamp,
        // which is still stale.
        g_weatherReader.datagramCount += s.newWeather;
        g_trafficReader.datagramCount += s.newTraffic;
        int before = repaints();
        gf_updateReaderLamps();
        EXPECT_EQ(g_weatherLamp.load(), s.weather) << "step " << step;
        EXPECT_EQ(g_trafficLamp.load(), s.traffic) << "step " << step;
        EXPECT_EQ(repaints() - before, s.repaints) << "step " << step;
        ++step;
    }
}

TEST_F(ReaderLampsTest, AStaleLampTurnsGoodWithTheFirstDatagramsAfterAReset) {
    // RealTraffic went away: both lamps stale.
    gf_updateReaderLamps();
    ASSERT_EQ(g_weatherLamp.load(), LAMP_STALE);
    ASSERT_EQ(g_trafficLamp.load(), LAMP_STALE);
    // It reconnects: the readers are reset, then datagrams arrive steadily.
    gf_resetReaders();
    for (int check = 0; check < 3; ++check) {
        ++g_weatherReader.datagramCount;
        g_trafficReader.datagramCount += 4;
        const int before = repaints();
        gf_updateReaderLamps();
        EXPECT_EQ(g_weatherLamp.load(), LAMP_RECEIVING) << "check " << check;
        EXPECT_EQ(g_trafficLamp.load(), LAMP_RECEIVING) << "check " << check;
        EXPECT_EQ(repaints() - before, check == 0 ? 2 : 0) << "check " << check << ": each lamp is painted good once";
    }
}

// SetUp leaves equal counts, which would turn both lamps stale; with g_rtLampOn false the update
// must leave them as they are.
TEST_F(ReaderLampsTest, NothingWhileTheRealTrafficBoxIsOff) {
    g_rtLampOn = false;
    gf_updateReaderLamps();
    EXPECT_EQ(g_weatherLamp.load(), LAMP_RECEIVING);
    EXPECT_EQ(g_trafficLamp.load(), LAMP_RECEIVING);
    EXPECT_EQ(repaints(), 0);
    EXPECT_EQ(g_weatherReader.countAtLastCheck, 0);
}

TEST_F(ReaderLampsTest, ResetClearsTheReaderState) {
    g_weatherReader.datagramCount = 7;
    g_weatherReader.countAtLastCheck = 6;
    g_weatherReader.lastQnh = 1000;
    g_weatherReader.stop = true;
    g_trafficReader.datagramCount = 9;
    g_trafficReader.countAtLastCheck = 4;
    g_trafficReader.stop = true;
    g_trafficReader.rtDataTime = 1766347200.0;
    {
        // seenCallsigns is touched under the queue mutex. The block releases it before the calls
        // below, so they can take the same mutex without a deadlock.
        std::lock_guard lock(g_trafficQueueMutex);
        g_trafficReader.seenCallsigns = {"BAW1", "EZY2"};
    }
    gf_updateReaderLamps();  // the weather counts differ: the latch stays set
    gf_resetReaders();
    EXPECT_FALSE(g_weatherReader.stop);
    EXPECT_FALSE(g_trafficReader.stop);
    EXPECT_EQ(g_weatherReader.datagramCount, 0);
    EXPECT_EQ(g_weatherReader.countAtLastCheck, 0);
    EXPECT_EQ(g_weatherReader.lastQnh, 1013);
    EXPECT_EQ(g_trafficReader.datagramCount, 9);  // the traffic counters keep their values
    // The update above found 9 against 4 and stored the 9; the reset kept it.
    EXPECT_EQ(g_trafficReader.countAtLastCheck, 9);
    EXPECT_DOUBLE_EQ(g_trafficReader.rtDataTime, 0.0);
    {
        std::lock_guard lock(g_trafficQueueMutex);
        EXPECT_TRUE(g_trafficReader.seenCallsigns.empty());
    }
    // The first check after a reset shows the weather lamp stale unless a datagram came.
    gf_updateReaderLamps();
    EXPECT_EQ(g_weatherLamp.load(), LAMP_STALE);
    gf_resetReaders();
    g_weatherReader.datagramCount = 1;
    // The previous check left this lamp stale. It is set by hand so that the next check, with 1
    // against 0, must keep it receiving.
    g_weatherLamp = LAMP_RECEIVING;
    gf_updateReaderLamps();
    EXPECT_EQ(g_weatherLamp.load(), LAMP_RECEIVING);
}

TEST(ReaderStopped, StatusTextAndErrorFlag) {
    testing::resetFeedFakes();
    g_readerError = false;
    gf_readerStopped(true, "sys error 31: x");
    gf_readerStopped(false, "boom");
    using Event = testing::StatusEvent;
    EXPECT_EQ(testing::FakeShell::instance().statusEvents(),
              (std::vector<Event>{{Event::Kind::Info, "The TrafficReader  has stopped with an error: sys error 31: x", true},
                                  {Event::Kind::Info, "The WeatherReader has stopped with an error: boom", true}}));
    EXPECT_TRUE(g_readerError);
    // The flag is global and would otherwise stay set for the tests that follow.
    g_readerError = false;
}

}  // namespace
}  // namespace vrx
