// The scenario of the emulated simulator, read from JSON.
#include "platform/sim_emulator.h"
#include "platform/paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace vrx {

namespace {

using nlohmann::json;

// Each check in this file that finds a bad value ends here, so a caller has one exception type to
// catch and a text that names the place: fail("user", "position out of range") gives "sim
// scenario: user: position out of range". It never returns, so the code after a failed check can
// rely on the condition.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error("sim scenario: " + where + ": " + what);
}

// Refuses any key outside the list, so a misspelt setting is reported instead of quietly leaving
// its default in force. Only this level is checked; nested objects are checked by their own
// parser. A new setting must be added to the caller's list as well as read, or scenarios using it
// are rejected.
void requireObject(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
    if (!j.is_object()) fail(where, "must be an object");
    for (const auto& [key, value] : j.items()) {
        bool known = false;
        for (const char* k : keys) known = known || key == k;
        if (!known) fail(where, "unknown key \"" + key + "\"");
    }
}

// Reads an optional key. When it is absent, out keeps what it held, which is how the defaults of
// the scenario structs survive. When the type does not fit, the library's exception becomes a
// message such as "user.title: has the wrong type".
template <class T>
void take(const json& j, const char* key, T& out, const std::string& where) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    try {
        out = it->get<T>();
    } catch (const json::exception&) {
        fail(where + "." + key, "has the wrong type");
    }
}

// A whole number of at least 0.
template <class T>
void takeCount(const json& j, const char* key, T& out, const std::string& where) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    // The JSON library stores a non-negative whole literal as unsigned, so -1 and 2.0 both fail
    // the first test. The second compares in 64 bits before the value is narrowed: with T as int,
    // 2147483647 passes and 2147483648 is refused with the same message.
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        fail(where + "." + key, "must be a whole number of at least 0");
    }
    out = it->get<T>();
}

// Callers mostly pass the field's current value as fallback, so a missing key changes nothing.
// Because the result is finite, later range checks need not consider NaN, which would slip through
// comparisons such as v < -90 || v > 90.
double number(const json& j, const char* key, double fallback, const std::string& where) {
    double v = fallback;
    take(j, key, v, where);
    if (!std::isfinite(v)) fail(where + "." + key, "must be a finite number");
    return v;
}

// "YYYY-MM-DDTHH:MM:SSZ" to seconds since 1970-01-01 UTC.
std::int64_t parseZulu(const std::string& text, const std::string& where) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // The seventh conversion reads the character after the seconds. A text that stops there yields
    // only 6, and another zone letter fails the comparison with 'Z', so a time without the UTC
    // mark is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 7 || tail != 'Z' ||
        h > 23 || mi > 59 || s > 59) {
        fail(where, "must be a UTC time like 2024-03-15T12:00:00Z");
    }
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Month and day are checked together with the year here: 2024-02-30 is refused, while
    // 2024-02-29 passes because 2024 is a leap year.
    if (!ymd.ok()) fail(where, "is not a valid date");
    // Whole days are counted first, then the time of day is added. 2024-03-15T12:00:00Z is day
    // 19797, so 19797 * 86400 + 12 * 3600 = 1710504000. The LL suffix keeps the product in 64
    // bits.
    return sys_days{ymd}.time_since_epoch().count() * 86400LL + h * 3600 + mi * 60 + s;
}

// Accepts either a ready mask or a list of names. ["nav", "beacon"] gives ScLightNav |
// ScLightBeacon, an empty list gives 0, and repeating a name has no further effect.
std::uint32_t parseLights(const json& j, const std::string& where) {
    if (j.is_number_unsigned()) return j.get<std::uint32_t>();
    if (!j.is_array()) fail(where, "must be a mask or a list of light names");
    static const std::pair<const char*, std::uint32_t> names[] = {
        {"nav", ScLightNav},     {"beacon", ScLightBeacon},           {"landing", ScLightLanding},
        {"taxi", ScLightTaxi},   {"strobe", ScLightStrobe},           {"panel", ScLightPanel},
        {"recognition", ScLightRecognition}, {"wing", ScLightWing}, {"logo", ScLightLogo},
        {"cabin", ScLightCabin},
    };
    std::uint32_t mask = 0;
    for (const json& n : j) {
        bool found = false;
        for (const auto& [name, bit] : names) {
            // The type test must come first, since reading a non-string element as text would
            // throw the library's own exception. As written, an element such as 5 matches no name
            // and is reported as an unknown light.
            if (n.is_string() && n.get<std::string>() == name) {
                mask |= bit;
                found = true;
            }
        }
        if (!found) fail(where, "unknown light " + n.dump());
    }
    return mask;
}

