// Whole-file byte reading shared by the text readers (internal to the foundation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string_view>

namespace vrx {

// The bytes of a stream from its position to its end.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;

    std::string_view view() const { return {data.get(), size}; }
};

// Reads every remaining byte; throws std::length_error when there are more than the readers' limit.
FileBytes gf_readRemainingBytes(std::istream& in);
// The readers' size limit now in force.
std::uint64_t gf_textFileLimit();

}  // namespace vrx
