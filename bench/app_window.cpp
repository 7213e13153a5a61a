// The main window: a full repaint (every band with a park airport and its statistics, the RealTraffic
// lamps and a status text) through the recording painter and, when a display is there (DISPLAY, e.g.
// Xvfb), through FLTK; and the cost to the calling threads of 10,000 status and control updates while
// a window thread takes the work.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "foundation/foundation.h"
#include "link/link.h"
#include "platform/platform.h"
#include "platform/window_fltk.h"
#include "support/fake_airports.h"

namespace {

using namespace vrx;

void lf_fillWindowValues()
{
    g_simConnected = true;
    g_flightRunningShown = true;
    g_simulatorText = "Prepar3D v5.4";
    g_userAircraftTitle = "Boeing 737-800 Lufthansa";
    g_userStand = "A12";
    g_liveryCounter = 12345;
    g_simaddonCount = 4;
    g_thirdpartyCount = 17;
    g_rtNotStarted = false;
    g_rtLampOn = true;
    g_trafficLamp = LAMP_RECEIVING;
    g_weatherLamp = LAMP_STALE;
    g_qnh = 1013;
    g_liveCount = 42;
    gf_setEditionText("RealTraffic 10.0 professional");
    fake::setParkAirport("EDDF", LatLon{50.03, 8.57}, 364.0, "FRA");
    g_shownApfLoaded = true;
    g_shownAirportName = "Frankfurt";
    g_shownPublisher = "Aerosoft";
    g_shownQualityText = "0.87";
    g_shownStandCount = 212;
    g_shownLearnedUpdates = 17;
    g_parkedLiveCount = 12;
    g_parkedStaticCount = 60;
    g_shownLiveAverageFit = 2.5F;
    g_shownStaticAverageFit = 3.0F;
    g_shownMaxPark = 64;
    g_shownParkPercent = 30;
    g_tbloCount = 2;
    g_minutesToRenewal = 7;
    gf_showStatus("Waiting for RealTraffic to connect to Tarnwick_P3D ...", false);
}

void BM_RepaintRecordingPainter(benchmark::State& state)
{
    lf_fillWindowValues();
    std::size_t ops = 0;
    for (auto _ : state) {
        platform::RecordingPainter painter;
        lf_paintMainWindow(painter);
        ops = painter.ops().size();
        benchmark::DoNotOptimize(painter.ops().data());
    }
    state.counters["paint_ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_RepaintRecordingPainter);

void BM_RepaintFltk(benchmark::State& state)
{
    if (!platform::fltkDisplayAvailable()) {
        state.SkipWithError("no display (set DISPLAY, e.g. to an Xvfb)");
        return;
    }
    lf_fillWindowValues();
    std::unique_ptr<platform::WindowHost> host = platform::makeDisplayHost();
    gf_setMainWindow(host->window());
    host->window()->setPaintHandler([](platform::Painter& painter, const platform::Rect&) { lf_paintMainWindow(painter); });
    lf_createControls();
    if (!host->open("Tarnwick_P3D", 0, 0)) {
        state.SkipWithError("the window did not open");
        return;
    }
    host->repaintNow();
    for (auto _ : state) {
        host->repaintNow();
    }
    gf_setMainWindow(nullptr);
}
BENCHMARK(BM_RepaintFltk)->Unit(benchmark::kMicrosecond);

// A window thread that takes the work as it comes and paints every requested band.
class WindowThread {
public:
    WindowThread()
    {
        gf_setMainWindow(m_window.window());
        m_thread = std::thread([this] { lf_run(); });
    }
    ~WindowThread()
    {
        m_stop = true;
        m_thread.join();
    }
    std::size_t rounds() const { return m_rounds.load(); }

private:
    void lf_run()
    {
        platform::HeadlessWindow& window = m_window;
        while (!m_stop.load()) {
            window.window()->waitForWork(std::chrono::milliseconds(5));
            window.pumpOnce({});
            ++m_rounds;
            window.clearHistory();
        }
        gf_setMainWindow(nullptr);
    }

    platform::HeadlessWindow m_window;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_rounds{0};
    std::thread m_thread;
};

// Each iteration: 10,000 updates from the benchmark's threads together, half status texts, half
// control updates (a value shown in an edit box, a check mark), as worker threads make them.
void BM_TenThousandUpdatesFromWorkers(benchmark::State& state)
{
    static std::unique_ptr<WindowThread> windowThread;
    if (state.thread_index() == 0) {
        gf_resetSettings();
        windowThread = std::make_unique<WindowThread>();
        lf_createControls();
    }
    const int perThread = 10000 / state.threads();
    for (auto _ : state) {
        for (int i = 0; i < perThread; ++i) {
            if (i % 2 == 0) {
                gf_showStatus(i % 4 == 0 ? "Calculating static parking ..." : "Static parking calculated", false);
            } else if (i % 4 == 1) {
                MAX_LIVE.value = i % 300;
                MAX_LIVE.showValue();
            } else {
                gf_setControlCheck(LOG.controlId, i % 8 == 3);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * perThread);
    if (state.thread_index() == 0) {
        state.counters["window_rounds"] = static_cast<double>(windowThread->rounds());
        windowThread.reset();
    }
}
BENCHMARK(BM_TenThousandUpdatesFromWorkers)->Unit(benchmark::kMicrosecond)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
