/*
 * Delivers status messages to registered receivers from any thread. m_lock guards both the
 * receiver list and m_callsInProgress, the list of (thread, receiver) pairs for calls running now.
 * Send copies the receiver list, rechecks membership before each call, records the call, runs
 * Notify unlocked, then erases the record and wakes m_callDone. RemoveReceiver takes the receiver
 * out and waits on m_callDone until no other thread is inside it, so the caller may delete it once
 * RemoveReceiver returns.
 */
#include "engine/RunState.h"

#include <algorithm>

#include "Trace.h"

using tw::trace::kError;
using tw::trace::kVerbose;

// Duplicates are not checked: a receiver added twice is called twice, and each removal takes out
// one entry.
void CRunState::AddReceiver(Receiver* receiver) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_receivers.push_back(receiver);
}

void CRunState::RemoveReceiver(Receiver* receiver) {
    std::unique_lock<std::mutex> lock(m_lock);
    auto it = std::find(m_receivers.begin(), m_receivers.end(), receiver);
    if (it != m_receivers.end())
        m_receivers.erase(it);
    // The caller may delete the receiver next: wait for calls on other threads to return. A
    // receiver that removes itself from within its own call does not wait for itself.
    const std::thread::id self = std::this_thread::get_id();
    m_callDone.wait(lock, [&] {
        return std::none_of(
            m_callsInProgress.begin(), m_callsInProgress.end(),
            [&](const CallInProgress& c) { return c.receiver == receiver && c.thread != self; });
    });
}

// The parameter kinds, one character each, are compared with the message's expected kinds; a
// mismatch is only traced and the message is still sent. The result is the last called receiver's
// answer, or true when none is called.
bool CRunState::Send(eStatusMessage message, std::initializer_list<StatusParam> parameters) {
    TRACE_FUNCTION("CTarnwell::SendStatusMessage");
    TRACE_INTERNAL(kVerbose, "", "msg=%d %s", static_cast<int>(message),
                   StatusMessageName(message));
    std::string kinds;
    std::vector<std::string> texts;
    for (const StatusParam& p : parameters) {
        kinds += static_cast<char>(p.kind());
        texts.push_back(p.ToString());
    }
    if (kinds != StatusMessageParameterKinds(message)) {
        TRACE_INTERNAL(kError, "Parameters do not match the message", "expected '%s', got '%s'",
                       StatusMessageParameterKinds(message), kinds.c_str());
    }
    std::vector<Receiver*> receivers;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        receivers = m_receivers;
    }
    if (receivers.empty()) {
        TRACE_INTERNAL(kVerbose, "No callback set.", "%s", "");
        return true;
    }
    bool result = true;
    const std::thread::id self = std::this_thread::get_id();
    for (Receiver* callback : receivers) {
        {
            // One removed since the list was taken is not called any more.
            std::lock_guard<std::mutex> lock(m_lock);
            if (std::find(m_receivers.begin(), m_receivers.end(), callback) == m_receivers.end())
                continue;
            // The call is recorded under the lock before Notify, so a concurrent RemoveReceiver
            // waits for it to finish.
            m_callsInProgress.push_back({self, callback});
        }
        // Notify runs without the lock, so a receiver can add or remove receivers, itself
        // included, from within the call.
        result = callback->Notify(message, texts);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            auto it = std::find_if(m_callsInProgress.begin(), m_callsInProgress.end(),
                                   [&](const CallInProgress& c) {
                                       return c.thread == self && c.receiver == callback;
                                   });
            if (it != m_callsInProgress.end())
                m_callsInProgress.erase(it);
        }
        // Waiters recheck their condition after every call, whichever receiver it was.
        m_callDone.notify_all();
    }
    return result;
}
