// Airport records of scenery BGL files: the probe, the section and record walk, names, helipads
// and parking spots.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "airports/scan_internal.h"

namespace vrx {

namespace {

// Applied to altitudes stored in thousandths of a metre, hence the division by 1000 where it is
// used.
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
    // Entry layout as used here: type at +0, size flag at +4, offset of the subsection header at
    // +12. The record offset is then read at +8 of that header. Any of these reads throws
    // BglReadError when it lies beyond the file.
    const std::uint32_t type = words.u32(entry);
    const std::uint32_t sizeFlag = words.u32(entry + 4);
    if (type != BGL_SECTION_AIRPORT || (sizeFlag & BGL_SECTION_LARGE_HEADERS) != 0) return std::nullopt;
    const std::uint64_t subsection = words.u32(entry + 12);
    return words.u32(subsection + 8);
}

}  // namespace

void BglWorkBudget::spend(std::uint64_t steps)
{
    // Compared before subtracting, so the remainder cannot wrap below zero. The exception ends the
    // decoding of the whole file, which bounds the time a damaged file can take.
    if (steps > m_left) {
        throw BglReadError(fmt::format("BGL file of {} bytes asks for more decoding work than its size allows", m_size));
    }
    m_left -= steps;
}

// Makes room for count more ids. The capacity is a power of two, as the mask in slot() requires,
// and at least twice the number of ids, which leaves empty slots to end each probe. From an empty
// set, 10 ids need 20 slots and get 32.
void StandIdSet::reserve(std::size_t count)
{
    std::size_t capacity = 16;
    while (capacity < 2 * (m_size + count)) capacity *= 2;
    if (capacity <= m_slots.size()) return;
    // The slots depend on the capacity, so the ids are placed anew. Only the views move; the
    // strings they refer to must outlive the set's use.
    std::vector<std::string_view> old = std::move(m_slots);
    m_slots.assign(capacity, std::string_view());
    m_size = 0;
    for (const std::string_view id : old) {
        if (!id.empty()) insert(id);
    }
}

// Finds the slot holding id, or the empty one where it belongs, by stepping on from its hash and
// wrapping at the end. An empty view marks a free slot. The table must have slots: contains()
// tests for that and insert() grows first.
std::size_t StandIdSet::slot(std::string_view id) const
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = std::hash<std::string_view>{}(id) & mask;
    while (!m_slots[i].empty() && m_slots[i] != id) i = (i + 1) & mask;
    return i;
}

bool StandIdSet::contains(std::string_view id) const { return !m_slots.empty() && !m_slots[slot(id)].empty(); }

void StandIdSet::insert(std::string_view id)
{
    // Keeps the table at most half full; this also creates the first 16 slots of an empty set.
    if (2 * (m_size + 1) > m_slots.size()) reserve(1);
    std::string_view& place = m_slots[slot(id)];
    if (place.empty()) {
        place = id;
        ++m_size;
    }
}

