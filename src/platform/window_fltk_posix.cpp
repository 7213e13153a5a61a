// The FLTK host: a fixed-size double-buffered window whose first child paints the client area through
// the facade's paint handler, with one FLTK widget per control of the state table.
//
// Thread rules: worker threads only write the facade; its back end wakes this thread with one
// Fl::awake until the work is taken, and never takes FLTK's lock. Everything below that touches FLTK
// runs on the window thread.
#include "platform/window_fltk.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "platform/window_host.h"

namespace vrx::platform {

namespace {

// DejaVu Sans at 11 pixels: every text of the layout at its longest realistic value ends before the
// next item at its position. The first character of an FLTK font name is its style (' ': plain).
constexpr const char* kFontName = " DejaVu Sans";
constexpr Fl_Font kFont = FL_FREE_FONT;
constexpr int kFontSize = 11;

// The program's font, set once on the window thread.
void lf_useFont()
{
    static const bool named = [] {
        Fl::set_font(kFont, kFontName);
        return true;
    }();
    (void)named;
    fl_font(kFont, kFontSize);
}
constexpr std::uint32_t kCommand = 0x0111;  // WM_COMMAND
constexpr std::uint32_t kChar = 0x0102;     // WM_CHAR
constexpr std::uintptr_t kEnter = 13;
constexpr Rgb kLightBlue{153, 204, 255};

Fl_Color lf_colour(Rgb rgb)
{
    return fl_rgb_color(rgb.r, rgb.g, rgb.b);
}

class FltkPainter : public Painter {
public:
    void fillRect(const Rect& rect, Rgb colour) override
    {
        fl_rectf(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, colour.r, colour.g, colour.b);
    }
    void drawLine(int x1, int y1, int x2, int y2, Rgb colour) override
    {
        fl_color(lf_colour(colour));
        fl_line_style(FL_SOLID, 1);
        fl_line(x1, y1, x2, y2);
    }
    void drawText(int x, int y, std::string_view text, Rgb colour) override
    {
        lf_useFont();
        fl_color(lf_colour(colour));
        fl_draw(text.data(), static_cast<int>(text.size()), x, y + fl_height() - fl_descent());
    }
};

class FltkHost;

// The client area behind the controls.
class Canvas : public Fl_Widget {
public:
    Canvas(int w, int h, const Window& window) : Fl_Widget(0, 0, w, h), m_window(window) {}
    void draw() override
    {
        FltkPainter painter;
        m_window.paint(painter, {x(), y(), x() + w(), y() + h()});
    }

private:
    const Window& m_window;
};

// A plain check box: a click tells the program, which sets the mark itself.
class CheckBox : public Fl_Widget {
public:
    CheckBox(int x, int y, int w, int h, FltkHost& host, std::uint16_t id)
        : Fl_Widget(x, y, w, h), m_host(host), m_id(id)
    {
    }
    void setChecked(bool checked)
    {
        if (m_checked != checked) {
            m_checked = checked;
            redraw();
        }
    }
    bool checked() const { return m_checked; }
    void draw() override;
    int handle(int event) override;

private:
    FltkHost& m_host;
    const std::uint16_t m_id;
    bool m_checked = false;
};

// A single-line edit; Enter hands the typed text to the program.
class Edit : public Fl_Input {
public:
    Edit(int x, int y, int w, int h, FltkHost& host, std::uint16_t id) : Fl_Input(x, y, w, h), m_host(host), m_id(id)
    {
        box(FL_DOWN_BOX);
        color(lf_colour(kLightBlue));
        textfont(kFont);
        textsize(kFontSize);
        when(FL_WHEN_NEVER);
    }
    int handle(int event) override;

private:
    FltkHost& m_host;
    const std::uint16_t m_id;
};

class FltkBackEnd : public WindowBackEnd {
public:
    void wake() override;
    std::atomic<FltkHost*> host{nullptr};  // set before the window is shown, cleared on destruction
};

class FltkHost : public WindowHost {
public:
    FltkHost() : m_backEnd(std::make_shared<FltkBackEnd>()), m_window(std::make_shared<Window>(m_backEnd))
    {
        m_backEnd->host = this;
    }
    ~FltkHost() override
    {
        m_backEnd->host = nullptr;
        if (m_flWindow) {
            m_flWindow->hide();
            m_flWindow.reset();
            Fl::flush();
        }
        if (m_locked) {
            Fl::unlock();
        }
    }

