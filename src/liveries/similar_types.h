// Types that may stand in for each other when no livery of the exact type is installed, built once
// from the database's similar-type groups and the livery tables. Start-up thread only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace vrx {

// Type -> the other types of its group that have at least one livery, in group order.
extern std::unordered_map<std::string, std::vector<std::string>> g_availableSimilarTypes;
// Airline -> (type the airline has no livery of -> similar types it has liveries of).
extern std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>>
    g_airlineSimilarTypes;
// Returned when there is nothing to offer.
extern const std::vector<std::string> g_noSimilarTypes;
// The one model the last category fallback of gf_similarTypes picked.
extern std::vector<std::string> g_oneSimilarType;

// Fills both tables (after the livery tables) and logs "{} similar model definitions".
void gf_buildSimilarTypeMaps();
// The similar types with liveries (shuffled in place while RANDOM is on), else for Light, Buzjets
// and Rotorcraft one model of the category's pool, else nothing. Read it at once: the next call may
// shuffle or replace it.
const std::vector<std::string>& gf_similarTypes(const std::string& type);
// The airline's table entry for the type (shuffled in place while RANDOM is on), or g_noSimilarTypes.
// AircraftData::airlineSimilarTypes calls it with the aircraft's airline and type.
const std::vector<std::string>& gf_airlineSimilarTypes(const std::string& airline, const std::string& type);
// Empties both tables and g_oneSimilarType.
void gf_clearSimilarTypes();

}  // namespace vrx
