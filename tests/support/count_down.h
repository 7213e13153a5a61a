// A count that threads take down and wait to see at zero, as std::latch does, over a mutex and a
// condition variable. Tests use it in place of std::latch: the std::latch of GCC 12's libstdc++ for
// Windows (mingw-w64) can miss its wake-up and wait forever, since its wait reads the count outside
// the mutex that its notify never takes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vrx::test {

class CountDown {
public:
    explicit CountDown(std::size_t count) : m_count(count) {}
    CountDown(const CountDown&) = delete;
    CountDown& operator=(const CountDown&) = delete;

    // Notifies under the mutex, so a waiter that returns may destroy the count at once.
    void countDown()
    {
        std::lock_guard lock(m_mutex);
        if (m_count > 0) --m_count;
        m_zero.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_zero.wait(lock, [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_zero;
    std::size_t m_count;  // m_mutex
};

}  // namespace vrx::test
