// tarnwick-fakes: airports
// Any text as one aircraft.cfg, read by the aircraft.cfg reader and, as a file of the IVAO set, by
// the IVAO reader: no crash, no undefined behaviour, no leak; every record made is a usable livery
// and every task ends its count.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/foundation.h"
#include "liveries/liveries.h"
#include "liveries/scan_internal.h"
#include "support/fake_shell.h"

namespace {

namespace fs = std::filesystem;

struct Files {
    fs::path cfg;
    fs::path ivao;
};

void lf_place(const fs::path& folder)
{
    fs::create_directories(folder / "model");
    fs::create_directories(folder / "texture");
    fs::create_directories(folder / "texture.1");
    std::ofstream(folder / "B738.air") << "air";
}

const Files& lf_files()
{
    static const Files files = [] {
        const fs::path base = fs::temp_directory_path() / ("tarnwick_cfg_fuzz_" + std::to_string(::getpid()));
        Files made{base / "plane" / "aircraft.cfg", base / "IVAO_MTL" / "IVAO_B738" / "aircraft.cfg"};
        lf_place(made.cfg.parent_path());
        lf_place(made.ivao.parent_path());
        vrx::g_validModels = {"A320", "B738", "B744"};
        vrx::g_modelFixes = {{"B737-800", "B738"}};
        vrx::g_pvtFixes = {"PRV"};
        vrx::g_icaoAirlines = {"AAL", "BAW", "DLH", "PVT", "ZZZ"};
        vrx::g_dontUseTitles = {"don't use"};
        vrx::testing::FakeShell::instance().reset();
        static const fs::path removed = base;
        std::atexit([] {
            std::error_code error;
            fs::remove_all(removed, error);
        });
        return made;
    }();
    return files;
}

void lf_check(const std::list<vrx::LiveryData>& records)
{
    for (const vrx::LiveryData& record : records) {
        if (!vrx::g_icaoAirlines.contains(record.airline) || !vrx::g_validModels.contains(record.type) ||
            record.title.empty() || record.atc_id.size() > 12 || record.priority != 1 ||
            vrx::lf_isDontUseTitle(record.title)) {
            __builtin_trap();
        }
    }
}

void lf_read(const fs::path& file, std::string_view text, bool ivao)
{
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    vrx::g_runningTasks.fetch_add(1);
    try {
        lf_check(ivao ? vrx::lf_searchIvaoLiveriesinFile(1, file) : vrx::lf_searchLiveriesinFile(1, file));
    } catch (const std::exception&) {
        // A failing file-system query ends a task with its exception; the count is ended all the same.
    }
    if (vrx::g_runningTasks.load() != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Files& files = lf_files();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    lf_read(files.cfg, text, false);
    lf_read(files.ivao, text, true);
    vrx::gf_clearScanCollections();
    vrx::g_dontUseTitles = {"don't use"};
    vrx::testing::FakeShell::instance().reset();
    return 0;
}
