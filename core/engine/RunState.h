#pragma once
// What one run shares between the engine's parts: the status messages to the front ends, the
// cancel request, and what the machine needs at the end (a reboot, a shutdown instead).
#include <atomic>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CoreApi.h"
#include "public/EngineTypes.h"
#include "public/StatusMessage.h"

class CRunState {
public:
    using Receiver = CStatusReceiver;
    template <typename T>
    using MemberReceiver = TStatusReceiver<T>;

    // Messages come from worker and download threads while the front ends add and remove their
    // receivers; a removal waits until the receiver is no longer being called on another thread.
    void AddReceiver(Receiver* receiver);
    void RemoveReceiver(Receiver* receiver);
    // Calls every receiver; the answer of the last one (true without receivers).
    bool Send(eStatusMessage message, std::initializer_list<StatusParam> parameters);

    void Cancel() { m_bCancel = true; }
    void ResetCancel() { m_bCancel = false; }
    bool IsCancel() const { return m_bCancel; }
    void SetIgnoreCancel(bool ignore) { m_bIgnoreCancel = ignore; }
    // A cancel that long operations must obey now: asked for and not being ignored.
    bool CancelRequested() const { return m_bCancel && !m_bIgnoreCancel; }
    // The check long operations make between their steps: true means stop, and the run is idle.
    bool CheckCancel() {
        if (!CancelRequested())
            return false;
        m_eStatus = StatusIdle;
        return true;
    }
    eStatus Status() const { return m_eStatus; }
    void SetStatus(eStatus status) { m_eStatus = status; }

    bool IsRebootRequired() const { return m_bRebootRequired; }
    void SetRebootRequired(bool required) { m_bRebootRequired = required; }
    bool ForceReboot() const { return m_bForceReboot; }
    void SetForceReboot(bool force) { m_bForceReboot = force; }
    bool ShutdownInsteadOfReboot() const { return m_bShutdownInsteadOfReboot; }
    void SetShutdownInsteadOfReboot(bool shutdown) { m_bShutdownInsteadOfReboot = shutdown; }

private:
    struct CallInProgress {
        std::thread::id thread;
        Receiver* receiver;
    };
    std::vector<Receiver*> m_receivers;
    std::mutex m_lock;
    std::condition_variable m_callDone;
    std::vector<CallInProgress> m_callsInProgress;
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bIgnoreCancel{false};
    std::atomic<eStatus> m_eStatus{StatusIdle};
    bool m_bRebootRequired = false;
    bool m_bForceReboot = false;
    bool m_bShutdownInsteadOfReboot = false;
};
