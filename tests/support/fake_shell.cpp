#include "fake_shell.h"

#include <fmt/format.h>

#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "platform/platform.h"

namespace vrx {

std::atomic<bool> g_exitRequested{false};
std::atomic<bool> g_userClosed{false};
std::atomic<int> g_workerCount{0};
std::atomic<bool> g_rtOnThisPc{false};

namespace {
constexpr auto kLampOff = static_cast<LampState>(3);
std::mutex g_editionMutex;
std::string g_edition;
}  // namespace

std::atomic<LampState> g_weatherLamp{kLampOff};
std::atomic<LampState> g_trafficLamp{kLampOff};
std::atomic<bool> g_rtLampOn{false};
std::atomic<int> g_qnh{0};
std::atomic<bool> g_simConnected{false};
std::atomic<bool> g_flightRunningShown{false};
std::atomic<bool> g_userModelKnown{false};
SharedText g_simulatorText;
SharedText g_userAircraftTitle;
SharedText g_userStand;
std::atomic<int> g_liveCount{0};
std::atomic<int> g_parkedLiveCount{0};
std::atomic<int> g_parkedStaticCount{0};
std::atomic<float> g_liveAverageFit{-1.0F};
std::atomic<bool> g_staticParkingBusy{false};

void gf_setEditionText(std::string text)
{
    std::lock_guard lock(g_editionMutex);
    g_edition = std::move(text);
}

std::string gf_editionText()
{
    std::lock_guard lock(g_editionMutex);
    return g_edition;
}

void gf_requestRepaint(WindowBand band)
{
    testing::FakeShell::instance().recordRepaint(band);
}

std::string gf_getP3dVersion()
{
    const std::optional<std::string> version = testing::FakeShell::instance().p3dVersion();
    if (!version) {
        throw UserErrorException(user_err::simVersionUnknown, "P3D_VERSION");
    }
    return *version;
}

std::filesystem::path gf_getAppDataFolder()
{
    return platform::appDataFolder();
}

void gf_requestExit(ExitState state, int delaySeconds)
{
    testing::FakeShell::instance().recordExit({state, delaySeconds});
}

void gf_showStatus(std::string_view text, bool log)
{
    testing::FakeShell::instance().recordStatus({testing::StatusEvent::Kind::Info, std::string(text), log});
}

void gf_clearStatus()
{
    gf_showStatus("", true);
}

void gf_showError(std::string_view text)
{
    testing::FakeShell::instance().recordStatus({testing::StatusEvent::Kind::Error, std::string(text), true});
}

WindowHandle gf_createControl(const ControlCreation& creation)
{
    return testing::FakeShell::instance().recordCreate(creation);
}

WindowProcedure gf_subclassControl(WindowHandle control, WindowProcedure procedure)
{
    return testing::FakeShell::instance().recordSubclass(control, procedure);
}

void gf_setControlCheck(std::uint16_t controlId, bool checked)
{
    testing::FakeShell::instance().recordCall({testing::ControlCall::Kind::Check, controlId, {}, checked});
}

void gf_setControlText(std::uint16_t controlId, std::string_view text)
{
    testing::FakeShell::instance().recordCall({testing::ControlCall::Kind::Text, controlId, std::string(text), false});
}

void gf_enableControl(std::uint16_t controlId, bool enabled)
{
    testing::FakeShell::instance().recordCall({testing::ControlCall::Kind::Enable, controlId, {}, enabled});
}

}  // namespace vrx

