// Fixtures of subsystem 5 built from the reference data in tests/data/liveries (real type designators
// with wingspans, real airline codes): database files and dbase.zip, AIG-regcodes.xml and its zip,
// my_regcodes text files, and livery lists. Codes are written in the program's stored forms with the
// product's own scrambler.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "liveries/liveries.h"

namespace vrx::testing {

// One type designator of tests/data/liveries/types.csv.
struct FixtureType {
    std::string icao;
    std::string wake;    // ICAO wake category: Light, Light/Medium, Medium, Heavy, Super
    std::string engine;  // Jet, Turboprop, Piston, Turboshaft, ...
    std::string kind;    // Fixed-wing, Amphibian, Helicopter, Tiltrotor
    double wingspanMetres = 0.0;
    double mtowKg = 0.0;
};

// The program's category of a reference type, first rule that applies:
//   Rotorcraft  a helicopter or tiltrotor;
//   Heavy       ICAO wake category Heavy or Super;
//   HighPerf    a jet with a wingspan below 15 m and an MTOW of 9,000 kg or more (fast military jets);
//   Buzjets     a jet with an MTOW below 23,000 kg;
//   Large       wake category Medium, or an MTOW of 15,000 kg or more;
//   Light       everything else (wake category Light or Light/Medium).
AircraftCategory fixtureCategory(const FixtureType& type);

const std::vector<FixtureType>& fixtureTypes();
const FixtureType& fixtureType(const std::string& icao);  // throws std::out_of_range
const std::vector<std::string>& fixtureAirlines();       // ICAO airline codes

// A database in plain codes; dbaseXml scrambles it.
struct DbaseRegistration {
    std::string reg;
    std::string airl;
    std::string type;
    std::string opr;
    bool cargo = false;
};

struct DbaseContent {
    std::vector<std::string> validModels;
    std::vector<std::string> large, heavy, buzjet, rotorcraft, highPerformance, cargoTypes;
    std::vector<std::vector<std::string>> similarGroups;
    std::vector<std::string> airlines;
    std::vector<std::string> cargoOperators;
    std::vector<std::string> publishers;  // one `names` text per `pub` element
    std::vector<std::pair<std::string, std::string>> wingspans;  // type, `meters` text
    std::vector<std::pair<std::string, std::string>> fixes;      // wro, cor
    std::vector<std::string> pvtFixes;
    std::vector<std::string> simaddons;
    std::vector<std::pair<std::string, std::string>> thirdparties;  // pub, `arpts` text
    std::vector<DbaseRegistration> registrations;
};

// Every reference type in its category list and with its wingspan, every reference airline plus ZZZ
// and PVT, a few similar groups, fixes, PVT fixes, publishers and airports; no registrations.
DbaseContent referenceDbase();
// referenceDbase with `count` generated registrations (deterministic for a seed).
DbaseContent generatedDbase(std::size_t count, std::uint32_t seed);

enum class SectionLayout {
    TopLevel,          // sections as top-level elements in file order
    Reversed,          // the same, last section first
    InsideRoot,        // every section inside one root element
};
// The database file's text, codes scrambled.
std::string dbaseXml(const DbaseContent& content, SectionLayout layout = SectionLayout::TopLevel);

// A zip file with one entry holding the text.
void writeZip(const std::filesystem::path& zip, const std::string& entryName, const std::string& text);
void writeTextFile(const std::filesystem::path& path, const std::string& bytes);

// AIG-regcodes.xml text: title, registrations (plain; scrambled here unless `rawReg` is set) and
// the `special` text (empty: no attribute).
struct AigLivery {
    std::string title;
    std::vector<std::string> regs;
    std::string special;
    bool omitReg = false;
};
std::string aigRegcodesXml(const std::vector<AigLivery>& liveries);

// A livery list over the reference types: `count` liveries of airlines and types drawn from the
// reference data (deterministic for a seed), sorted, titles unique, every fifth with an atc_id.
std::vector<LiveryData> generatedLiveries(std::size_t count, std::uint32_t seed);

// A download server folder for file:// downloads: sets TARNWICK_DOWNLOAD_BASE to it while alive.
class DownloadFolder {
public:
    explicit DownloadFolder(std::filesystem::path folder);
    ~DownloadFolder();
    DownloadFolder(const DownloadFolder&) = delete;
    DownloadFolder& operator=(const DownloadFolder&) = delete;
    const std::filesystem::path& path() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

}  // namespace vrx::testing
