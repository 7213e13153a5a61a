// The common receiver of RealTraffic's UDP datagrams: socket set-up, the receive loop with its
// repeat filter, the reader lamps of the main window and the reset of the reader state.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vrx {

// State of the Weather and Traffic lamps of the main window.
enum LampState : std::int32_t {
    LAMP_RECEIVING = 1,
    LAMP_STALE = 2,
    LAMP_OFF = 3,
};

inline constexpr std::uint16_t TRAFFIC_PORT = 49005;
inline constexpr std::uint16_t WEATHER_PORT = 49004;

class UdpReader {
public:
    static constexpr std::size_t BUFFER_SIZE = 16384;

    UdpReader() = default;
    UdpReader(const UdpReader&) = delete;
    UdpReader& operator=(const UdpReader&) = delete;
    virtual ~UdpReader();

    // Creates the UDP socket; SysErrorException 31 on failure.
    void open();
    // Binds to 127.0.0.1 while RealTraffic runs on this PC, else to every local address;
    // SysErrorException 32 on failure. Port 0 takes a free port (tests); see boundPort.
    void bind(std::uint16_t port);
    // Receives until `stop` is set, then closes the socket and calls onStopped.
    void receiveLoop();
    // Sets `stop` and closes the socket, which ends a blocked receive at once (exit handler).
    void stopReader();

    // Handles `datagram`; never lets a standard exception out.
    virtual void processDatagram() = 0;
    // Called once when the receive loop has ended.
    virtual void onStopped() = 0;

    std::string_view datagram;                 // the received bytes up to the first NUL
    std::atomic<bool> stop{false};
    std::atomic<std::int32_t> datagramCount{0};  // datagrams accepted by the length check
    std::atomic<std::int32_t> countAtLastCheck{0};  // datagramCount at the previous lamp check
    std::array<char, BUFFER_SIZE> buffer{};
    std::string previousDatagram;              // for the repeat check (RealTraffic elsewhere)
    std::atomic<std::uint16_t> boundPort{0};   // the bound port, 0 while not bound
    UdpSocket socket;
};

// The thread body of both readers: set-up, lamps, the receive loop, the report of an exception.
void gf_runReaderThread(UdpReader& reader, std::uint16_t port, bool isTrafficReader);
// A reader thread ended with an exception: the status text (also logged) and g_readerError.
void gf_readerStopped(bool isTrafficReader, std::string_view what);
// The lamp check of the main loop.
void gf_updateReaderLamps();
// Readers back to their state before a start: stop flags, newest traffic time, seen callsigns,
// the weather reader's counters and last QNH, the lamp latches.
void gf_resetReaders();

// A reader stopped with an error.
extern std::atomic<bool> g_readerError;

}  // namespace vrx
