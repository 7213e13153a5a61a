// The soft stand guess: for an aircraft that vanished near the park airport or started its take-off
// run without being seen on a stand, a plausible free stand of its class learns a soft option.
// Start-up thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/time.h"

namespace vrx {

struct Stand;
struct LiveAircraft;

// One candidate stand of a guess. fit: how much larger the stand is than needed, in steps of 14 m
// (21 m above a half span of 17.8 m), smaller is better; score: 1 when an option knows the flight.
struct SoftCandidate {
    std::string standId;
    int fit = 0;
    int score = 0;
};

// Learns a soft option for the aircraft when soft learning is on and allowed at the park airport and
// the aircraft is within 5 NM of it, below 2500 ft above ground (waived when onGround) and on no stand.
void gf_learnSoftOption(const LiveAircraft& aircraft, bool onGround);

// The guessed stand for the aircraft at the slot (the end of g_stands when none); at an airport of
// fewer than 11 stands, with allowNextHalfHour, a guess that finds nothing is tried for the next half hour.
std::vector<Stand>::iterator lf_guessSoftStand(WeekSlot slot, const LiveAircraft& aircraft, bool allowNextHalfHour);

// Candidates of one class, appended to the vector.
void lf_collectPaxCandidates(WeekSlot slot, bool gate, const LiveAircraft& aircraft,
                             std::vector<SoftCandidate>& candidates);
void lf_collectCargoCandidates(WeekSlot slot, const LiveAircraft& aircraft, std::vector<SoftCandidate>& candidates);
void lf_collectHeliCandidates(WeekSlot slot, const LiveAircraft& aircraft, std::vector<SoftCandidate>& candidates);

// The hexid's entry of g_parkedTimes gets the half hour; appended when there is none.
void gf_recordParkedTime(std::uint32_t hexid, std::int32_t halfHour);

// False when the aircraft was soft-learned in the same or one of the two preceding half hours
// (counted within the day's 48, 47 to 0 being one apart); otherwise records now and gives true.
bool lf_softLearnRateLimit(WeekSlot now, unsigned hexid);

// The winner among the candidates in one pass: the highest score, then the smallest fit, and of equal
// ones the later candidate. No candidate beats it in score and fit together. Not empty.
std::size_t gf_bestSoftCandidate(const std::vector<SoftCandidate>& candidates);

}  // namespace vrx