namespace vrx::testing {

namespace {
std::intptr_t lf_fakeDefaultProcedure(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t)
{
    return 0;
}
}  // namespace

FakeShell& FakeShell::instance()
{
    static FakeShell shell;
    return shell;
}

void FakeShell::reset()
{
    std::lock_guard lock(m_mutex);
    m_status.clear();
    m_info.clear();
    m_error.clear();
    m_exits.clear();
    m_controls.clear();
    m_handles.clear();
    m_calls.clear();
    m_repaints.clear();
    m_p3dVersion = "5";
    g_exitRequested = false;
    g_userClosed = false;
    g_workerCount = 0;
    g_rtOnThisPc = false;
    g_weatherLamp = kLampOff;
    g_trafficLamp = kLampOff;
    g_rtLampOn = false;
    g_qnh = 0;
    g_simConnected = false;
    g_flightRunningShown = false;
    g_userModelKnown = false;
    g_simulatorText = std::string();
    g_userAircraftTitle = std::string();
    g_userStand = std::string();
    g_liveCount = 0;
    g_parkedLiveCount = 0;
    g_parkedStaticCount = 0;
    g_liveAverageFit = -1.0F;
    g_staticParkingBusy = false;
    gf_setEditionText({});
}

std::vector<StatusEvent> FakeShell::statusEvents() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::string FakeShell::infoText() const
{
    std::lock_guard lock(m_mutex);
    return m_info;
}

std::string FakeShell::errorText() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::vector<ExitRequest> FakeShell::exitRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_exits;
}

std::optional<ControlRecord> FakeShell::control(std::uint16_t controlId) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_controls.find(controlId);
    if (found == m_controls.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<ControlCall> FakeShell::controlCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

WindowProcedure FakeShell::defaultProcedure()
{
    return &lf_fakeDefaultProcedure;
}

int FakeShell::repaintCount(WindowBand band) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_repaints.find(band);
    return found == m_repaints.end() ? 0 : found->second;
}

void FakeShell::setP3dVersion(std::optional<std::string> version)
{
    std::lock_guard lock(m_mutex);
    m_p3dVersion = std::move(version);
}

std::optional<std::string> FakeShell::p3dVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_p3dVersion;
}

void FakeShell::recordRepaint(WindowBand band)
{
    std::lock_guard lock(m_mutex);
    ++m_repaints[band];
}

// Mirrors the status line's contract: an info text is dropped while an error is latched; logged
// texts go to Log.txt as plain lines, errors as "Error {}". The status mutex is taken before the log's.
void FakeShell::recordStatus(StatusEvent event)
{
    std::lock_guard lock(m_mutex);
    if (event.kind == StatusEvent::Kind::Error) {
        m_info.clear();
        m_error = event.text;
        gf_logString(fmt::format("Error {}", event.text));
    } else if (m_error.empty()) {
        m_info = event.text;
        if (event.log && !event.text.empty()) {
            gf_logString(event.text);
        }
    }
    m_status.push_back(std::move(event));
}

// Every request is recorded; only the first one marks the exit as under way.
void FakeShell::recordExit(ExitRequest request)
{
    std::lock_guard lock(m_mutex);
    g_exitRequested = true;
    m_exits.push_back(request);
}

ControlRecord& FakeShell::lf_controlLocked(std::uint16_t controlId)
{
    return m_controls[controlId];
}

WindowHandle FakeShell::recordCreate(const ControlCreation& creation)
{
    std::lock_guard lock(m_mutex);
    ControlRecord& record = lf_controlLocked(creation.controlId);
    record.created = true;
    record.kind = creation.kind;
    record.caption = std::string(creation.caption);
    record.x = creation.x;
    record.y = creation.y;
    record.width = creation.width;
    record.height = creation.height;
    record.enabled = creation.enabled;
    record.procedure = defaultProcedure();
    m_handles.push_back(creation.controlId);
    return reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(m_handles.size()));
}

WindowProcedure FakeShell::recordSubclass(WindowHandle control, WindowProcedure procedure)
{
    std::lock_guard lock(m_mutex);
    const auto index = reinterpret_cast<std::uintptr_t>(control);
    if (index == 0 || index > m_handles.size()) {
        return nullptr;
    }
    ControlRecord& record = lf_controlLocked(m_handles[index - 1]);
    const WindowProcedure previous = record.procedure;
    record.procedure = procedure;
    return previous;
}

void FakeShell::recordCall(ControlCall call)
{
    std::lock_guard lock(m_mutex);
    ControlRecord& record = lf_controlLocked(call.controlId);
    switch (call.kind) {
    case ControlCall::Kind::Check:
        record.checked = call.flag;
        break;
    case ControlCall::Kind::Text:
        record.text = call.text;
        break;
    case ControlCall::Kind::Enable:
        record.enabled = call.flag;
        break;
    }
    m_calls.push_back(std::move(call));
}

}  // namespace vrx::testing
