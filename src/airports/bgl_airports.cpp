// Airport records of scenery BGL files: the probe, the section and record walk, names, helipads
// and parking spots.
#include <algorithm>
#include <cmath>
#include <fstream>

#include <fmt/format.h>

#include "airports/scan_internal.h"

namespace vrx {

namespace {

constexpr double k_feetPerMetre = 3.2808399;

// A position in scan-log lines, as the program writes positions everywhere.
std::string lf_positionText(double lat, double lon) { return fmt::format("{:.6f},{:.6f}", lat, lon); }

// Heading in radians of a heading f32 in degrees; exactly 0 becomes 2 pi.
double lf_headingRadians(float degrees)
{
    return degrees == 0.0f ? g_twoPi : static_cast<double>(degrees) * g_degToRad;
}

// The subsection's record offset of section entry i, or nothing when it is no airport section of
// 16-byte subsection headers.
std::optional<std::uint64_t> lf_airportDataOffset(const BglWords& words, std::uint64_t entry)
{
    const std::uint32_t type = words.u32(entry);
    const std::uint32_t sizeFlag = words.u32(entry + 4);
    if (type != BGL_SECTION_AIRPORT || (sizeFlag & BGL_SECTION_LARGE_HEADERS) != 0) return std::nullopt;
    const std::uint64_t subsection = words.u32(entry + 12);
    return words.u32(subsection + 8);
}

}  // namespace

std::string lf_decodeIdentifierOrRegionCode(std::uint32_t value, bool& valid)
{
    std::string code;
    try {
        std::uint32_t v = value >> 5;
        if (v > 37) {
            while (v > 37) {
                code.insert(code.begin(), static_cast<char>(v % 38));
                v /= 38;
            }
            code.insert(code.begin(), static_cast<char>(v));
        }
        for (char& c : code) {
            const int digit = static_cast<unsigned char>(c);
            if (digit == 0) {
                c = ' ';
            } else if (digit >= 2 && digit <= 11) {
                c = static_cast<char>(digit + 46);
            } else {
                c = static_cast<char>(digit + 53);
            }
        }
    } catch (const std::exception&) {
        gf_logLine(fmt::format("! Exception in {}", "lf_decodeIdentifierOrRegionCode"));
    }
    valid = code.size() == 4 && code.find(' ') == std::string::npos;
    return code;
}

std::string lf_decodeAirportNAME(const BglWords& words, std::uint64_t offset)
{
    std::string name;
    try {
        // A NAME shorter than its header has no name (its length would be negative).
        const int length = static_cast<int>(words.u16(offset + 2)) - 6;
        const std::size_t n = length <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), BGL_MAX_NAME);
        name.reserve(n);
        for (std::size_t i = 0; i < n; ++i) name += static_cast<char>(words.u8(offset + 6 + i));
    } catch (const std::exception&) {
        gf_logLine(fmt::format("{}{}", "lf_decodeAirportNAME", "EXCEPTION"));
    }
    while (!name.empty() && name.back() == '\0') name.pop_back();
    return gf_windows1252ToUtf8(name);
}

std::string lf_parkingNameText(std::uint8_t code)
{
    static constexpr const char* k_names[12] = {"", "r", "p", "np", "ep", "sep", "sp", "swp", "wp", "nwp", "g", ""};
    if (code < 12) return k_names[code];
    return std::string(1, static_cast<char>(static_cast<std::uint8_t>(code + 53)));
}

bool lf_hasAirportSection(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return false;
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    // A file shorter than the header is no airport file.
    if (end < static_cast<std::streamoff>(BGL_HEADER_SIZE)) return false;
    const auto size = static_cast<std::uint64_t>(end);
    stream.seekg(0, std::ios::beg);
    std::string header(BGL_HEADER_SIZE, '\0');
    if (!stream.read(header.data(), BGL_HEADER_SIZE)) return false;
    const std::uint64_t n = BglWords::fromBytes(header).u32(20);
    if (n == 0 || BGL_HEADER_SIZE + BGL_SECTION_ENTRY_SIZE * n >= size) return false;
    std::string table(static_cast<std::size_t>(BGL_SECTION_ENTRY_SIZE * n), '\0');
    if (!stream.read(table.data(), static_cast<std::streamsize>(table.size()))) return false;
    const BglWords entries = BglWords::fromBytes(table);
    for (std::uint64_t i = 0; i < n; ++i) {
        if (entries.u32(i * BGL_SECTION_ENTRY_SIZE) == BGL_SECTION_AIRPORT) return true;
    }
    return false;
}

