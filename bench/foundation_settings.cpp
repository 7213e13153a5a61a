// The cost of the log writers and of the settings file: one log entry (flushed at once), one
// setting saved into a complete parameters.xml (load, change, write a temporary file, flush it to
// disk, rename), and the whole settings load at start-up. Everything lives in a temporary folder.
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "foundation/foundation.h"
#include "support/fake_shell.h"

namespace {

namespace fs = std::filesystem;

class TempSettings {
public:
    TempSettings()
    {
        m_root = fs::temp_directory_path() / ("tarnwick_bench_settings_" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "Tarnwick_P3D");
        m_previous = fs::current_path();
        fs::current_path(m_root);
        ::setenv("TARNWICK_APPDATA", m_root.c_str(), 1);
        vrx::gf_resetDataFolders();
        vrx::testing::FakeShell::instance().reset();
        vrx::gf_openLog();
        vrx::gf_readParameters();  // a complete parameters.xml
    }
    ~TempSettings()
    {
        vrx::gf_closeLog();
        fs::current_path(m_previous);
        fs::remove_all(m_root);
    }
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;

private:
    fs::path m_root;
    fs::path m_previous;
};

void BM_LogLine(benchmark::State& state)
{
    TempSettings settings;
    const std::string text(80, 'x');
    for (auto _ : state) {
        vrx::gf_logLine(text);
    }
}
BENCHMARK(BM_LogLine);

void BM_SaveOneSetting(benchmark::State& state)
{
    TempSettings settings;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        vrx::WEEK.value = on;
        vrx::WEEK.save();
    }
}
BENCHMARK(BM_SaveOneSetting)->Unit(benchmark::kMicrosecond);

void BM_ReadParameters(benchmark::State& state)
{
    TempSettings settings;
    for (auto _ : state) {
        vrx::gf_readParameters();
    }
}
BENCHMARK(BM_ReadParameters)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
