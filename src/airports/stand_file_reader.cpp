/*
 * Reads stand files into g_stands, along with the parking settings that learned files carry.
 * lf_readParkpositions appends the stands of a file. lf_readLearned applies the settings first and
 * then either replaces all stands, for a handmade file, or merges changes and options into the
 * stands of the same id and appends those added by hand. A merge therefore needs the archived
 * stands to be in g_stands already. Both ways read their options through lf_readOpt, where the
 * airline and type in the database win over those in the file, and share one registration cache
 * per thread that lasts as long as the outermost reading.
 */
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "airports/airports.h"
#include "airports/stand_file_internal.h"
#include "app/app.h"
#include "link/link.h"
#include "liveries/liveries.h"
#include "traffic/traffic.h"

namespace vrx {

ApfInfo g_apfInfo;
// Set by lf_readLearned after the settings: true when the learned file replaces the stands, false
// when it is merged into them. A file that fails before that point leaves it as it was.
bool g_handmade = false;
std::atomic<std::int32_t> g_rtTrafficWeek{0};
std::filesystem::path g_parkLearnedFile;

namespace {

// Pads the name to 24 characters, so that the values line up in the log.
void lf_detail(std::string_view name, const auto& value) { gf_logIndented(fmt::format("{:24}: {}", name, value)); }

// What the database says of a registration: its airline (the operator when there is one) and type.
struct KnownRegistration {
    bool found = false;
    std::string airline;
    std::string type;
};

// While a file is read, each registration is looked up in the database once: learned files repeat
// registrations many times, and the database does not change during a reading.
thread_local std::unordered_map<std::string, KnownRegistration>* t_registrations = nullptr;

// Switches the cache on for the scope of one reading. Objects must end in the reverse order of
// their creation and on the same thread, which local variables guarantee.
class RegistrationCache {
public:
    // A nested reading goes on using the outer cache, and its own m_cache stays empty. This
    // happens when lf_readLearned calls lf_readParkpositions for a handmade file.
    RegistrationCache() : m_outer(t_registrations) { t_registrations = m_outer ? m_outer : &m_cache; }
    ~RegistrationCache() { t_registrations = m_outer; }
    RegistrationCache(const RegistrationCache&) = delete;
    RegistrationCache& operator=(const RegistrationCache&) = delete;

private:
    // Null for the outermost object, so that its destructor switches the cache off again.
    std::unordered_map<std::string, KnownRegistration>* m_outer;
    std::unordered_map<std::string, KnownRegistration> m_cache;
};

KnownRegistration lf_lookUpRegistration(const std::string& registration)
{
    KnownRegistration known;
    std::optional<DbaseRecord> record;
    // The first form for which the call returns true ends the search; if it brought no record, the
    // registration still counts as not found.
    for (const std::string& form : gf_regcodeVariants(registration)) {
        if (gf_findDbaseRecord(form, record)) {
            known.found = record.has_value();
            break;
        }
    }
    if (known.found) {
        // The airline is taken from `airl` only when `opr` is empty.
        known.airline = record->opr.empty() ? record->airl : record->opr;
        known.type = record->type;
    }
    return known;
}

const KnownRegistration& lf_knownRegistration(const std::string& registration)
{
    // Without a cache the result lives here, so the returned reference holds only until the next
    // uncached call on this thread.
    thread_local KnownRegistration uncached;
    if (t_registrations == nullptr) {
        uncached = lf_lookUpRegistration(registration);
        return uncached;
    }
    auto found = t_registrations->find(registration);
    if (found == t_registrations->end()) {
        // Unknown registrations are stored too, which spares their repeated lookups. References to
        // the map's elements survive later insertions, so the result stays valid as long as the
        // cache does.
        found = t_registrations->emplace(registration, lf_lookUpRegistration(registration)).first;
    }
    return found->second;
}

// The attributes of an `opt` element, each the first of its name (one pass over the attributes).
struct OptAttributes {
    // These start as empty text rather than null, so a missing attribute can go straight into a
    // string. The pointers belong to the document, which must outlive this object.
    const char* cs = "";
    const char* reg = "";
    const char* hh = "";
    pugi::xml_attribute soft;
    pugi::xml_attribute day;
    pugi::xml_attribute airl;
    pugi::xml_attribute type;
    // An empty text cannot tell a missing attribute from an empty one, so these three need flags;
    // the xml_attribute members are false until they are set.
    bool seenCs = false, seenReg = false, seenHh = false;

