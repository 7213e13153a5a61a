// A recording stand-in for the application shell's services (status line, exit requests and the
// main window's controls) for tests of the other subsystems. One instance; reset it in SetUp.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace vrx::testing {

struct StatusEvent {
    enum class Kind { Info, Error };
    Kind kind;
    std::string text;
    bool log;  // Info only: the caller asked for the text to be logged
    friend bool operator==(const StatusEvent&, const StatusEvent&) = default;
};

struct ExitRequest {
    ExitState state;
    int delaySeconds;
    friend bool operator==(const ExitRequest&, const ExitRequest&) = default;
};

struct ControlRecord {
    bool created = false;  // false: only touched by id, never created
    ControlKind kind = ControlKind::CheckBox;
    std::string caption;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool enabled = false;
    bool checked = false;
    std::string text;
    WindowProcedure procedure = nullptr;  // set by gf_subclassControl
};

struct ControlCall {
    enum class Kind { Check, Text, Enable };
    Kind kind;
    std::uint16_t controlId;
    std::string text;  // Text
    bool flag;         // Check, Enable
};

class FakeShell {
public:
    static FakeShell& instance();

    // Forgets everything recorded and clears g_exitRequested and g_userClosed.
    void reset();

    std::vector<StatusEvent> statusEvents() const;
    // The info text and latched error text as the real status line would hold them.
    std::string infoText() const;
    std::string errorText() const;
    std::vector<ExitRequest> exitRequests() const;
    std::optional<ControlRecord> control(std::uint16_t controlId) const;
    std::vector<ControlCall> controlCalls() const;
    // The window procedure every fake control starts with.
    static WindowProcedure defaultProcedure();
    // How often a band was asked to repaint since the last reset.
    int repaintCount(WindowBand band) const;
    // What gf_getP3dVersion gives: a version text, or nothing to make it throw user error 77.
    void setP3dVersion(std::optional<std::string> version);
    std::optional<std::string> p3dVersion() const;

    // Called by the fake services.
    void recordStatus(StatusEvent event);
    void recordExit(ExitRequest request);
    WindowHandle recordCreate(const ControlCreation& creation);
    WindowProcedure recordSubclass(WindowHandle control, WindowProcedure procedure);
    void recordCall(ControlCall call);
    void recordRepaint(WindowBand band);

private:
    FakeShell() = default;
    ControlRecord& lf_controlLocked(std::uint16_t controlId);

    mutable std::mutex m_mutex;
    std::vector<StatusEvent> m_status;
    std::string m_info;
    std::string m_error;
    std::vector<ExitRequest> m_exits;
    std::map<std::uint16_t, ControlRecord> m_controls;
    std::vector<std::uint16_t> m_handles;  // handle n (1-based) is the control m_handles[n - 1]
    std::vector<ControlCall> m_calls;
    std::map<WindowBand, int> m_repaints;
    std::optional<std::string> m_p3dVersion{"5"};
};

}  // namespace vrx::testing
