/*
 * Turns a recording into a list of timed datagrams and moves the time stamps inside traffic lines.
 * readRecording checks each line from left to right, time, then kind, then text, and gives up on
 * the whole recording at the first malformed one. timeStampOf and shiftTimeStamp work on the
 * datagram text alone and share lf_timeStampField, so both agree on where the stamp lies.
 */
#include "recording.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

namespace rtpeer {

namespace {

// Counted from zero, so 14 commas stand before the field.
constexpr std::size_t kTimeStampField = 14;

// Where field 14 of a line begins and ends; nullopt when the line has fewer fields.
std::optional<std::pair<std::size_t, std::size_t>> lf_timeStampField(const std::string& line) {
    std::size_t begin = 0;
    for (std::size_t field = 0; field < kTimeStampField; ++field) {
        begin = line.find(',', begin);
        if (begin == std::string::npos) return std::nullopt;
        ++begin;
    }
    // An empty field gives begin equal to end; the last field of a line ends at the line's end.
    std::size_t end = line.find(',', begin);
    return std::pair{begin, end == std::string::npos ? line.size() : end};
}

}  // namespace

std::vector<RecordedDatagram> readRecording(std::istream& in) {
    std::vector<RecordedDatagram> datagrams;
    std::string line;
    int number = 0;
    double previous = 0;
    while (std::getline(in, line)) {
        ++number;
        // Done before the empty check, so that a blank line ending in CR LF is skipped too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        auto fail = [number](std::string_view why) {
            return RecordingError(fmt::format("recording line {}: {}", number, why));
        };
        std::string_view rest(line);
        std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) throw fail("expected '<seconds> <kind> <datagram>'");
        RecordedDatagram datagram;
        std::string_view time = rest.substr(0, blank);
        auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), datagram.seconds);
        // from_chars stops at the first character it can't use, so "1.5x" is caught by the end
        // check; it also accepts "inf" and "nan", hence isfinite.
        if (error != std::errc{} || end != time.data() + time.size() || !std::isfinite(datagram.seconds) ||
            datagram.seconds < 0)
            throw fail("the time is not a number of seconds");
        // Equal times pass.
        if (datagram.seconds < previous) throw fail("the time goes back");
        previous = datagram.seconds;
        rest.remove_prefix(blank + 1);
        // "T " alone passes and gives an empty datagram.
        if (rest.size() < 2 || rest[1] != ' ' || (rest[0] != 'T' && rest[0] != 'W'))
            throw fail("the kind is not T or W");
        datagram.kind = rest[0] == 'T' ? DatagramKind::Traffic : DatagramKind::Weather;
        datagram.text = std::string(rest.substr(2));
        datagrams.push_back(std::move(datagram));
    }
    return datagrams;
}

std::optional<double> timeStampOf(const std::string& line) {
    auto field = lf_timeStampField(line);
    if (!field) return std::nullopt;
    double stamp = 0;
    const char* end = line.data() + field->second;
    auto [stop, error] = std::from_chars(line.data() + field->first, end, stamp);
    if (error != std::errc{} || stop != end || !std::isfinite(stamp)) return std::nullopt;
    return stamp;
}

std::string shiftTimeStamp(const std::string& line, double offsetSeconds) {
    std::optional<double> stamp = timeStampOf(line);
    if (!stamp) return line;
    auto [begin, end] = *lf_timeStampField(line);
    // Replaces only the characters of the field: "1766347200.5" moved by 10 becomes
    // "1766347210.50".
    return line.substr(0, begin) + fmt::format("{:.2f}", *stamp + offsetSeconds) + line.substr(end);
}

}  // namespace rtpeer
