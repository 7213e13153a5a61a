// Paths named inside simulator files and settings, found as Windows finds them: either separator,
// letters in any case.
#include <system_error>

#include "foundation/foundation.h"
#include "liveries/scan_internal.h"
#include "platform/platform.h"

namespace vrx {

namespace fs = std::filesystem;

namespace {

// The status of a path; not_found for a missing one, filesystem_error "status" for any other failure.
fs::file_status lf_status(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // The test is on the type, not on error: for a missing path the type is not_found, while error
    // may be set as well.
    if (status.type() == fs::file_type::none) throw fs::filesystem_error("status", path, error);
    return status;
}

}  // namespace

// Only joins text and never looks at the disk, so the result keeps the spelling of name even where
// lf_placeStatus would find an entry in other case.
std::string lf_placeText(const fs::path& folder, std::string_view name)
{
    fs::path joined = folder;
    for (const std::string_view part : gf_pathParts(name)) joined /= platform::pathFromUtf8(part);
    return joined.string();
}

fs::file_status lf_placeStatus(const fs::path& folder, std::string_view name)
{
    const std::vector<std::string_view> parts = gf_pathParts(name);
    fs::path exact = folder;
    for (const std::string_view part : parts) exact /= platform::pathFromUtf8(part);
    // The path as spelled is tried whole first; when it exists, one status call answers and no
    // folder is listed.
    const fs::file_status status = lf_status(exact);
    if (status.type() != fs::file_type::not_found) return status;

    // Part by part: the exact spelling first, else the one entry whose name differs only in case.
    fs::path current = folder;
    for (const std::string_view part : parts) {
        fs::path next = current / platform::pathFromUtf8(part);
        // "." and ".." are taken as they stand because a directory listing never yields them. An
        // exact match wins over a case variant: with "Model" and "model" both present, "model"
        // leads to the second.
        if (part == "." || part == ".." || lf_status(next).type() != fs::file_type::not_found) {
            current = std::move(next);
            continue;
        }
        // A part below a plain file, or below a missing start folder, counts as not found. Without
        // this test the iterator would fail to open and the function would throw.
        if (!fs::is_directory(lf_status(current))) return fs::file_status(fs::file_type::not_found);
        std::error_code error;
        fs::directory_iterator entries(current, error);
        if (error) throw fs::filesystem_error("status", current, error);
        bool found = false;
        // A failing increment(error) turns the iterator into the end iterator, so the loop stops
        // and the check after it tells a broken listing from a name that is absent. Listing order
        // is unspecified: of several case variants the first one listed is taken.
        for (; entries != fs::directory_iterator(); entries.increment(error)) {
            if (platform::sameNameIgnoringCase(entries->path().filename().string(), part)) {
                current = entries->path();
                found = true;
                break;
            }
        }
        if (error) throw fs::filesystem_error("status", current, error);
        if (!found) return fs::file_status(fs::file_type::not_found);
    }
    return lf_status(current);
}

// Gives the first of the three places that is missing, or an empty string when all exist. An entry
// of the wrong kind counts as missing, such as a file where the model folder is expected. With
// model "", texture "2" and sim "b" the places are "model", "texture.2" and "b.air";
// airBeforeTexture matters only when both of the last two are missing.
std::string lf_missingPlace(const fs::path& folder, const std::string& model, const std::string& sim,
                            const std::string& texture, bool airBeforeTexture)
{
    const std::string modelName = model.empty() ? std::string("model") : "model." + model;
    const std::string textureName = texture.empty() ? std::string("texture") : "texture." + texture;
    const std::string airName = sim + ".air";
    const auto isDirectory = [&](const std::string& name) { return fs::is_directory(lf_placeStatus(folder, name)); };
    const auto isFile = [&](const std::string& name) { return fs::is_regular_file(lf_placeStatus(folder, name)); };
    if (!isDirectory(modelName)) return lf_placeText(folder, modelName);
    if (airBeforeTexture) {
        if (!isFile(airName)) return lf_placeText(folder, airName);
        if (!isDirectory(textureName)) return lf_placeText(folder, textureName);
    } else {
        if (!isDirectory(textureName)) return lf_placeText(folder, textureName);
        if (!isFile(airName)) return lf_placeText(folder, airName);
    }
    return {};
}

fs::path lf_simTextPath(std::string_view text) { return platform::commonDataPath(text); }

// Judges the text alone, by Windows rules on any system. What follows the colon is not looked at,
// so "C:a" counts just as "C:\a" does, while "1:\a" does not.
bool lf_isAbsoluteSimText(std::string_view text)
{
    if (!text.empty() && (text.front() == '\\' || text.front() == '/')) return true;
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

std::string lf_programPathText(const fs::path& path)
{
    // generic_string puts "/" between parts on every system, so the loop gives the same backslash
    // text wherever the program runs.
    std::string text = path.generic_string();
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

}  // namespace vrx
