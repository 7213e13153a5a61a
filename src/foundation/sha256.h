// SHA-256 of a byte stream, fed in pieces, and its lower-case hexadecimal text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vrx {

class Sha256 {
public:
    Sha256();
    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest as 64 lower-case hexadecimal digits; the object is used up afterwards.
    std::string hexDigest();

private:
    void lf_block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_buffer{};
    std::size_t m_buffered = 0;
    std::uint64_t m_totalBytes = 0;
};

// The digest of the bytes as 64 lower-case hexadecimal digits.
std::string gf_sha256Hex(std::string_view bytes);

}  // namespace vrx
