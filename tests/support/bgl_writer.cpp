#include "support/bgl_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace vrx::bgl {

namespace {

void putU16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void putU32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putF32(std::string& bytes, std::size_t at, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(bytes, at, bits);
}

// A record or subrecord of the size (header included), zero-filled, with its id and size set.
std::string record(std::uint16_t id, std::size_t size)
{
    std::string bytes(size, '\0');
    putU16(bytes, 0, id);
    putU32(bytes, 2, static_cast<std::uint32_t>(size));
    return bytes;
}

std::size_t roundUp4(std::size_t n) { return (n + 3) / 4 * 4; }

// Records of an id the decoder does not read, of about the bytes in all, at most chunk bytes each.
std::string fillerRecords(std::uint16_t id, std::size_t bytes, std::size_t chunk)
{
    std::string out;
    for (std::size_t left = roundUp4(bytes); left > 0;) {
        const std::size_t size = std::max<std::size_t>(8, std::min(left, chunk));
        std::string other = record(id, size);
        for (std::size_t i = 6; i < size; ++i) other[i] = static_cast<char>(i * 7);
        out += other;
        left -= std::min(left, size);
    }
    return out;
}

std::string nameRecord(std::string_view name)
{
    std::string bytes = record(0x0019, roundUp4(6 + name.size()));
    bytes.replace(6, name.size(), name);
    return bytes;
}

std::string helipadRecord(const Helipad& pad)
{
    std::string bytes = record(0x0026, 36);
    putU32(bytes, 12, packLongitude(pad.lon));
    putU32(bytes, 16, packLatitude(pad.lat));
    putF32(bytes, 28, pad.widthMetres);
    putF32(bytes, 32, pad.headingDegrees);
    return bytes;
}

std::string parkingRecord(const std::vector<ParkingSpot>& spots, Layout layout)
{
    const std::size_t stride = layout == Layout::Newer ? 40 : 36;
    std::string body;
    for (const ParkingSpot& spot : spots) {
        std::string bytes(stride + 4 * static_cast<std::size_t>(spot.airlineCodes), '\0');
        bytes[0] = static_cast<char>(spot.nameCode & 0x3F);
        bytes[1] = static_cast<char>((spot.type & 0x0F) | ((spot.number & 0x0F) << 4));
        bytes[2] = static_cast<char>((spot.number >> 4) & 0xFF);
        bytes[3] = static_cast<char>(spot.airlineCodes);
        putF32(bytes, 4, spot.radiusMetres);
        putF32(bytes, 8, spot.headingDegrees);
        putU32(bytes, 28, packLongitude(spot.lon));
        putU32(bytes, 32, packLatitude(spot.lat));
        for (int i = 0; i < spot.airlineCodes; ++i) {
            const std::size_t at = stride + 4 * static_cast<std::size_t>(i);
            bytes[at] = 'A';
            bytes[at + 1] = 'B';
            bytes[at + 2] = 'C';
            bytes[at + 3] = static_cast<char>('0' + i % 10);
        }
        body += bytes;
    }
    std::string bytes = record(layout == Layout::Newer ? 0x00AD : 0x003D, 8 + body.size());
    putU16(bytes, 6, static_cast<std::uint16_t>(spots.size()));
    bytes.replace(8, body.size(), body);
    return bytes;
}

std::string airportRecord(const Airport& airport)
{
    std::string subrecords;
    if (airport.rawName) {
        subrecords += nameRecord(*airport.rawName);
    } else if (!airport.name.empty()) {
        subrecords += nameRecord(airport.name);
    }
    for (const std::string& name : airport.extraNames) subrecords += nameRecord(name);
    subrecords += fillerRecords(0x0030, airport.otherSubrecordBytes, 65536);
    std::string pads;
    for (const Helipad& pad : airport.helipads) pads += helipadRecord(pad);
    std::string parking;
    if (!airport.parking.empty()) parking += parkingRecord(airport.parking, airport.layout);
    for (const auto& list : airport.extraParkingLists) parking += parkingRecord(list, airport.layout);
    subrecords += airport.parkingFirst ? parking + pads : pads + parking;

    const bool newer = airport.layout == Layout::Newer;
    const std::size_t head = newer ? 60 : 56;
    std::string bytes = record(newer ? 0x00AB : 0x003C, head + subrecords.size());
    const std::int32_t millimetres = airport.elevationMillimetres
        ? *airport.elevationMillimetres
        : static_cast<std::int32_t>(std::lround(airport.elevationMetres * 1000.0));
    putU32(bytes, 20, static_cast<std::uint32_t>(millimetres));
    putU32(bytes, 40, airport.packedIdent ? *airport.packedIdent : packIdent(airport.icao));
    bytes.replace(head, subrecords.size(), subrecords);
    return bytes;
}

}  // namespace

