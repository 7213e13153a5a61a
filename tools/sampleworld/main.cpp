// sampleworld: writes, into a folder of the user's choice, everything a Prepar3D v5 installation
// around Munich would hold for Tarnwick_P3D: the simulator's folders and registry entry, its AI
// liveries and one add-on airport scenery, a download-server folder with the version file, the
// database, the registration codes and the archived stand file of the airport, a scenario of the
// emulated simulator and a recorded RealTraffic feed for tools/rtpeer. The facts come from the
// project's reference data (types, airlines, airports and runways; see tests/data/liveries/README.md).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "airports/airports.h"
#include "busy.h"
#include "feed.h"
#include "liveries/liveries.h"
#include "manifest.h"
#include "support/bgl_writer.h"
#include "support/dbase_fixture.h"
#include "support/livery_tree.h"
#include "world.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path out;
    int liveries = 400;
    int registrations = 2000;
    double minutes = 20.0;
    std::uint32_t seed = 7;
    int busy = 0;              // aircraft in range at a time; 0: the ordinary sample traffic
    bool typeFolders = false;  // one aircraft folder per type instead of one per airline and type
    bool compact = false;
};

void lf_usage()
{
    std::puts(
        "usage: sampleworld --out <folder> [--liveries N] [--registrations N] [--minutes M] [--seed S]\n"
        "                   [--type-folders] [--busy N] [--compact]\n"
        "Writes a sample Prepar3D v5 world around Munich (EDDM) for Tarnwick_P3D into the folder:\n"
        "  Prepar3D v5/       the simulator's install folder\n"
        "  AI Traffic/        an AI traffic package: the liveries as aircraft.cfg trees\n"
        "  ProgramData/       the common-data folder (scenery.cfg, simobjects.cfg)\n"
        "  AppData/           the application-data folder (add-ons.cfg; Tarnwick_P3D/ for parameters.xml)\n"
        "  Scenery/EDDM/      an add-on scenery with one BGL file of the airport\n"
        "  server/            the download server (file:// base): release/, dbase.zip, AIG-regcodes.zip, P3D/\n"
        "  program/           the program's working folder (docs/, input/)\n"
        "  registry.json      the registry entry of Prepar3D v5\n"
        "  scenario.json      the emulated simulator: the user parked at a stand of EDDM, a flight running\n"
        "  feed.txt           about 20 minutes of RealTraffic datagrams for tools/rtpeer\n"
        "  env.sh             the environment variables that point the program at all of it\n"
        "  world.json         what to look for: the stands, the feed's flights, the registrations of AIG-regcodes\n"
        "--type-folders: one aircraft folder per type holding all its liveries, as AI packages have them.\n"
        "--busy N: a busy Munich for load measurements: 300 stands, about N aircraft within 40 NM at\n"
        "every moment of the feed, and a parameters.xml with a 40 NM range and 200 static aircraft.\n"
        "--compact makes the feed short and dense (for tests): arrivals first seen on a short final that\n"
        "taxi briskly to the stands next to their runway exit, departures that push back soon.");
}

bool lf_parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        if (a == "--out") o.out = value();
        else if (a == "--liveries") o.liveries = std::stoi(value());
        else if (a == "--registrations") o.registrations = std::stoi(value());
        else if (a == "--minutes") o.minutes = std::stod(value());
        else if (a == "--seed") o.seed = static_cast<std::uint32_t>(std::stoul(value()));
        else if (a == "--busy") o.busy = std::stoi(value());
        else if (a == "--type-folders") o.typeFolders = true;
        else if (a == "--compact") o.compact = true;
        else if (a == "--help" || a == "-h") return false;
        else throw std::invalid_argument("unknown option " + a);
    }
    if (o.out.empty()) throw std::invalid_argument("--out is needed");
    return true;
}

