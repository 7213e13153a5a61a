// Settings objects: one global per setting with its key, default, limits and current value, and
// the binding of a setting or button to its main-window control.
//
// Values are read directly from any thread: bool, integer and float values are atomics; a text
// value is guarded by its own mutex (SharedText).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace vrx {

// The opaque window handles of the application shell (declared alike in its controls header).
struct WindowObject;
struct InstanceObject;
using WindowHandle = WindowObject*;
using InstanceHandle = InstanceObject*;
using WindowProcedure = std::intptr_t (*)(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t);

// A text that one thread may replace while others read it.
class SharedText {
public:
    explicit SharedText(std::string text = {});
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;

    SharedText& operator=(std::string text);
    operator std::string() const;
    std::string get() const;
    bool empty() const;
    friend bool operator==(const SharedText& shared, std::string_view text);

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

// The base of every setting and button: the key in parameters.xml or the button's caption.
class ParameterBase {
public:
    explicit ParameterBase(std::string nameText);
    ParameterBase(const ParameterBase&) = delete;
    ParameterBase& operator=(const ParameterBase&) = delete;
    virtual ~ParameterBase();

    // Removes this setting's element from parameters.xml; true when one was found.
    bool removeFromFile() const;

    const std::string name;
};

class BoolParameter : public ParameterBase {
public:
    BoolParameter(std::string nameText, bool defaultSetting);

    // Appends the setting with its default to a `parameters` element being built; value := default.
    void addDefault(pugi::xml_node parameters);
    // value := the file's value, or the default when the setting is missing (false). Logs the value.
    bool read(const pugi::xml_document& document);
    // "{}={}" with the key and "true"/"false".
    void logValue() const;
    // Writes the current value into parameters.xml at once.
    void save() const;
    std::string valueText() const;

    const bool defaultValue;
    const bool minValue;
    const bool maxValue;
    std::atomic<bool> value;
};

class IntParameter : public ParameterBase {
public:
    IntParameter(std::string nameText, std::int32_t defaultSetting, std::int32_t minimum, std::int32_t maximum);

    void addDefault(pugi::xml_node parameters);
    // value := the file's value clamped to the limits, or the default when missing (false).
    bool read(const pugi::xml_document& document, bool log);
    void logValue() const;
    void save() const;
    std::string valueText() const;
    // A number clamped to [minValue, maxValue].
    std::int32_t clamp(std::int64_t number) const;
    // value := clamp(number).
    void setClamped(std::int64_t number);

    const std::int32_t defaultValue;
    const std::int32_t minValue;
    const std::int32_t maxValue;
    std::atomic<std::int32_t> value;
};

class FloatParameter : public ParameterBase {
public:
    FloatParameter(std::string nameText, float defaultSetting, float minimum, float maximum);

    float clamp(float number) const;

    const float defaultValue;
    const float minValue;
    const float maxValue;
    std::atomic<float> value;
};

class StringParameter : public ParameterBase {
public:
    StringParameter(std::string nameText, std::string defaultSetting);

    void addDefault(pugi::xml_node parameters);
    bool read(const pugi::xml_document& document);
    // As read, but logs only a value that is not empty.
    bool readFolder(const pugi::xml_document& document);
    void logValue() const;
    void save() const;
    // value := text, then save.
    void set(std::string text);
    std::string getValue() const;

    const std::string defaultValue;
    const std::string minValue;
    const std::string maxValue;
    SharedText value;
};

// The binding of a setting or button to its control in the main window.
class GuiControl {
public:
    GuiControl(std::uint16_t id, std::int32_t row);
    GuiControl(const GuiControl&) = delete;
    GuiControl& operator=(const GuiControl&) = delete;
    virtual ~GuiControl();

    // An edit control at (x, rowY), width x 16, created disabled and subclassed with the procedure.
    void createEdit(WindowHandle parent, InstanceHandle instance, int x, int width, WindowProcedure procedure);
    void enable(bool enabled = true) const;

    const std::uint16_t controlId;
    const std::int32_t rowY;
    WindowHandle hwnd = nullptr;
    WindowProcedure oldWndProc = nullptr;
};

class GuiBoolParameter : public BoolParameter, public GuiControl {
public:
    GuiBoolParameter(std::string nameText, bool defaultSetting, std::uint16_t id, std::int32_t row);

    // A 12 x 12 check box at (x, rowY + 2), enabled, its mark set from value.
    void createCheckBox(WindowHandle parent, InstanceHandle instance, int x);
    // Sets the check mark from value.
    void refresh() const;
};

class GuiIntParameter : public IntParameter, public GuiControl {
public:
    GuiIntParameter(std::string nameText, std::int32_t defaultSetting, std::int32_t minimum, std::int32_t maximum,
                    std::uint16_t id, std::int32_t row);

    // Writes the value ("{}") into the edit control.
    void showValue() const;
    void refresh() const;
};

class GuiFloatParameter : public FloatParameter, public GuiControl {
public:
    GuiFloatParameter(std::string nameText, float defaultSetting, float minimum, float maximum, std::uint16_t id,
                      std::int32_t row);

    // Writes gf_numberText of the value into the edit control.
    void showValue() const;
    void refresh() const;
};

class GuiStringParameter : public StringParameter, public GuiControl {
public:
    GuiStringParameter(std::string nameText, std::string defaultSetting, std::uint16_t id, std::int32_t row);

    void showValue() const;
    void refresh() const;
};

class GuiButton : public ParameterBase, public GuiControl {
public:
    GuiButton(std::string caption, std::uint16_t id, std::int32_t row);

    // A default push button at (x, rowY), width x 20, created disabled.
    void createButton(WindowHandle parent, InstanceHandle instance, int x, int width);
};

}  // namespace vrx
