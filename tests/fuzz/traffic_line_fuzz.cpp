// Any datagram through the traffic line reader: no crash, no undefined behaviour, no leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "link/link.h"
#include "support/fake_airports.h"
#include "traffic/traffic.h"

namespace {

vrx::TrafficReader& lf_reader() {
    static vrx::TrafficReader* reader = [] {
        // Wide open filters, so that the fuzzer reaches every step of a line.
        vrx::fake::setParkAirport("EGLL", {51.47, -0.4543}, 83.0);
        vrx::g_trafficRadiusNm = 30000.0;
        static vrx::TrafficReader r;
        r.userPosition.set({51.47, -0.4543});
        r.parkAirportElevation.set(83.0);
        r.collectCallsigns = true;
        std::lock_guard lock(vrx::g_trafficQueueMutex);
        vrx::g_acceptTraffic = true;
        return &r;
    }();
    return *reader;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vrx::TrafficReader& reader = lf_reader();
    // As the receive loop does: at most the buffer less one byte, a NUL behind it.
    if (size >= vrx::UdpReader::BUFFER_SIZE) size = vrx::UdpReader::BUFFER_SIZE - 1;
    std::memcpy(reader.buffer.data(), data, size);
    reader.buffer[size] = '\0';
    reader.datagram = std::string_view(reader.buffer.data(), std::strlen(reader.buffer.data()));
    reader.processDatagram();
    std::lock_guard lock(vrx::g_trafficQueueMutex);
    vrx::g_trafficQueue.clear();
    if (reader.seenCallsigns.size() > 1000) reader.seenCallsigns.clear();
    return 0;
}
