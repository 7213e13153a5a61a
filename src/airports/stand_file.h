// Airport stand files: the image written to a file, the park airport's file facts and quality
// factor, reading and merging, the lookup of an airport's stand file (link files, downloads) and
// the path of its learned file. Included by airports/airports.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "airports/airport_list.h"
#include "airports/stands.h"
#include "foundation/foundation.h"

namespace vrx {

// ---------------------------------------------------------------------------------------------
// Quality factor: real score in the low 32 bits, soft score in the high 32 bits; each 0..100 or -1.
struct QualityFactor {
    std::uint64_t bits = ~std::uint64_t{0};  // -1/-1: no stand has an option

    static QualityFactor of(std::int32_t real, std::int32_t soft);
    std::int32_t real() const;
    std::int32_t soft() const;
    friend bool operator==(const QualityFactor&, const QualityFactor&) = default;
};

// The park airport's quality factor (set by gf_readApf).
extern QualityFactor g_parkQualityFactor;

// Both scores over the stands of g_stands.
QualityFactor lf_QualityFactor();
// "  " when both are below 0; "{:2}" of the real score from 45 on; else "{:2}/{:2}".
std::string lf_qualityText(QualityFactor qf);

// ---------------------------------------------------------------------------------------------
// Stand file image and writer

struct AirportFile {
    std::string icao;
    std::string airportName;
    std::string bglPath;           // scenery file of generated stands
    std::string publisher;         // "stock", "simaddon", a publisher's name or "unknown"
    std::int32_t rtTrafficWeek = 0;  // carried, never written
    std::int32_t qfReal = -1;
    std::int32_t qfSoft = -1;
    std::int32_t altitude = 0;     // feet
    std::vector<Stand> stands;

    // Writes the file, replacing an existing one atomically (a failed write keeps the old file).
    // learned: a learned file (partial/bare stands, options, the parking settings).
    bool write(const std::filesystem::path& path, bool learned) const;
};

bool lf_writeApfParameters(pugi::xml_document& document, const AirportFile& file, bool learned);
void lf_writeParkpos(pugi::xml_node parkpositions, bool learned, const Stand& stand);
void lf_writeOpt(pugi::xml_node parkpos, const StandOption& option);

// ---------------------------------------------------------------------------------------------
// Reading

// What the park airport's stand file says of itself.
struct ApfInfo {
    std::string airportName;
    std::string publisher;
    std::int32_t altitude = 0;  // feet
};

extern ApfInfo g_apfInfo;
extern bool g_handmade;             // the park airport's stands come from a handmade learned file
extern std::atomic<std::int32_t> g_rtTrafficWeek;  // painted by the window thread
// The park airport's learned file as gf_learnedApfPath derived it when its stand file was read;
// the save of learned stands writes here. Empty: none (no park airport, or the path was refused).
extern std::filesystem::path g_parkLearnedFile;

// Reads the park airport's stand file (a local "airports..." path or a server key) into g_stands,
// merges its learned file, numbers the stands and computes overlaps and the quality factor.
// The empty text when stands were read, else a message. UserErrorException 65 and 94 pass on.
std::string gf_readApf(const std::string& file, ApfInfo& info, QualityFactor& qf);
// Appends the stands of the document's `parkpositions`; a repeated id throws UserErrorException 94,
// or is skipped with a warning naming the source when skipRepeatedIds is set (handmade files). A
// stand with a non-finite number is skipped with a warning.
void lf_readParkpositions(const pugi::xml_document& document, std::string_view source = {},
                          bool skipRepeatedIds = false);
void lf_readLearned(const std::filesystem::path& path, ApfInfo& info);
bool lf_mergeLearnedStand(pugi::xml_node element, Stand& stand);
std::pair<std::string, std::string> lf_readAirlineType(pugi::xml_node opt);
std::optional<bool> lf_boolParameter(const pugi::xml_document& document, std::string_view name);
std::optional<std::int32_t> lf_intParameter(const pugi::xml_document& document, std::string_view name);
std::optional<std::string> lf_stringParameter(const pugi::xml_document& document, std::string_view name);
void lf_setMaxFit(std::int32_t halfHours);
// Distance (NM) to the nearest stand of the airport's stand file and its id; 100 when none.
double gf_readDestApfForClosestStand(const Airport& airport, LatLon position, std::string& standId);
// An archived stock file with a quality factor and WEEK of at least 12.
bool gf_suitableForOfflineLearning(const std::string& icao);

// ---------------------------------------------------------------------------------------------
// Lookup, link files, downloads and learned paths

// A safe ICAO code: 3 or 4 characters of A-Z and 0-9.
bool gf_isSafeIcao(std::string_view icao);
// One safe path component: not empty, no "/", "\\", ":", "..", control character.
bool gf_isSafePathComponent(std::string_view component);
// RFC 3986 percent-encoding of every byte but A-Z a-z 0-9 - . _ ~ (a blank becomes %20).
std::string gf_percentEncode(std::string_view text);
// The server key of an archived stand file: archive/stock/ICAO.xml, archive/simaddon/ICAO.xml or
// archive/thirdparty/PUBLISHER/ICAO.xml (publisher percent-encoded); empty when the ICAO code or
// the publisher is not safe (logged).
std::string gf_serverKey(std::string_view publisher, std::string_view icao);

// The stand file reference of an airport: a local "airports/..." path, a server key or "".
std::string gf_findAirportFile(const std::string& icao);
// The airport has a stand file anywhere (local file, link file or stock archive).
bool gf_airportFileAvailable(const std::string& icao);
// The server holds archive/stock/ICAO.xml.
bool gf_stockArchiveExists(const std::string& icao);
// The first line of a link file, cut back to its last letter 'l'; false when it has no line.
bool lf_readLinkFile(const std::filesystem::path& path, std::string& key);
// Fetches an archived stand file to the local path; "" on success, else the failure text.
std::string lf_downloadApf(const std::string& key, const std::filesystem::path& localPath);
// The learned file of a stand file reference and publisher (one derivation for reading and
// saving); the empty path when the result would not lie in a publisher folder of airports/learned.
std::filesystem::path gf_learnedApfPath(const std::string& reference, const std::string& publisher);

// Every global of the stand file readers back to its start value.
void gf_resetStandFiles();

}  // namespace vrx
