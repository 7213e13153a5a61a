/*
 * Builds one JSON document from the airport, its flights, the liveries, the database content and
 * the registrations listed by livery title, then writes it to a file. Flights are joined with two
 * other inputs on the way: the stand number becomes a stand name, and the registration is looked
 * up among the database's entries. The arrays are complete in memory before the file is opened.
 */
#include "manifest.h"

#include <fstream>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace sampleworld {

namespace {

// There is no default case, so a compiler that checks switches can point out a new kind; the empty
// string after the switch serves only values outside the enum.
const char* lf_kindName(SampleFlight::Kind kind)
{
    switch (kind) {
    case SampleFlight::Kind::Arrival:
        return "arrival";
    case SampleFlight::Kind::Departure:
        return "departure";
    case SampleFlight::Kind::Overflight:
        return "overflight";
    }
    return "";
}

}  // namespace

void writeManifest(const std::filesystem::path& file, const SampleAirport& airport,
                   const std::vector<vrx::LiveryData>& liveries, const vrx::testing::DbaseContent& dbase,
                   const std::vector<SampleFlight>& flights, const std::vector<vrx::testing::AigLivery>& aig)
{
    using nlohmann::json;
    // Starting from json::array() keeps an empty list as [] in the output; a default-constructed
    // json would be written as null.
    json stands = json::array();
    std::string userStandName = userStand(airport).name;
    for (const SampleStand& s : airport.stands) {
        stands.push_back({{"name", s.name},
                          {"latitude", s.position.lat},
                          {"longitude", s.position.lon},
                          {"heading", s.headingDegrees},
                          {"cargo", s.cargo}});
    }
    // Stands are numbered from 1, so the 0 that an overflight keeps matches none and gives an
    // empty name.
    const auto standName = [&](int number) -> std::string {
        for (const SampleStand& s : airport.stands) {
            if (s.number == number) return s.name;
        }
        return "";
    };
    json titles = json::array();
    for (const vrx::LiveryData& l : liveries) {
        titles.push_back({{"title", l.title}, {"airline", l.airline}, {"type", l.type}});
    }
    // Holds pointers into dbase, which outlives the map. When a registration occurs twice, emplace
    // keeps the first entry.
    std::map<std::string, const vrx::testing::DbaseRegistration*> registered;
    for (const auto& r : dbase.registrations) registered.emplace(r.reg, &r);
    json list = json::array();
    for (const SampleFlight& f : flights) {
        const auto known = registered.find(f.feed.registration);
        const vrx::testing::DbaseRegistration* r = known == registered.end() ? nullptr : known->second;
        list.push_back({{"callsign", f.feed.callsign},
                        {"hexid", f.feed.hexid},
                        {"type", f.feed.type},
                        {"airline", f.airline},
                        {"registration", f.feed.registration},
                        // The operator, else the airline, and the type the database gives the registration.
                        {"registeredAirline", r ? (r->opr.empty() ? r->airl : r->opr) : ""},
                        {"registeredType", r ? r->type : ""},
                        {"kind", lf_kindName(f.kind)},
                        {"start", f.feed.startSecond},
                        {"stand", standName(f.standNumber)}});
    }
    json regcodes = json::array();
    for (const auto& l : aig) {
        regcodes.push_back({{"title", l.title}, {"registrations", l.regs}});
    }
    // nlohmann::json sorts object keys, so the order written here does not show in the file. The
    // moved arrays must not be used after this.
    const json manifest{{"airport", airport.icao},
                        {"elevation", airport.elevationFeet},
                        {"userStand", userStandName},
                        {"stands", std::move(stands)},
                        {"liveries", std::move(titles)},
                        {"flights", std::move(list)},
                        {"aigRegcodes", std::move(regcodes)}};
    // Binary mode keeps "\n" as it is on Windows too, so the line ends do not depend on the
    // platform.
    std::ofstream out(file, std::ios::binary);
    out << manifest.dump(1) << "\n";
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace sampleworld
