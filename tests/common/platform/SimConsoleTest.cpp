/*
 * Checks that SimConsole turns POSIX signals into console events. Once a handler is installed,
 * raising SIGINT, SIGQUIT, SIGHUP and SIGTERM must deliver CtrlC, CtrlBreak, Close and Shutdown in
 * that order, on a thread other than the one that raised them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "platform/sim/SimConsole.h"

using tw::port::ConsoleEvent;

TEST(SimConsole, SignalsReachTheHandlerOnItsOwnThreadAsConsoleEvents) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ConsoleEvent> events;
    std::thread::id handlerThread;
    tw::port::sim::SimConsole console;
    // The handler runs on another thread, so the event list and thread id are only touched under
    // the mutex, and notify_all wakes the wait below.
    ASSERT_TRUE(console.SetControlHandler([&](ConsoleEvent e) {
        std::lock_guard guard(mutex);
        events.push_back(e);
        handlerThread = std::this_thread::get_id();
        changed.notify_all();
        return true;
    }));
    struct Case {
        int signal;
        ConsoleEvent event;
    } cases[] = {{SIGINT, ConsoleEvent::CtrlC},
                 {SIGQUIT, ConsoleEvent::CtrlBreak},
                 {SIGHUP, ConsoleEvent::Close},
                 {SIGTERM, ConsoleEvent::Shutdown}};
    for (const Case& c : cases)
        std::raise(c.signal);
    std::unique_lock lock(mutex);
    // Waits up to 10 seconds for all four events; the predicate also guards against spurious
    // wakeups.
    ASSERT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() == 4; }));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(events[i], cases[i].event) << i;
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}
