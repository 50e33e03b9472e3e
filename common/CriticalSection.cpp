/*
 * Wraps a recursive mutex and records a trace entry on construction, destruction, Enter and Leave.
 * It also tracks which thread holds it and how deeply, so the holding thread may Enter again and
 * must Leave once per Enter.
 */
#include "CriticalSection.h"

#include "Trace.h"

CCCriticalSection::CCCriticalSection() {
    TRACE_RECORD("CCCriticalSection::CCCriticalSection", "Internal", tw::trace::kInfoCC, "",
                 "this=0x%p", static_cast<void*>(this));
}

CCCriticalSection::~CCCriticalSection() {
    TRACE_RECORD("CCCriticalSection::~CCCriticalSection", "Internal", tw::trace::kInfoCC, "",
                 "this=0x%p", static_cast<void*>(this));
    // Leaves the section when the destroying thread still holds it.
    while (m_owner.load() == std::this_thread::get_id() && m_nDepth > 0)
        Leave();
}

void CCCriticalSection::Enter() {
    TRACE_RECORD("CCCriticalSection::Enter", "Internal", tw::trace::kInfoCC, "", "this=0x%p",
                 static_cast<void*>(this));
    m_mutex.lock();
    // Owner and depth change only while the mutex is held, so the depth counts the current owner's
    // nested Enters.
    m_owner.store(std::this_thread::get_id());
    ++m_nDepth;
}

void CCCriticalSection::Leave() {
    TRACE_RECORD("CCCriticalSection::Leave", "Internal", tw::trace::kInfoCC, "", "this=0x%p",
                 static_cast<void*>(this));
    if (--m_nDepth == 0)
        m_owner.store(std::thread::id());
    m_mutex.unlock();
}

CCCriticalSection& ProcessCriticalSection() {
    static CCCriticalSection section;
    return section;
}