void lf_writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    try {
        if (!lf_parse(argc, argv, o)) {
            lf_usage();
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sampleworld: %s\n", e.what());
        lf_usage();
        return 2;
    }
    try {
        const fs::path root = fs::absolute(o.out);
        const fs::path sim = root / "Prepar3D v5";
        const fs::path common = root / "ProgramData";
        const fs::path appData = root / "AppData";
        const fs::path server = root / "server";
        const fs::path program = root / "program";
        fs::create_directories(root);

        // The database and the liveries: every livery's airline and type are in the database, and
        // a share of the database's registrations point at livery titles through AIG-regcodes.
        vrx::testing::DbaseContent dbase = vrx::testing::generatedDbase(static_cast<std::size_t>(o.registrations), o.seed);
        const std::vector<vrx::LiveryData> liveries =
            vrx::testing::generatedLiveries(static_cast<std::size_t>(o.liveries), o.seed);

        // Livery trees: one aircraft folder per airline and type, its liveries as [fltsim.N] sections;
        // every seventh folder in UTF-16, every fifth livery a cargo one by its title.
        std::map<std::string, std::vector<const vrx::LiveryData*>> byFolder;
        for (const auto& l : liveries) byFolder[o.typeFolders ? l.type : l.airline + "_" + l.type].push_back(&l);
        // An AI traffic package outside the simulator's stock SimObjects folders, listed in simobjects.cfg.
        const fs::path airplanes = root / "AI Traffic" / "Aircraft";
        std::vector<std::string> titles;
        std::vector<sampleworld::AirlineType> pairs;
        std::set<std::string> knownRegistrations;
        for (const auto& r : dbase.registrations) knownRegistrations.insert(r.reg);
        int folderIndex = 0;
        for (const auto& [folder, list] : byFolder) {
            vrx::testing::AircraftSpec spec;
            spec.atcModel = list.front()->type;
            spec.encoding = folderIndex % 7 == 3 ? vrx::testing::CfgEncoding::Utf16Le : vrx::testing::CfgEncoding::Utf8;
            for (const vrx::LiveryData* l : list) {
                vrx::testing::FltsimSpec s;
                s.title = l->title;
                s.parkingCodes = l->airline;
                s.atcId = l->atc_id;
                s.model = "";
                s.texture = fmt::format("{}", titles.size());
                spec.sections.push_back(s);
                titles.push_back(s.title);
            }
            vrx::testing::writeAircraft(airplanes / ("AI " + folder), spec);
            // The feed flies airliners and business jets of the liveries.
            const vrx::AircraftCategory category =
                vrx::testing::fixtureCategory(vrx::testing::fixtureType(list.front()->type));
            if (category == vrx::AircraftCategory::Large || category == vrx::AircraftCategory::Heavy ||
                category == vrx::AircraftCategory::Buzjets) {
                // The scan reads the database's private-flight codes (NJE, PRV) as PVT, and takes the
                // airline and type of a livery whose registration the database knows from there: such
                // liveries keep neither, so no flight or stand option takes them from one.
                std::set<std::string> airlines(dbase.pvtFixes.begin(), dbase.pvtFixes.end());
                for (const vrx::LiveryData* l : list) {
                    if (!l->atc_id.empty() && knownRegistrations.contains(l->atc_id)) continue;
                    if (airlines.insert(l->airline).second) pairs.push_back({l->airline, l->type});
                }
            }
            ++folderIndex;
        }

        // Registrations in the feed: some the database knows, for aircraft of the pairs.
        std::vector<std::string> registrations;
        for (const auto& r : dbase.registrations) {
            if (registrations.size() >= 40) break;
            for (const auto& p : pairs) {
                if (p.airline == r.airl && p.type == r.type) {
                    registrations.push_back(r.reg);
                    break;
                }
            }
        }
        std::vector<vrx::testing::AigLivery> aig;
        for (std::size_t i = 0; i < registrations.size() && i < titles.size(); i += 2) {
            aig.push_back({titles[i], {registrations[i]}, ""});
        }

        // The download server.
        lf_writeText(server / "release" / "version_P3D.json", "{\"major\": 1, \"minor\": 0, \"patch\": 0}\n");
        vrx::testing::writeZip(server / "dbase.zip", "dbase.xml", vrx::testing::dbaseXml(dbase));
        vrx::testing::writeZip(server / "AIG-regcodes.zip", "AIG-regcodes.xml", vrx::testing::aigRegcodesXml(aig));

        // The airport: its archived stand file (stock) and its add-on scenery BGL.
        const sampleworld::SampleAirport airport = o.busy > 0 ? sampleworld::busyAirport() : sampleworld::sampleAirport();
        vrx::AirportFile file;
        file.icao = airport.icao;
        file.airportName = airport.name;
        file.publisher = "stock";
        file.altitude = static_cast<std::int32_t>(airport.elevationFeet);
        vrx::bgl::Airport bglAirport;
        bglAirport.icao = airport.icao;
        bglAirport.name = airport.name;
        bglAirport.elevationMetres = airport.elevationFeet * 0.3048;
        // Each stand has been seen holding an aircraft of two of the airline and type pairs, all day
        // on every day of the week: what the static parking draws from.
        std::size_t pairIndex = 0;
        for (const auto& s : airport.stands) {
            std::vector<vrx::StandOption> options;
            for (int k = 0; k < 2 && !pairs.empty(); ++k) {
                const sampleworld::AirlineType& p = pairs[pairIndex++ % pairs.size()];
                for (int day = 1; day <= 7; ++day) {
                    vrx::StandOption option;
                    option.airline = p.airline;
                    option.type = p.type;
                    option.callsign = fmt::format("{}{}", p.airline, 100 + pairIndex);
                    option.halfHours.set();
                    option.day = day;
                    option.id = static_cast<std::int32_t>(options.size()) + 1;
                    options.push_back(option);
                }
            }
            vrx::Stand stand(s.name, std::move(options),
                             vrx::StandPosition{s.position.lat, s.position.lon, s.headingDegrees * vrx::g_degToRad},
                             s.radiusMetres, s.cargo, false, false);
            file.stands.push_back(std::move(stand));
            vrx::bgl::ParkingSpot spot;
            spot.nameCode = vrx::bgl::nameLetter(s.name[0]);
            spot.number = std::stoi(s.name.substr(1));
            spot.type = s.cargo ? vrx::bgl::RAMP_CARGO : vrx::bgl::GATE_HEAVY;
            spot.radiusMetres = static_cast<float>(s.radiusMetres);
            spot.headingDegrees = static_cast<float>(s.headingDegrees);
            spot.lat = s.position.lat;
            spot.lon = s.position.lon;
            bglAirport.parking.push_back(spot);
        }
        fs::create_directories(server / "P3D" / "archive" / "stock");
        if (!file.write(server / "P3D" / "archive" / "stock" / (airport.icao + ".xml"), false)) {
            throw std::runtime_error("cannot write the archived stand file");
        }
        // What earlier runs learned of the airport's stands: the learned file of the stand file the
        // airports scan generates from the scenery (publisher "unknown").
        {
            vrx::AirportFile learned = file;
            learned.publisher = "unknown";
            if (o.busy > 0) sampleworld::useBusyAirportSettings();
            const fs::path folder = program / "airports" / "learned" / "thirdparty" / "unknown";
            fs::create_directories(folder);
            if (!learned.write(folder / (airport.icao + ".xml"), true)) {
                throw std::runtime_error("cannot write the learned stand file");
            }
        }
        const fs::path scenery = root / "Scenery" / "EDDM";
        if (!vrx::bgl::writeFile(scenery / "scenery" / "AP_EDDM.bgl", {bglAirport})) {
            throw std::runtime_error("cannot write the scenery file");
        }

        // The simulator's stock folders and its lists: one add-on scenery area, one AI traffic package.
        fs::create_directories(sim / "Scenery" / "World");
        fs::create_directories(sim / "SimObjects" / "Airplanes");
        lf_writeText(common / "Lockheed Martin" / "Prepar3D v5" / "scenery.cfg",
                     fmt::format("[General]\r\nTitle=FS9 World Scenery\r\n\r\n[Area.001]\r\nTitle=Sample EDDM\r\n"
                                 "Local={}\r\nLayer=1\r\nActive=TRUE\r\nRequired=FALSE\r\n",
                                 scenery.string()));
        lf_writeText(common / "Lockheed Martin" / "Prepar3D v5" / "simobjects.cfg",
                     fmt::format("[Entry.0]\r\nTitle=Airplanes\r\nPath={}\r\nActive=True\r\nRequired=False\r\n",
                                 airplanes.string()));
        lf_writeText(appData / "Lockheed Martin" / "Prepar3D v5" / "add-ons.cfg", "[DiscoveryPath.0]\r\n");
        fs::create_directories(appData / "Tarnwick_P3D");
        if (o.busy > 0) lf_writeText(appData / "Tarnwick_P3D" / "parameters.xml", sampleworld::busyParameters());
        lf_writeText(root / "registry.json",
                     nlohmann::json{{"HKEY_LOCAL_MACHINE",
                                     {{"SOFTWARE\\Lockheed Martin\\Prepar3D v5", {{"SetupPath", sim.string() + "/"}}}}}}
                             .dump(2) +
                         "\n");

        // The program's working folder, with the airport list the program ships; RealTraffic "is
        // installed" on this PC, so the program serves it over the PSX link that tools/rtpeer plays.
        fs::create_directories(program / "docs");
        fs::create_directories(program / "input");
        fs::copy_file(fs::path(TARNWICK_SOURCE_DIR) / "input" / "airports_p3d.xml", program / "input" / "airports_p3d.xml",
                      fs::copy_options::overwrite_existing);
        lf_writeText(appData / "InsideSystems" / "RealTraffic.jar", "");

        // The scenario: the user aircraft parked at a stand of the airport, a flight running, every
        // livery title installed.
        const sampleworld::SampleStand& user = sampleworld::userStand(airport);
        nlohmann::json scenario{
            {"application", {{"preset", "v5"}}},
            {"flightRunning", true},
            {"frameRate", 30},
            {"groundElevation", airport.elevationFeet},
            {"user",
             {{"title", "Sample user aircraft"}, {"atcModel", "A320"}, {"latitude", user.position.lat},
              {"longitude", user.position.lon}, {"altitude", airport.elevationFeet}, {"heading", user.headingDegrees},
              {"onGround", true}, {"groundSpeed", 0.0}}},
            {"installedTitles", titles},
        };
        lf_writeText(root / "scenario.json", scenario.dump(2) + "\n");

        // The feed.
        const auto flights =
            o.busy > 0 ? sampleworld::busyFlights(airport, pairs, registrations, o.minutes, o.seed, o.busy)
                       : sampleworld::sampleFlights(airport, pairs, registrations, o.minutes, o.seed,
                                                    o.compact ? sampleworld::compactTimeline() : sampleworld::Timeline{});
        std::vector<sampleworld::FeedFlight> feedFlights;
        for (const auto& f : flights) feedFlights.push_back(f.feed);
        sampleworld::FeedOptions feedOptions;
        feedOptions.seed = o.seed;
        feedOptions.fieldElevation = airport.elevationFeet;
        std::string feed = fmt::format("# Sample RealTraffic feed around {}, {} minutes, {} flights\n", airport.icao,
                                       o.minutes, flights.size());
        for (const auto& line : sampleworld::recordFeed(feedFlights, feedOptions, o.minutes * 60.0)) {
            feed += line + "\n";
        }
        lf_writeText(root / "feed.txt", feed);
        sampleworld::writeManifest(root / "world.json", airport, liveries, dbase, flights, aig);

        lf_writeText(root / "env.sh",
                     fmt::format("export TARNWICK_REGISTRY='{}'\nexport TARNWICK_APPDATA='{}'\n"
                                 "export TARNWICK_COMMON_DATA='{}'\nexport TARNWICK_DOWNLOAD_BASE='file://{}/'\n"
                                 "export TARNWICK_SIM_SCENARIO='{}'\n",
                                 (root / "registry.json").string(), appData.string(), common.string(), server.string(),
                                 (root / "scenario.json").string()));
        std::printf("sample world in %s: %zu liveries in %zu folders, %zu registrations, %zu stands, %zu flights\n",
                    root.string().c_str(), titles.size(), byFolder.size(), dbase.registrations.size(), airport.stands.size(),
                    flights.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sampleworld: %s\n", e.what());
        return 1;
    }
    return 0;
}
