#include "platform/timer_resolution.h"

#include <windows.h>
#include <mmsystem.h>

namespace vrx::platform {

TimerResolution::TimerResolution(unsigned milliseconds)
    : m_milliseconds(milliseconds), m_granted(::timeBeginPeriod(milliseconds) == TIMERR_NOERROR)
{
}

TimerResolution::~TimerResolution()
{
    // Every granted timeBeginPeriod is matched by one timeEndPeriod of the same value.
    if (m_granted) ::timeEndPeriod(m_milliseconds);
}

}  // namespace vrx::platform