void lf_addHelipad(BglAirportState& state, const BglWords& words, std::uint64_t offset)
{
    const double lon = gf_bglLongitude(words.u32(offset + 12));
    const double lat = gf_bglLatitude(words.u32(offset + 16));
    const float width = words.f32(offset + 28);
    const float heading = words.f32(offset + 32);
    if (!gf_isPossibleBglPosition(lat, lon)) {
        gf_addScanLogLine("lat/lon helipad incorrect (skipped): " + lf_positionText(lat, lon));
        return;
    }
    const auto seen = std::find(state.helipadPositions.begin(), state.helipadPositions.end(), std::pair{lat, lon});
    if (seen != state.helipadPositions.end()) {
        gf_addScanLogLine("double helipad " + state.airport.airportName + " (skipped) " + lf_positionText(lat, lon));
        return;
    }
    state.helipadPositions.emplace_back(lat, lon);
    state.airport.stands.emplace_back(fmt::format("helipad{}", state.helipadCounter), std::vector<StandOption>{},
                                      StandPosition{lat, lon, lf_headingRadians(heading)}, width / 2.0, false,
                                      false, true);
    ++state.helipadCounter;
}

void lf_addParkingSpots(BglAirportState& state, const BglWords& words, std::uint64_t offset, bool newer,
                        const std::string& bglPath)
{
    const std::uint16_t count = words.u16(offset + 6);
    const std::uint64_t stride = newer ? BGL_SPOT_SIZE_NEW : BGL_SPOT_SIZE_OLD;
    std::uint64_t spot = offset + 8;
    for (std::uint16_t k = 0; k < count; ++k) {
        const std::uint8_t byte0 = words.u8(spot);
        const std::uint8_t byte1 = words.u8(spot + 1);
        const std::uint8_t byte2 = words.u8(spot + 2);
        const std::uint8_t airlineCodes = words.u8(spot + 3);
        const float radius = words.f32(spot + 4);
        const float heading = words.f32(spot + 8);
        const double lon = gf_bglLongitude(words.u32(spot + 28));
        const double lat = gf_bglLatitude(words.u32(spot + 32));
        spot += stride + 4u * airlineCodes;

        if (!(radius > 1.0f) || !(radius < 200.0f)) {
            gf_addScanLogLine(fmt::format("skipped position with radius {:.1F} meters, in {}", radius, bglPath));
            continue;
        }
        const unsigned number = ((static_cast<unsigned>(byte2) << 8) | byte1) >> 4;
        std::string id = lf_parkingNameText(byte0 & 0x3F) + std::to_string(number);
        const unsigned type = byte1 & 0x0F;
        if (type < 1 || type > 11) continue;
        if (!gf_isPossibleBglPosition(lat, lon)) {
            gf_addScanLogLine(fmt::format("lat/lon: {}, incorrect (skipped) ", lf_positionText(lat, lon)));
            continue;
        }
        bool renamed = false;
        if (state.ids.contains(id)) {
            state.idChanged = true;
            std::string free;
            for (const char letter : std::string_view("abcdef")) {
                if (!state.ids.contains(id + letter)) {
                    free = id + letter;
                    break;
                }
            }
            if (free.empty()) {
                gf_addScanLogLine(fmt::format("{}Warning more then 6 the same ids {}, in {}", g_warningPrefix, id, bglPath));
                continue;
            }
            id = std::move(free);
            renamed = true;
        }
        state.ids.insert(id);
        Stand& stand = state.airport.stands.emplace_back(std::move(id), std::vector<StandOption>{},
                                                         StandPosition{lat, lon, lf_headingRadians(heading)}, radius,
                                                         type == 5, type <= 7, false);
        stand.renamedDuplicate = renamed;
    }
}

void lf_reletterDuplicates(std::vector<Stand>& stands)
{
    for (;;) {
        const auto first = std::find_if(stands.begin(), stands.end(), [](const Stand& s) { return s.renamedDuplicate; });
        if (first == stands.end()) return;
        first->renamedDuplicate = false;
        const std::string base = first->id.substr(0, first->id.size() - 1);
        std::vector<Stand*> group;
        for (Stand& s : stands) {
            const bool member = s.id == base
                || (s.id.size() == base.size() + 1 && s.id.compare(0, base.size(), base) == 0
                    && s.id.back() >= 'a' && s.id.back() <= 'f');
            if (member) {
                s.renamedDuplicate = false;
                group.push_back(&s);
            }
        }
        std::stable_sort(group.begin(), group.end(), [](const Stand* a, const Stand* b) { return a->radius > b->radius; });
        for (std::size_t i = 0; i < group.size(); ++i) {
            group[i]->id = i == 0 ? base : base + static_cast<char>('a' + i - 1);
        }
    }
}

