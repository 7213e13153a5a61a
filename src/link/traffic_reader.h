// The reader of RealTraffic's traffic datagrams (UDP 49005): one comma-separated aircraft state a
// datagram, checked, filtered and queued as a TrafficRecord for the traffic tick.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/geodesy.h"
#include "link/udp_reader.h"

namespace vrx {

// A value written by one thread and read whole by another.
template <typename T>
class LockedValue {
public:
    LockedValue() = default;
    explicit LockedValue(T value) : value_(std::move(value)) {}
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// What became of one traffic line.
enum class LineOutcome {
    Queued,       // appended to the traffic queue
    NotAccepted,  // passed every check while the traffic queue took nothing
    Dropped,      // discarded by a filter, or a field is missing
    Failed,       // a field could not be read (a SysErrorException, not reported)
    Error,        // another exception, written to the log
};

struct LineResult {
    LineOutcome outcome = LineOutcome::Dropped;
    std::string failure;  // the exception's text for Failed and Error
};

class TrafficReader : public UdpReader {
public:
    TrafficReader();

    // Splits the datagram into fields and hands them to processLine.
    void processDatagram() override;
    // Every ',' ends a field; the text behind the last comma is one more field when not empty.
    void splitFields();
    // The traffic lamp off and "Traffic Reader has stopped".
    void onStopped() override;
    // Checks, filters and queues the line in `fields`; never lets an exception out.
    LineResult processLine();

    // Callsigns of the traffic in range, collected while collectCallsigns is set. Both are
    // guarded by g_trafficQueueMutex.
    std::set<std::string> seenCallsigns;
    std::atomic<bool> collectCallsigns{false};
    // The fields of the current line, pointing into the receive buffer.
    std::vector<std::string_view> fields;
    // The user position for the range filter (degrees).
    LockedValue<LatLon> userPosition;
    // The park airport's elevation from its stand file (feet); none while no file is read.
    LockedValue<std::optional<double>> parkAirportElevation;
    // Time stamp of the newest traffic line (seconds since 1970-01-01 UTC); 0 until the first.
    std::atomic<double> rtDataTime{0.0};
};

extern TrafficReader g_trafficReader;

// The thread body of the traffic reader (detached; port 49005 in the program).
void lf_trafficReaderThread(std::uint16_t port);

// "{:.6f},{:.6f}" of a latitude and a longitude.
std::string gf_formatLatLon(double lat, double lon);

}  // namespace vrx