std::uint32_t packIdent(std::string_view code)
{
    std::uint32_t v = 0;
    for (const char c : code) {
        std::uint32_t digit;
        if (c == ' ') {
            digit = 0;
        } else if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - 46);
        } else if (c >= 'A' && c <= 'Z') {
            digit = static_cast<std::uint32_t>(c - 53);
        } else {
            throw std::invalid_argument("no BGL ident character: " + std::string(1, c));
        }
        v = v * 38 + digit;
    }
    return v << 5;
}

std::uint32_t packLongitude(double lon)
{
    const double raw = std::round((lon + 180.0) * (3.0 * 268435456.0) / 360.0);
    return raw <= 0.0 ? 0u : raw >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(raw);
}

std::uint32_t packLatitude(double lat)
{
    const double raw = std::round((90.0 - lat) * 536870912.0 / 180.0);
    return raw <= 0.0 ? 0u : raw >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(raw);
}

std::string fileBytes(const std::vector<Airport>& airports, const FileOptions& options)
{
    const bool otherSection = options.otherSectionBytes > 0;
    const std::size_t sections = options.leadingSectionTypes.size() + 1 + (otherSection ? 1 : 0);
    const std::size_t airportIndex = options.leadingSectionTypes.size();
    const std::size_t tableEnd = 56 + 20 * sections;
    const std::size_t recordsStart = tableEnd + 16 * sections;

    std::string records;
    if (options.leadingUnknownRecord) records += record(0x0022, 12);
    for (const Airport& airport : airports) records += airportRecord(airport);
    const std::string objects = fillerRecords(0x000B, options.otherSectionBytes, 4096);

    std::string bytes(recordsStart, '\0');
    putU32(bytes, 0, 0x19920201);
    putU32(bytes, 4, 56);
    putU32(bytes, 20, static_cast<std::uint32_t>(sections));
    for (std::size_t i = 0; i < sections; ++i) {
        const bool airportSection = i == airportIndex;
        const bool objectSection = i > airportIndex;
        const std::size_t entry = 56 + 20 * i;
        const std::size_t subsection = tableEnd + 16 * i;
        const std::size_t dataStart = objectSection ? recordsStart + records.size() : recordsStart;
        const std::size_t dataSize = airportSection ? records.size() : objectSection ? objects.size() : 0;
        putU32(bytes, entry, airportSection ? 3u : objectSection ? 0x25u : options.leadingSectionTypes[i]);
        putU32(bytes, entry + 4, airportSection ? options.airportSizeFlag : 1u);
        putU32(bytes, entry + 8, 1);
        putU32(bytes, entry + 12, static_cast<std::uint32_t>(subsection));
        putU32(bytes, entry + 16, 16);
        putU32(bytes, subsection + 4, airportSection ? static_cast<std::uint32_t>(airports.size()) : 0u);
        putU32(bytes, subsection + 8, static_cast<std::uint32_t>(dataStart));
        putU32(bytes, subsection + 12, static_cast<std::uint32_t>(dataSize));
    }
    return bytes + records + objects;
}

bool writeFile(const std::filesystem::path& path, const std::vector<Airport>& airports, const FileOptions& options)
{
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream) return false;
    const std::string bytes = fileBytes(airports, options);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(stream.flush());
}

}  // namespace vrx::bgl