    explicit OptAttributes(pugi::xml_node opt)
    {
        // Names told apart by their first letters: this runs once per option of a file.
        for (const pugi::xml_attribute a : opt.attributes()) {
            const char* n = a.name();
            switch (n[0]) {
            case 'c':
                // The comparison stops at the first difference, so a shorter name is never read
                // past its end.
                if (!seenCs && n[1] == 's' && n[2] == '\0') {
                    cs = a.value();
                    seenCs = true;
                }
                break;
            case 'r':
                if (!seenReg && n[1] == 'e' && n[2] == 'g' && n[3] == '\0') {
                    reg = a.value();
                    seenReg = true;
                }
                break;
            case 'h':
                if (!seenHh && n[1] == 'h' && n[2] == '\0') {
                    hh = a.value();
                    seenHh = true;
                }
                break;
            case 'd':
                if (!day && std::strcmp(n, "day") == 0) day = a;
                break;
            case 's':
                if (!soft && std::strcmp(n, "soft") == 0) soft = a;
                break;
            case 'a':
                if (!airl && std::strcmp(n, "airl") == 0) airl = a;
                break;
            case 't':
                if (!type && std::strcmp(n, "type") == 0) type = a;
                break;
            default:
                break;
            }
        }
    }
};

// Steps shared by every reader of an `opt` element; id and learned are the caller's.
StandOption lf_readOpt(pugi::xml_node opt)
{
    const OptAttributes attributes(opt);
    StandOption option;
    option.callsign = gf_splitAtColon(attributes.cs, option.coupledCallsign);
    option.registration = attributes.reg;
    bool found = false;
    // With a known registration the file's airl and type are ignored, even where the database has
    // an empty value.
    if (!option.registration.empty()) {
        const KnownRegistration& known = lf_knownRegistration(option.registration);
        found = known.found;
        if (found) {
            option.airline = known.airline;
            option.type = known.type;
        }
    }
    // Reached without a registration or with an unknown one; attributes missing from the file give
    // empty strings.
    if (!found) {
        option.airline = attributes.airl.value();
        option.type = attributes.type.value();
    }
    option.soft = attributes.soft.as_bool(false);
    option.day = attributes.day.as_int(0);
    option.halfHours = lf_hours2bitset(attributes.hh);
    return option;
}

// The options of a `parkpos` element numbered 1, 2, 3 ...; towRule skips options of towed aircraft.
std::vector<StandOption> lf_readOptions(pugi::xml_node parkpos, bool towRule, bool learned)
{
    std::vector<StandOption> options;
    options.reserve(g_optionsReserve);
    std::int32_t n = 1;
    for (const pugi::xml_node opt : parkpos.children("opt")) {
        StandOption option = lf_readOpt(opt);
        if (towRule && option.callsign.starts_with("TOW ")) {
            continue;
        }
        // Numbered after the skip, so the ids have no gaps: if the second of three options is a
        // tow, the others get 1 and 2.
        option.id = n++;
        option.learned = learned;
        options.push_back(std::move(option));
    }
    // Gives back what the reserve took too much, as there is one such list for every stand.
    options.shrink_to_fit();
    return options;
}

// The numbers of a `parkpos` element; nullopt (warned with the file and the id) when one is not
// finite, so the stand is refused: a nan position would break every search over the stands.
struct StandNumbers {
    double lat = 0.0;
    double lon = 0.0;
    double radius = 0.0;    // metres
    double heading = 0.0;   // degrees
};

std::optional<StandNumbers> lf_readStandNumbers(pugi::xml_node parkpos, std::string_view id, std::string_view source)
{
    const std::optional<double> lat = gf_attrFiniteDouble(parkpos, "latitude");
    const std::optional<double> lon = gf_attrFiniteDouble(parkpos, "longitude");
    const std::optional<double> radius = gf_attrFiniteDouble(parkpos, "radius");
    const std::optional<double> heading = gf_attrFiniteDouble(parkpos, "heading");
    if (!lat || !lon || !radius || !heading) {
        gf_logWarning(fmt::format("stand {} in {} has a number that is not finite, skipped", id, source));
        return std::nullopt;
    }
    return StandNumbers{*lat, *lon, *radius, *heading};
}

Stand lf_readStand(pugi::xml_node parkpos, std::string id, const StandNumbers& numbers,
                   std::vector<StandOption> options)
{
    const bool heli = gf_attrBool(parkpos, "heli");
    const bool ramp = gf_attrBool(parkpos, "ramp");
    const bool cargo = gf_attrBool(parkpos, "cargo");
    // The file gives the heading in degrees and StandPosition takes radians: 90 becomes about
    // 1.571.
    return Stand(std::move(id), std::move(options),
                 StandPosition{numbers.lat, numbers.lon, numbers.heading * g_degToRad}, numbers.radius, cargo, ramp,
                 heli);
}

void lf_readMaxLive(const pugi::xml_document& document)
{
    if (const auto value = lf_intParameter(document, MAX_LIVE.name)) {
        MAX_LIVE.setClamped(*value);
        lf_detail(MAX_LIVE.name, *value);
    } else {
        // Without the parameter the setting falls back to -1, written directly and so not held to
        // the limits, instead of keeping the value from an earlier file.
        MAX_LIVE.value = -1;
    }
    MAX_LIVE.showValue();
}

void lf_readLateralRange(const pugi::xml_document& document)
{
    const auto value = lf_intParameter(document, LATERAL_RANGE.name);
    if (!value) {
        return;
    }
    // The radius takes the number as read; kept within what the radius in metres can hold.
    constexpr std::int32_t maxRadius = std::numeric_limits<std::int32_t>::max() / 1852;
    // The bound is 2147483647 / 1852 = 1159548 nautical miles, and a negative number becomes 0.
    // The setting below is held within its own limits instead, so the two can differ.
    gf_setTrafficRadius(std::clamp(*value, 0, maxRadius));
    LATERAL_RANGE.setClamped(*value);
    LATERAL_RANGE.showValue();
    LATERAL_RANGE.enable(true);
    lf_detail(LATERAL_RANGE.name, *value);
}

void lf_readAutoRange(const pugi::xml_document& document)
{
    const auto value = lf_boolParameter(document, AUTO_RANGE.name);
    if (!value) {
        return;
    }
    AUTO_RANGE.value = *value;
    AUTO_RANGE.refresh();
    lf_detail(AUTO_RANGE.name, *value);
    if (*value) {
        // Saved before gf_autoRange runs, so that the range chosen by hand is kept while the
        // automatic one is in force.
        g_manualTrafficRadius = LATERAL_RANGE.value.load();
        gf_autoRange();
        LATERAL_RANGE.enable(false);
    } else {
        LATERAL_RANGE.enable(true);
        LATERAL_RANGE.value = g_manualTrafficRadius.load();
        gf_setTrafficRadius(LATERAL_RANGE.value);
        gf_clearStatus();
    }
    LATERAL_RANGE.showValue();
    g_autoRangeTenNm = AUTO_RANGE.value.load() && g_trafficRadiusNm.load() == 10.0;
}

// A parameter missing from the file leaves the setting unchanged, unlike MAX_LIVE and
// parking_percentage, which fall back to fixed values.
void lf_readBool(const pugi::xml_document& document, GuiBoolParameter& setting)
{
    if (const auto value = lf_boolParameter(document, setting.name)) {
        setting.value = *value;
        setting.refresh();
        lf_detail(setting.name, *value);
    }
}

void lf_readParkingPercentage(const pugi::xml_document& document)
{
    if (const auto value = lf_intParameter(document, parking_percentage.name)) {
        // Held within the setting's limits like every other setting a file gives.
        parking_percentage.setClamped(*value);
        lf_detail(parking_percentage.name, *value);
    } else {
        parking_percentage.value = 30;
    }
    parking_percentage.showValue();
}

// The lateral range must come before the automatic range, which saves LATERAL_RANGE as the manual
// value when it is switched on.
void lf_readParkingSettings(const pugi::xml_document& document)
{
    lf_readBool(document, LEARN_SOFT);
    lf_readMaxLive(document);
    lf_readLateralRange(document);
    lf_readAutoRange(document);
    lf_readBool(document, PARK_FAKE);
    lf_readBool(document, WEEK);
    lf_readBool(document, PARK_SOFT);
    lf_readParkingPercentage(document);
    lf_readBool(document, INITIAL_LOAD_ONLY);
    // MAX_FIT wins when the file has both; MAX_FIT_WEEK is used only in its absence, and with
    // neither the limit stays as it is.
    if (const auto maxFit = lf_intParameter(document, MAX_FIT.name)) {
        lf_setMaxFit(*maxFit);
    } else if (const auto maxFitWeek = lf_intParameter(document, "MAX_FIT_WEEK")) {
        lf_setMaxFit(*maxFitWeek);
    }
}

// A learned file that does not load is kept beside it as ICAO.0.xml, ICAO.1.xml, ...: the first
// free number, so that the copy of an earlier broken load is never overwritten.
void lf_setBrokenFileAside(const std::filesystem::path& path)
{
    for (unsigned n = 0;; ++n) {
        std::filesystem::path copy = path;
        // For "EDDF.xml" and n = 0 the extension becomes ".0.xml", which gives "EDDF.0.xml".
        copy.replace_extension(fmt::format(".{}{}", n, path.extension().string()));
        if (!std::filesystem::exists(copy)) {
            // A copy, so the file itself stays in place. If copying throws, the exception ends in
            // the handler of lf_readLearned.
            std::filesystem::copy_file(path, copy);
            return;
        }
    }
}

// A stand added by hand in a learned file: appended when its id is new, its position valid and
// its radius not 0.
void lf_readManualStand(pugi::xml_node element, const std::string& id, const std::filesystem::path& path,
                        StandIndex& index)
{
    // The index also holds the stands added earlier from this file, so a second manual stand with
    // the same id is refused as well.
    if (index.contains(id)) {
        gf_logWarning(fmt::format("manually created standid {} already exists in {}", id, path.string()));
        return;
    }
    const std::optional<StandNumbers> numbers = lf_readStandNumbers(element, id, path.string());
    if (!numbers) {
        return;
    }
    if (!lf_isValidStandPosition(numbers->lat, numbers->lon) || numbers->radius == 0.0) {
        gf_logWarning(fmt::format("manually created standid {} misses correct attributes in {}", id, path.string()));
        return;
    }
    // Unlike the stands of lf_readParkpositions, a manual stand keeps its tow options, and its
    // options count as learned.
    Stand stand = lf_readStand(element, id, *numbers, lf_readOptions(element, false, true));
    stand.manual = true;
    // Entered before the push, while the size is still the position the new stand will get.
    index.emplace(id, g_stands.size());
    g_stands.push_back(std::move(stand));
}

}  // namespace

std::pair<std::string, std::string> lf_readAirlineType(pugi::xml_node opt)
{
    return {opt.attribute("airl").value(), opt.attribute("type").value()};
}

// An empty result means that there is no such parameter, so callers can tell a missing setting
// from one that is false.
std::optional<bool> lf_boolParameter(const pugi::xml_document& document, std::string_view name)
{
    const pugi::xml_node element = lf_parameterElement(document, name);
    if (!element) {
        return std::nullopt;
    }
    return gf_attrBool(element, "value");
}

std::optional<std::int32_t> lf_intParameter(const pugi::xml_document& document, std::string_view name)
{
    const pugi::xml_node element = lf_parameterElement(document, name);
    if (!element) {
        return std::nullopt;
    }
    return gf_attrInt(element, "value");
}

std::optional<std::string> lf_stringParameter(const pugi::xml_document& document, std::string_view name)
{
    const pugi::xml_node element = lf_parameterElement(document, name);
    if (!element) {
        return std::nullopt;
    }
    // An element without a value attribute gives an empty string, not nullopt.
    return std::string(element.attribute("value").value());
}

// The log line shows the number after clamping, while the other settings here are logged as they
// were read.
void lf_setMaxFit(std::int32_t halfHours)
{
    MAX_FIT.setClamped(halfHours);
    gf_setMaxFitHours();
    MAX_FIT_FL.showValue();
    gf_logIndented(fmt::format("{:24}: {} (max number of half hours, is {} hrs decimal)", MAX_FIT.name,
                               MAX_FIT.value.load(), gf_numberText(MAX_FIT_FL.value.load())));
}

// Appends to g_stands without clearing it, and looks for repeated ids only within this document.
// When a repeat throws, the stands read before it remain.
void lf_readParkpositions(const pugi::xml_document& document, std::string_view source, bool skipRepeatedIds)
{
    const pugi::xml_node parkpositions = document.child("parkpositions");
    if (!parkpositions) {
        return;
    }
    const RegistrationCache registrations;
    std::unordered_set<std::string> ids;
    for (const pugi::xml_node parkpos : parkpositions.children("parkpos")) {
        std::string id = parkpos.attribute("id").value();
        if (ids.contains(id)) {
            if (!skipRepeatedIds) {
                throw UserErrorException(user_err::standTwice, id);
            }
            gf_logWarning(fmt::format("stand {} appears more than once in {}, the repeat is skipped", id, source));
            continue;
        }
        // Entered before the numbers are checked, so a later element with the id of a refused
        // stand still counts as a repeat.
        ids.insert(id);
        const std::optional<StandNumbers> numbers = lf_readStandNumbers(parkpos, id, source);
        if (!numbers) {
            continue;
        }
        g_stands.push_back(lf_readStand(parkpos, std::move(id), *numbers, lf_readOptions(parkpos, true, false)));
    }
}

// Returns false and changes nothing when the ids differ. Otherwise it takes the marked changes and
// adds the options the stand does not have yet.
bool lf_mergeLearnedStand(pugi::xml_node element, Stand& stand)
{
    if (stand.id != element.attribute("id").value()) {
        return false;
    }
    // The radius is taken only when the file marks it as changed; otherwise the archived one
    // stays, even if the element holds another number. Cargo follows the same rule.
    if (gf_attrBool(element, "radius_change")) {
        if (const std::optional<double> radius = gf_attrFiniteDouble(element, "radius")) {
            // From metres to nautical miles: 37.04 / 1852 = 0.02.
            stand.radius = *radius / 1852.0;
            stand.radiusChanged = true;
        } else {
            gf_logWarning(fmt::format("learned stand {}: its radius is not a finite number, not taken", stand.id));
        }
    }
    if (gf_attrBool(element, "cargo_change")) {
        stand.cargo = gf_attrBool(element, "cargo");
        stand.cargoChanged = true;
    }
    // Goes on after the last id. With archived options 1 to 3 and two learned ones, of which the
    // first is already present, the second gets 4.
    std::int32_t next = stand.options.empty() ? 1 : stand.options.back().id + 1;
    stand.options.reserve(stand.options.size() + g_optionsReserve / 2);
    for (const pugi::xml_node opt : element.children("opt")) {
        StandOption option = lf_readOpt(opt);
        option.id = next;
        option.learned = true;
        // The list also holds the learned options added earlier in this loop, so repeats within
        // the learned file are dropped too.
        const bool present = std::any_of(stand.options.begin(), stand.options.end(),
                                         [&](const StandOption& p) { return lf_isSameOption(option, p); });
        if (!present) {
            stand.options.push_back(std::move(option));
            ++next;
        }
    }
    return true;
}

void lf_readLearned(const std::filesystem::path& path, ApfInfo& info)
{
    try {
        // Declared before any stand is read, so that all options of the file share one cache,
        // whichever branch reads them.
        const RegistrationCache registrations;
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_file(path.c_str());
        if (!result) {
            lf_setBrokenFileAside(path);
            gf_logLine(fmt::format("{} found, but could not be loaded, saved as *.0.xml: {}", path.string(),
                                   result.description()));
            return;
        }
        gf_logLine(fmt::format("Read from learned airport file: \"{}\"", path.string()));
        // Checked before anything is applied: a file that fails here changes neither settings nor
        // stands.
        if (!gf_checkMeta(document)) {
            return;
        }
        const std::string learnedName = lf_stringParameter(document, "airport_name").value_or(std::string());
        // A different name only brings a warning; the file is still applied.
        if (learnedName != info.airportName) {
            gf_showStatus(fmt::format("Warning: learned file airport name: \"{}\" differs from archived file airport "
                                      "name: \"{}\"",
                                      learnedName, info.airportName),
                          true);
        }
        lf_readParkingSettings(document);
        if (const auto handmade = lf_boolParameter(document, "handmade")) {
            g_handmade = true;
            // The archived stands are dropped, since lf_readParkpositions only appends.
            g_stands.clear();
            // A save writes the stands read here: a repeated id must not cut the reading short.
            lf_readParkpositions(document, path.string(), true);
            lf_detail("handmade", *handmade);
            return;
        }
        g_handmade = false;
        const pugi::xml_node parkpositions = document.child("parkpositions");
        if (!parkpositions) {
            return;
        }
        // Built once for the whole loop. It holds positions rather than pointers, so they stay
        // right while manual stands are appended and g_stands may move in memory.
        StandIndex index = lf_standIndex();
        for (const pugi::xml_node element : parkpositions.children("parkpos")) {
            const std::string id = element.attribute("id").value();
            if (gf_attrBool(element, "manual")) {
                lf_readManualStand(element, id, path, index);
                continue;
            }
            // Ids are unique among the archived stands, so the first stand of the id is the one that
            // takes the element.
            const auto found = index.find(id);
            if (found == index.end() || !lf_mergeLearnedStand(element, g_stands[found->second])) {
                gf_logLine(fmt::format("learned stand {} in {} not found?", id, path.string()));
            }
        }
    } catch (const std::exception& e) {
        // Ends the reading but undoes nothing: settings and stands changed before the exception
        // stay changed.
        gf_logLine(fmt::format("exception in lf_readLearned: {}", e.what()));
    }
}

}  // namespace vrx
