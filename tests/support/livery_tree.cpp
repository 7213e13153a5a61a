/*
 * Writes generated aircraft folders to disk for tests. writeLiveryForest() fills AircraftSpec
 * values from the sample tables, writeAircraft() turns each one into cfg lines and, if asked, the
 * folders its sections name, and writeTextLines() encodes the lines and writes the bytes. Text
 * stays UTF-8 up to that last step, so the encoding affects nothing before it. A forest depends
 * only on its arguments; randomness is used only for the folder name of TempTree, which owns its
 * folder until destruction.
 */
#include "livery_tree.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vrx::testing {

namespace fs = std::filesystem;

namespace {

// UTF-8 text as UTF-16 little-endian bytes (a byte that is no valid UTF-8 is taken as Latin-1).
std::string lf_utf16le(std::string_view text)
{
    std::string out;
    // Appends one 16-bit unit, low byte first: 0x20AC goes out as AC 20. Larger codes have to be
    // split by the caller.
    const auto put = [&out](std::uint32_t unit) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t code = byte;
        std::size_t length = 1;
        // The tests run from the largest lead byte down, since a byte of 0xF0 or more would pass
        // the later ones too. Example: E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC. A lead byte
        // that is the last byte of the text matches no branch and goes out as its own value.
        if (byte >= 0xF0 && i + 3 < text.size()) {
            code = ((byte & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) | (text[i + 3] & 0x3Fu);
            length = 4;
        } else if (byte >= 0xE0 && i + 2 < text.size()) {
            code = ((byte & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            length = 3;
        } else if (byte >= 0xC0 && i + 1 < text.size()) {
            code = ((byte & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            length = 2;
        }
        i += length;
        // Codes above 16 bits become a surrogate pair. 0x1F600 less 0x10000 is 0xF600; its upper
        // bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            put(0xD800 + (code >> 10));
            put(0xDC00 + (code & 0x3FF));
        } else {
            put(code);
        }
    }
    return out;
}

void lf_makePlaces(const fs::path& folder, const FltsimSpec& section)
{
    // Existing folders are accepted, so sections that share a model or texture can each run this.
    fs::create_directories(folder / (section.model.empty() ? std::string("model") : "model." + section.model));
    fs::create_directories(folder / (section.texture.empty() ? std::string("texture") : "texture." + section.texture));
    std::ofstream(folder / (section.sim + ".air")) << "air";
}

}  // namespace

void writeTextLines(const fs::path& file, const std::vector<std::string>& lines, CfgEncoding encoding, LineEnd lineEnd)
{
    // A bare file name has no parent path, and there is no folder to make then.
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::string text;
    const std::string_view end = lineEnd == LineEnd::CrLf ? "\r\n" : "\n";
    for (const std::string& line : lines) {
        text += line;
        text += end;
    }
    std::string bytes;
    switch (encoding) {
    case CfgEncoding::Utf8:
    case CfgEncoding::EightBit:
        bytes = std::move(text);
        break;
    case CfgEncoding::Utf8Bom:
        bytes = "\xEF\xBB\xBF" + text;
        break;
    case CfgEncoding::Utf16Le:
        // The mark is put in front after the conversion, because its two bytes are not text and
        // must not be converted.
        bytes = "\xFF\xFE" + lf_utf16le(text);
        break;
    }
    // Binary mode keeps the bytes as built. A text mode that translates line ends would add a byte
    // at each 0x0A, which breaks both "\r\n" and UTF-16.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // This catches a failed open as well, because writing to a stream that has already failed
    // leaves it failed.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::string> aircraftCfgLines(const AircraftSpec& spec)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < spec.sections.size(); ++i) {
        const FltsimSpec& section = spec.sections[i];
        lines.push_back(fmt::format("[fltsim.{}]", i));
        // An empty value writes no line at all, so a test can leave a key out by leaving its field
        // empty.
        const auto key = [&lines](const char* name, const std::string& value) {
            if (!value.empty()) lines.push_back(fmt::format("{}={}", name, value));
        };
        key("title", section.title);
        key("sim", section.sim);
        key("model", section.model);
        key("texture", section.texture);
        key("atc_id", section.atcId);
        key("atc_parking_types", section.parkingTypes);
        key("atc_parking_codes", section.parkingCodes);
        for (const std::string& line : section.extraLines) lines.push_back(line);
        lines.emplace_back();
    }
    lines.emplace_back("[General]");
    if (!spec.atcModel.empty()) lines.push_back("atc_model=" + spec.atcModel);
    lines.emplace_back("editable_pilot=1");
    return lines;
}

fs::path writeAircraft(const fs::path& folder, const AircraftSpec& spec)
{
    const fs::path file = folder / spec.fileName;
    writeTextLines(file, aircraftCfgLines(spec), spec.encoding, spec.lineEnd);
    if (spec.makePlaces) {
        for (const FltsimSpec& section : spec.sections) lf_makePlaces(folder, section);
    }
    return file;
}

TempTree::TempTree(std::string_view tag)
{
    // A new folder of its own: create_directory is false when the name is taken.
    static std::atomic<unsigned> serial{0};
    std::random_device entropy;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name is the tag, eight random hex digits and a four-digit hex serial, such as
        // livery_tree_1a2b3c4d0007. The serial separates trees of one process even if the random
        // part repeats. create_directory makes only the last level, so the tag must not hold a
        // path separator.
        const fs::path candidate =
            base / fmt::format("{}_{:08x}{:04x}", tag, entropy(), serial.fetch_add(1) & 0xffffu);
        if (fs::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made in " + base.string());
}

TempTree::~TempTree()
{
    // The error_code overloads keep the destructor from throwing. Owner rights are added to the
    // top folder first, since a test may have taken them away and its entries could not be deleted
    // without them.
    std::error_code error;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(m_path, error);
}

const std::vector<std::string>& sampleTypes()
{
    static const std::vector<std::string> types = {"A20N", "A320", "A388", "AT76", "B738", "B744",
                                                   "B77W", "B789", "C172", "CRJ9", "DH8D", "E190"};
    return types;
}

const std::vector<std::string>& sampleAirlines()
{
    static const std::vector<std::string> airlines = {"AAL", "ACA", "AFR", "ANA", "AUA", "BAW", "DAL", "DLH",
                                                      "EWG", "EZY", "FDX", "GEC", "IBE", "JAL", "KLM", "QFA",
                                                      "RYR", "SIA", "SWR", "THY", "UAE", "UAL", "UPS"};
    return airlines;
}

std::int64_t writeLiveryForest(const fs::path& root, int files, int liveriesPerFile)
{
    const auto& types = sampleTypes();
    const auto& airlines = sampleAirlines();
    std::int64_t liveries = 0;
    for (int f = 0; f < files; ++f) {
        AircraftSpec spec;
        const std::string& type = types[static_cast<std::size_t>(f) % types.size()];
        spec.atcModel = type;
        for (int s = 0; s < liveriesPerFile; ++s) {
            // Airlines go by the running number of the livery, types by the file. With 3 liveries
            // per file, file 2 and section 1 make number 7: type A388, airline DLH, title "A388
            // DLH livery 2-1" and atc_id D-A007.
            const std::string& airline = airlines[static_cast<std::size_t>(f * liveriesPerFile + s) % airlines.size()];
            FltsimSpec section;
            section.title = fmt::format("{} {} livery {}-{}", type, airline, f, s);
            section.parkingCodes = airline;
            section.parkingTypes = "GATE";
            // The number wraps at 1000, so larger forests repeat atc_id values while the titles
            // stay unique.
            section.atcId = fmt::format("D-A{:03}", (f * liveriesPerFile + s) % 1000);
            section.sim = type;
            section.texture = airline;
            spec.sections.push_back(std::move(section));
            ++liveries;
        }
        // File 250 goes to group002/DH8D_00250. The file number in the name keeps folders of the
        // same type apart.
        writeAircraft(root / fmt::format("group{:03}", f / 100) / fmt::format("{}_{:05}", type, f), spec);
    }
    return liveries;
}

}  // namespace vrx::testing
