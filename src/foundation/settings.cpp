/*
 * Holds each setting's value in memory and moves it between parameters.xml, the log and a window
 * control. During a load, read and addDefault work on a document the caller supplies and do not
 * touch the disk. save, set and removeFromFile instead go through functions that take the
 * parameters file mutex, so they must not be called while it is held. The Gui classes join a
 * setting to a control, but storing a new value does not update the control; showValue or refresh
 * has to follow.
 */
#include "foundation/settings.h"

#include <utility>

#include <fmt/format.h>

#include "app/app.h"
#include "foundation/log.h"
#include "foundation/parameters_file.h"
#include "foundation/strings.h"
#include "foundation/xml.h"

namespace vrx {

SharedText::SharedText(std::string text) : m_text(std::move(text)) {}

// The text arrives by value, so any copying is done before the lock is taken and readers wait only
// for the move.
SharedText& SharedText::operator=(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_text = std::move(text);
    return *this;
}

SharedText::operator std::string() const
{
    return get();
}

// Returns a copy, because a reference would be read after the lock is released, while another
// thread may be replacing the text.
std::string SharedText::get() const
{
    std::lock_guard lock(m_mutex);
    return m_text;
}

bool SharedText::empty() const
{
    std::lock_guard lock(m_mutex);
    return m_text.empty();
}

// Compares under the lock without the copy that get would make.
bool operator==(const SharedText& shared, std::string_view text)
{
    std::lock_guard lock(shared.m_mutex);
    return shared.m_text == text;
}

ParameterBase::ParameterBase(std::string nameText) : name(std::move(nameText)) {}

ParameterBase::~ParameterBase() = default;

bool ParameterBase::removeFromFile() const
{
    return gf_removeParameter(name);
}

namespace {

// Gives a null node when no element matches; the read methods test it as false and fall back to
// the default.
pugi::xml_node lf_findParameter(const pugi::xml_document& document, std::string_view key)
{
    return document.select_node(gf_parameterXPath(key).c_str()).node();
}

void lf_addDefaultFailed(std::string_view key, std::string_view value)
{
    gf_logString(fmt::format("{}adding init xml parameter {} with {} failed!", g_warningPrefix, key, value));
}

void lf_logSetting(std::string_view key, std::string_view value)
{
    gf_logString(fmt::format("{}={}", key, value));
}

}  // namespace

// ---- BoolParameter

BoolParameter::BoolParameter(std::string nameText, bool defaultSetting)
    : ParameterBase(std::move(nameText)),
      defaultValue(defaultSetting),
      minValue(defaultSetting),
      maxValue(defaultSetting),
      value(defaultSetting)
{
}

std::string BoolParameter::valueText() const
{
    return value ? "true" : "false";
}

// The value becomes the default even when the append fails, so the program still runs with a
// defined setting and only the log tells of the failure.
void BoolParameter::addDefault(pugi::xml_node parameters)
{
    if (!gf_appendBoolParameter(parameters, name, defaultValue)) {
        lf_addDefaultFailed(name, valueText());
    }
    value = defaultValue;
    logValue();
}

// The result tells whether the element exists, which the value alone cannot show: a missing
// setting and one stored with its default look the same in memory.
bool BoolParameter::read(const pugi::xml_document& document)
{
    const pugi::xml_node element = lf_findParameter(document, name);
    value = element ? gf_attrBool(element, "value") : defaultValue;
    logValue();
    return static_cast<bool>(element);
}

void BoolParameter::logValue() const
{
    lf_logSetting(name, valueText());
}

void BoolParameter::save() const
{
    // The value is taken once, so the logged and the saved text agree even if another thread
    // changes the setting in between.
    const std::string text = valueText();
    lf_logSetting(name, text);
    gf_saveParameterValue(name, text);
}

// ---- IntParameter

IntParameter::IntParameter(std::string nameText, std::int32_t defaultSetting, std::int32_t minimum,
                           std::int32_t maximum)
    : ParameterBase(std::move(nameText)),
      defaultValue(defaultSetting),
      minValue(minimum),
      maxValue(maximum),
      value(defaultSetting)
{
}

std::string IntParameter::valueText() const
{
    return fmt::format("{}", value.load());
}

// Takes 64 bits so that a number too large for the setting's type is limited instead of wrapped:
// with a maximum of 100, 5000000000 gives 100. After both tests the number lies within 32-bit
// limits, so the cast loses nothing.
std::int32_t IntParameter::clamp(std::int64_t number) const
{
    if (number < minValue) {
        return minValue;
    }
    if (number > maxValue) {
        return maxValue;
    }
    return static_cast<std::int32_t>(number);
}

void IntParameter::setClamped(std::int64_t number)
{
    value = clamp(number);
}

void IntParameter::addDefault(pugi::xml_node parameters)
{
    if (!gf_appendIntParameter(parameters, name, defaultValue)) {
        lf_addDefaultFailed(name, valueText());
    }
    value = defaultValue;
    logValue();
}

bool IntParameter::read(const pugi::xml_document& document, bool log)
{
    const pugi::xml_node element = lf_findParameter(document, name);
    if (element) {
        // Only the value in memory is clamped; the document keeps its text. LATERAL_RANGE, limited
        // to 2..100, turns a stored 250 into 100, and the log shows 100.
        setClamped(gf_attrInt(element, "value"));
    } else {
        // The default is stored without clamping, so the constructor's default has to lie within
        // the limits.
        value = defaultValue;
    }
    if (log) {
        logValue();
    }
    return static_cast<bool>(element);
}

void IntParameter::logValue() const
{
    lf_logSetting(name, valueText());
}

void IntParameter::save() const
{
    const std::string text = valueText();
    lf_logSetting(name, text);
    gf_saveParameterValue(name, text);
}

// ---- FloatParameter

FloatParameter::FloatParameter(std::string nameText, float defaultSetting, float minimum, float maximum)
    : ParameterBase(std::move(nameText)),
      defaultValue(defaultSetting),
      minValue(minimum),
      maxValue(maximum),
      value(defaultSetting)
{
}

// Both limits are allowed values: with 0.5 to 24.0, 24.0 stays and 24.5 becomes 24.0. The method
// only returns the result; the caller has to store it in value.
float FloatParameter::clamp(float number) const
{
    if (number < minValue) {
        return minValue;
    }
    if (number > maxValue) {
        return maxValue;
    }
    return number;
}

// ---- StringParameter

StringParameter::StringParameter(std::string nameText, std::string defaultSetting)
    : ParameterBase(std::move(nameText)),
      defaultValue(defaultSetting),
      minValue(defaultSetting),
      maxValue(defaultSetting),
      value(defaultSetting)
{
}

void StringParameter::addDefault(pugi::xml_node parameters)
{
    if (!gf_appendStringParameter(parameters, name, defaultValue)) {
        lf_addDefaultFailed(name, value.get());
    }
    value = defaultValue;
    logValue();
}

bool StringParameter::read(const pugi::xml_document& document)
{
    const pugi::xml_node element = lf_findParameter(document, name);
    value = element ? gf_attrText(element, "value") : defaultValue;
    logValue();
    return static_cast<bool>(element);
}

bool StringParameter::readFolder(const pugi::xml_document& document)
{
    const pugi::xml_node element = lf_findParameter(document, name);
    value = element ? gf_attrText(element, "value") : defaultValue;
    // Only the log line depends on the text. An element with an empty value still makes the method
    // return true, so the caller does not take it for a missing one.
    if (!value.empty()) {
        logValue();
    }
    return static_cast<bool>(element);
}

void StringParameter::logValue() const
{
    lf_logSetting(name, value.get());
}

void StringParameter::save() const
{
    const std::string text = value.get();
    lf_logSetting(name, text);
    gf_saveParameterValue(name, text);
}

// The text has to be stored first, because save reads value again. A failed write is not reported
// here, and the new text then stays in memory only.
void StringParameter::set(std::string text)
{
    value = std::move(text);
    save();
}

std::string StringParameter::getValue() const
{
    return value.get();
}

// ---- Window bindings

GuiControl::GuiControl(std::uint16_t id, std::int32_t row) : controlId(id), rowY(row) {}

GuiControl::~GuiControl() = default;

void GuiControl::createEdit(WindowHandle parent, InstanceHandle instance, int x, int width, WindowProcedure procedure)
{
    hwnd = gf_createControl({ControlKind::Edit, parent, instance, controlId, "", x, rowY, width, 16, false});
    // Without a window or a procedure nothing is subclassed and oldWndProc stays null, so code
    // that uses it has to allow for null.
    if (hwnd != nullptr && procedure != nullptr) {
        oldWndProc = gf_subclassControl(hwnd, procedure);
    }
}

// Finds the control by its id and not through hwnd, so ids must be unique among the controls.
void GuiControl::enable(bool enabled) const
{
    gf_enableControl(controlId, enabled);
}

GuiBoolParameter::GuiBoolParameter(std::string nameText, bool defaultSetting, std::uint16_t id, std::int32_t row)
    : BoolParameter(std::move(nameText), defaultSetting), GuiControl(id, row)
{
}

void GuiBoolParameter::createCheckBox(WindowHandle parent, InstanceHandle instance, int x)
{
    // The 2 pixels centre the 12-pixel box on the 16-pixel edit fields of the same row: for row
    // 147 the box covers 149 to 161 and an edit 147 to 163.
    hwnd = gf_createControl({ControlKind::CheckBox, parent, instance, controlId, "", x, rowY + 2, 12, 12, true});
    // refresh and enable address the control by id, so they can only follow its creation.
    refresh();
    enable(true);
}

void GuiBoolParameter::refresh() const
{
    gf_setControlCheck(controlId, value);
}

GuiIntParameter::GuiIntParameter(std::string nameText, std::int32_t defaultSetting, std::int32_t minimum,
                                 std::int32_t maximum, std::uint16_t id, std::int32_t row)
    : IntParameter(std::move(nameText), defaultSetting, minimum, maximum), GuiControl(id, row)
{
}

void GuiIntParameter::showValue() const
{
    gf_setControlText(controlId, valueText());
}

void GuiIntParameter::refresh() const
{
    showValue();
}

GuiFloatParameter::GuiFloatParameter(std::string nameText, float defaultSetting, float minimum, float maximum,
                                     std::uint16_t id, std::int32_t row)
    : FloatParameter(std::move(nameText), defaultSetting, minimum, maximum), GuiControl(id, row)
{
}

void GuiFloatParameter::showValue() const
{
    gf_setControlText(controlId, gf_numberText(value));
}

void GuiFloatParameter::refresh() const
{
    showValue();
}

GuiStringParameter::GuiStringParameter(std::string nameText, std::string defaultSetting, std::uint16_t id,
                                       std::int32_t row)
    : StringParameter(std::move(nameText), std::move(defaultSetting)), GuiControl(id, row)
{
}

// Passes a copy of the text, so the setting's lock is not held during the call to the window.
void GuiStringParameter::showValue() const
{
    gf_setControlText(controlId, value.get());
}

void GuiStringParameter::refresh() const
{
    showValue();
}

GuiButton::GuiButton(std::string caption, std::uint16_t id, std::int32_t row)
    : ParameterBase(std::move(caption)), GuiControl(id, row)
{
}

// A button has no key in the file; the name from the base class serves as its caption.
void GuiButton::createButton(WindowHandle parent, InstanceHandle instance, int x, int width)
{
    hwnd = gf_createControl({ControlKind::PushButton, parent, instance, controlId, name, x, rowY, width, 20, false});
}

}  // namespace vrx
