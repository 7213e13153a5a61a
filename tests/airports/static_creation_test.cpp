// Creation of static aircraft one entry at a time: live aircraft on or beside the stand, the missing
// stand, no livery, the running number, the callsigns, the parked slot, the request, cancelling.
#include <gtest/gtest.h>

#include <numbers>

#include "static_fixture.h"

namespace vrx::statictest {
namespace {

// Adds to the shared fixture what a creation needs besides a stand: a livery to find and a known
// running number.
class StaticCreation : public StaticTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because it resets the fake liveries and would wipe the
        // one added next.
        StaticTest::SetUp();
        fake::liveries().addLivery("", "", "Any Livery");
        // The counter is global and would carry on from the previous test. From 0, the first
        // aircraft drawn gets number 1.
        g_staticCounter = 0;
    }

    // Builds an entry that can be created as it stands if the stand exists and is free. With the
    // defaults the aircraft is called "KLM1*".
    static StaticToAdd entry(std::int32_t standNumber, std::string callsign = "KLM1", std::string coupled = "",
                             bool continues = true, std::int32_t offset = 0)
    {
        StaticToAdd e;
        e.airline = "KLM";
        e.type = "B738";
        e.standNumber = standNumber;
        e.callsign = std::move(callsign);
        e.coupledCallsign = std::move(coupled);
        e.registration = "PHBXA";
        e.continues = continues;
        e.offset = offset;
        return e;
    }
};

TEST_F(StaticCreation, EntryBecomesARecordWithItsLiveryAndAQueuedRequest)
{
    Stand& s = addStand("A1");
    // Stands hold their heading in radians and the request carries degrees, so pi / 2 here has to
    // come out as 90 below.
    s.heading = std::numbers::pi / 2.0;
    s.cargo = true;
    g_currentSlot = WeekSlot{1, 1};
    // Entries are taken from the back, so the second one, with the coupled callsign and the
    // offset, is created and KLM2 stays waiting.
    g_toBeAdded = {entry(1, "KLM2"), entry(1, "KLM1", "KLM9", true, 3)};

    gf_createNextStaticAircraft();

    ASSERT_EQ(g_toBeAdded.size(), 1u) << "the last entry is taken";
    ASSERT_EQ(g_staticAircraft.size(), 1u);
    const AircraftRecord& a = g_staticAircraft.back();
    // The star is added to the callsign of the static aircraft only. The learned callsign keeps
    // the plain form.
    EXPECT_EQ(a.callsign, "KLM1*");
    EXPECT_EQ(a.learnedCallsign, "KLM1");
    EXPECT_EQ(a.coupledCallsign, "KLM9");
    EXPECT_EQ(a.regcode, "PHBXA");
    EXPECT_TRUE(a.origin.empty());
    EXPECT_EQ(a.hexid, 1u);
    EXPECT_EQ(g_staticCounter, 1);
    EXPECT_EQ(a.standNumber, 1);
    EXPECT_TRUE(a.cargoStand);
    EXPECT_EQ(a.state, AircraftState::CreationRequested);
    // Half hours run from 0 to 47, so 1 - 3 = -2 becomes 46 of the day before, and the day before
    // 1 is 7.
    EXPECT_EQ(a.parkedSlot, (WeekSlot{7, 46})) << "offset 3 before Monday half hour 1";
    EXPECT_EQ(a.liveryTitle, "Any Livery");
    ASSERT_EQ(fake::liveries().standMatchCalls.size(), 1u);
    EXPECT_EQ(fake::liveries().standMatchCalls[0], "A1");

    ASSERT_EQ(g_staticCreationQueue.size(), 1u);
    const AiCreateRequest& r = g_staticCreationQueue.back();
    // The request repeats the callsign and number of the record, so the two can be matched.
    // Cancelling relies on the callsign to withdraw both.
    EXPECT_EQ(r.callsign, "KLM1*");
    EXPECT_EQ(r.liveryTitle, "Any Livery");
    EXPECT_EQ(r.hexid, 1u);
    EXPECT_DOUBLE_EQ(r.position.lat, s.lat);
    EXPECT_DOUBLE_EQ(r.position.lon, s.lon);
    EXPECT_DOUBLE_EQ(r.position.heading, 90.0);
    EXPECT_EQ(r.position.onGround, 1u);
    EXPECT_DOUBLE_EQ(r.position.altitude, 0.0);
    EXPECT_EQ(r.position.airspeed, 0u);
}