void parseApplication(const json& j, SimApplicationInfo& app) {
    const std::string where = "application";
    requireObject(j, where, {"preset", "name", "version"});
    std::string preset;
    take(j, "preset", preset, where);
    // The preset replaces the whole struct, so it has to be applied before name and version are
    // read; in the other order it would overwrite them. A scenario can thus take "v6" and change
    // just the name.
    if (preset == "v6") {
        app = {"Lockheed Martin\xC2\xAE Prepar3D\xC2\xAE v6", 6, 0, 34, 31011};
    } else if (preset == "v5" || preset.empty()) {
        app = SimApplicationInfo{};
    } else {
        fail(where + ".preset", "must be \"v5\" or \"v6\"");
    }
    take(j, "name", app.name, where);
    if (const auto it = j.find("version"); it != j.end()) {
        std::vector<std::uint32_t> v;
        take(j, "version", v, where);
        // The length is checked before indexing. The order is major, minor, build major, build
        // minor, so the v6 preset's version would be written [6, 0, 34, 31011].
        if (v.size() != 4) fail(where + ".version", "must list four numbers");
        app.versionMajor = v[0];
        app.versionMinor = v[1];
        app.buildMajor = v[2];
        app.buildMinor = v[3];
    }
}

void parseUser(const json& j, SimUserAircraft& u) {
    const std::string where = "user";
    requireObject(j, where, {"title", "atcModel", "atcId", "latitude", "longitude", "altitude", "onGround", "heading",
                             "pitch", "bank", "groundSpeed", "zulu", "lights"});
    take(j, "title", u.title, where);
    take(j, "atcModel", u.atcModel, where);
    take(j, "atcId", u.atcId, where);
    u.latitude = number(j, "latitude", u.latitude, where);
    u.longitude = number(j, "longitude", u.longitude, where);
    // Checked on the final values, whether given or default. The limits themselves are allowed:
    // latitude 90 and longitude -180 pass, 90.1 does not.
    if (u.latitude < -90 || u.latitude > 90 || u.longitude < -180 || u.longitude > 180) {
        fail(where, "position out of range");
    }
    u.altitude = number(j, "altitude", u.altitude, where);
    take(j, "onGround", u.onGround, where);
    u.heading = number(j, "heading", u.heading, where);
    u.pitch = number(j, "pitch", u.pitch, where);
    u.bank = number(j, "bank", u.bank, where);
    u.groundSpeed = number(j, "groundSpeed", u.groundSpeed, where);
    if (u.groundSpeed < 0) fail(where + ".groundSpeed", "must not be negative");
    if (const auto it = j.find("zulu"); it != j.end()) {
        // Tested here because parseZulu takes a text; a number of seconds is refused instead of
        // being taken as a time.
        if (!it->is_string()) fail(where + ".zulu", "must be a text");
        u.zuluTime = parseZulu(it->get<std::string>(), where + ".zulu");
    }
    if (const auto it = j.find("lights"); it != j.end()) u.lights = parseLights(*it, where + ".lights");
}

// An entry is either a bare title or an object with more detail; fields that the entry does not
// give keep the defaults of SimInstalledTitle. Positions in messages count from 0, so
// installedTitles[2] is the third entry.
void parseTitles(const json& j, std::vector<SimInstalledTitle>& titles) {
    if (!j.is_array()) fail("installedTitles", "must be a list");
    for (std::size_t i = 0; i < j.size(); ++i) {
        const std::string where = "installedTitles[" + std::to_string(i) + "]";
        SimInstalledTitle t;
        if (j[i].is_string()) {
            t.title = j[i].get<std::string>();
        } else {
            requireObject(j[i], where, {"title", "atcModel", "staticCgHeight", "staticPitch"});
            take(j[i], "title", t.title, where);
            take(j[i], "atcModel", t.atcModel, where);
            t.staticCgHeight = number(j[i], "staticCgHeight", t.staticCgHeight, where);
            t.staticPitch = number(j[i], "staticPitch", t.staticPitch, where);
        }
        // Placed after both forms, so a bare "" is refused just like an object whose title is
        // empty.
        if (t.title.empty()) fail(where, "needs a title");
        titles.push_back(std::move(t));
    }
}

ScException parseException(const json& j, const std::string& where) {
    if (!j.is_number_unsigned()) fail(where, "must be an exception number");
    return static_cast<ScException>(j.get<std::uint32_t>());
}

