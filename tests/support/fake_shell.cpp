/*
 * Records what the application shell is asked to do during a test. reset() installs free functions
 * on the shell's seams; they pass status texts, exit requests and repaint bands to the one
 * FakeShell instance, which keeps them in its lists. Controls are not recorded here but read back
 * from the headless window and its journal. The lists, the version and the window pointer share
 * one mutex, and the getters for the lists return copies. The constructor connects nothing, so
 * recording starts with the first reset().
 */
#include "fake_shell.h"

#include <string>

#include "foundation/foundation.h"
#include "platform/platform.h"

namespace vrx::testing {

namespace {

// The text is a view, so it is copied into the event, which outlives the call. Kinds other than
// Error are recorded as Info.
void lf_onStatus(seam::StatusKind kind, std::string_view text, bool log)
{
    FakeShell::instance().recordStatus(
        {kind == seam::StatusKind::Error ? StatusEvent::Kind::Error : StatusEvent::Kind::Info, std::string(text), log});
}

void lf_onExit(ExitState state, int delaySeconds)
{
    FakeShell::instance().recordExit({state, delaySeconds});
}

void lf_onRepaint(WindowBand band)
{
    FakeShell::instance().recordRepaint(band);
}

// There is no default label, so a compiler that warns about unhandled enumerators points here when
// a control type is added. The return after the switch serves only values outside the three cases.
ControlKind lf_kindOf(platform::ControlType type)
{
    switch (type) {
    case platform::ControlType::CheckBox:
        return ControlKind::CheckBox;
    case platform::ControlType::PushButton:
        return ControlKind::PushButton;
    case platform::ControlType::Edit:
        return ControlKind::Edit;
    }
    return ControlKind::CheckBox;
}

// Fields a kind does not use get fixed values: empty text for Check and Enable, a false flag for
// Text.
ControlCall lf_callOf(const platform::ControlCall& call)
{
    switch (call.kind) {
    case platform::ControlCall::Kind::Check:
        return {ControlCall::Kind::Check, call.id, {}, call.flag};
    case platform::ControlCall::Kind::Text:
        return {ControlCall::Kind::Text, call.id, call.text, false};
    case platform::ControlCall::Kind::Enable:
        return {ControlCall::Kind::Enable, call.id, {}, call.flag};
    }
    return {ControlCall::Kind::Check, call.id, {}, false};
}

}  // namespace

FakeShell::FakeShell() : m_window(std::make_unique<platform::HeadlessWindow>()) {}

FakeShell& FakeShell::instance()
{
    static FakeShell shell;
    return shell;
}

void FakeShell::reset()
{
    // Runs before the lock is taken: observers of an earlier reset may still be installed, and the
    // record methods they call lock the same non-recursive mutex. Whatever they record here is
    // cleared in the block below.
    gf_resetApplicationShell();
    {
        std::lock_guard lock(m_mutex);
        m_status.clear();
        m_exits.clear();
        m_repaints.clear();
        // The text and P3D_VERSION have to name the same version, as setP3dVersion() also keeps
        // them.
        m_p3dVersion.emplace("5");
        SIM_INSTALL_PATH.value = std::string();
        P3D_VERSION.value = 5;
        m_window = std::make_unique<platform::HeadlessWindow>();
        // Has to be on before the shell gets the window: controlCalls() reads only the journal,
        // and control() needs it for ids that were never created.
        m_window->window()->setJournal(true);
        gf_setMainWindow(m_window->window());
    }
    seam::setStatusObserver(&lf_onStatus);
    seam::setExitRunner(&lf_onExit);
    seam::setRepaintObserver(&lf_onRepaint);
}

// The reference outlives the lock and is good only until the next reset() replaces the window, so
// a thread pumping it has to end first.
platform::HeadlessWindow& FakeShell::window()
{
    std::lock_guard lock(m_mutex);
    return *m_window;
}

std::vector<StatusEvent> FakeShell::statusEvents() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::string FakeShell::infoText() const
{
    // Read from the shell itself, not from the recorded events, so it shows what the status line
    // holds now.
    return gf_statusSnapshot().infoText;
}

std::string FakeShell::errorText() const
{
    return gf_statusSnapshot().errorText;
}

std::vector<ExitRequest> FakeShell::exitRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_exits;
}

