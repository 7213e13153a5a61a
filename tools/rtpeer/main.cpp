// rtpeer: plays the RealTraffic program toward Tarnwick_P3D on one PC.
//   - replays a recording of traffic (UDP 49005) and weather (UDP 49004) datagrams at their
//     recorded pace, or faster by a factor;
//   - sends a weather datagram at a fixed interval;
//   - connects to the program's PSX-protocol server as RealTraffic does, answers the version
//     request and logs the user positions and times it receives.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/close_requests.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/socket.h"
#include "psx_client.h"
#include "recording.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Goes to standard output with status 0 for --help, and to standard error with status 2 through
// lf_usage. The defaults it names for speed, weather interval, host and the two datagram ports are
// set in Options, so a change there needs one here.
constexpr const char* kUsage = R"(usage: rtpeer [options]
  --recording FILE      replay the datagrams of FILE (format: see README, "RealTraffic peer tool")
  --speed F             replay F times faster than recorded (default 1; 0 = no pauses)
  --loop                replay the recording again and again
  --after-version       start the replay once the version request was answered
  --retime              move the time stamps of traffic lines so that the first one is now
  --weather TEXT        send TEXT as a weather datagram every --weather-every seconds
  --weather-every S     interval of --weather (default 10)
  --host ADDR           where the datagrams go (numeric IPv4, default 127.0.0.1)
  --traffic-port N      traffic datagrams (default 49005)
  --weather-port N      weather datagrams (default 49004)
  --psx-port N          connect to the PSX-protocol server on 127.0.0.1:N (default: no connection)
  --version TEXT        "version" of the version reply (default 9.0.0; null for a JSON null)
  --level VALUE         "level" of the version reply (default 2, professional; 1 standard; null)
  --reply TEXT          send TEXT as the version reply instead
  --no-reply            never answer the version request
  --reconnect           connect again after the link was lost or closed
  --drop-after S        close the link S seconds after each connection
  --duration S          stop after S seconds
  --log FILE            write the log there instead of to standard output
Each log line is "<seconds since start> <event>".
)";

// Filled once by lf_parse and only read after that, so the tasks share it without a lock. A set
// recording, weather or psx makes main start the matching task, and lf_parse ensures that at least
// one of them is set.
struct Options {
    std::optional<std::string> recording;
    double speed = 1;
    bool loop = false;
    bool afterVersion = false;
    bool retime = false;
    std::optional<std::string> weather;
    double weatherEvery = 10;
    std::string host = "127.0.0.1";
    std::uint16_t trafficPort = 49005;
    std::uint16_t weatherPort = 49004;
    std::optional<rtpeer::PsxClientOptions> psx;
    std::optional<double> duration;
    std::optional<std::string> logFile;
};

// Shared by reference between main and the tasks; its mutex makes it impossible to copy. The
// stream is not owned and must outlive the Log.
class Log {
public:
    explicit Log(std::ostream& out) : out_(out), start_(Clock::now()) {}
    void operator()(const std::string& event) {
        // The time is taken before the lock, so a line shows when its event was reported, not when
        // the stream became free.
        std::chrono::duration<double> elapsed = Clock::now() - start_;
        std::lock_guard lock(mutex_);
        // The flush under the lock keeps lines whole and makes each one readable at once, even
        // while rtpeer is still running.
        out_ << fmt::format("{:.3f} {}\n", elapsed.count(), event) << std::flush;
    }

private:
    std::mutex mutex_;
    std::ostream& out_;
    Clock::time_point start_;
};

// A span of seconds as a clock duration, held within a hundred years so that no conversion or
// sum of times overflows (a tiny --speed or a huge interval only means "not in this run").
Clock::duration lf_seconds(double seconds) {
    // This is 3,153,600,000 seconds. A datagram recorded at 3600 s and replayed at speed 0.000001
    // would be due after 3,600,000,000 s and is held to that limit; a negative span becomes 0.
    constexpr double kLongest = 100.0 * 365 * 24 * 3600;
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::clamp(seconds, 0.0, kLongest)));
}

