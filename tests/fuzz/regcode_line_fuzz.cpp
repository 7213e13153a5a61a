// tarnwick-fakes: airports
// The line rule of the registration-code text files: any bytes in, at most one entry out, never a
// crash; an appended entry holds sorted, distinct registrations, each of 1 to 12 characters unless
// the line named just one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "liveries/liveries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::vector<vrx::RegcodeEntry> entries;
    bool result = true;
    vrx::gf_parseRegcodeLine("fuzz.TXT", entries, result, line);
    if (entries.size() > 1) {
        std::abort();
    }
    if (!entries.empty()) {
        const auto& regs = entries.front().regcodes;
        for (std::size_t i = 0; i < regs.size(); ++i) {
            if (regs.size() > 1 && (regs[i].empty() || regs[i].size() > 12)) {
                std::abort();
            }
            if (i > 0 && !(regs[i - 1] < regs[i])) {
                std::abort();  // sorted, without duplicates
            }
        }
    }
    return 0;
}
