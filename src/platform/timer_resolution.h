// The system timer's resolution, asked for the life of the object. Windows: timeBeginPeriod and
// timeEndPeriod of the multimedia timer. Elsewhere the steady clock's sleeps are that fine already.
#pragma once

namespace vrx::platform {

class TimerResolution {
public:
    explicit TimerResolution(unsigned milliseconds);
    ~TimerResolution();
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;

    // The system grants the resolution (false: sleeps keep the system's default one).
    bool granted() const { return m_granted; }

private:
    unsigned m_milliseconds;
    bool m_granted = false;
};

}  // namespace vrx::platform