// The number goes into the expected callsign only where the chosen callsign is empty or has
// nothing left after trimming.
struct CallsignCase {
    std::string callsign;
    std::string coupled;
    bool continues;
    std::string airline;
    std::int32_t number;
    std::string expected;
};

TEST_F(StaticCreation, CallsignTable)
{
    // A flight that continues uses its own callsign and one that does not uses the coupled one.
    // Underscores at the end are dropped and a star already there is not doubled. If nothing is
    // left, airline and number take over: "XYZ122" with coupled "_" gives "ABC0*" and does not
    // fall back to XYZ122. An empty own callsign also leads to airline and number, even when a
    // coupled one exists, as the second row shows.
    const CallsignCase cases[] = {
        {"", "", true, "ABC", 12, "ABC12*"},
        {"", "XYZ123", false, "ABC", 12, "ABC12*"},
        {"XYZ122", "XYZ123", false, "ABC", 12, "XYZ123*"},
        {"XYZ122__", "XYZ123", true, "ABC", 12, "XYZ122*"},
        {"XYZ122*", "", true, "ABC", 12, "XYZ122*"},
        {"XYZ122", "XYZ123_", false, "ABC", 12, "XYZ123*"},
        {"__", "", true, "ABC", 7, "ABC7*"},
        {"XYZ122", "_", false, "ABC", 0, "ABC0*"},
    };
    for (const CallsignCase& c : cases) {
        StaticToAdd e;
        e.airline = c.airline;
        e.callsign = c.callsign;
        e.coupledCallsign = c.coupled;
        e.continues = c.continues;
        EXPECT_EQ(gf_staticCallsign(e, c.number), c.expected) << c.callsign << " / " << c.coupled;
    }
}

TEST_F(StaticCreation, RunningNumberWrapsFrom9999ToZeroAndZeroIsAnAircraft)
{
    addStand("A1");
    addStand("A2");
    // Two draws from 9998 give 9999 and then 0. The entry for stand 1 is at the back, so it is the
    // one that gets 9999.
    g_staticCounter = 9998;
    g_toBeAdded = {entry(2, ""), entry(1, "")};
    gf_createNextStaticAircraft();
    gf_createNextStaticAircraft();
    ASSERT_EQ(g_staticAircraft.size(), 2u);
    EXPECT_EQ(g_staticAircraft[0].hexid, 9999u);
    EXPECT_EQ(g_staticAircraft[0].callsign, "KLM9999*");
    EXPECT_EQ(g_staticAircraft[1].hexid, 0u);
    EXPECT_EQ(g_staticAircraft[1].callsign, "KLM0*");
    EXPECT_EQ(g_staticCounter, 0);

    // The record numbered 0 is withdrawn by its callsign like any other.
    EXPECT_TRUE(gf_cancelStaticCreation("KLM0*"));
    ASSERT_EQ(g_staticAircraft.size(), 1u);
    EXPECT_EQ(g_staticAircraft[0].hexid, 9999u);
}

// One live aircraft and whether it should stop a creation on stand 1. Beside means on stand 2,
// which the test makes adjacent.
struct LivePhaseCase {
    FlightPhase phase;
    bool onTheStand;  // else beside it
    bool blocks;
};

