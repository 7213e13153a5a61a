// A small writer of scenery BGL files holding airports, in exactly the layout the airports scan
// reads: the 56-byte header, the section table, one 16-byte subsection header per airport section
// and the airport records with their NAME, helipad and parking-list subrecords, all in whole words.
// Used by the tests, the benchmarks and the sample-world tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrx::bgl {

// Parking types: 1..7 ramps (5 cargo), 8..11 gates; others are not stands.
inline constexpr int RAMP_GA = 1;
inline constexpr int RAMP_CARGO = 5;
inline constexpr int GATE_HEAVY = 10;

// Parking name codes: 0 none, 1 "r", 2 "p", ... 10 "g", 12..37 "A".."Z".
inline constexpr int NAME_NONE = 0;
inline constexpr int NAME_PARKING = 2;
inline constexpr int NAME_GATE = 10;
inline constexpr int nameLetter(char letter) { return letter - 'A' + 12; }

struct ParkingSpot {
    int nameCode = NAME_GATE;
    int number = 1;          // 0..4095
    int type = GATE_HEAVY;   // 0..15
    float radiusMetres = 20.0f;
    float headingDegrees = 90.0f;
    double lat = 0.0;
    double lon = 0.0;
    int airlineCodes = 0;    // 4-byte airline codes after the spot (written as "ABC" + index)
};

struct Helipad {
    double lat = 0.0;
    double lon = 0.0;
    float widthMetres = 20.0f;
    float headingDegrees = 0.0f;
};

enum class Layout { Older, Newer };

struct Airport {
    std::string icao;                  // packed into the ident field
    std::string name;                  // one NAME subrecord, when not empty
    double elevationMetres = 0.0;
    std::vector<Helipad> helipads;
    std::vector<ParkingSpot> parking;  // one parking list, when not empty
    Layout layout = Layout::Newer;

    // For tests of odd files.
    std::optional<std::uint32_t> packedIdent;       // written in place of the packed icao
    std::optional<std::int32_t> elevationMillimetres;  // in place of elevationMetres
    std::vector<std::string> extraNames;           // further NAME subrecords after the first
    bool parkingFirst = false;                     // the parking list before the helipads
    std::vector<std::vector<ParkingSpot>> extraParkingLists;  // after the first list
    std::optional<std::string> rawName;            // NAME bytes taken as they are (8-bit text)
    // Bytes of other subrecords (runways, aprons, taxiways as the decoder sees them: skipped by
    // their size), written after the NAME in subrecords of at most 64 KB.
    std::size_t otherSubrecordBytes = 0;
};

struct FileOptions {
    // Sections before the airport section (types only; each gets an empty subsection).
    std::vector<std::uint32_t> leadingSectionTypes;
    // The airport section's size flag (bit 0x10000 set: 20-byte subsection headers, not decoded).
    std::uint32_t airportSizeFlag = 1;
    // An unknown record before the airports of the section.
    bool leadingUnknownRecord = false;
    // Bytes of a section of other records (scenery objects) after the airport section; 0: none.
    std::size_t otherSectionBytes = 0;
};

// Packed values as the file holds them.
std::uint32_t packIdent(std::string_view code);
std::uint32_t packLongitude(double lon);
std::uint32_t packLatitude(double lat);

// The bytes of one BGL file with the airports in one airport section.
std::string fileBytes(const std::vector<Airport>& airports, const FileOptions& options = {});
// Writes fileBytes to the path (folders created); false when it cannot be written.
bool writeFile(const std::filesystem::path& path, const std::vector<Airport>& airports, const FileOptions& options = {});

}  // namespace vrx::bgl
