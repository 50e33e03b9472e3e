// The end of the session on this platform: the termination signal. Its handler only writes a
// byte to a pipe; a thread of the watch reads it and calls the handler outside the signal.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/SessionEnd.h"

namespace tw::port {
namespace {

std::atomic<int> g_wakeFd{-1};

void OnTerminationSignal(int) {
    const int fd = g_wakeFd.load();
    if (fd >= 0) {
        const char byte = 1;
        ssize_t written = ::write(fd, &byte, 1);
        (void)written;
    }
}

class SignalWatch : public SessionEnd::Watch {
public:
    explicit SignalWatch(std::function<void()> handler) : handler_(std::move(handler)) {}
    bool Start() {
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            return false;
        g_wakeFd = fds_[1];
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(SIGTERM, &action, &previous_) != 0)
            return false;
        installed_ = true;
        thread_ = std::thread([this] {
            char byte = 0;
            // 1: the signal came; 0: the watch ends.
            while (::read(fds_[0], &byte, 1) == 1 && byte == 1)
                handler_();
        });
        return true;
    }
    ~SignalWatch() override {
        if (installed_)
            ::sigaction(SIGTERM, &previous_, nullptr);
        g_wakeFd = -1;
        if (thread_.joinable()) {
            const char stop = 0;
            ssize_t written = ::write(fds_[1], &stop, 1);
            (void)written;
            thread_.join();
        }
        for (int fd : fds_) {
            if (fd >= 0)
                ::close(fd);
        }
    }

private:
    std::function<void()> handler_;
    int fds_[2] = {-1, -1};
    struct sigaction previous_ {};
    bool installed_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<SessionEnd::Watch> SessionEnd::Start(std::function<void()> handler) {
    auto watch = std::make_unique<SignalWatch>(std::move(handler));
    if (!watch->Start())
        return nullptr;
    return watch;
}

}  // namespace tw::port
