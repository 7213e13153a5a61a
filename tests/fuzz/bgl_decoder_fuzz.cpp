// tarnwick-fakes: liveries
// Any bytes as a BGL file through the airport decoder: no read outside the file, no crash, no
// undefined behaviour, no leak; a file cut short or hostile ends with BglReadError alone, and every
// decoded stand keeps the decoder's rules (unique ids, radius bounds, possible positions).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "airports/scan_internal.h"

namespace {

struct CheckingSink : vrx::BglAirportSink {
    bool link(vrx::AirportFile& airport, std::int32_t& count, const std::string& path) override
    {
        airport.bglPath = path;
        count = 0;
        return false;
    }
    void finish(vrx::AirportFile& airport, bool, std::int32_t) override
    {
        if (airport.icao.size() != 4 || airport.airportName.size() > 3 * vrx::BGL_MAX_NAME) std::abort();
        std::set<std::string> ids;
        for (const vrx::Stand& stand : airport.stands) {
            if (!ids.insert(stand.id).second) std::abort();
            if (!vrx::gf_isPossibleBglPosition(stand.lat, stand.lon)) std::abort();
            const double metres = stand.radius * 1852.0;
            if (!stand.heli && !(metres > 0.999 && metres < 200.001)) std::abort();
            if (stand.renamedDuplicate) std::abort();
        }
        if (airport.altitude < -20 || airport.altitude > 10000) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const vrx::BglWords words =
        vrx::BglWords::fromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckingSink sink;
    try {
        vrx::lf_decodeBglWords(words, "fuzz.bgl", sink);
    } catch (const vrx::BglReadError&) {
    }
    std::lock_guard lock(vrx::g_scanLogMutex);
    vrx::g_scanLog.clear();
    return 0;
}
