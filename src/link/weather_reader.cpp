#include "link/weather_reader.h"

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "foundation/foundation.h"

namespace vrx {

WeatherReader g_weatherReader;
std::atomic<int> g_qnhHpa{1013};

namespace {

using Json = nlohmann::json;

constexpr std::int64_t kStandardQnh = 1013;
constexpr std::int64_t kLowestQnh = 930;
constexpr std::int64_t kHighestQnh = 1080;
// Hectopascals per hundredth of an inch of mercury.
constexpr double kHpaPerInHgHundredth = 0.33865307;

// Nearest whole number (a half away from zero), held within the 64-bit range.
std::int64_t lf_roundClamped(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kLimit = 9.2e18;
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::llround(value));
}

// No QNH in this datagram: null, an empty array or an empty object (or the key is absent).
bool lf_isEmptyQnh(const Json* qnh) {
    return qnh == nullptr || qnh->is_null() || ((qnh->is_array() || qnh->is_object()) && qnh->empty());
}

// The working value of a "QNH" that is present and not empty.
std::int64_t lf_qnhValue(const Json& qnh, std::string_view datagram) {
    if (qnh.is_number_unsigned()) {
        auto v = qnh.get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(v);
    }
    if (qnh.is_number_integer()) return qnh.get<std::int64_t>();
    if (qnh.is_number_float()) {
        // Taken in single precision first; a value beyond its range stays as large as it is.
        double v = qnh.get<double>();
        if (std::abs(v) > std::numeric_limits<float>::max()) return lf_roundClamped(v);
        return lf_roundClamped(static_cast<double>(static_cast<float>(v)));
    }
    if (qnh.is_string()) {
        try {
            return std::stoi(qnh.get<std::string>());
        } catch (const std::invalid_argument& e) {
            gf_logWarning(fmt::format("QNH string invalid arg: {}", e.what()));
        } catch (const std::out_of_range& e) {
            gf_logWarning(fmt::format("QNH string out of range: {}", e.what()));
        }
        return kStandardQnh;
    }
    gf_logLine(fmt::format("no QNH {}", datagram));
    return kStandardQnh;
}

void lf_publish(WeatherReader& reader, int qnh) {
    if (qnh == reader.lastQnh && qnh != kStandardQnh) return;
    reader.lastQnh = qnh;
    g_qnhHpa = qnh;
    g_qnh = qnh;
    LampState stale = LAMP_STALE;
    g_weatherLamp.compare_exchange_strong(stale, LAMP_RECEIVING);
    gf_requestRepaint(WindowBand::Information);
}

}  // namespace

void WeatherReader::processDatagram() {
    try {
        Json weather = Json::parse(datagram);
        const Json* qnh = nullptr;
        if (weather.is_object()) {
            auto found = weather.find("QNH");
            if (found != weather.end()) qnh = &*found;
        } else {
            qnh = &weather.at("QNH");  // raises the library's type error
        }
        if (lf_isEmptyQnh(qnh)) {
            gf_logLine(fmt::format("no QNH {}", datagram));
            return;
        }
        std::int64_t value = lf_qnhValue(*qnh, datagram);
        if (value > kHighestQnh) value = lf_roundClamped(static_cast<double>(value) * kHpaPerInHgHundredth);
        if (value < kLowestQnh || value > kHighestQnh) {
            gf_logLine(fmt::format("? Strange QNH {} found in {}", value, datagram));
            return;
        }
        lf_publish(*this, static_cast<int>(value));
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("Exception {}, in {}", e.what(), datagram));
    }
}

void WeatherReader::onStopped() { gf_logLine("QNH Reader has stopped"); }

void lf_weatherReaderThread(std::uint16_t port) { gf_runReaderThread(g_weatherReader, port, false); }

}  // namespace vrx
