/*
 * Finds where an airport's stand file comes from and turns keys and references into download
 * addresses and local paths. The search tries two local folders, in each the link file before the
 * xml file, and asks the download server for a stock file only when neither folder has one. Its
 * result is a local path or a server key: lf_downloadApf fetches a key, and gf_learnedApfPath maps
 * either form to the place of its learned file. Codes and publisher names pass gf_isSafeIcao and
 * gf_isSafePathComponent before they become part of a key, an address or a learned path.
 */
#include <algorithm>
#include <atomic>
#include <system_error>

#include <fmt/format.h>

#include "airports/airports.h"
#include "airports/stand_file_internal.h"
#include "app/app.h"
#include "platform/platform.h"

namespace vrx {

namespace {

// Atomic, so that parallel threads draw different numbers.
std::atomic<unsigned> g_downloadCounter{0};

bool lf_isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Cuts at both kinds of slash and keeps empty parts, so that the callers' checks can see them:
// "a//b" gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> lf_splitPath(std::string_view text)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (c == '/' || c == '\\') {
            parts.push_back(std::move(part));
            // A moved-from string holds an unspecified value, so it is emptied before the next
            // part is collected.
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(std::move(part));
    return parts;
}

void lf_replaceFirst(std::string& text, std::string_view what, std::string_view with)
{
    if (const std::size_t at = text.find(what); at != std::string::npos) {
        text.replace(at, what.size(), with);
    }
}

// Searches the unchanged text and builds the result apart, so inserted text is not searched again.
// `what` must not be empty, since the search would then stop moving forward.
void lf_replaceAll(std::string& text, std::string_view what, std::string_view with)
{
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        out.append(with);
        from = at + what.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

// "ICAO.xml" with a safe ICAO code.
bool lf_isStandFileName(std::string_view name)
{
    // The size test comes first because it keeps the subtraction from wrapping around; "EDDF.xml"
    // leaves its first 8 - 4 = 4 characters as the code.
    return name.size() > 4 && name.ends_with(".xml") && gf_isSafeIcao(name.substr(0, name.size() - 4));
}

// Undoes the percent-encoding of a key's component; nullopt for a malformed escape.
std::optional<std::string> lf_percentDecode(std::string_view text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: "%2" is refused, while "%20" passes with its last digit at
        // index 2, below the size 3.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hex(text[i + 1]);
        const int low = hex(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "%C3" gives 12 * 16 + 3 = 195, one byte of a UTF-8 character.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool lf_exists(const std::filesystem::path& path) { return std::filesystem::exists(path); }

}  // namespace

// Lower case is refused too. An accepted code holds no dot, slash or character that needs
// escaping, so it goes unencoded into file names and addresses.
bool gf_isSafeIcao(std::string_view icao)
{
    return (icao.size() == 3 || icao.size() == 4) &&
           std::all_of(icao.begin(), icao.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Two dots are refused anywhere, so "a..b" fails as well; the colon is refused because it marks a
// drive on Windows.
bool gf_isSafePathComponent(std::string_view component)
{
    if (component.empty() || component == "." || component.find("..") != std::string_view::npos) {
        return false;
    }
    return std::none_of(component.begin(), component.end(), [](char c) {
        // Without the cast, a signed char would make the bytes of UTF-8 letters negative.
        return c == '/' || c == '\\' || c == ':' || lf_isControl(static_cast<unsigned char>(c));
    });
}

// Meant for one component, not a whole path, since a slash becomes "%2F". It works byte by byte: a
// space gives "%20" and a two-byte UTF-8 letter gives two escapes.
std::string gf_percentEncode(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~') {
            out += c;
        } else {
            out += fmt::format("%{:02X}", u);
        }
    }
    return out;
}

std::string gf_serverKey(std::string_view publisher, std::string_view icao)
{
    if (!gf_isSafeIcao(icao)) {
        gf_logWarning(fmt::format("unsafe ICAO code \"{}\" refused", icao));
        return {};
    }
    // These two names have folders of their own. Another publisher goes below thirdparty with its
    // name encoded: "Some Name" and "EDDF" give "archive/thirdparty/Some%20Name/EDDF.xml".
    if (publisher == "stock" || publisher == "simaddon") {
        return fmt::format("archive/{}/{}.xml", publisher, icao);
    }
    if (!gf_isSafePathComponent(publisher)) {
        gf_logWarning(fmt::format("unsafe publisher name \"{}\" refused", publisher));
        return {};
    }
    return fmt::format("archive/thirdparty/{}/{}.xml", gf_percentEncode(publisher), icao);
}

std::string lf_serverKeyAddress(const std::string& key)
{
    const std::vector<std::string> parts = lf_splitPath(key);
    bool good = parts.size() >= 3 && parts[0] == "archive" && lf_isStandFileName(parts.back());
    std::string encoded;
    if (good && parts.size() == 3 && (parts[1] == "stock" || parts[1] == "simaddon")) {
        encoded = fmt::format("archive/{}/{}", parts[1], parts[2]);
    } else if (good && parts.size() == 4 && parts[1] == "thirdparty") {
        // The check must see the decoded name: "%2E%2E" looks harmless until it becomes "..".
        // Encoding it again afterwards gives one spelling, whether the key held a space or "%20".
        const std::optional<std::string> publisher = lf_percentDecode(parts[2]);
        good = publisher && gf_isSafePathComponent(*publisher);
        if (good) {
            encoded = fmt::format("archive/thirdparty/{}/{}", gf_percentEncode(*publisher), parts[3]);
        }
    } else {
        // `good` can still be true here, for example for "archive/other/EDDF.xml", whose ends are
        // right but whose folder is unknown.
        good = false;
    }
    if (!good) {
        gf_logWarning(fmt::format("server key \"{}\" refused", key));
        return {};
    }
    return gf_getP3dDownloadUrl() + encoded;
}

std::filesystem::path lf_uniqueDownloadPath(const std::filesystem::path& folder, std::string_view stem)
{
    return folder / fmt::format("{}.{}.{}.xml", stem, platform::processId(), g_downloadCounter++);
}

std::optional<std::filesystem::path> lf_localReferencePath(const std::string& reference)
{
    const std::vector<std::string> parts = lf_splitPath(reference);
    const bool good = parts.size() >= 2 && parts[0] == g_airportsFolder.string() &&
                      std::all_of(parts.begin() + 1, parts.end(), [](const std::string& p) { return gf_isSafePathComponent(p); });
    if (!good) {
        gf_logWarning(fmt::format("stand file reference \"{}\" refused", reference));
        return std::nullopt;
    }
    // Rebuilt part by part, so the result does not depend on which slash the reference used.
    std::filesystem::path path;
    for (const std::string& part : parts) {
        path /= platform::pathFromUtf8(part);
    }
    return path;
}

bool lf_readLinkFile(const std::filesystem::path& path, std::string& key)
{
    TextFile file{path, {}};
    const std::vector<std::string>* lines = file.readLines(1);
    if (lines == nullptr || lines->empty()) {
        return false;
    }
    std::string line = lines->front();
    // Drops what follows the last 'l', such as a blank or carriage return after ".xml".
    while (!line.empty() && line.back() != 'l') {
        line.pop_back();
    }
    key = std::move(line);
    return true;
}

std::string gf_findAirportFile(const std::string& icao)
{
    if (!gf_isSafeIcao(icao)) {
        gf_logWarning(fmt::format("unsafe ICAO code \"{}\" refused", icao));
        return {};
    }
    const std::string txt = icao + ".txt";
    const std::string xml = icao + ".xml";
    for (const std::filesystem::path& folder : {g_myThirdpartyFolder, g_myOrbxFolder}) {
        std::string key;
        // A link file that cannot be read or has no line falls through to the xml file of the same
        // folder.
        if (lf_exists(folder / txt) && lf_readLinkFile(folder / txt, key)) {
            return key;
        }
        if (lf_exists(folder / xml)) {
            return (folder / xml).string();
        }
    }
    if (gf_stockArchiveExists(icao)) {
        return gf_serverKey("stock", icao);
    }
    return {};
}

bool gf_airportFileAvailable(const std::string& icao)
{
    if (!gf_isSafeIcao(icao)) {
        gf_logWarning(fmt::format("unsafe ICAO code \"{}\" refused", icao));
        return false;
    }
    for (const std::filesystem::path& folder : {g_myThirdpartyFolder, g_myOrbxFolder}) {
        if (lf_exists(folder / (icao + ".xml")) || lf_exists(folder / (icao + ".txt"))) {
            return true;
        }
    }
    return gf_stockArchiveExists(icao);
}

// Tests by downloading the file and deleting it again, so each call costs a full transfer; callers
// therefore try the local folders first.
bool gf_stockArchiveExists(const std::string& icao)
{
    const std::string key = gf_serverKey("stock", icao);
    if (key.empty()) {
        return false;
    }
    CurlHandle handle = gf_curlInit();
    // A temporary file of this download's own: parallel checks and a user's ICAO.xml never meet.
    const std::filesystem::path temp = lf_uniqueDownloadPath(".", icao);
    if (!gf_downloadFile(handle.get(), gf_getP3dDownloadUrl() + key, temp, false)) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return false;
    }
    std::filesystem::remove(temp);
    return true;
}

// Returns an empty string on success and otherwise the message, which is already logged. A refused
// key never reaches the network.
std::string lf_downloadApf(const std::string& key, const std::filesystem::path& localPath)
{
    const std::string address = lf_serverKeyAddress(key);
    if (!address.empty()) {
        CurlHandle handle = gf_curlInit();
        if (gf_downloadFile(handle.get(), address, localPath, false)) {
            return {};
        }
    }
    const std::string text = fmt::format("failed to download: \"{}\"", address.empty() ? key : address);
    gf_logLine(text);
    return text;
}

std::filesystem::path gf_learnedApfPath(const std::string& reference, const std::string& publisher)
{
    std::string text = reference;
    if (text.size() >= 7 && text.find("archive") != std::string::npos) {
        // "archive/thirdparty/Some%20Name/EDDF.xml" becomes "airports\learned\thirdparty\Some
        // Name\EDDF.xml".
        lf_replaceFirst(text, "archive", "airports\\learned");
        std::replace(text.begin(), text.end(), '/', '\\');
        lf_replaceAll(text, "%20", " ");
    } else if (text.size() > 7 && text.starts_with("airports")) {
        lf_replaceFirst(text, "airports", "airports\\learned");
        const std::string thirdparty = "thirdparty\\" + publisher;
        // The longer name is tested first: "my_thirdparty" is also found inside it, and replacing
        // that would leave "2024" behind the publisher.
        if (text.find("my_thirdparty2024") != std::string::npos) {
            lf_replaceFirst(text, "my_thirdparty2024", thirdparty);
        } else if (text.find("my_thirdparty") != std::string::npos) {
            lf_replaceFirst(text, "my_thirdparty", thirdparty);
        } else if (text.find("my_ORBX") != std::string::npos) {
            lf_replaceFirst(text, "my_ORBX", "simaddon");
        }
    }
    // Every learned file lies in a publisher folder of airports/learned and is named ICAO.xml.
    const std::vector<std::string> parts = lf_splitPath(text);
    // A publisher containing a slash adds a part and an empty one leaves an empty part, so both
    // are refused here.
    const bool good =
        parts.size() >= 4 && parts[0] == "airports" && parts[1] == "learned" && lf_isStandFileName(parts.back()) &&
        ((parts.size() == 4 && (parts[2] == "stock" || parts[2] == "simaddon")) ||
         (parts.size() == 5 && parts[2] == "thirdparty" && gf_isSafePathComponent(parts[3])));
    if (!good) {
        gf_logWarning(fmt::format("learned file path \"{}\" refused", text));
        return {};
    }
    // g_learnedFolder stands for the first two parts, so the loop starts at the third.
    std::filesystem::path path = g_learnedFolder;
    for (std::size_t i = 2; i < parts.size(); ++i) {
        path /= parts[i];
    }
    return path;
}

}  // namespace vrx
