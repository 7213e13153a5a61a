// Reading 10 MB text files of each encoding into UTF-8 lines, next to reading the same bytes raw
// with std::ifstream. The files are made in a temporary folder of their own.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/foundation.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t k_size = 10 * 1024 * 1024;

// Lines such as aircraft.cfg and scenery lists hold: keys, values, paths, some blank lines,
// 4 to 90 characters, CR LF line ends; a few characters beyond ASCII.
std::u16string sampleText()
{
    std::mt19937 generator(42);
    const std::vector<std::u16string> pieces = {u"title=", u"Boeing 737-800 ", u"atc_airline=", u"Lufthansa",
                                                u"texture=", u"ui_variation=", u"Scenery\\World\\", u"Z\u00FCrich ",
                                                u"[fltsim.", u"]", u"atc_parking_codes=", u"DLH,BER ", u"1234567890"};
    std::u16string text;
    while (text.size() < k_size / 2) {
        const int count = static_cast<int>(generator() % 6);
        for (int i = 0; i < count; ++i) text += pieces[generator() % pieces.size()];
        text += u"\r\n";
    }
    return text;
}

std::string narrow(const std::u16string& text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (char16_t c : text) bytes += c < 0x80 ? static_cast<char>(c) : '?';
    return bytes;
}

std::string wide(const std::u16string& text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    bytes.reserve(2 + text.size() * 2);
    for (char16_t c : text) {
        const char high = static_cast<char>(c >> 8);
        const char low = static_cast<char>(c & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

struct Files {
    fs::path folder;
    fs::path ansi, utf8, utf16le, utf16be;

    Files()
    {
        folder = fs::temp_directory_path() / ("tarnwick_bench_textfile_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const std::u16string text = sampleText();
        const std::string eight = narrow(text);
        write(ansi = folder / "ansi.txt", eight.substr(0, k_size));
        write(utf8 = folder / "utf8.txt", ("\xEF\xBB\xBF" + eight).substr(0, k_size));
        write(utf16le = folder / "utf16le.txt", wide(text, false).substr(0, k_size));
        write(utf16be = folder / "utf16be.txt", wide(text, true).substr(0, k_size));
    }
    ~Files()
    {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    static void write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

Files& files()
{
    static Files instance;
    return instance;
}

void readLines(benchmark::State& state, const fs::path& path)
{
    for (auto _ : state) {
        std::vector<std::string> lines;
        if (!vrx::gf_readExtTextFileToStringVector(path, lines)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(lines.data());
        // Freeing the lines is the caller's work, not reading.
        state.PauseTiming();
        lines = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fs::file_size(path)));
}

void BM_raw_ifstream(benchmark::State& state)
{
    const fs::path& path = files().ansi;
    const std::size_t size = fs::file_size(path);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        auto buffer = std::make_unique_for_overwrite<char[]>(size);
        in.read(buffer.get(), static_cast<std::streamsize>(size));
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_raw_ifstream)->Unit(benchmark::kMillisecond);

// The same bytes read line by line with std::ifstream and std::getline, without any decoding.
void BM_getline_ifstream(benchmark::State& state)
{
    const fs::path& path = files().ansi;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
        benchmark::DoNotOptimize(lines.data());
        state.PauseTiming();
        lines = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_getline_ifstream)->Unit(benchmark::kMillisecond);

// The floor of any reader that hands out one std::string per line: the same lines made from bytes
// already in memory, without reading the file.
void BM_lines_from_memory(benchmark::State& state)
{
    const fs::path& path = files().ansi;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        std::vector<std::string> lines;
        lines.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
        std::size_t start = 0;
        while (start < bytes.size()) {
            std::size_t end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            std::size_t stop = end;
            if (stop > start && bytes[stop - 1] == '\r') --stop;
            lines.emplace_back(bytes.data() + start, stop - start);
            start = end + 1;
        }
        benchmark::DoNotOptimize(lines.data());
        state.PauseTiming();
        lines = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_lines_from_memory)->Unit(benchmark::kMillisecond);

void BM_read_ANSI(benchmark::State& state) { readLines(state, files().ansi); }
BENCHMARK(BM_read_ANSI)->Unit(benchmark::kMillisecond);
void BM_read_UTF8_with_BOM(benchmark::State& state) { readLines(state, files().utf8); }
BENCHMARK(BM_read_UTF8_with_BOM)->Unit(benchmark::kMillisecond);
void BM_read_Unicode(benchmark::State& state) { readLines(state, files().utf16le); }
BENCHMARK(BM_read_Unicode)->Unit(benchmark::kMillisecond);
void BM_read_Unicode_big_endian(benchmark::State& state) { readLines(state, files().utf16be); }
BENCHMARK(BM_read_Unicode_big_endian)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
