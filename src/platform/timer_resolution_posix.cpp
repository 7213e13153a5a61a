#include "platform/timer_resolution.h"

namespace vrx::platform {

TimerResolution::TimerResolution(unsigned milliseconds) : m_milliseconds(milliseconds), m_granted(true) {}

TimerResolution::~TimerResolution() = default;

}  // namespace vrx::platform