// Leaves the process through std::exit, so callers need no return value after it. lf_parse runs
// before main starts a task, so no task is cut off here.
[[noreturn]] void lf_usage(const std::string& why) {
    std::cerr << "rtpeer: " << why << "\n" << kUsage;
    std::exit(2);
}

double lf_number(const std::string& text, const std::string& option) {
    try {
        std::size_t used = 0;
        double value = std::stod(text, &used);
        // The whole text must be used up: "10s" stops after 2 of 3 characters and is refused. NaN
        // fails the comparison with 0, and the exceptions of std::stod for no number or one out of
        // range end in the same usage message.
        if (used == text.size() && value >= 0) return value;
    } catch (const std::exception&) {
    }
    lf_usage(option + " wants a number of at least 0");
}

std::uint16_t lf_port(const std::string& text, const std::string& option) {
    double value = lf_number(text, option);
    // The range is tested first because converting a double that does not fit an int is undefined.
    // "8e3" passes as 8000, while "80.5" differs from its whole part 80 and is refused.
    if (value < 1 || value > 65535 || value != static_cast<int>(value))
        lf_usage(option + " wants a port number");
    return static_cast<std::uint16_t>(value);
}

Options lf_parse(int argc, char** argv) {
    Options o;
    rtpeer::PsxClientOptions psx;
    bool wantPsx = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // The text is not looked at, so a value may itself begin with dashes.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) lf_usage(arg + " wants a value");
            return argv[++i];
        };
        if (arg == "--recording") o.recording = value();
        else if (arg == "--speed") o.speed = lf_number(value(), arg);
        else if (arg == "--loop") o.loop = true;
        else if (arg == "--after-version") o.afterVersion = true;
        else if (arg == "--retime") o.retime = true;
        else if (arg == "--weather") o.weather = value();
        else if (arg == "--weather-every") o.weatherEvery = lf_number(value(), arg);
        else if (arg == "--host") o.host = value();
        else if (arg == "--traffic-port") o.trafficPort = lf_port(value(), arg);
        else if (arg == "--weather-port") o.weatherPort = lf_port(value(), arg);
        else if (arg == "--psx-port") { psx.port = lf_port(value(), arg); wantPsx = true; }
        else if (arg == "--version") psx.version = value();
        else if (arg == "--level") psx.level = value();
        else if (arg == "--reply") psx.rawReply = value();
        else if (arg == "--no-reply") psx.answer = false;
        else if (arg == "--reconnect") psx.reconnect = true;
        else if (arg == "--drop-after")
            psx.dropAfter = std::chrono::duration_cast<std::chrono::milliseconds>(lf_seconds(lf_number(value(), arg)));
        else if (arg == "--duration") o.duration = lf_number(value(), arg);
        else if (arg == "--log") o.logFile = value();
        else if (arg == "--help" || arg == "-h") { std::cout << kUsage; std::exit(0); }
        else lf_usage("unknown option " + arg);
    }
    // The client settings are gathered in any order but count only when --psx-port was given;
    // otherwise o.psx stays empty and no client is started.
    if (wantPsx) o.psx = psx;
    if (!o.recording && !o.weather && !o.psx) lf_usage("nothing to do");
    // lf_number lets 0 through because --speed needs it. Here an interval of 0 would leave the due
    // time in lf_weather unchanged, and it would send without a pause.
    if (o.weather && o.weatherEvery <= 0) lf_usage("--weather-every wants a number above 0");
    // Only the client task sets g_answered, so without it the replay would wait until rtpeer is
    // stopped.
    if (o.afterVersion && !o.psx) lf_usage("--after-version wants --psx-port");
    return o;
}

// Sleeps until the due time; false when a stop came first.
bool lf_sleepUntil(Clock::time_point due, std::stop_token stop) {
    // The stop is tested before the due time, so a time already past still gives false once a stop
    // was requested.
    while (!stop.stop_requested()) {
        auto now = Clock::now();
        if (now >= due) return true;
        // Sleeping in slices of at most 100 ms keeps a long wait open to a stop: 250 ms are slept
        // as about 100, 100 and 50.
        std::this_thread::sleep_for(std::min<Clock::duration>(due - now, 100ms));
    }
    return false;
}

