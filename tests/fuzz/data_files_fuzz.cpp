// tarnwick-fakes: airports
// Whole data files through their real readers: the first byte picks the reader, the rest is the
// file. The database, AIG-regcodes.xml, the saved livery list and a regcode text file: no crash, no
// undefined behaviour, no leak; only the readers' own errors leave them, and what they keep is usable.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "liveries/liveries.h"
#include "support/fake_shell.h"

namespace {

namespace fs = std::filesystem;

// The readers use the program's folders, relative to the working folder (the fuzz build folder
// when tools/fuzz.sh runs the target); the files written there are removed at the end.
void lf_prepareFolders()
{
    static const bool prepared = [] {
        fs::create_directories(vrx::g_myRegcodesFolder);
        fs::create_directories(vrx::g_liveriesScannedFile.parent_path());
        vrx::testing::FakeShell::instance().reset();
        std::atexit([] {
            std::error_code error;
            for (const fs::path& file :
                 {vrx::g_inputFolder / "temp2.xml", vrx::g_inputFolder / "AIG-regcodes.xml",
                  vrx::g_inputFolder / "AIG-regcodes0.xml", vrx::g_inputFolder / "AIG-regcodes00.xml",
                  vrx::g_liveriesScannedFile, vrx::g_myRegcodesFolder / "fuzz.TXT"}) {
                fs::remove(file, error);
            }
        });
        return true;
    }();
    (void)prepared;
}

void lf_write(const fs::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void lf_readDatabase(std::string_view bytes)
{
    const fs::path file = vrx::g_inputFolder / "temp2.xml";
    lf_write(file, bytes);
    try {
        vrx::gf_readDbaseFile(file);
    } catch (const vrx::UserErrorException&) {
        return;  // not XML, a required section empty
    } catch (const vrx::SysErrorException&) {
        return;  // publishers or wingspans
    }
    for (const auto& [reg, record] : vrx::g_dbase) {
        if (reg.size() > 24 || (!record.airl.empty() && record.airl.size() != 3) ||
            (!record.opr.empty() && record.opr.size() != 3)) {
            __builtin_trap();
        }
    }
    for (const auto& [type, half] : vrx::g_halfWingSpans) {
        if (!std::isfinite(half)) __builtin_trap();
    }
    for (const double half : vrx::g_categoryHalfWingSpans) {
        if (!std::isfinite(half)) __builtin_trap();
    }
    if (!std::isfinite(vrx::g_maxHalfWingSpan)) __builtin_trap();
}

void lf_readAig(std::string_view bytes)
{
    const fs::path file = vrx::g_inputFolder / "AIG-regcodes.xml";
    lf_write(file, bytes);
    std::vector<vrx::RegcodeEntry> entries;
    vrx::gf_readAigRegcodes(file, entries);
    for (const auto& entry : entries) {
        if (entry.title.empty()) __builtin_trap();
    }
}

void lf_readSavedList(std::string_view bytes)
{
    lf_write(vrx::g_liveriesScannedFile, bytes);
    try {
        vrx::gf_readLiveriesScanned();
    } catch (const vrx::UserErrorException&) {
        return;  // no <liveries>, no usable liv
    }
    for (const auto& livery : vrx::g_liveries) {
        if (livery.airline.empty() || livery.title.empty() || livery.priority != 0) __builtin_trap();
    }
}

void lf_readRegcodeText(std::string_view bytes)
{
    lf_write(vrx::g_myRegcodesFolder / "fuzz.TXT", bytes);
    std::vector<vrx::RegcodeEntry> entries;
    vrx::gf_readRegcodeTextFiles(vrx::g_myRegcodesFolder, entries);
    for (const auto& entry : entries) {
        for (const auto& regcode : entry.regcodes) {
            if (regcode.empty() || regcode.size() > 12) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    lf_prepareFolders();
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: lf_readDatabase(bytes); break;
    case 1: lf_readAig(bytes); break;
    case 2: lf_readSavedList(bytes); break;
    default: lf_readRegcodeText(bytes); break;
    }
    vrx::gf_clearDbase();
    vrx::g_liveries.clear();
    vrx::testing::FakeShell::instance().reset();
    return 0;
}
