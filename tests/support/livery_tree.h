// Generated AI livery trees for tests, benchmarks and sample worlds: aircraft folders with their
// aircraft.cfg or sim.cfg (in any of the text encodings the simulator's files come in), the model
// and texture folders and the flight-model file their sections name.
//
// Type designators and airline codes in the sample tables are real ones: types from the FAA Aircraft
// Characteristics Database (US government work, public domain), airlines from OpenTravelData
// (CC BY 4.0).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vrx::testing {

enum class CfgEncoding {
    Utf8,       // no mark
    Utf8Bom,    // EF BB BF
    Utf16Le,    // FF FE, then UTF-16 little-endian
    EightBit,   // the line bytes as they stand (8-bit text)
};
enum class LineEnd { Lf, CrLf };

// Writes lines (UTF-8 text; for EightBit the bytes themselves) as a file, each followed by the line
// end; the parent folders are made.
void writeTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines,
                    CfgEncoding encoding = CfgEncoding::Utf8, LineEnd lineEnd = LineEnd::CrLf);

// One [fltsim.N] section. Empty values write no line for their key.
struct FltsimSpec {
    std::string title;
    std::string parkingCodes;  // atc_parking_codes
    std::string parkingTypes;  // atc_parking_types
    std::string atcId;
    std::string model;    // model= value; the folder "model" or "model.<value>"
    std::string texture;  // texture= value; the folder "texture" or "texture.<value>"
    std::string sim;      // sim= value; the file "<value>.air"
    std::vector<std::string> extraLines;  // written after the key lines
};

struct AircraftSpec {
    std::string fileName = "aircraft.cfg";
    std::string atcModel;  // atc_model= in [General]; empty: no such line
    std::vector<FltsimSpec> sections;
    CfgEncoding encoding = CfgEncoding::Utf8;
    LineEnd lineEnd = LineEnd::CrLf;
    bool makePlaces = true;  // make the model and texture folders and the .air file of every section
};

// The lines of the cfg file: the [fltsim.N] sections numbered from 0, then [General].
std::vector<std::string> aircraftCfgLines(const AircraftSpec& spec);
// Writes the cfg file into the folder (and, with makePlaces, what its sections name); returns its path.
std::filesystem::path writeAircraft(const std::filesystem::path& folder, const AircraftSpec& spec);

// A folder below /tmp made for one test or run and removed with everything in it afterwards.
class TempTree {
public:
    explicit TempTree(std::string_view tag = "livery_tree");
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Real type designators and airline codes for generated liveries.
const std::vector<std::string>& sampleTypes();
const std::vector<std::string>& sampleAirlines();

// A tree of `files` aircraft folders below root (spread over sub-folders of 100), `liveriesPerFile`
// sections each, every title unique, types and airlines from the sample tables; returns the number
// of liveries written.
std::int64_t writeLiveryForest(const std::filesystem::path& root, int files, int liveriesPerFile);

}  // namespace vrx::testing
