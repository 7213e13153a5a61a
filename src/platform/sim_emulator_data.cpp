// Simulation variables, units, data blocks and client events of the emulated simulator.
#include "platform/sim_emulator_impl.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace vrx::simemu {

namespace {

// Storage unit of speeds other than knots: feet per second in one knot.
constexpr double kFeetPerSecondPerKnot = 1852.0 / 0.3048 / 3600.0;

// A row of the variable table. resolveDatum copies most of it into a Datum, so later reads and
// writes no longer look names up.
struct VarInfo {
    std::string_view name;  // upper case
    Var var;
    Dim dim;
    bool settable;
    // Indexed variables take a suffix of ":1" to ":4". Without one they mean index 1, and on other
    // variables a suffix is refused.
    bool indexed;
    // This is 1 wherever the object's field is already in the base unit. VERTICAL SPEED is the
    // exception: its base unit is the knot but the field holds feet per second, so 10 knots is
    // stored as about 16.88.
    double storagePerBase;  // stored value = base value * storagePerBase
};

// Names must be upper case with single blanks, because they are compared for equality with the
// output of normalise. The settable flag has to agree with writeNumber, which silently ignores
// variables it has no case for.
constexpr std::array kVars{
    VarInfo{"TITLE", Var::Title, Dim::Text, false, false, 1},
    VarInfo{"ATC MODEL", Var::AtcModel, Dim::Text, false, false, 1},
    VarInfo{"ATC ID", Var::AtcId, Dim::Text, false, false, 1},
    VarInfo{"SIM ON GROUND", Var::SimOnGround, Dim::Count, false, false, 1},
    VarInfo{"PLANE LATITUDE", Var::Latitude, Dim::Angle, true, false, 1},
    VarInfo{"PLANE LONGITUDE", Var::Longitude, Dim::Angle, true, false, 1},
    VarInfo{"PLANE PITCH DEGREES", Var::Pitch, Dim::Angle, true, false, 1},
    VarInfo{"PLANE BANK DEGREES", Var::Bank, Dim::Angle, true, false, 1},
    VarInfo{"PLANE HEADING DEGREES TRUE", Var::HeadingTrue, Dim::Angle, true, false, 1},
    VarInfo{"PLANE ALTITUDE", Var::Altitude, Dim::Length, true, false, 1},
    VarInfo{"PLANE ALT ABOVE GROUND", Var::AltAboveGround, Dim::Length, false, false, 1},
    VarInfo{"GROUND ALTITUDE", Var::GroundAltitude, Dim::Length, false, false, 1},
    VarInfo{"VERTICAL SPEED", Var::VerticalSpeed, Dim::Speed, true, false, kFeetPerSecondPerKnot},
    VarInfo{"AIRSPEED TRUE", Var::AirspeedTrue, Dim::Speed, true, false, 1},
    VarInfo{"GROUND VELOCITY", Var::GroundVelocity, Dim::Speed, true, false, 1},
    VarInfo{"ZULU TIME", Var::ZuluTime, Dim::Time, false, false, 1},
    VarInfo{"ZULU DAY OF YEAR", Var::ZuluDayOfYear, Dim::Count, false, false, 1},
    VarInfo{"ZULU YEAR", Var::ZuluYear, Dim::Count, false, false, 1},
    VarInfo{"LIGHT STATES", Var::LightStates, Dim::Count, false, false, 1},
    VarInfo{"LIGHT ON STATES", Var::LightOnStates, Dim::Count, false, false, 1},
    VarInfo{"STATIC CG TO GROUND", Var::StaticCgToGround, Dim::Length, false, false, 1},
    VarInfo{"STATIC PITCH", Var::StaticPitch, Dim::Angle, false, false, 1},
    VarInfo{"SPOILERS HANDLE POSITION", Var::SpoilersHandle, Dim::Percent, true, false, 1},
    VarInfo{"GENERAL ENG THROTTLE LEVER POSITION", Var::ThrottleLever, Dim::Percent, true, true, 1},
    VarInfo{"FLAPS HANDLE PERCENT", Var::FlapsHandlePercent, Dim::Percent, false, false, 1},
    VarInfo{"GEAR HANDLE POSITION", Var::GearHandlePosition, Dim::Count, false, false, 1},
    VarInfo{"GENERAL ENG COMBUSTION", Var::EngCombustion, Dim::Count, false, true, 1},
};

struct UnitInfo {
    std::string_view name;  // lower case
    Dim dim;
    // The base unit of a dimension is the one with factor 1 here: degrees, feet, knots, percent
    // and seconds. With 0.3048 for meters, 1000 feet reads as 304.8.
    double perBase;  // value in this unit = base value * perBase
};

constexpr double kDegToRad = std::numbers::pi / 180.0;

// Spellings must be lower case with single blanks to match what normalise returns. Each spelling
// is its own row, so singular and plural need separate entries. For "position 16k" the factor
// turns 100 percent into 16383.
constexpr std::array kUnits{
    UnitInfo{"degree", Dim::Angle, 1},
    UnitInfo{"degrees", Dim::Angle, 1},
    UnitInfo{"radian", Dim::Angle, kDegToRad},
    UnitInfo{"radians", Dim::Angle, kDegToRad},
    UnitInfo{"feet", Dim::Length, 1},
    UnitInfo{"foot", Dim::Length, 1},
    UnitInfo{"meter", Dim::Length, 0.3048},
    UnitInfo{"meters", Dim::Length, 0.3048},
    UnitInfo{"metre", Dim::Length, 0.3048},
    UnitInfo{"metres", Dim::Length, 0.3048},
    UnitInfo{"knot", Dim::Speed, 1},
    UnitInfo{"knots", Dim::Speed, 1},
    UnitInfo{"feet per second", Dim::Speed, kFeetPerSecondPerKnot},
    UnitInfo{"feet/second", Dim::Speed, kFeetPerSecondPerKnot},
    UnitInfo{"feet per minute", Dim::Speed, kFeetPerSecondPerKnot * 60.0},
    UnitInfo{"feet/minute", Dim::Speed, kFeetPerSecondPerKnot * 60.0},
    UnitInfo{"meters per second", Dim::Speed, 1852.0 / 3600.0},
    UnitInfo{"meter per second", Dim::Speed, 1852.0 / 3600.0},
    UnitInfo{"percent", Dim::Percent, 1},
    UnitInfo{"percent over 100", Dim::Percent, 0.01},
    UnitInfo{"position 16k", Dim::Percent, 163.83},
    UnitInfo{"bool", Dim::Count, 1},
    UnitInfo{"mask", Dim::Count, 1},
    UnitInfo{"number", Dim::Count, 1},
    UnitInfo{"enum", Dim::Count, 1},
    UnitInfo{"flags", Dim::Count, 1},
    UnitInfo{"seconds", Dim::Time, 1},
    UnitInfo{"second", Dim::Time, 1},
    UnitInfo{"minutes", Dim::Time, 1.0 / 60.0},
    UnitInfo{"hours", Dim::Time, 1.0 / 3600.0},
};

// Covers the ten lowest bits of the light mask.
constexpr std::uint32_t kAllLights = 0x03FF;

// The order must follow the values of ClientEvent: findClientEvent casts a position in this table
// to the enum, and clientEventName uses the enum as a position. Inserting a name in the middle
// without the same change to the enum shifts every later event.
constexpr std::array<std::string_view, 17> kClientEventNames{
    "BEACON_LIGHTS_SET", "NAV_LIGHTS_SET",   "TAXI_LIGHTS_SET",
    "STROBES_SET",       "LANDING_LIGHTS_SET", "CABIN_LIGHTS_SET",
    "LOGO_LIGHTS_SET",   "ALL_LIGHTS_TOGGLE", "FREEZE_LATITUDE_LONGITUDE_SET",
    "FREEZE_ALTITUDE_SET", "FREEZE_ATTITUDE_SET", "FLAPS_SET",
    "SPOILERS_SET",      "GEAR_SET",         "ENGINE_AUTO_START",
    "ENGINE_AUTO_SHUTDOWN", "THROTTLE_SET",
};

// Here the enum value stands next to its name, so the order of rows is free. Names must be upper
// case for findSystemEvent to match them.
constexpr std::array<std::pair<std::string_view, SystemEvent>, 7> kSystemEvents{{
    {"SIM", SystemEvent::Sim},
    {"OBJECTADDED", SystemEvent::ObjectAdded},
    {"OBJECTREMOVED", SystemEvent::ObjectRemoved},
    {"FRAME", SystemEvent::Frame},
    {"POSITIONCHANGED", SystemEvent::PositionChanged},
    {"FLIGHTLOADED", SystemEvent::FlightLoaded},
    {"1SEC", SystemEvent::OneSecond},
}};

// Upper or lower case copy with surrounding blanks removed and inner runs of blanks made one.
std::string normalise(std::string_view text, bool upper) {
    std::string out;
    bool blank = false;
    for (char ch : text) {
        // The cast matters because toupper and tolower are undefined for negative values, which a
        // plain char above 127 can have.
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\t') {
            // A blank is only remembered here and is written when the next visible character
            // arrives, so trailing blanks never reach the result. While the output is still empty
            // nothing is remembered, which drops leading ones. " Plane  Altitude " becomes "PLANE
            // ALTITUDE".
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(static_cast<char>(upper ? std::toupper(c) : std::tolower(c)));
    }
    return out;
}

// Returns the value in the unit the object stores, not the one the client asked for; packBlock
// applies the datum's factor afterwards.
double readNumber(Var var, int index, const Object& o, const WorldView& w) {
    using namespace std::chrono;
    switch (var) {
    case Var::SimOnGround: return o.onGround ? 1 : 0;
    case Var::Latitude: return o.latitude;
    case Var::Longitude: return o.longitude;
    case Var::Pitch: return o.pitch;
    case Var::Bank: return o.bank;
    case Var::HeadingTrue: return o.heading;
    case Var::Altitude: return o.altitude;
    case Var::AltAboveGround: return o.altitude - w.groundElevation;
    case Var::GroundAltitude: return w.groundElevation;
    case Var::VerticalSpeed: return o.verticalSpeed;
    case Var::AirspeedTrue:
    case Var::GroundVelocity: return o.airspeed;
    case Var::ZuluTime: {
        // The remainder keeps the sign of the dividend, so a time before the epoch needs a day
        // added: -1 gives -1 and then 86399.
        const std::int64_t s = w.zuluTime % 86400;
        return static_cast<double>(s < 0 ? s + 86400 : s);
    }
    case Var::ZuluDayOfYear:
    case Var::ZuluYear: {
        // floor rounds towards earlier days, also for negative times, where a plain truncating
        // cast would land a day late.
        const sys_days day = floor<days>(sys_seconds{seconds{w.zuluTime}});
        const year_month_day ymd{day};
        if (var == Var::ZuluYear) return static_cast<int>(ymd.year());
        // The difference is zero on the first of January, so one is added to count from 1; 31
        // December of a leap year gives 366.
        return static_cast<double>((day - sys_days{ymd.year() / January / 1}).count() + 1);
    }
    case Var::LightStates:
    case Var::LightOnStates: return o.lights;
    case Var::StaticCgToGround: return o.staticCgHeight;
    case Var::StaticPitch: return o.staticPitch;
    case Var::SpoilersHandle: return o.spoilers;
    // Indices count from 1 and the array from 0. resolveDatum guarantees 1 to 4 for indexed
    // variables, so a Datum built any other way must keep to that range.
    case Var::ThrottleLever: return o.throttle[index - 1];
    case Var::FlapsHandlePercent: return o.flaps;
    case Var::GearHandlePosition: return o.gearDown ? 1 : 0;
    case Var::EngCombustion: return o.enginesRunning ? 1 : 0;
    default: return 0;
    }
}

// Returns a reference into the object, so it is valid only while the object and that string stay
// unchanged.
const std::string& readText(Var var, const Object& o) {
    switch (var) {
    case Var::AtcModel: return o.atcModel;
    case Var::AtcId: return o.atcId;
    default: return o.title;
    }
}

// Expects v already converted to the stored unit and is the counterpart of readNumber for the
// settable variables. True airspeed and ground velocity share one field, so setting either changes
// both.
void writeNumber(Var var, int index, Object& o, double v) {
    switch (var) {
    case Var::Latitude: o.latitude = v; break;
    case Var::Longitude: o.longitude = v; break;
    case Var::Pitch: o.pitch = v; break;
    case Var::Bank: o.bank = v; break;
    case Var::HeadingTrue: o.heading = v; break;
    case Var::Altitude: o.altitude = v; break;
    case Var::VerticalSpeed: o.verticalSpeed = v; break;
    case Var::AirspeedTrue:
    case Var::GroundVelocity: o.airspeed = v; break;
    case Var::SpoilersHandle: o.spoilers = v; break;
    case Var::ThrottleLever: o.throttle[index - 1] = v; break;
    default: break;
    }
}

// Tells unpackBlock which writes change position or attitude and therefore call for a new ground
// check. Speeds, spoilers and throttle do not.
bool isPose(Var var) {
    switch (var) {
    case Var::Latitude:
    case Var::Longitude:
    case Var::Pitch:
    case Var::Bank:
    case Var::HeadingTrue:
    case Var::Altitude: return true;
    default: return false;
    }
}

// Converts with truncation towards zero and saturation at the limits of the type: 12.9 gives 12,
// -12.9 gives -12, and 1e12 as a 32-bit value gives 2147483647.
template <class Int>
Int toInteger(double v) {
    // NaN fails both limit comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    const double t = std::trunc(v);
    if (t <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    // The largest 64-bit integer is not exact as a double and rounds up to 2^63, which no longer
    // fits. Using >= instead of > catches that value before the cast.
    if (t >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(t);
}

// Copies bytes rather than storing through a typed pointer, because fields are packed without
// padding: a Float64 after an Int32 starts at offset 4.
template <class T>
void appendRaw(std::vector<std::byte>& out, T value) {
    const auto at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

// The source may be unaligned, for the same reason as in appendRaw.
template <class T>
T readRaw(const std::byte* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// The data word is read as signed, so 0xFFFFFFFF counts as -1 and becomes 0, while 20000 becomes
// 16383.
std::uint32_t eventFraction16k(std::uint32_t data) {
    const auto v = static_cast<std::int32_t>(data);
    return static_cast<std::uint32_t>(std::clamp(v, 0, 16383));
}

}  // namespace

// Gives the bytes a field takes in a data block. Zero means the length depends on the text, which
// fixedBlockSize and packBlock both test for.
std::size_t datumSize(ScDataType type) {
    switch (type) {
    case ScDataType::Int32:
    case ScDataType::Float32: return 4;
    case ScDataType::Int64:
    case ScDataType::Float64: return 8;
    case ScDataType::String8: return 8;
    case ScDataType::String32: return 32;
    case ScDataType::String64: return 64;
    case ScDataType::String128: return 128;
    case ScDataType::String256: return 256;
    case ScDataType::String260: return 260;
    case ScDataType::StringV: return 0;
    }
    return 0;
}

// Relies on the text types being contiguous in the enum, from String8 to StringV.
bool isTextType(ScDataType type) {
    return type >= ScDataType::String8 && type <= ScDataType::StringV;
}

// Turns a client's name, unit and type into a Datum with a ready conversion factor. On failure
// badArg tells which argument was at fault: 2 for the name, 3 for the units, 4 for the type. The
// Datum may be partly filled by then, so it is usable only when None is returned.
ScException resolveDatum(const char* name, const char* units, ScDataType type, Datum& out, std::uint32_t& badArg) {
    if (type < ScDataType::Int32 || type > ScDataType::StringV) {
        badArg = 4;
        return ScException::DataTypeMismatch;
    }
    std::string key = normalise(name ? name : "", true);
    int index = 0;
    if (const auto colon = key.find(':'); colon != std::string::npos) {
        const std::string digits = key.substr(colon + 1);
        // Normalised again to remove a blank left before the colon. A blank after the colon stays
        // in the digits, so "X: 2" is refused, as are ":0" and ":12".
        key = normalise(key.substr(0, colon), true);
        if (digits.size() != 1 || digits[0] < '1' || digits[0] > '4') {
            badArg = 2;
            return ScException::NameUnrecognized;
        }
        index = digits[0] - '0';
    }
    const auto* info = std::find_if(kVars.begin(), kVars.end(), [&](const VarInfo& v) { return v.name == key; });
    if (info == kVars.end() || (index != 0 && !info->indexed)) {
        badArg = 2;
        return ScException::NameUnrecognized;
    }
    if (info->indexed && index == 0) index = 1;
    out = Datum{};
    out.name = name;
    out.units = units ? units : "";
    out.var = info->var;
    out.dim = info->dim;
    out.index = index;
    out.type = type;
    out.settable = info->settable;
    // Text variables return before the unit lookup, so whatever unit was given is kept but not
    // checked.
    if (info->dim == Dim::Text) {
        if (!isTextType(type)) {
            badArg = 4;
            return ScException::DataTypeMismatch;
        }
        return ScException::None;
    }
    if (isTextType(type)) {
        badArg = 4;
        return ScException::DataTypeMismatch;
    }
    const std::string unit = normalise(out.units, false);
    const auto* u = std::find_if(kUnits.begin(), kUnits.end(), [&](const UnitInfo& i) { return i.name == unit; });
    // A known unit of another dimension is refused as well, such as feet for a latitude.
    if (u == kUnits.end() || u->dim != info->dim) {
        badArg = 3;
        return ScException::UnitUnrecognized;
    }
    // The factor leads straight from the stored value to the requested unit. For VERTICAL SPEED in
    // feet per minute it is about 101.27 / 1.6878 = 60, so a stored 10 reads as 600.
    out.perBase = u->perBase / info->storagePerBase;
    return ScException::None;
}

// Returns no value as soon as one field has variable length; an empty definition has size 0.
std::optional<std::size_t> fixedBlockSize(const std::vector<Datum>& def) {
    std::size_t size = 0;
    for (const Datum& d : def) {
        const std::size_t s = datumSize(d.type);
        if (s == 0) return std::nullopt;
        size += s;
    }
    return size;
}

// Appends the fields in definition order without padding and leaves what is already in the buffer
// in place.
void packBlock(const std::vector<Datum>& def, const Object& object, const WorldView& world,
               std::vector<std::byte>& out) {
    for (const Datum& d : def) {
        if (d.dim == Dim::Text) {
            const std::string& text = readText(d.var, object);
            const std::size_t fixed = datumSize(d.type);
            const std::size_t at = out.size();
            if (fixed == 0) {
                // resize fills new bytes with zero, so the extra one serves as the terminator.
                out.resize(at + text.size() + 1);
                std::memcpy(out.data() + at, text.data(), text.size());
            } else {
                out.resize(at + fixed);
                // Shorter text keeps the zero bytes from resize as padding; longer text is cut to
                // the field.
                std::memcpy(out.data() + at, text.data(), std::min(text.size(), fixed));
            }
            continue;
        }
        const double v = readNumber(d.var, d.index, object, world) * d.perBase;
        switch (d.type) {
        case ScDataType::Int32: appendRaw(out, toInteger<std::int32_t>(v)); break;
        case ScDataType::Int64: appendRaw(out, toInteger<std::int64_t>(v)); break;
        case ScDataType::Float32: appendRaw(out, static_cast<float>(v)); break;
        // Only Float64 gets here, since resolveDatum refuses text types for numeric variables.
        default: appendRaw(out, v); break;
        }
    }
}

// Writes a packed block into the object, the reverse of packBlock. There is no length parameter,
// so the caller must make sure that data holds the full size of the definition.
ScException unpackBlock(const std::vector<Datum>& def, const std::byte* data, Object& object, double groundElevation,
                        bool& moved, std::uint32_t& badIndex) {
    // Every field is checked before the first write, so a refused block leaves the object
    // untouched. The reported index counts from 1.
    for (std::size_t i = 0; i < def.size(); ++i) {
        if (!def[i].settable) {
            badIndex = static_cast<std::uint32_t>(i + 1);
            return ScException::DataNotSettable;
        }
    }
    moved = false;
    for (const Datum& d : def) {
        double v = 0;
        switch (d.type) {
        case ScDataType::Int32: v = readRaw<std::int32_t>(data); break;
        case ScDataType::Int64: v = static_cast<double>(readRaw<std::int64_t>(data)); break;
        case ScDataType::Float32: v = readRaw<float>(data); break;
        default: v = readRaw<double>(data); break;
        }
        data += datumSize(d.type);
        // Dividing undoes the factor used for reading: 600 feet per minute / 60 stores 10 feet per
        // second.
        writeNumber(d.var, d.index, object, v / d.perBase);
        moved = moved || isPose(d.var);
    }
    // Done after the loop so that the check sees the final altitude, wherever it stands in the
    // definition.
    if (moved) settleOnGround(object, groundElevation);
    return ScException::None;
}

// Updates only the flag, never the altitude, and leaves the user's object alone. One foot of
// tolerance is allowed: with ground at 500 and a static height of 6, altitudes up to 507 count as
// on the ground.
void settleOnGround(Object& object, double groundElevation) {
    if (object.isUser) return;
    object.onGround = object.altitude - groundElevation <= object.staticCgHeight + 1.0;
}

std::optional<ClientEvent> findClientEvent(std::string_view name) {
    const std::string key = normalise(name, true);
    for (std::size_t i = 0; i < kClientEventNames.size(); ++i) {
        if (kClientEventNames[i] == key) return static_cast<ClientEvent>(i);
    }
    return std::nullopt;
}

const char* clientEventName(ClientEvent event) {
    // The names are string literals, so data() is null-terminated. The event must be one from the
    // table, as the index is not checked.
    return kClientEventNames[static_cast<std::size_t>(event)].data();
}

void applyClientEvent(Object& o, ClientEvent event, std::uint32_t data) {
    const bool on = data != 0;
    // Sets or clears a single bit and leaves the other lights as they are; any non-zero data means
    // on.
    const auto light = [&](std::uint32_t bit) { o.lights = on ? (o.lights | bit) : (o.lights & ~bit); };
    // Scales the clamped value to percent, the unit the object stores: 16383 gives 100 and 4096
    // gives about 25.
    const double fraction = eventFraction16k(data) * 100.0 / 16383.0;
    switch (event) {
    case ClientEvent::BeaconLightsSet: light(ScLightBeacon); break;
    case ClientEvent::NavLightsSet: light(ScLightNav); break;
    case ClientEvent::TaxiLightsSet: light(ScLightTaxi); break;
    case ClientEvent::StrobesSet: light(ScLightStrobe); break;
    case ClientEvent::LandingLightsSet: light(ScLightLanding); break;
    case ClientEvent::CabinLightsSet: light(ScLightCabin); break;
    case ClientEvent::LogoLightsSet: light(ScLightLogo); break;
    // Inverts each light separately, so a mixed state stays mixed: 0x0001 becomes 0x03FE. The data
    // word plays no part, nor does it for the two engine events.
    case ClientEvent::AllLightsToggle: o.lights ^= kAllLights; break;
    case ClientEvent::FreezeLatLonSet: o.frozenLatLon = on; break;
    case ClientEvent::FreezeAltitudeSet: o.frozenAltitude = on; break;
    case ClientEvent::FreezeAttitudeSet: o.frozenAttitude = on; break;
    case ClientEvent::FlapsSet: o.flaps = fraction; break;
    case ClientEvent::SpoilersSet: o.spoilers = fraction; break;
    case ClientEvent::GearSet: o.gearDown = on; break;
    case ClientEvent::EngineAutoStart: o.enginesRunning = true; break;
    case ClientEvent::EngineAutoShutdown: o.enginesRunning = false; break;
    case ClientEvent::ThrottleSet:
        // The event carries no engine index, so all levers move together.
        for (double& t : o.throttle) t = fraction;
        break;
    }
}

// Ignores case and surplus blanks, so " 1sec " finds the one-second event; an unknown name gives
// no value.
std::optional<SystemEvent> findSystemEvent(std::string_view name) {
    const std::string key = normalise(name, true);
    for (const auto& [n, e] : kSystemEvents) {
        if (n == key) return e;
    }
    return std::nullopt;
}

}  // namespace vrx::simemu
