#include "link/udp_reader.h"

#include <chrono>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/traffic_reader.h"
#include "link/weather_reader.h"
#include "traffic/traffic.h"

namespace vrx {

std::atomic<bool> g_readerError{false};

namespace {

using namespace std::chrono_literals;

// A blocked receive comes back at least this often to test the stop flag.
constexpr auto kStopCheck = 1000ms;

// True while the lamp was last set to receiving by the lamp check.
std::atomic<bool> l_weatherLatch{true};
std::atomic<bool> l_trafficLatch{true};

void lf_repaintLamps() { gf_requestRepaint(WindowBand::Information); }

void lf_setLamp(std::atomic<LampState>& lamp, LampState state) {
    lamp = state;
    lf_repaintLamps();
}

// One reader's step of the lamp check.
void lf_checkLamp(UdpReader& reader, std::atomic<LampState>& lamp, std::atomic<bool>& latch) {
    std::int32_t count = reader.datagramCount.load();
    std::int32_t previous = reader.countAtLastCheck.exchange(count);
    if (count == previous) {
        lf_setLamp(lamp, LAMP_STALE);
        latch = false;
    } else if (!latch) {
        latch = true;
        lf_setLamp(lamp, LAMP_RECEIVING);
    }
}

}  // namespace

UdpReader::~UdpReader() = default;

void UdpReader::open() {
    if (auto failure = socket.open()) {
        if (failure->step == SocketStep::Startup)
            throw SysErrorException(sys_err::readerStartup, gf_wsaErrorText(failure->error));
        throw SysErrorException(sys_err::readerSocket, gf_wsaErrorText(failure->error));
    }
}

void UdpReader::bind(std::uint16_t port) {
    if (auto failure = socket.bind(g_rtOnThisPc.load(), port))
        throw SysErrorException(sys_err::readerBind, gf_wsaErrorText(failure->error));
    boundPort = socket.localPort();
}

void UdpReader::receiveLoop() {
    const bool rtOnThisPc = g_rtOnThisPc.load();
    while (!stop) {
        ReceiveResult r = socket.receive(buffer.data(), BUFFER_SIZE, kStopCheck);
        // A datagram longer than the buffer is skipped like a failed receive.
        if (r.status != IoStatus::Ok || r.size < 1 || r.size > BUFFER_SIZE) continue;
        if (r.size >= BUFFER_SIZE) {
            gf_logLine(fmt::format("buffer overrun: {} bytes", r.size));
            continue;
        }
        buffer[r.size] = '\0';
        datagram = std::string_view(buffer.data(), std::strlen(buffer.data()));
        ++datagramCount;
        if (rtOnThisPc) {
            processDatagram();
        } else if (datagram != previousDatagram) {
            previousDatagram.assign(datagram);
            processDatagram();
        }
    }
    socket.close();
    onStopped();
}

void UdpReader::stopReader() {
    stop = true;
    socket.close();
}

void gf_runReaderThread(UdpReader& reader, std::uint16_t port, bool isTrafficReader) {
    WorkerScope counted;
    const char* name = isTrafficReader ? "Traffic Reader" : "QNH Reader";
    // The handlers only note the failure; the texts are made after them, where a failure to make
    // one cannot leave the thread.
    bool failed = false;
    const char* what = "unknown exception";
    std::string whatText;
    try {
        reader.open();
        reader.bind(port);
        if (isTrafficReader) lf_setLamp(g_trafficLamp, LAMP_RECEIVING);
        lf_setLamp(g_weatherLamp, LAMP_RECEIVING);
        gf_logIndented(fmt::format("{} connected", name));
        reader.receiveLoop();
    } catch (const std::exception& e) {
        failed = true;
        try {
            whatText = e.what();
            what = whatText.c_str();
        } catch (...) {
        }
    } catch (...) {
        failed = true;
    }
    reader.socket.close();
    if (failed) {
        try {
            gf_logIndented(fmt::format("{} disconnected", name));
            gf_readerStopped(isTrafficReader, what);
        } catch (...) {
            g_readerError = true;
        }
    }
    reader.boundPort = 0;
}

void gf_readerStopped(bool isTrafficReader, std::string_view what) {
    gf_showStatus(fmt::format("The {} has stopped with an error: {}",
                              isTrafficReader ? "TrafficReader " : "WeatherReader", what),
                  true);
    g_readerError = true;
}

void gf_updateReaderLamps() {
    if (!g_rtLampOn) return;
    lf_checkLamp(g_weatherReader, g_weatherLamp, l_weatherLatch);
    lf_checkLamp(g_trafficReader, g_trafficLamp, l_trafficLatch);
}

void gf_resetReaders() {
    g_trafficReader.rtDataTime = 0;
    {
        std::lock_guard lock(g_trafficQueueMutex);
        g_trafficReader.seenCallsigns.clear();
    }
    g_trafficReader.stop = false;
    g_weatherReader.stop = false;
    g_weatherReader.datagramCount = 0;
    g_weatherReader.countAtLastCheck = 0;
    g_weatherReader.lastQnh = 1013;
    // A latch is set only for a lamp shown receiving, so a lamp left stale turns good again with the
    // first datagram after the reset.
    l_weatherLatch = g_weatherLamp.load() == LAMP_RECEIVING;
    l_trafficLatch = g_trafficLamp.load() == LAMP_RECEIVING;
}

}  // namespace vrx
