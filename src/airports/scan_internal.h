// Inner parts of the airports scan (BGL decoding, scenery discovery, linked and generated stand
// files), shared by its source files and its tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "airports/airports.h"
#include "airports/bgl_reader.h"

namespace vrx {

// ---------------------------------------------------------------------------------------------
// BGL decoding

// The packed identifier as text; valid only for 4 characters without a blank.
std::string lf_decodeIdentifierOrRegionCode(std::uint32_t value, bool& valid);
// The NAME subrecord at the byte offset: at most 45 bytes, trailing zero bytes removed, as UTF-8.
std::string lf_decodeAirportNAME(const BglWords& words, std::uint64_t offset);
// The text of a parking name code.
std::string lf_parkingNameText(std::uint8_t code);
// The probe: a BGL file whose section table lists an airport section.
bool lf_hasAirportSection(const std::filesystem::path& path);

// What becomes of each airport the decoder finds. link runs before the subrecords are decoded (it
// sets bglPath and publisher) and tells whether the airport is linked to an archived file and how
// many stands that file has; finish takes the decoded airport.
class BglAirportSink {
public:
    virtual ~BglAirportSink() = default;
    virtual bool link(AirportFile& airport, std::int32_t& archivedCount, const std::string& bglPath) = 0;
    virtual void finish(AirportFile& airport, bool linked, std::int32_t archivedCount) = 0;
};

// The parking stand ids of one airport: an open-addressing set of views into the ids of the
// airport's stands, whose storage the decoder reserves before it adds a parking list.
class StandIdSet {
public:
    void reserve(std::size_t count);
    bool contains(std::string_view id) const;
    void insert(std::string_view id);

private:
    std::size_t slot(std::string_view id) const;
    std::vector<std::string_view> m_slots;  // empty view: a free slot (ids are never empty)
    std::size_t m_size = 0;
};

// Decoding state of one airport; belongs to one task.
struct BglAirportState {
    AirportFile airport;
    StandIdSet ids;
    std::vector<std::pair<double, double>> helipadPositions;
    int helipadCounter = 1;
    bool idChanged = false;
};

// The decoding work one file may take, in steps: a section entry, a record or a subrecord is one,
// a parking spot the words it spans. A well-formed file takes fewer steps than twice its words, so
// crafted offsets that make the decoder walk the same bytes again and again end with BglReadError
// instead of stalling the scan.
class BglWorkBudget {
public:
    explicit BglWorkBudget(const BglWords& words)
        : m_left(2 * static_cast<std::uint64_t>(words.wordCount()) + 64), m_size(words.byteSize())
    {
    }
    void spend(std::uint64_t steps = 1);

private:
    std::uint64_t m_left;
    std::uint64_t m_size;
};

// Every airport of the words, in section and record order, handed to the sink. Throws on a section
// table, record or parking list past the end of the words (airports finished before stay finished).
// Each record list is walked once, however many section entries lead to it, and the work is
// bounded by the file's size (BglWorkBudget).
void lf_decodeBglWords(const BglWords& words, const std::string& bglPath, BglAirportSink& sink);
void lf_decodeAirport(std::uint64_t recordOffset, const BglWords& words, bool newer, std::uint64_t recordSize,
                      const std::string& icao, const std::string& bglPath, BglAirportSink& sink,
                      BglWorkBudget* budget = nullptr);
void lf_addHelipad(BglAirportState& state, const BglWords& words, std::uint64_t offset);
void lf_addParkingSpots(BglAirportState& state, const BglWords& words, std::uint64_t offset, bool newer,
                        const std::string& bglPath, BglWorkBudget* budget = nullptr);
void lf_reletterDuplicates(std::vector<Stand>& stands);
// The task body: decodes the file found under the scenery root and links or writes its airports;
// lowers g_runningTasks once.
void lf_toParkingPositions(std::filesystem::path path, std::filesystem::path sceneryRoot);

// ---------------------------------------------------------------------------------------------
// Linked and generated stand files

// The sink of the scan: links to archived files, generated stand files, for the BGL files found
// under one scenery root.
class ScanAirportSink : public BglAirportSink {
public:
    explicit ScanAirportSink(std::string sceneryRoot) : m_sceneryRoot(std::move(sceneryRoot)) {}
    bool link(AirportFile& airport, std::int32_t& archivedCount, const std::string& bglPath) override;
    void finish(AirportFile& airport, bool linked, std::int32_t archivedCount) override;

private:
    std::string m_sceneryRoot;
};

bool lf_linkToArchive(AirportFile& airport, std::int32_t& archivedCount, const std::string& bglPath,
                      const std::string& sceneryRoot);
bool lf_linkSimaddon(const std::string& icao);
bool lf_linkThirdparty(const std::string& publisher, const std::string& icao, std::int32_t& archivedCount);
void lf_writeGeneratedFile(AirportFile& airport);
// The generation decision after decoding.
void lf_generateIfNeeded(AirportFile& airport, bool linked, std::int32_t archivedCount);

// ---------------------------------------------------------------------------------------------
// Scenery discovery

void lf_readSceneryCfg(std::vector<std::string>& folders);
void lf_readSceneryAddonsXml(std::vector<std::string>& folders);
// The lines of scenery.cfg to folders, as lf_readSceneryCfg does with the file's lines.
void lf_takeSceneryCfgLines(const std::vector<std::string>& lines, std::vector<std::string>& folders);
void lf_checkAirportFolder(const std::string& folder);
bool lf_isStockSceneryPath(std::string_view path);
bool lf_isStockSceneryLine(std::string_view line);
bool lf_isAirportSceneryFile(const std::filesystem::directory_entry& entry);
bool lf_isBglExtension(std::string_view extension);
// A folder text of the scenery lists or the settings as a path of this system.
std::filesystem::path lf_folderPath(const std::string& folder);

// ---------------------------------------------------------------------------------------------
// Scan driver

void lf_scanFolderForAirports(const std::string& folder);

}  // namespace vrx