    const std::shared_ptr<Window>& window() const override { return m_window; }

    bool open(const std::string& title, int x, int y) override
    {
        // Threads may wake this one with Fl::awake from now on.
        if (!m_locked) {
            Fl::lock();
            m_locked = true;
        }
        const Rect client = m_window->clientArea();
        m_flWindow = std::make_unique<Fl_Double_Window>(x, y, client.right, client.bottom);
        m_flWindow->copy_label(title.c_str());
        m_flWindow->color(FL_BLACK);
        m_flWindow->size_range(client.right, client.bottom, client.right, client.bottom);
        m_flWindow->callback(&FltkHost::lf_onCloseBox, this);
        m_flWindow->begin();
        new Canvas(client.right, client.bottom, *m_window);
        m_flWindow->end();
        lf_takeWork();
        m_flWindow->show();
        Fl::flush();
        return m_flWindow->shown() != 0;
    }

    int run(const WindowEvents& events) override
    {
        m_events = events;
        m_quit = false;
        lf_takeWork();
        while (!m_quit) {
            if (Fl::wait(1.0) < 0) {
                break;
            }
            if (m_workPending) {
                m_workPending = false;
                lf_takeWork();
            }
        }
        m_flWindow->hide();
        Fl::flush();
        return m_code;
    }

    void quit(int code) override
    {
        m_code = code;
        m_quit = true;
    }

    ScreenPoint position() const override
    {
        return m_flWindow ? ScreenPoint{m_flWindow->x(), m_flWindow->y()} : ScreenPoint{};
    }

    std::optional<ControlState> shownControl(std::uint16_t id) const override
    {
        std::optional<ControlState> state = m_window->control(id);
        const auto found = m_widgets.find(id);
        if (!state || found == m_widgets.end()) {
            return state;
        }
        state->enabled = found->second->active() != 0;
        if (auto* edit = dynamic_cast<Edit*>(found->second)) {
            state->text = edit->value();
        } else if (auto* box = dynamic_cast<CheckBox*>(found->second)) {
            state->checked = box->checked();
        }
        return state;
    }

    int textWidth(std::string_view text) const override
    {
        fl_open_display();
        lf_useFont();
        return static_cast<int>(fl_width(text.data(), static_cast<int>(text.size())) + 0.999);
    }

    void repaintNow() override
    {
        m_flWindow->redraw();
        Fl::flush();
        XSync(fl_display, False);
    }

    // Window thread, from the awake callback.
    void markWorkPending() { m_workPending = true; }

    void command(std::uint16_t id)
    {
        if (m_events.message) {
            m_events.message({kCommand, id, 0});
        }
        lf_takeWork();
    }

    void enter(std::uint16_t id, const char* text)
    {
        m_window->setText(id, text);
        if (m_events.control) {
            m_events.control(id, {kChar, kEnter, 0});
        }
        lf_takeWork();
    }

private:
    static void lf_onCloseBox(Fl_Widget*, void* data)
    {
        auto* host = static_cast<FltkHost*>(data);
        // Escape also calls the window's callback; only the close box asks to close.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
            return;
        }
        if (host->m_events.message) {
            host->m_events.message({WM_CLOSE, 0, 0});
        }
        host->lf_takeWork();
    }

    static void lf_onButton(Fl_Widget* widget, void* data)
    {
        auto* host = static_cast<FltkHost*>(data);
        host->command(static_cast<std::uint16_t>(widget->argument()));
    }

    Fl_Widget* lf_createWidget(std::uint16_t id, const ControlState& state)
    {
        const Rect& b = state.bounds;
        const int w = b.right - b.left;
        const int h = b.bottom - b.top;
        Fl_Widget* widget = nullptr;
        m_flWindow->begin();
        switch (state.type) {
        case ControlType::CheckBox:
            widget = new CheckBox(b.left, b.top, w, h, *this, id);
            break;
        case ControlType::PushButton: {
            auto* button = new Fl_Button(b.left, b.top, w, h);
            button->copy_label(state.caption.c_str());
            button->labelfont(kFont);
            button->labelsize(kFontSize);
            button->argument(id);
            button->callback(&FltkHost::lf_onButton, this);
            widget = button;
            break;
        }
        case ControlType::Edit:
            widget = new Edit(b.left, b.top, w, h, *this, id);
            break;
        }
        m_flWindow->end();
        m_widgets.emplace(id, widget);
        return widget;
    }

