#include "liveries/regcode_files.h"

#include <exception>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/foundation.h"
#include "liveries/scrambler.h"

namespace vrx {

namespace {

constexpr std::size_t lf_maxRegcodeLength = 12;

std::string lf_upperExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    for (char& c : extension) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return extension;
}

// The registrations of 1 to 12 characters, in the given (sorted) order; a warning and a cleared
// result for each of another length.
std::vector<std::string> lf_joinValidRegcodes(const std::list<std::string>& regcodes,
                                              const std::filesystem::path& file, bool& result)
{
    std::vector<std::string> taken;
    for (const auto& regcode : regcodes) {
        if (!regcode.empty() && regcode.size() <= lf_maxRegcodeLength) {
            taken.push_back(regcode);
        } else {
            gf_logWarning(fmt::format("wrong regcode length \"{}\" in {}", regcode, file.string()));
            result = false;
        }
    }
    return taken;
}

}  // namespace

void gf_parseRegcodeLine(const std::filesystem::path& file, std::vector<RegcodeEntry>& entries, bool& result,
                         std::string_view line)
{
    if (line.empty()) {
        return;
    }
    std::vector<std::string> fields = gf_splitSemicolon(line);
    const std::size_t n = fields.size();
    if (n == 0) {
        return;
    }
    if (n == 1) {
        if (!fields[0].empty()) {
            entries.push_back(RegcodeEntry{std::move(fields[0]), {}, false});
        }
        return;
    }
    if (n >= 4) {
        result = false;
        gf_logWarning(fmt::format("{}: wrong format \"{}\"", file.string(), line));
        return;
    }
    const std::list<std::string> regcodes = gf_splitCommaSortedUnique(fields[1]);
    if (regcodes.empty()) {
        return;
    }
    if (regcodes.size() == 1) {
        // The registration is measured, not the field: "D-ABCD,D-ABCD" names one of 6 characters.
        if (regcodes.front().empty() || regcodes.front().size() > lf_maxRegcodeLength) {
            gf_logWarning(fmt::format("wrong regcode length \"{}\" in {}", fields[1], file.string()));
            result = false;
            return;
        }
        entries.push_back(RegcodeEntry{std::move(fields[0]), {regcodes.front()}, true});
        return;
    }
    const bool special = n == 3 && fields[2] == "#";
    std::vector<std::string> taken = lf_joinValidRegcodes(regcodes, file, result);
    if (taken.empty()) {
        gf_logWarning(fmt::format("{} ; regs empty? ", file.string()));
        return;
    }
    entries.push_back(RegcodeEntry{std::move(fields[0]), std::move(taken), special});
}

bool gf_readRegcodeTextFiles(const std::filesystem::path& folder, std::vector<RegcodeEntry>& entries)
{
    bool result = true;
    try {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file() || lf_upperExtension(entry.path()) != ".TXT") {
                continue;
            }
            gf_logLine(fmt::format("Processing regcodes file \"{}\"", entry.path().string()));
            // One file that fails loses only what it had not yet given; the other files are read.
            try {
                // Read through the encoding detection: a UTF-8 mark is dropped and UTF-16 is converted.
                std::vector<std::string> lines;
                lines.reserve(512);
                gf_readExtTextFileToStringVector(entry.path(), lines);
                for (const auto& line : lines) {
                    gf_parseRegcodeLine(entry.path(), entries, result, line);
                }
            } catch (const std::exception& e) {
                gf_logWarning(fmt::format("Error in reading regcode file {}, what: {}", entry.path().string(), e.what()));
                result = false;
            }
        }
        gf_logLine(fmt::format("{} liverie{} read", entries.size(), gf_plural(static_cast<long long>(entries.size()))));
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("Error in reading regcode file {}, what: {}", folder.string(), e.what()));
        return false;
    }
    return result;
}

bool gf_readAigRegcodes(const std::filesystem::path& file, std::vector<RegcodeEntry>& entries)
{
    gf_logLine("Reading " + file.string());
    pugi::xml_document document;
    if (!document.load_file(file.c_str())) {
        gf_logWarning(fmt::format("Failed to load {}", file.string()));
        return false;
    }
    for (auto livery : document.child("AIG-regcodes").children("livery")) {
        std::string title = livery.attribute("title").value();
        if (title.empty()) {
            continue;
        }
        // Sorted and made unique in their stored form, then unscrambled in place. An entry with a
        // registration that cannot be unscrambled is skipped whole: without its registrations it
        // would name a title not to be used.
        std::vector<std::string> regcodes;
        try {
            for (const auto& stored : gf_splitCommaSortedUnique(livery.attribute("reg").value())) {
                regcodes.push_back(gf_decryptStoredRegcode(stored));
            }
        } catch (const std::exception& e) {
            gf_logWarning(fmt::format("{}: livery \"{}\" skipped, {}", file.string(), title, e.what()));
            continue;
        }
        entries.push_back(RegcodeEntry{std::move(title), std::move(regcodes), gf_attrBool(livery, "special")});
    }
    gf_rotateBackups(file);
    gf_logLine(fmt::format("{} liverie{} read", entries.size(), gf_plural(static_cast<long long>(entries.size()))));
    return true;
}

}  // namespace vrx
