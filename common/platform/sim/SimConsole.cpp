/*
 * Maps the console onto a POSIX terminal and signals: it counts as interactive when standard
 * output is a terminal, and a key wait reads one byte of standard input. SIGINT, SIGQUIT, SIGHUP
 * and SIGTERM become control events. Their signal handler only writes the signal number into a
 * pipe, and a detached thread reads that pipe and calls the handler last passed to
 * SetControlHandler. The pipe, the signal actions and the thread are set up once per process.
 */
#include "platform/sim/SimConsole.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

namespace tw::port::sim {
namespace {

int g_signalPipe[2] = {-1, -1};

// Only write(2) is called here, since this runs as a signal handler; errno is restored so the
// interrupted code does not see it change.
extern "C" void OnSignal(int signo) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

ConsoleEvent EventOf(int signo) {
    switch (signo) {
        case SIGQUIT:
            return ConsoleEvent::CtrlBreak;
        case SIGHUP:
            return ConsoleEvent::Close;
        case SIGTERM:
            return ConsoleEvent::Shutdown;
        default:
            // SIGINT, and any other number read from the pipe, counts as Ctrl-C.
            return ConsoleEvent::CtrlC;
    }
}

}  // namespace

bool SimConsole::IsInteractive() {
    return ::isatty(STDOUT_FILENO) == 1;
}

void SimConsole::WaitForKey() {
    termios saved{};
    bool isTerminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (isTerminal) {
        termios raw = saved;
        // Without canonical mode a single key ends the read with no Enter; VMIN 1 and VTIME 0
        // block until one byte arrives.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    char c;
    // A read interrupted by a signal is retried; end of input or any other error also ends the
    // wait.
    while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
    if (isTerminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

bool SimConsole::SetControlHandler(std::function<bool(ConsoleEvent)> handler) {
    static std::once_flag once;
    static bool installed = false;
    static std::function<bool(ConsoleEvent)> current;
    current = std::move(handler);
    // call_once does not run this again, so if pipe2 fails, installed stays false and every later
    // call returns false.
    std::call_once(once, [] {
        if (::pipe2(g_signalPipe, O_CLOEXEC) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signo : {SIGINT, SIGQUIT, SIGHUP, SIGTERM})
            ::sigaction(signo, &action, nullptr);
        std::thread([] {
            unsigned char byte;
            while (true) {
                ssize_t n = ::read(g_signalPipe[0], &byte, 1);
                if (n < 0 && errno == EINTR)
                    continue;
                // End of file or a read error ends the thread for good.
                if (n <= 0)
                    return;
                if (current)
                    current(EventOf(byte));
            }
        }).detach();
        installed = true;
    });
    return installed;
}

}  // namespace tw::port::sim