    void lf_applyControl(std::uint16_t id)
    {
        const std::optional<ControlState> state = m_window->control(id);
        if (!state) {
            return;
        }
        auto found = m_widgets.find(id);
        Fl_Widget* widget = found == m_widgets.end() ? lf_createWidget(id, *state) : found->second;
        if (state->enabled) {
            widget->activate();
        } else {
            widget->deactivate();
        }
        if (auto* edit = dynamic_cast<Edit*>(widget)) {
            if (state->text != edit->value()) {
                edit->value(state->text.c_str());
            }
        } else if (auto* box = dynamic_cast<CheckBox*>(widget)) {
            box->setChecked(state->checked);
        }
    }

    void lf_applyStacking()
    {
        if (!m_flWindow->shown()) {
            return;
        }
        Display* display = fl_display;
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = fl_xid(m_flWindow.get());
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = m_window->alwaysOnTop() ? 1 : 0;  // _NET_WM_STATE_ADD : _REMOVE
        event.xclient.data.l[1] = static_cast<long>(above);
        event.xclient.data.l[3] = 1;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(display);
    }

    // Takes what piled up: messages to the window procedure, control states to the widgets, repaints.
    void lf_takeWork()
    {
        while (true) {
            const WindowWork work = m_window->takeWork();
            if (work.messages.empty() && work.changedControls.empty() && work.invalidations.empty() &&
                !work.stackingChanged) {
                return;
            }
            for (const WindowMessage& message : work.messages) {
                if (m_events.message) {
                    m_events.message(message);
                }
            }
            for (const std::uint16_t id : work.changedControls) {
                lf_applyControl(id);
            }
            if (work.stackingChanged) {
                lf_applyStacking();
            }
            // Every band is painted with the controls over it, so the whole window is redrawn.
            if (!work.invalidations.empty() || !work.changedControls.empty()) {
                m_flWindow->redraw();
            }
        }
    }

    const std::shared_ptr<FltkBackEnd> m_backEnd;
    const std::shared_ptr<Window> m_window;
    std::unique_ptr<Fl_Double_Window> m_flWindow;
    std::map<std::uint16_t, Fl_Widget*> m_widgets;  // owned by m_flWindow
    WindowEvents m_events;
    bool m_quit = false;
    bool m_workPending = false;
    bool m_locked = false;
    int m_code = 0;
};

void lf_onAwake(void* data)
{
    static_cast<FltkHost*>(data)->markWorkPending();
}

void FltkBackEnd::wake()
{
    // Any thread. FLTK's awake queue has its own lock; FLTK's big lock is never taken here.
    if (FltkHost* target = host.load()) {
        Fl::awake(&lf_onAwake, target);
    }
}

void CheckBox::draw()
{
    fl_rectf(x(), y(), w(), h(), active() ? FL_WHITE : fl_rgb_color(224, 224, 224));
    fl_color(FL_BLACK);
    fl_rect(x(), y(), w(), h());
    if (m_checked) {
        fl_color(active() ? FL_BLACK : fl_rgb_color(128, 128, 128));
        fl_line_style(FL_SOLID, 2);
        fl_line(x() + 2, y() + h() / 2, x() + w() / 2 - 1, y() + h() - 3, x() + w() - 2, y() + 2);
        fl_line_style(FL_SOLID, 1);
    }
}

int CheckBox::handle(int event)
{
    switch (event) {
    case FL_PUSH:
        return 1;
    case FL_RELEASE:
        if (Fl::event_inside(this)) {
            m_host.command(m_id);
        }
        return 1;
    default:
        return Fl_Widget::handle(event);
    }
}

int Edit::handle(int event)
{
    if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
        m_host.enter(m_id, value());
        return 1;
    }
    return Fl_Input::handle(event);
}

}  // namespace

bool fltkDisplayAvailable()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}

std::unique_ptr<WindowHost> makeDisplayHost()
{
    if (!fltkDisplayAvailable()) {
        return nullptr;
    }
    return std::make_unique<FltkHost>();
}

}  // namespace vrx::platform
