// Records what other subsystems ask of the application shell, for their tests. The status line, the
// controls and the repaint requests are the shell's own (on a headless main window that reset()
// installs); exit requests are only recorded, so that no exit handler runs. One instance; reset it in
// SetUp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/platform.h"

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

    // Forgets everything recorded, puts the shell back to its start (g_exitRequested and g_userClosed
    // clear, window values at their start values) and installs a new headless main window.
    void reset();

    std::vector<StatusEvent> statusEvents() const;
    // The info text and latched error text as the real status line would hold them.
    std::string infoText() const;
    std::string errorText() const;
    std::vector<ExitRequest> exitRequests() const;
    std::optional<ControlRecord> control(std::uint16_t controlId) const;
    std::vector<ControlCall> controlCalls() const;
    // The window procedure every control starts with.
    static WindowProcedure defaultProcedure();
    // The headless main window installed by reset().
    platform::HeadlessWindow& window();
    // How often a band was asked to repaint since the last reset.
    int repaintCount(WindowBand band) const;
    // What gf_getP3dVersion gives: a version text, or nothing to make it throw user error 77 (sets
    // SIM_INSTALL_PATH empty and P3D_VERSION).
    void setP3dVersion(std::optional<std::string> version);
    std::optional<std::string> p3dVersion() const;

    // Called through the shell's test seams.
    void recordStatus(StatusEvent event);
    void recordExit(ExitRequest request);
    void recordRepaint(WindowBand band);

private:
    FakeShell();

    mutable std::mutex m_mutex;
    std::vector<StatusEvent> m_status;
    std::vector<ExitRequest> m_exits;
    std::map<WindowBand, int> m_repaints;
    std::unique_ptr<platform::HeadlessWindow> m_window;
    std::optional<std::string> m_p3dVersion{"5"};
};

}  // namespace vrx::testing