// A created control as the window holds it; a control only touched by id as its calls left it.
std::optional<ControlRecord> FakeShell::control(std::uint16_t controlId) const
{
    std::lock_guard lock(m_mutex);
    const std::shared_ptr<platform::Window>& window = m_window->window();
    if (const std::optional<platform::ControlState> state = window->control(controlId)) {
        ControlRecord record;
        record.created = true;
        record.kind = lf_kindOf(state->type);
        record.caption = state->caption;
        record.x = state->bounds.left;
        record.y = state->bounds.top;
        // The window stores edges, the record sizes: left 10 and right 90 give a width of 80.
        record.width = state->bounds.right - state->bounds.left;
        record.height = state->bounds.bottom - state->bounds.top;
        record.enabled = state->enabled;
        record.checked = state->checked;
        record.text = state->text;
        record.procedure = gf_controlProcedure(controlId);
        return record;
    }
    // Replays the journal for an id without a control. The last call for a property wins: Enable
    // true followed by Enable false leaves enabled false. Properties without a call keep their
    // defaults, and an id without any call gives nothing.
    std::optional<ControlRecord> touched;
    for (const platform::ControlCall& call : window->journal()) {
        if (call.id != controlId) {
            continue;
        }
        if (!touched) {
            touched.emplace();
        }
        switch (call.kind) {
        case platform::ControlCall::Kind::Check:
            touched->checked = call.flag;
            break;
        case platform::ControlCall::Kind::Text:
            touched->text = call.text;
            break;
        case platform::ControlCall::Kind::Enable:
            touched->enabled = call.flag;
            break;
        }
    }
    return touched;
}

std::vector<ControlCall> FakeShell::controlCalls() const
{
    std::lock_guard lock(m_mutex);
    std::vector<ControlCall> calls;
    for (const platform::ControlCall& call : m_window->window()->journal()) {
        calls.push_back(lf_callOf(call));
    }
    return calls;
}

WindowProcedure FakeShell::defaultProcedure()
{
    return gf_defaultControlProcedure();
}

int FakeShell::repaintCount(WindowBand band) const
{
    std::lock_guard lock(m_mutex);
    // A lookup with find, because operator[] would insert a band and cannot be used in a const
    // method.
    const auto found = m_repaints.find(band);
    return found == m_repaints.end() ? 0 : found->second;
}

void FakeShell::setP3dVersion(std::optional<std::string> version)
{
    std::lock_guard lock(m_mutex);
    m_p3dVersion = std::move(version);
    // The real gf_getP3dVersion answers: no install path, and P3D_VERSION tells the version (a value
    // below 5 makes it throw user error 77).
    SIM_INSTALL_PATH.value = std::string();
    // std::stoi takes the leading integer, so "5.3" gives 5, and throws on text that does not
    // start with a number. No version becomes 0, which is below 5.
    P3D_VERSION.value = m_p3dVersion ? std::stoi(*m_p3dVersion) : 0;
}

std::optional<std::string> FakeShell::p3dVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_p3dVersion;
}

void FakeShell::recordStatus(StatusEvent event)
{
    std::lock_guard lock(m_mutex);
    m_status.push_back(std::move(event));
}

// Every request is recorded and marks an exit as under way, as the first real one would.
void FakeShell::recordExit(ExitRequest request)
{
    std::lock_guard lock(m_mutex);
    g_exitRequested = true;
    m_exits.push_back(request);
}

void FakeShell::recordRepaint(WindowBand band)
{
    std::lock_guard lock(m_mutex);
    ++m_repaints[band];
}

}  // namespace vrx::testing