void lf_decodeAirport(std::uint64_t recordOffset, const BglWords& words, bool newer, std::uint64_t recordSize,
                      const std::string& icao, const std::string& bglPath, BglAirportSink& sink)
{
    BglAirportState state;
    state.airport.icao = icao;
    std::int32_t archivedCount = 0;
    const bool linked = sink.link(state.airport, archivedCount, bglPath);

    const double feet = std::round(words.i32(recordOffset + 20) * k_feetPerMetre / 1000.0);
    state.airport.altitude = feet < -20.0 || feet > 10000.0 ? 0 : static_cast<std::int32_t>(feet);

    std::uint64_t sub = newer ? BGL_AIRPORT_SUBRECORDS_NEW : BGL_AIRPORT_SUBRECORDS_OLD;
    const std::uint16_t parkingId = newer ? BGL_PARKING_NEW : BGL_PARKING_OLD;
    while (sub < recordSize) {
        const std::uint64_t offset = recordOffset + sub;
        const std::uint16_t id = words.u16(offset);
        const std::int32_t size = words.i32(offset + 2);
        if (size < 4) break;
        if (id == BGL_NAME) {
            const std::string name = lf_decodeAirportNAME(words, offset);
            if (state.airport.airportName.empty()) {
                state.airport.airportName = name;
            } else if (state.airport.airportName != name) {
                state.airport.airportName.clear();
            }
        } else if (id == BGL_HELIPAD) {
            lf_addHelipad(state, words, offset);
        } else if (id == parkingId) {
            lf_addParkingSpots(state, words, offset, newer, bglPath);
            if (state.idChanged) lf_reletterDuplicates(state.airport.stands);
            break;
        }
        // Subrecords follow in whole words.
        sub += static_cast<std::uint64_t>(size) / 4 * 4;
    }
    sink.finish(state.airport, linked, archivedCount);
}

void lf_decodeBglWords(const BglWords& words, const std::string& bglPath, BglAirportSink& sink)
{
    if (words.wordCount() < 2) throw BglReadError(0, 8, words.byteSize());
    if (words.word(1) != BGL_HEADER_SIZE || words.wordCount() < 15) return;
    const std::uint64_t sections = words.word(5);
    for (std::uint64_t i = 0; i < sections; ++i) {
        const auto dataOffset = lf_airportDataOffset(words, BGL_HEADER_SIZE + BGL_SECTION_ENTRY_SIZE * i);
        if (!dataOffset) continue;
        // Records lie in whole words; the walk ends when the next one does not lie after the
        // current one or lies at or beyond the end.
        std::uint64_t record = *dataOffset / 4;
        for (;;) {
            const std::uint64_t offset = record * 4;
            const std::uint16_t id = words.u16(offset);
            const std::int32_t size = words.i32(offset + 2);
            if (id == BGL_AIRPORT_NEW || id == BGL_AIRPORT_OLD) {
                bool valid = false;
                const std::string icao = lf_decodeIdentifierOrRegionCode(words.u32(offset + 40), valid);
                if (valid) {
                    const std::uint64_t recordSize = size <= 0 ? 0 : static_cast<std::uint64_t>(size) / 4 * 4;
                    lf_decodeAirport(offset, words, id == BGL_AIRPORT_NEW, recordSize, icao, bglPath, sink);
                }
            }
            const std::int64_t next = static_cast<std::int64_t>(record) + size / 4;
            if (next <= static_cast<std::int64_t>(record) || static_cast<std::uint64_t>(next) >= words.wordCount()) break;
            record = static_cast<std::uint64_t>(next);
        }
    }
}

void lf_toParkingPositions(std::filesystem::path path)
{
    const std::string pathText = path.string();
    try {
        std::optional<BglWords> words = BglWords::readFile(path);
        if (words) {
            ScanAirportSink sink;
            lf_decodeBglWords(*words, pathText, sink);
        }
    } catch (const std::exception&) {
        gf_logWarning(fmt::format("Exception in lf_toParkingPositions: {}", pathText));
        gf_taskFinished();
        throw;
    }
    gf_taskFinished();
}

}  // namespace vrx
