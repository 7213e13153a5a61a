// The recording format that rtpeer replays: one datagram per line,
//   <seconds> <kind> <datagram>
// seconds: time of reception, a decimal number of seconds from the start of the recording,
// never smaller than on the line before; kind: T (traffic, UDP 49005) or W (weather, UDP 49004);
// datagram: the rest of the line, byte for byte (a carriage return before the line feed is
// dropped). Empty lines and lines that begin with '#' are ignored.
#pragma once

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rtpeer {

enum class DatagramKind { Traffic, Weather };

struct RecordedDatagram {
    double seconds = 0;
    DatagramKind kind = DatagramKind::Traffic;
    std::string text;
};

class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a whole recording; a malformed line raises RecordingError naming the line number.
std::vector<RecordedDatagram> readRecording(std::istream& in);

// The time stamp (field 14) of a traffic line, when it is a number.
std::optional<double> timeStampOf(const std::string& line);

// A traffic line with its time stamp (field 14) moved by the offset in seconds; other fields and
// a line without a numeric field 14 are left as they are.
std::string shiftTimeStamp(const std::string& line, double offsetSeconds);

}  // namespace rtpeer
