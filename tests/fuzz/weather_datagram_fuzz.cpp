// Any datagram through the weather reader: no crash, no undefined behaviour, no leak, and the QNH
// in use always a whole number of hectopascals within the accepted range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "link/link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vrx::WeatherReader reader;
    if (size >= vrx::UdpReader::BUFFER_SIZE) size = vrx::UdpReader::BUFFER_SIZE - 1;
    std::memcpy(reader.buffer.data(), data, size);
    reader.buffer[size] = '\0';
    reader.datagram = std::string_view(reader.buffer.data(), std::strlen(reader.buffer.data()));
    reader.processDatagram();
    const int qnh = vrx::g_qnhHpa;
    if (qnh < 930 || qnh > 1080) std::abort();
    return 0;
}
