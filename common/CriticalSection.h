#pragma once
// A traced, re-entrant critical section.
#include <atomic>
#include <mutex>
#include <thread>

class CCCriticalSection {
public:
    CCCriticalSection();
    ~CCCriticalSection();
    CCCriticalSection(const CCCriticalSection&) = delete;
    CCCriticalSection& operator=(const CCCriticalSection&) = delete;

    void Enter();
    void Leave();

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_nDepth = 0;
};

// The core library's process-wide critical section (download byte counters use it).
CCCriticalSection& ProcessCriticalSection();
