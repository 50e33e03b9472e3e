// The end of the session on Windows: a hidden top-level window on a thread of its own receives
// WM_QUERYENDSESSION and WM_ENDSESSION (message-only windows get no broadcasts).
#include <atomic>
#include <thread>

#include "platform/SessionEnd.h"
#include "platform/win32/WinText.h"

namespace tw::port {
namespace {

class WindowWatch : public SessionEnd::Watch {
public:
    explicit WindowWatch(std::function<void()> handler) : handler_(std::move(handler)) {}

    bool Start() {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!ready)
            return false;
        thread_ = std::thread([this, ready] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &WindowWatch::Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = SessionEnd::kWindowClass;
            RegisterClassW(&windowClass);  // fails harmlessly when a watch registered it before
            window_ = CreateWindowExW(0, SessionEnd::kWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0,
                                      nullptr, nullptr, windowClass.hInstance, nullptr);
            if (window_)
                SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            SetEvent(ready);
            if (!window_)
                return;
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                DispatchMessageW(&message);
            DestroyWindow(window_);
        });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
        return window_ != nullptr;
    }

    ~WindowWatch() override {
        if (window_)
            PostMessageW(window_, WM_QUIT, 0, 0);
        if (thread_.joinable())
            thread_.join();
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<WindowWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_QUERYENDSESSION)
            return TRUE;  // the program does not hold the session up; it ends on WM_ENDSESSION
        if (message == WM_ENDSESSION && wParam && self) {
            self->handler_();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    std::function<void()> handler_;
    std::thread thread_;
    std::atomic<HWND> window_{nullptr};
};

}  // namespace

std::unique_ptr<SessionEnd::Watch> SessionEnd::Start(std::function<void()> handler) {
    auto watch = std::make_unique<WindowWatch>(std::move(handler));
    if (!watch->Start())
        return nullptr;
    return watch;
}

}  // namespace tw::port