// Unpacks a code stored as base-38 digits above the low 5 bits. Digits 2 to 11 stand for 0 to 9
// and 12 to 37 for A to Z. For KSEA the shifted value is 1251124 = 22*38^3 + 30*38^2 + 16*38 + 12,
// and adding 53 to each digit gives K, S, E, A.
std::string lf_decodeIdentifierOrRegionCode(std::uint32_t value, bool& valid)
{
    std::string code;
    try {
        std::uint32_t v = value >> 5;
        // A shifted value of 37 or less leaves the code empty, and so not valid.
        if (v > 37) {
            while (v > 37) {
                // Division yields the last character first, so each digit goes in front. What
                // remains below 38 is the leading character.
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
    // Only four characters without a blank count as an airport code; lf_decodeBglWords passes over
    // records with other ones.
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
        // A read past the end stops here instead of ending the file's decoding; the characters
        // read up to then are kept as the name.
        gf_logLine(fmt::format("{}{}", "lf_decodeAirportNAME", "EXCEPTION"));
    }
    while (!name.empty() && name.back() == '\0') name.pop_back();
    return gf_windows1252ToUtf8(name);
}

std::string lf_parkingNameText(std::uint8_t code)
{
    static constexpr const char* k_names[12] = {"", "r", "p", "np", "ep", "sep", "sp", "swp", "wp", "nwp", "g", ""};
    if (code < 12) return k_names[code];
    // Codes from 12 on are letters: 12 gives "A" and 37 gives "Z".
    return std::string(1, static_cast<char>(static_cast<std::uint8_t>(code + 53)));
}

// Cheap probe that reads the header and section table, not the whole file. Any failure to open or
// read counts as no airport file.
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
    // The table must end before the end of the file: 3 sections need 56 + 60 = 116 bytes, so the
    // file must have at least 117. The count is held in 64 bits, so the product cannot overflow,
    // and the test precedes the allocation of the table.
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
    // Exact comparison of doubles is enough to find repeated records, because equal packed words
    // convert to equal values.
    const auto seen = std::find(state.helipadPositions.begin(), state.helipadPositions.end(), std::pair{lat, lon});
    if (seen != state.helipadPositions.end()) {
        gf_addScanLogLine("double helipad " + state.airport.airportName + " (skipped) " + lf_positionText(lat, lon));
        return;
    }
    state.helipadPositions.emplace_back(lat, lon);
    // The record gives a width, the stand takes a radius, hence the half. The counter below moves
    // on for accepted helipads only, so skipped ones leave no gap in the numbers.
    state.airport.stands.emplace_back(fmt::format("helipad{}", state.helipadCounter), std::vector<StandOption>{},
                                      StandPosition{lat, lon, lf_headingRadians(heading)}, width / 2.0, false,
                                      false, true);
    ++state.helipadCounter;
}

// Decodes one parking list into stands. Spots vary in length by their airline codes, so each must
// be read to find the next. A colliding id gets a letter here; which stand ends up with which
// letter is settled later by lf_reletterDuplicates.
void lf_addParkingSpots(BglAirportState& state, const BglWords& words, std::uint64_t offset, bool newer,
                        const std::string& bglPath, BglWorkBudget* budget)
{
    const std::uint16_t count = words.u16(offset + 6);
    const std::uint64_t stride = newer ? BGL_SPOT_SIZE_NEW : BGL_SPOT_SIZE_OLD;
    // Room for all spots, bounded by what the file can hold.
    // Room for every spot of the list: the id set holds views into the stands' ids, which must not
    // move while the list is decoded.
    state.airport.stands.reserve(state.airport.stands.size() + count);
    state.ids.reserve(count);
    std::uint64_t spot = offset + 8;
    for (std::uint16_t k = 0; k < count; ++k) {
        const std::uint8_t byte0 = words.u8(spot);
        const std::uint8_t byte1 = words.u8(spot + 1);
        const std::uint8_t byte2 = words.u8(spot + 2);
        const std::uint8_t airlineCodes = words.u8(spot + 3);
        // A spot costs the words it spans.
        if (budget != nullptr) budget->spend((stride + 4u * airlineCodes) / 4);
        const float radius = words.f32(spot + 4);
        const float heading = words.f32(spot + 8);
        const double lon = gf_bglLongitude(words.u32(spot + 28));
        const double lat = gf_bglLatitude(words.u32(spot + 32));
        // Advanced before the checks below, so that their continue goes on with the next spot.
        spot += stride + 4u * airlineCodes;

        // Written as negated comparisons so that a NaN radius is skipped as well. The limits 1 and
        // 200 themselves are rejected. The sort by radius later depends on no NaN getting through.
        if (!(radius > 1.0f) || !(radius < 200.0f)) {
            gf_addScanLogLine(fmt::format("skipped position with radius {:.1F} meters, in {}", radius, bglPath));
            continue;
        }
        // The number takes the 12 bits above the low 4 bits of byte1, which hold the type. Bytes
        // 0x25 and 0x01 give 0x125, so number 18 and type 5; with name code 10 the id becomes
        // "g18". The largest number, 4095, fits the digits buffer easily.
        const unsigned number = ((static_cast<unsigned>(byte2) << 8) | byte1) >> 4;
        std::string id = lf_parkingNameText(byte0 & 0x3F);
        char digits[8];
        id.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
        const unsigned type = byte1 & 0x0F;
        // Spots of other types are dropped without a log line.
        if (type < 1 || type > 11) continue;
        if (!gf_isPossibleBglPosition(lat, lon)) {
            gf_addScanLogLine(fmt::format("lat/lon: {}, incorrect (skipped) ", lf_positionText(lat, lon)));
            continue;
        }
        bool renamed = false;
        // The first spot keeps the plain id and the next six get "a" to "f"; an eighth with the
        // same id is skipped. Fresh ids end in a digit, so a lettered one cannot collide with
        // them.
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
        Stand& stand = state.airport.stands.emplace_back(std::move(id), std::vector<StandOption>{},
                                                         StandPosition{lat, lon, lf_headingRadians(heading)}, radius,
                                                         type == 5, type <= 7, false);
        stand.renamedDuplicate = renamed;
        // The view stays valid: the stands' storage was reserved for the whole list.
        state.ids.insert(stand.id);
    }
}

// Gives the plain id to the largest stand of each group and the letters to the others by falling
// radius. Stands g5, g5a and g5b with radii 18, 30 and 25 become g5b, g5 and g5a. The views held
// in BglAirportState::ids are stale afterwards, so that set must not be used again.
void lf_reletterDuplicates(std::vector<Stand>& stands)
{
    // Each renamed stand names a group: its id without the letter, and that id followed by "a" to
    // "f". Giving the ids out again only permutes them within the group, so each group is handled
    // once, in the order of its first renamed stand, with its members in stand order.
    std::vector<std::string> bases;
    std::unordered_map<std::string, std::vector<std::size_t>> groups;
    for (const Stand& s : stands) {
        if (!s.renamedDuplicate) continue;
        std::string base = s.id.substr(0, s.id.size() - 1);
        // The map has no defined order, so the bases are also listed separately, at their first
        // appearance.
        if (groups.try_emplace(base).second) bases.push_back(std::move(base));
    }
    for (std::size_t i = 0; i < stands.size(); ++i) {
        const std::string& id = stands[i].id;
        // The whole id is tried first, which finds the stand with the plain id; the version
        // without its letter finds the renamed ones.
        auto it = groups.find(id);
        if (it == groups.end() && !id.empty() && id.back() >= 'a' && id.back() <= 'f') {
            it = groups.find(id.substr(0, id.size() - 1));
        }
        if (it != groups.end()) it->second.push_back(i);
    }
    for (const std::string& base : bases) {
        std::vector<std::size_t>& group = groups.at(base);
        // Stable, so stands of equal radius stay in file order and the result does not vary
        // between runs.
        std::stable_sort(group.begin(), group.end(),
                         [&](std::size_t a, std::size_t b) { return stands[a].radius > stands[b].radius; });
        for (std::size_t k = 0; k < group.size(); ++k) {
            Stand& stand = stands[group[k]];
            // A group has at most 7 members, so the last letter is "f".
            stand.id = k == 0 ? base : base + static_cast<char>('a' + k - 1);
            stand.renamedDuplicate = false;
        }
    }
}

// Decodes one airport record: link on the sink, then altitude and subrecords, then finish. At the
// time of link only the ICAO is filled in. finish gets the completed airport and what link
// returned; it is not reached when a read throws.
void lf_decodeAirport(std::uint64_t recordOffset, const BglWords& words, bool newer, std::uint64_t recordSize,
                      const std::string& icao, const std::string& bglPath, BglAirportSink& sink,
                      BglWorkBudget* budget)
{
    BglAirportState state;
    state.airport.icao = icao;
    std::int32_t archivedCount = 0;
    const bool linked = sink.link(state.airport, archivedCount, bglPath);

    const double feet = std::round(words.i32(recordOffset + 20) * k_feetPerMetre / 1000.0);
    // Implausible altitudes become 0. A raw 131000 is 131 m, about 429.79 ft, and is stored as
    // 430.
    state.airport.altitude = feet < -20.0 || feet > 10000.0 ? 0 : static_cast<std::int32_t>(feet);

    std::uint64_t sub = newer ? BGL_AIRPORT_SUBRECORDS_NEW : BGL_AIRPORT_SUBRECORDS_OLD;
    const std::uint16_t parkingId = newer ? BGL_PARKING_NEW : BGL_PARKING_OLD;
    // sub counts from the start of the record, whose fixed part is 4 bytes longer in the newer
    // form.
    while (sub < recordSize) {
        const std::uint64_t offset = recordOffset + sub;
        const std::uint16_t id = words.u16(offset);
        const std::int32_t size = words.i32(offset + 2);
        // A smaller size would round down to 0 whole words and the walk would never move on.
        if (size < 4) break;
        if (budget != nullptr) budget->spend();
        if (id == BGL_NAME) {
            const std::string name = lf_decodeAirportNAME(words, offset);
            if (state.airport.airportName.empty()) {
                state.airport.airportName = name;
            } else if (state.airport.airportName != name) {
                // A second NAME equal to the first changes nothing; one that differs empties the
                // field.
                state.airport.airportName.clear();
            }
        } else if (id == BGL_HELIPAD) {
            lf_addHelipad(state, words, offset);
        } else if (id == parkingId) {
            lf_addParkingSpots(state, words, offset, newer, bglPath, budget);
            if (state.idChanged) lf_reletterDuplicates(state.airport.stands);
            // The walk ends with the first parking list, so subrecords after it are not read.
            break;
        }
        // Subrecords follow in whole words.
        sub += static_cast<std::uint64_t>(size) / 4 * 4;
    }
    sink.finish(state.airport, linked, archivedCount);
}

// Decodes all airports of one file and hands them to the sink. Read errors and an exhausted budget
// leave as BglReadError; a file with another header size, or with nothing after its header, simply
// yields no airport.
void lf_decodeBglWords(const BglWords& words, const std::string& bglPath, BglAirportSink& sink)
{
    if (words.wordCount() < 2) throw BglReadError(0, 8, words.byteSize());
    if (words.word(1) != BGL_HEADER_SIZE || words.wordCount() < 15) return;
    const std::uint64_t sections = words.word(5);
    // One budget for the whole file, shared by sections, records, subrecords and parking spots.
    BglWorkBudget budget(words);
    // Records already walked: a walk that reaches one has reached a list walked before.
    std::unordered_set<std::uint64_t> walked;
    for (std::uint64_t i = 0; i < sections; ++i) {
        budget.spend();
        const auto dataOffset = lf_airportDataOffset(words, BGL_HEADER_SIZE + BGL_SECTION_ENTRY_SIZE * i);
        if (!dataOffset) continue;
        // Records lie in whole words; the walk ends when the next one does not lie after the
        // current one or lies at or beyond the end.
        std::uint64_t record = *dataOffset / 4;
        // The set is shared by all sections, so two entries that point at the same list decode its
        // airports once.
        while (walked.insert(record).second) {
            budget.spend();
            const std::uint64_t offset = record * 4;
            const std::uint16_t id = words.u16(offset);
            const std::int32_t size = words.i32(offset + 2);
            if (id == BGL_AIRPORT_NEW || id == BGL_AIRPORT_OLD) {
                bool valid = false;
                const std::string icao = lf_decodeIdentifierOrRegionCode(words.u32(offset + 40), valid);
                if (valid) {
                    // A size of zero or below gives an airport without subrecords; link and finish
                    // are still called for it.
                    const std::uint64_t recordSize = size <= 0 ? 0 : static_cast<std::uint64_t>(size) / 4 * 4;
                    lf_decodeAirport(offset, words, id == BGL_AIRPORT_NEW, recordSize, icao, bglPath, sink, &budget);
                }
            }
            // Signed 64-bit arithmetic, so a negative size gives a smaller position instead of
            // wrapping. Sizes below 4 do not advance and end the walk too.
            const std::int64_t next = static_cast<std::int64_t>(record) + size / 4;
            if (next <= static_cast<std::int64_t>(record) || static_cast<std::uint64_t>(next) >= words.wordCount()) break;
            record = static_cast<std::uint64_t>(next);
        }
    }
}

}  // namespace vrx