// Set when a task ended with an exception.
std::atomic<bool> g_taskFailed{false};

// Called from the catch blocks of a task, where another exception would end the process. It
// therefore writes with fputs instead of Log, which formats strings and can throw. The flag makes
// the loop in main stop the other tasks.
void lf_taskFailed(const char* what) noexcept {
    g_taskFailed = true;
    std::fputs("rtpeer: a task failed: ", stderr);
    std::fputs(what, stderr);
    std::fputs("\n", stderr);
}

// Set once the version request was answered (for --after-version).
std::atomic<bool> g_answered{false};

void lf_replay(const Options& o, const std::vector<rtpeer::RecordedDatagram>& datagrams, Log& log,
               std::stop_token stop) {
    while (o.afterVersion && !g_answered) {
        if (stop.stop_requested()) return;
        std::this_thread::sleep_for(20ms);
    }
    vrx::UdpSocket socket;
    // A true result of open means failure, whereas sendTo below gives true on success.
    if (socket.open()) {
        log("cannot create a UDP socket");
        return;
    }
    double offset = 0;
    if (o.retime) {
        for (const auto& d : datagrams) {
            if (d.kind != rtpeer::DatagramKind::Traffic) continue;
            // Only the first traffic datagram sets the offset; if it has no time stamp, the offset
            // stays 0. With a first stamp of 1000 and a clock at 5000 the offset is 4000, and
            // every traffic line of the pass is shifted by the same amount, which keeps their
            // spacing.
            if (auto first = rtpeer::timeStampOf(d.text))
                offset = static_cast<double>(std::time(nullptr)) - *first;
            break;
        }
    }
    std::size_t sent = 0;
    do {
        // Due times count from the start of the pass, not from the datagram before, so small
        // delays do not add up. At speed 2 a datagram recorded at 10 s is due 5 s after this
        // point.
        auto start = Clock::now();
        for (const auto& d : datagrams) {
            // Speed 0 skips both the wait and a division by zero.
            if (o.speed > 0) {
                auto due = start + lf_seconds(d.seconds / o.speed);
                if (!lf_sleepUntil(due, stop)) return;
            }
            // With speed 0 nothing above looks at the stop, so this test is what ends a pass
            // early.
            if (stop.stop_requested()) return;
            bool traffic = d.kind == rtpeer::DatagramKind::Traffic;
            std::string text = traffic && o.retime ? rtpeer::shiftTimeStamp(d.text, offset) : d.text;
            // A failed send is logged and the replay goes on; sent counts the successful ones over
            // all passes.
            if (!socket.sendTo(o.host, traffic ? o.trafficPort : o.weatherPort, text))
                log(fmt::format("send failed: error {}", socket.lastError()));
            else
                ++sent;
        }
        // Carries the time stamps on into the next pass instead of letting them jump back. If the
        // last datagram was recorded at 60 s, the offset grows by 61, which puts the new first
        // line one second after the old end. The test for empty guards back(), which needs an
        // element.
        if (o.retime && !datagrams.empty()) offset += datagrams.back().seconds + 1;
    } while (o.loop && !stop.stop_requested());
    // A pass cut short by a stop returns above, without this line.
    log(fmt::format("replayed {} datagrams", sent));
}

