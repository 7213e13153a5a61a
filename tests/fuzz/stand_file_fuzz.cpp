// tarnwick-fakes: liveries
// Any text as the park airport's stand file, and the text after its first form feed as its learned
// file: stands or an error message out; no crash, no undefined behaviour, no leak.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "airports/airports.h"
#include "support/fake_liveries.h"

namespace {

void lf_write(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

const std::filesystem::path& lf_standFile()
{
    static const std::filesystem::path path = [] {
        std::filesystem::create_directories(vrx::g_myOrbxFolder);
        std::filesystem::create_directories(vrx::g_learnedSimaddonFolder);
        std::lock_guard lock(vrx::g_parkAirportMutex);
        vrx::g_parkAirportIcao = "FUZZ";
        return vrx::g_myOrbxFolder / "FUZZ.xml";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find('\f');
    lf_write(lf_standFile(), text.substr(0, split));
    const std::filesystem::path learned = vrx::g_learnedSimaddonFolder / "FUZZ.xml";
    if (split == std::string_view::npos) {
        std::filesystem::remove(learned);
    } else {
        lf_write(learned, text.substr(split + 1));
    }
    vrx::fake::resetLiveries();
    vrx::fake::liveries().dbase["G-EUPA"] = vrx::DbaseRecord{"BAW", "A320", "SHT", false};
    vrx::g_stands.clear();
    vrx::ApfInfo info;
    vrx::QualityFactor qf;
    try {
        const std::string message = vrx::gf_readApf(lf_standFile().string(), info, qf);
        if (message.empty() && vrx::g_stands.empty()) {
            __builtin_trap();  // success claimed without a stand
        }
        for (const vrx::Stand& stand : vrx::g_stands) {
            for (const std::int32_t n : stand.adjacent) {
                if (n < 1 || n > static_cast<std::int32_t>(vrx::g_stands.size()) || n == stand.number) __builtin_trap();
            }
        }
        (void)vrx::lf_qualityText(vrx::lf_QualityFactor());
    } catch (const vrx::UserErrorException&) {
        // 65 and 94: the file's own errors.
    }
    return 0;
}