TEST_F(StaticCreation, LiveAircraftAtOrTaxiingToTheStandOrBesideItStopTheCreation)
{
    // Only standing at a stand or heading for it counts, on the stand itself or on an adjacent
    // one. An aircraft in Taxi or PushBack does not block, although it still carries the number of
    // stand 1.
    const LivePhaseCase cases[] = {
        {FlightPhase::AtStand, true, true},    {FlightPhase::ToStand, true, true},
        {FlightPhase::AtStand, false, true},   {FlightPhase::ToStand, false, true},
        {FlightPhase::Taxi, true, false},      {FlightPhase::PushBack, true, false},
        {FlightPhase::Airborne, false, false}, {FlightPhase::TakeOff, false, false},
    };
    for (const LivePhaseCase& c : cases) {
        // The log is started afresh for each case. logHas searches the whole text, so a line from
        // an earlier case could otherwise satisfy the check.
        gf_closeLog();
        gf_openLog();
        // addStand numbers by the size of the table, so it has to be empty for A1 to become 1
        // again.
        g_stands.clear();
        g_liveAircraft.clear();
        g_staticAircraft.clear();
        g_staticCreationQueue.clear();
        addStand("A1");
        addStand("A2");
        addStand("A3");
        // The link is made by hand because the helper places stands 100 m apart with a radius of
        // 30 m: 60 m of radii is below 1.1 times the distance, so they would not be neighbours by
        // the overlap rule.
        makeAdjacent(1, 2);
        addLive(20001, "DLH7", c.onTheStand ? 1 : 2, c.phase);
        g_toBeAdded = {entry(1)};
        gf_createNextStaticAircraft();
        // The entry is used up whether or not the creation is stopped. A refused aircraft is not
        // tried again from this list.
        EXPECT_TRUE(g_toBeAdded.empty());
        EXPECT_EQ(g_staticCreationQueue.empty(), c.blocks) << static_cast<int>(c.phase) << " " << c.onTheStand;
        if (c.blocks && c.onTheStand) {
            EXPECT_TRUE(logHas("A1      : no static parking for KLM1, live aircraft DLH7 standing here"));
        } else if (c.blocks) {
            EXPECT_TRUE(logHas("A1      : no static parking for KLM1, live aircraft DLH7 is adjacent at A2, possibly colliding"));
        }
    }
    // Beside, on a stand that is not adjacent: no obstacle. (The static made in the last case leaves
    // too: it would hold stand 1.)
    g_liveAircraft.clear();
    g_staticAircraft.clear();
    g_staticCreationQueue.clear();
    // The stands of the last case are still there. Stand 3 has no neighbours, so an aircraft on it
    // must not affect stand 1.
    addLive(20002, "DLH8", 3, FlightPhase::AtStand);
    g_toBeAdded = {entry(1)};
    gf_createNextStaticAircraft();
    EXPECT_EQ(g_staticCreationQueue.size(), 1u);
}