// Needs o.weather to be set, which main checks before starting it. The first datagram goes out at
// once.
void lf_weather(const Options& o, Log& log, std::stop_token stop) {
    vrx::UdpSocket socket;
    if (socket.open()) {
        log("cannot create a UDP socket");
        return;
    }
    auto due = Clock::now();
    while (!stop.stop_requested()) {
        if (!socket.sendTo(o.host, o.weatherPort, *o.weather))
            log(fmt::format("weather send failed: error {}", socket.lastError()));
        // Adding to the previous due time rather than to the current time keeps the interval from
        // stretching by the time each send takes.
        due += lf_seconds(o.weatherEvery);
        if (!lf_sleepUntil(due, stop)) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o = lf_parse(argc, argv);
    std::vector<rtpeer::RecordedDatagram> datagrams;
    if (o.recording) {
        std::ifstream in(vrx::platform::pathFromUtf8(*o.recording), std::ios::binary);
        if (!in) {
            std::cerr << "rtpeer: cannot open " << *o.recording << "\n";
            return 2;
        }
        try {
            datagrams = rtpeer::readRecording(in);
        } catch (const rtpeer::RecordingError& e) {
            std::cerr << "rtpeer: " << e.what() << "\n";
            return 2;
        }
    }
    std::ofstream logFile;
    if (o.logFile) {
        // Append mode keeps the log of earlier runs.
        logFile.open(vrx::platform::pathFromUtf8(*o.logFile), std::ios::app);
        if (!logFile) {
            std::cerr << "rtpeer: cannot write " << *o.logFile << "\n";
            return 2;
        }
    }
    Log log(o.logFile ? static_cast<std::ostream&>(logFile) : std::cout);
    // Ctrl-C, SIGINT or SIGTERM ends rtpeer like --duration.
    const vrx::platform::CloseRequests closeRequests;
    // The loop below compares against this count, so only requests that arrive from here on end
    // the run.
    const int closeRequestsAtStart = vrx::platform::CloseRequests::count();
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);  // a closed log pipe is a failed write, not the end
#endif

    // rtpeer ends when the finite tasks are done (or at --duration or a signal); the endless
    // ones (weather interval, reconnecting client, looped replay) run until then.
    std::stop_source stop;
    std::atomic<int> finiteRunning{0};
    bool anyFinite = false;  // counted at the start: a fast task may be done before the loop below
    std::vector<std::jthread> tasks;
    auto start = [&](bool finite, auto body) {
        if (finite) {
            // Counted before the thread exists; counting inside it would let main see 0 and stop
            // before the task had begun.
            ++finiteRunning;
            anyFinite = true;
        }
        // finite and body are copied because they are gone when start returns, while the thread
        // may still need them.
        tasks.emplace_back([&, finite, body] {
            // No exception leaves a task: it is reported, and rtpeer stops with status 1.
            try {
                if (vrx::platform::environmentValue("RTPEER_FAIL_TASKS")) throw std::runtime_error("task failure asked for by RTPEER_FAIL_TASKS");
                body();
            } catch (const std::exception& e) {
                lf_taskFailed(e.what());
            } catch (...) {
                lf_taskFailed("unknown exception");
            }
            // Stands after the catch blocks, so a task that failed is counted as ended too.
            if (finite) --finiteRunning;
        });
    };
    if (o.recording) start(!o.loop, [&] { lf_replay(o, datagrams, log, stop.get_token()); });
    if (o.psx) {
        auto answered = [] { g_answered = true; };
        start(!o.psx->reconnect, [&] { rtpeer::runPsxClient(*o.psx, std::ref(log), answered, stop.get_token()); });
    }
    if (o.weather) start(false, [&] { lf_weather(o, log, stop.get_token()); });

    const auto begin = Clock::now();
    while (vrx::platform::CloseRequests::count() == closeRequestsAtStart && !g_taskFailed) {
        // The count is also 0 when no finite task was started, and anyFinite tells the two cases
        // apart: --weather alone runs on, while --weather with an unlooped recording ends with the
        // replay.
        if (anyFinite && finiteRunning == 0) break;
        // Compared as floating-point seconds, so a huge --duration is never converted to clock
        // ticks and cannot overflow.
        if (o.duration && Clock::now() - begin >= std::chrono::duration<double>(*o.duration)) break;
        std::this_thread::sleep_for(50ms);
    }
    // Must come before tasks.clear(), which joins the threads: an endless task that was not told
    // to stop would block it forever.
    stop.request_stop();
    tasks.clear();
    log("done");
    // Read after the join, so a task that failed while stopping still gives status 1.
    return g_taskFailed ? 1 : 0;
}
