/*
 * Saves the scanned liveries as XML and loads them back into the same global, g_liveries. After a
 * scan the driver calls the writer on the sorted, de-duplicated list; without a scan it calls the
 * reader and builds the tables from the result. The element and attribute names must match in both
 * functions. The priority is not written, as the driver runs no priority step on a list read back.
 */
#include "liveries/saved_list.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "app/app.h"
#include "foundation/foundation.h"
#include "liveries/livery_data.h"

namespace vrx {

namespace {

void lf_writeLiveryElement(pugi::xml_node liveries, const LiveryData& livery)
{
    auto liv = liveries.append_child("liv");
    liv.append_attribute("airl") = livery.airline.c_str();
    liv.append_attribute("type") = livery.type.c_str();
    // Written only when true: as_bool() in the reader gives false for an absent attribute.
    if (livery.cargo) {
        liv.append_attribute("cargo") = "true";
    }
    liv.append_attribute("title") = livery.title.c_str();
    liv.append_attribute("atcid") = livery.atc_id.c_str();
}

}  // namespace

void gf_writeLiveriesScanned()
{
    if (g_liveries.empty()) {
        return;
    }
    pugi::xml_document document;
    gf_writeMeta(document);
    auto liveries = document.append_child("liveries");
    for (const auto& livery : g_liveries) {
        lf_writeLiveryElement(liveries, livery);
    }
    gf_saveXml(document, g_liveriesScannedFile);
    gf_logLine(fmt::format("{} liveries in {}", g_liveries.size(), g_liveriesScannedFile.string()));
}

bool gf_readLiveriesScanned()
{
    // Cleared before the first test, so a false return or a throw below leaves no liveries of an
    // earlier list.
    g_liveries.clear();
    const std::string path = g_liveriesScannedFile.string();
    std::error_code error;
    if (!std::filesystem::exists(g_liveriesScannedFile, error)) {
        throw UserErrorException(user_err::liveryListMissing, path);
    }
    pugi::xml_document document;
    if (const pugi::xml_parse_result parsed = document.load_file(g_liveriesScannedFile.c_str()); !parsed) {
        // A list cut short or unreadable is no list: the caller scans again.
        gf_showStatus(fmt::format("File {} cannot be read ({}), rescan liveries", path, parsed.description()), true);
        return false;
    }
    gf_checkMeta(document);
    auto liveries = document.child("liveries");
    // Without this test a missing section would look like one without children and be reported as
    // an empty list.
    if (!liveries) {
        throw UserErrorException(user_err::liveryListSection, path);
    }
    std::size_t index = 0;
    for (auto liv : liveries.children("liv")) {
        // Counts skipped elements too, so the number in the warning is the element's place in the
        // file, from 1.
        ++index;
        LiveryData livery{liv.attribute("airl").value(), liv.attribute("type").value(), liv.attribute("title").value(),
                          liv.attribute("atcid").value(), 0, liv.attribute("cargo").as_bool()};
        // An empty type is accepted; with airline and title both empty the warning names the
        // airline.
        if (livery.airline.empty() || livery.title.empty()) {
            gf_logWarning(fmt::format("{}: liv {} (airl \"{}\", type \"{}\", title \"{}\") has no {}, skipped", path,
                                      index, livery.airline, livery.type, livery.title,
                                      livery.airline.empty() ? "airline" : "title"));
            continue;
        }
        g_liveries.push_back(std::move(livery));
    }
    if (g_liveries.empty()) {
        throw UserErrorException(user_err::liveryListEmpty, path);
    }
    gf_logLine(fmt::format("No scan done, {} liveries read from {}", g_liveries.size(), path));
    return true;
}

}  // namespace vrx