void parseScript(const json& j, std::vector<SimScriptStep>& script) {
    if (!j.is_array()) fail("script", "must be a list");
    for (std::size_t i = 0; i < j.size(); ++i) {
        const std::string where = "script[" + std::to_string(i) + "]";
        const json& s = j[i];
        // The key list is shared by all actions, so a key that an action has no use for is still
        // accepted, for example "latitude" on "quit".
        requireObject(s, where, {"at", "action", "latitude", "longitude", "altitude", "value", "count", "file",
                                 "fileNameMessage", "call", "exception"});
        SimScriptStep step;
        step.at = number(s, "at", 0, where);
        take(s, "action", step.action, where);
        // The action stays a text in the step, so this list is what stops a misspelt name at load
        // time rather than during the run. A new action has to be added here before a script can
        // use it.
        static const char* actions[] = {"quit", "restart", "teleport", "loadFlight", "flightRunning", "frameRate",
                                        "maxAiObjects", "refuseOpens", "failNextCall", "refuseNextCall"};
        bool known = false;
        for (const char* a : actions) known = known || step.action == a;
        if (!known) fail(where + ".action", "unknown action \"" + step.action + "\"");
        step.latitude = number(s, "latitude", 0, where);
        step.longitude = number(s, "longitude", 0, where);
        // Assigned only when the key is there: an absent altitude leaves the field as it was
        // instead of writing the fallback 0 into it.
        if (s.contains("altitude")) step.altitude = number(s, "altitude", 0, where);
        if (const auto it = s.find("value"); it != s.end()) {
            // Lets a switch such as flightRunning be written as true or false, stored as 1 or 0.
            // Without this branch number() would refuse a boolean as the wrong type.
            step.value = it->is_boolean() ? (it->get<bool>() ? 1 : 0) : number(s, "value", 0, where);
        }
        takeCount(s, "count", step.count, where);
        take(s, "file", step.text, where);
        // Shares step.text with "file" above, as the field holds either a file or a call name
        // depending on the action. If a step gives both keys, "call" wins because it is read last.
        take(s, "call", step.text, where);
        take(s, "fileNameMessage", step.fileNameMessage, where);
        if (const auto it = s.find("exception"); it != s.end()) step.exception = parseException(*it, where + ".exception");
        if ((step.action == "failNextCall" || step.action == "refuseNextCall") && step.text.empty()) {
            fail(where, "needs a call name");
        }
        if (step.action == "frameRate" && !(step.value > 0)) fail(where, "needs a positive value");
        script.push_back(std::move(step));
    }
    // Steps may be listed in any order of time. The sort is stable so that steps with equal times
    // keep their written order: times 5, 0, 5 become 0, then the first 5, then the second. Sorting
    // comes last, so the positions in the messages above match the JSON text.
    std::stable_sort(script.begin(), script.end(),
                     [](const SimScriptStep& a, const SimScriptStep& b) { return a.at < b.at; });
}

}  // namespace

// Starts from a default SimScenario and overwrites only what the text gives, so {} is a complete
// scenario. The first error ends parsing with an exception, and the caller never gets a
// half-filled scenario.
SimScenario SimScenario::parse(std::string_view jsonText) {
    json j;
    try {
        j = json::parse(jsonText);
    } catch (const json::parse_error& e) {
        fail("JSON", e.what());
    }
    requireObject(j, "top level",
                  {"application", "user", "flightRunning", "frameRate", "groundElevation", "timeCompression",
                   "installedTitles", "userObjectId", "objectIdBase", "maxAiObjects", "refuseOpens", "flightFile",
                   "journalLimit", "stateFile", "script"});
    SimScenario s;
    const std::string where = "top level";
    if (const auto it = j.find("application"); it != j.end()) parseApplication(*it, s.application);
    if (const auto it = j.find("user"); it != j.end()) parseUser(*it, s.user);
    take(j, "flightRunning", s.flightRunning, where);
    s.frameRate = number(j, "frameRate", s.frameRate, where);
    // Written as a negated range, so 0 is refused and 1000 is accepted.
    if (!(s.frameRate > 0 && s.frameRate <= 1000)) fail("frameRate", "must be above 0 and at most 1000");
    s.groundElevation = number(j, "groundElevation", s.groundElevation, where);
    s.timeCompression = number(j, "timeCompression", s.timeCompression, where);
    if (!(s.timeCompression > 0 && s.timeCompression <= 1000)) fail("timeCompression", "must be above 0 and at most 1000");
    if (const auto it = j.find("installedTitles"); it != j.end()) parseTitles(*it, s.installedTitles);
    takeCount(j, "userObjectId", s.userObjectId, where);
    takeCount(j, "objectIdBase", s.objectIdBase, where);
    if (s.userObjectId == 0) fail("userObjectId", "must not be 0");
    // Compared only after both values are read, so it also holds when the text sets just one of
    // them and the other keeps its default. Equal ids are refused too: userObjectId 5 needs an
    // objectIdBase of at least 6.
    if (s.objectIdBase <= s.userObjectId) fail("objectIdBase", "must be greater than userObjectId");
    takeCount(j, "maxAiObjects", s.maxAiObjects, where);
    takeCount(j, "refuseOpens", s.refuseOpens, where);
    take(j, "flightFile", s.flightFile, where);
    takeCount(j, "journalLimit", s.journalLimit, where);
    std::string stateFile;
    take(j, "stateFile", stateFile, where);
    // JSON text is UTF-8, while a path built directly from a narrow string on Windows would be
    // read in the local code page and could garble non-ASCII names.
    s.stateFile = platform::pathFromUtf8(stateFile);
    if (const auto it = j.find("script"); it != j.end()) parseScript(*it, s.script);
    return s;
}

SimScenario SimScenario::load(const std::filesystem::path& file) {
    // Binary mode hands the bytes to the parser unchanged, without newline translation.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("sim scenario: cannot open " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error("sim scenario: cannot read " + file.string());
    try {
        return parse(text.str());
    } catch (const std::runtime_error& e) {
        // Puts the file name in front of the parser's message, which knows only the place within
        // the JSON, for example "file.json: sim scenario: userObjectId: must not be 0".
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

}  // namespace vrx