// Two static aircraft never share a stand: one created or on its way stops the creation; one being
// removed gives the stand back (the swap to a coupled callsign creates on the stand it leaves).
TEST_F(StaticCreation, StaticAircraftOnTheStandStopsTheCreationUnlessItIsBeingRemoved)
{
    struct Case {
        AircraftState state;
        bool blocks;
    };
    const Case cases[] = {{AircraftState::New, true},      {AircraftState::CreationRequested, true},
                          {AircraftState::InSim, true},    {AircraftState::Recreate, true},
                          {AircraftState::Removing, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        gf_closeLog();
        gf_openLog();
        LOG.value = true;
        g_stands.clear();
        g_staticAircraft.clear();
        g_staticCreationQueue.clear();
        addStand("A1");
        addStand("A2");
        // The parked aircraft has a callsign other than that of the entry, so the refusal comes
        // from the shared stand and not from an equal name.
        addStatic(7, "KLM9*", 1, c.state, {3, 24});
        g_toBeAdded = {entry(1)};
        gf_createNextStaticAircraft();
        EXPECT_TRUE(g_toBeAdded.empty());
        EXPECT_EQ(g_staticCreationQueue.empty(), c.blocks);
        // While the old aircraft is being removed its record stays, so two records name stand 1
        // for a time.
        EXPECT_EQ(g_staticAircraft.size(), c.blocks ? 1u : 2u);
        EXPECT_EQ(logHas("A1      : no static parking for KLM1, static aircraft KLM9* standing here"), c.blocks);
        // Another stand is free.
        g_toBeAdded = {entry(2, "KLM2")};
        gf_createNextStaticAircraft();
        EXPECT_FALSE(g_staticCreationQueue.empty());
    }
}

TEST_F(StaticCreation, DetailLinesOnlyWhileLogIsOn)
{
    // Turning the setting off hides the explanation but not the decision: the live aircraft still
    // stops the creation.
    LOG.value = false;
    addStand("A1");
    addLive(20001, "DLH7", 1, FlightPhase::AtStand);
    g_toBeAdded = {entry(1)};
    gf_createNextStaticAircraft();
    EXPECT_TRUE(g_staticCreationQueue.empty());
    EXPECT_FALSE(logHas("no static parking for"));
}

TEST_F(StaticCreation, MissingStandOrNoLiveryDropsTheEntry)
{
    addStand("A1");
    g_toBeAdded = {entry(7)};
    gf_createNextStaticAircraft();
    EXPECT_TRUE(g_toBeAdded.empty());
    EXPECT_TRUE(g_staticAircraft.empty());
    EXPECT_TRUE(logHas("===> stand with id unknown not found"));
    EXPECT_EQ(g_staticCounter, 0) << "no number is drawn for a stand that does not exist";

    // Stand number 0 is reported with a text of its own, apart from a number such as 7 that is
    // merely not in the table.
    g_toBeAdded = {entry(0)};
    gf_createNextStaticAircraft();
    EXPECT_TRUE(logHas("===> stand with id sid==0? not found"));

    fake::resetLiveries();  // no livery at all
    g_toBeAdded = {entry(1)};
    gf_createNextStaticAircraft();
    EXPECT_TRUE(g_staticAircraft.empty());
    EXPECT_TRUE(g_staticCreationQueue.empty());
    // The two missing stands drew no number, so the 1 comes from this entry: the number is drawn
    // before the search for a livery fails, and it is not given back.
    EXPECT_EQ(g_staticCounter, 1);
}

TEST_F(StaticCreation, NothingHappensWithoutStands)
{
    // Without stands the entry stays in the list, unlike an entry for an unknown stand in a filled
    // table, which is dropped.
    g_toBeAdded = {entry(1)};
    gf_createNextStaticAircraft();
    EXPECT_EQ(g_toBeAdded.size(), 1u);
    EXPECT_TRUE(g_staticAircraft.empty());
}

TEST_F(StaticCreation, CancelRemovesEveryQueuedRequestOfTheCallsignAndItsRecords)
{
    addStand("A1");
    addStand("A2");
    addStand("A3");
    // Taken from the back, the entries queue as KLM1*, KLM1*, KLM3*. The two equal callsigns lie
    // next to each other, so a removal that skips an element after each erase would leave the
    // second behind.
    g_toBeAdded = {entry(3, "KLM3"), entry(2, "KLM1"), entry(1, "KLM1")};
    gf_createNextStaticAircraft();
    gf_createNextStaticAircraft();
    gf_createNextStaticAircraft();
    ASSERT_EQ(g_staticCreationQueue.size(), 3u);

    // An unknown callsign returns false and leaves both the queue and the records as they were.
    EXPECT_FALSE(gf_cancelStaticCreation("KLM7*"));
    EXPECT_EQ(g_staticCreationQueue.size(), 3u);
    EXPECT_EQ(g_staticAircraft.size(), 3u);

    // The name is given with its star, as in the records. One call removes both requests together
    // with both records, so no record is left waiting for an aircraft that will not be created.
    EXPECT_TRUE(gf_cancelStaticCreation("KLM1*"));
    ASSERT_EQ(g_staticCreationQueue.size(), 1u);
    EXPECT_EQ(g_staticCreationQueue.front().callsign, "KLM3*");
    ASSERT_EQ(g_staticAircraft.size(), 1u);
    EXPECT_EQ(g_staticAircraft[0].callsign, "KLM3*");
}

}  // namespace
}  // namespace vrx::statictest
