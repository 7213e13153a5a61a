// The reader of RealTraffic's weather datagrams (UDP 49004): a JSON object whose "QNH" gives the
// local pressure, published in whole hectopascals.
#pragma once

#include <atomic>
#include <cstdint>

#include "link/udp_reader.h"

namespace vrx {

class WeatherReader : public UdpReader {
public:
    // Reads "QNH" and publishes it; never lets a standard exception out.
    void processDatagram() override;
    // "QNH Reader has stopped".
    void onStopped() override;

    // The value this reader published last (hPa); 1013 after a reset.
    std::atomic<int> lastQnh{1013};
};

extern WeatherReader g_weatherReader;

// The QNH in use (hPa): 1013 until the weather datagrams give another value.
extern std::atomic<int> g_qnhHpa;

// The thread body of the weather reader (detached; port 49004 in the program).
void lf_weatherReaderThread(std::uint16_t port);

}  // namespace vrx
