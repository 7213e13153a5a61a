/*
 * Finds a livery title for one aircraft by trying looser and looser keys until one gives a title.
 * Both entry points, matchLivery and matchLiveryAtStand, start with the registration;
 * lf_matchBeyondRegcode then goes through airline, owner, similar types, generic airline and type
 * alone, as far as MATCHING_DEPTH allows. Those later tries write `liveryTitle` through
 * gf_chooseLivery and report success by whether it is filled, so it must be empty before the first
 * try. A title found in g_failedLiveries is dropped at the end, without another try.
 */
#include "liveries/matching.h"

#include <algorithm>

#include <fmt/format.h>

#include "airports/airports.h"
#include "foundation/foundation.h"
#include "liveries/lookups.h"
#include "liveries/regcode_tables.h"
#include "liveries/similar_types.h"
#include "liveries/tables.h"
#include "traffic/traffic.h"

namespace vrx {

std::array<std::int32_t, 6> g_matchStepCounts{};

namespace {

// Takes the place of an airline code in the livery tables when a generic title is looked for.
constexpr std::string_view lf_generic = "ZZZ";
constexpr std::string_view lf_private = "PVT";
constexpr int lf_specialDraws = 5;

bool lf_isIn(const std::vector<std::string_view>& titles, std::string_view title)
{
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

// The owning airline of the registration, looked up once and only when a try needs it: tried only
// when the database names an operator for the registration.
class Owner {
public:
    // Keeps a reference, so the string must outlive this object; lf_matchBeyondRegcode passes the
    // aircraft's own member.
    explicit Owner(const std::string& regcode) : m_regcode(regcode) {}

    // Null when the owner is not to be tried.
    const std::string* get()
    {
        // The answer is remembered even when it is null, so later calls don't search the database
        // again. If the record names an operator but no airline, the result points to an empty
        // string and is still tried.
        if (!m_known) {
            m_known = true;
            m_tried = !gf_dbaseOperatorOfRegcode(m_regcode).empty();
            if (m_tried) {
                m_airline = gf_dbaseAirlineOfRegcode(m_regcode);
            }
        }
        return m_tried ? &m_airline : nullptr;
    }

private:
    const std::string& m_regcode;
    std::string m_airline;
    bool m_known = false;
    bool m_tried = false;
};

// The tries after the registration (depth 2 and more); the step that found a title, or 0.
// At a stand the airline tries are made even for an empty airline.
int lf_matchBeyondRegcode(AircraftData& aircraft, int depth, bool atStand)
{
    const std::string generic(lf_generic);
    const bool isPrivate = aircraft.airline == lf_private;
    const bool airlineTries = atStand || !aircraft.airline.empty();
    Owner owner(aircraft.regcode);

    // A private aircraft takes a generic title before an airline or owner one. It still counts as
    // step 4, because the step names the kind of key and not its turn.
    if (isPrivate && aircraft.matchAirlineTypeLivery(generic, aircraft.type)) {
        return static_cast<int>(LiveryMatchStep::byGenericAirline);
    }
    // Away from a stand, an empty airline also rules out the owner, even if the database knows
    // one.
    if (airlineTries) {
        if (aircraft.matchAirlineTypeLivery(aircraft.airline, aircraft.type)) {
            return static_cast<int>(LiveryMatchStep::byAirlineType);
        }
        if (const std::string* o = owner.get(); o && aircraft.matchAirlineTypeLivery(*o, aircraft.type)) {
            return static_cast<int>(LiveryMatchStep::byAirlineType);
        }
    }
    if (depth >= 3 && airlineTries) {
        for (const auto& similar : aircraft.airlineSimilarTypes()) {
            if (aircraft.matchAirlineTypeLivery(aircraft.airline, similar)) {
                return static_cast<int>(LiveryMatchStep::byAirlineSimilarType);
            }
        }
        if (const std::string* o = owner.get()) {
            // The similar types the owner has liveries of (the airline's were tried just before).
            for (const auto& similar : gf_airlineSimilarTypes(*o, aircraft.type)) {
                if (aircraft.matchAirlineTypeLivery(*o, similar)) {
                    return static_cast<int>(LiveryMatchStep::byAirlineSimilarType);
                }
            }
        }
    }
    // At depth 3 the generic airline is left to the three categories below; from depth 4 on it is
    // open to every category. A Heavy type without an airline livery thus ends with 0 at depth 3
    // but can reach step 4 at depth 4.
    if (depth >= 4 && aircraft.matchAirlineTypeLivery(generic, aircraft.type)) {
        return static_cast<int>(LiveryMatchStep::byGenericAirline);
    }
    const auto category = aircraft.category;
    if (depth >= 3 && (category == AircraftCategory::Light || category == AircraftCategory::Buzjets ||
                       category == AircraftCategory::Rotorcraft)) {
        // Private aircraft had this try at the start. From depth 4 on it repeats the one just
        // above, which changes nothing: a try that failed has no candidates or only special ones,
        // and fails again.
        if (!isPrivate && aircraft.matchAirlineTypeLivery(generic, aircraft.type)) {
            return static_cast<int>(LiveryMatchStep::byGenericAirline);
        }
        if (aircraft.matchTypeLivery(aircraft.type)) {
            return static_cast<int>(LiveryMatchStep::byTypeOnly);
        }
        for (const auto& similar : gf_similarTypes(aircraft.type)) {
            if (aircraft.matchTypeLivery(similar)) {
                return static_cast<int>(LiveryMatchStep::bySimilarTypeOnly);
            }
        }
    }
    return 0;
}

void lf_chooseFrom(AircraftData& aircraft, const std::unordered_map<std::string, TypeLiveryTitles>& half,
                   const std::string& airline, const std::string& type)
{
    // Without an entry for both airline and type the title stays as it was. With one it is
    // overwritten, and becomes empty when every candidate is special.
    auto byAirline = half.find(airline);
    if (byAirline == half.end()) {
        return;
    }
    auto byType = byAirline->second.find(type);
    if (byType != byAirline->second.end()) {
        gf_chooseLivery(aircraft, byType->second);
    }
}

}  // namespace

void gf_chooseLivery(AircraftData& aircraft, const std::vector<std::string_view>& candidates)
{
    const std::size_t n = candidates.size();
    if (n == 0) {
        aircraft.liveryTitle = {};
        return;
    }
    aircraft.liveryTitle = candidates[gf_randomIndex(n)];
    if (g_specialLiveries.empty()) {
        return;
    }
    // The draw above counts as the first, so `tested` runs from 1 to 5 with at most four more
    // draws in the loop. If the fifth is special too, the choice is made among the plain
    // candidates alone, so a single plain title among many special ones is still found.
    for (int tested = 1; lf_isIn(g_specialLiveries, aircraft.liveryTitle); ++tested) {
        if (tested == lf_specialDraws) {
            std::vector<std::string_view> plain;
            for (const auto candidate : candidates) {
                if (!lf_isIn(g_specialLiveries, candidate)) {
                    plain.push_back(candidate);
                }
            }
            aircraft.liveryTitle = plain.empty() ? std::string_view() : plain[gf_randomIndex(plain.size())];
            return;
        }
        aircraft.liveryTitle = candidates[gf_randomIndex(n)];
    }
}

bool AircraftData::matchRegcodeLivery()
{
    if (regcode.empty()) {
        return false;
    }
    // The first written form with a title wins. There is no random choice and no test for special
    // liveries, so a special title can still go to its own registration.
    for (const auto& form : gf_regcodeVariants(regcode)) {
        auto it = g_regcodeLiveries.find(form);
        if (it != g_regcodeLiveries.end()) {
            liveryTitle = it->second;
            return true;
        }
    }
    return false;
}

bool AircraftData::matchAirlineTypeLivery(const std::string& airlineCode, const std::string& typeCode)
{
    lf_chooseFrom(*this, g_airlineLiveries[cargo ? g_cargoHalf : g_paxHalf], airlineCode, typeCode);
    // The title is also empty here when cargo candidates exist but are all special, so that case
    // falls back as well.
    if (liveryTitle.empty() && cargo) {
        // A cargo aircraft falls back to the passenger liveries of the same airline and type.
        lf_chooseFrom(*this, g_airlineLiveries[g_paxHalf], airlineCode, typeCode);
    }
    return !liveryTitle.empty();
}

bool AircraftData::matchTypeLivery(const std::string& typeCode)
{
    // Unlike matchAirlineTypeLivery, this has no passenger fallback: by type alone a cargo
    // aircraft finds only titles of the cargo half.
    const auto& half = g_modelLiveries[cargo ? g_cargoHalf : g_paxHalf];
    auto it = half.find(typeCode);
    if (it != half.end()) {
        gf_chooseLivery(*this, it->second);
    }
    return !liveryTitle.empty();
}

void AircraftData::matchLivery()
{
    // Read once, so that one match keeps the same depth throughout even if the setting changes
    // meanwhile.
    const int depth = MATCHING_DEPTH.value.load();
    int step = 0;
    // The registration is tried at any depth; a depth of 1 stops after it.
    if (matchRegcodeLivery()) {
        step = static_cast<int>(LiveryMatchStep::byRegcode);
    } else if (depth > 1) {
        step = lf_matchBeyondRegcode(*this, depth, false);
    }
    if (liveryTitle.empty()) {
        return;
    }
    // A failed title ends the match: it is not counted, no looser key is tried and `fsltlTitle`
    // keeps its previous value.
    if (lf_isIn(g_failedLiveries, liveryTitle)) {
        liveryTitle = {};
        return;
    }
    // A filled title means a step from 1 to 6, provided the title was empty on entry. With step 0
    // the subtraction would give an index far outside the array.
    ++g_matchStepCounts[static_cast<std::size_t>(step - 1)];
    if (LOG.value.load()) {
        gf_logLine(fmt::format("          {} ={}= {}", idText(), step, liveryTitle));
    }
    fsltlTitle = liveryTitle.find("FSLTL_") != std::string_view::npos;
}

bool AircraftData::matchLiveryAtStand(const Stand& stand)
{
    // A title from an earlier match is kept as it is, without a new search or a look at the failed
    // liveries.
    if (!liveryTitle.empty()) {
        if (LOG.value.load()) {
            gf_logLine(fmt::format("          {} =s= {}", idText(), liveryTitle));
        }
        return true;
    }
    const int depth = MATCHING_DEPTH.value.load();
    int step = 0;
    if (matchRegcodeLivery()) {
        step = static_cast<int>(LiveryMatchStep::byRegcode);
    } else {
        // Must be set before the tries, which pick the cargo or passenger half by it. A
        // registration match leaves the flag alone, while an unsuccessful search keeps the stand's
        // value.
        cargo = stand.cargo;
        if (depth > 1) {
            step = lf_matchBeyondRegcode(*this, depth, true);
        }
    }
    if (!liveryTitle.empty() && lf_isIn(g_failedLiveries, liveryTitle)) {
        liveryTitle = {};
        return false;
    }
    if (liveryTitle.empty()) {
        if (LOG.value.load()) {
            gf_logLine(fmt::format("{:8}: {} no livery match ...", stand.id, shortIdText()));
        }
        return false;
    }
    // Unlike matchLivery, a match at a stand changes neither g_matchStepCounts nor `fsltlTitle`.
    if (LOG.value.load()) {
        gf_logLine(fmt::format("          {} ={}= {}", idText(), step, liveryTitle));
    }
    return true;
}

const std::vector<std::string>& AircraftData::airlineSimilarTypes() const
{
    return gf_airlineSimilarTypes(airline, type);
}

void gf_logLiveryMatchingSummary()
{
    std::vector<std::string> lines;
    lines.push_back(gf_banner(64, 0, true, false, "live traffic livery matching summary"));
    lines.emplace_back("Matches at step: ");
    // Index 0 is printed as step 1, the registration match, so the printed numbers are the values
    // of LiveryMatchStep.
    for (std::size_t step = 0; step < g_matchStepCounts.size(); ++step) {
        lines.push_back(fmt::format("  {}: {}", step + 1, g_matchStepCounts[step]));
    }
    const std::vector<std::string> failed = gf_createFailedList();
    if (!failed.empty()) {
        lines.push_back(fmt::format("\nCould not be created by {}:", "P3D"));
        lines.insert(lines.end(), failed.begin(), failed.end());
    }
    lines.push_back(gf_banner(64, 36, false, true, ""));
    for (const auto& line : lines) {
        gf_logLine(line);
    }
}

}  // namespace vrx
