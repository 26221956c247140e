#include "win32_window.h"

#include "app_icon.h"
#include "platform/title_bar_theme.h"

#include <QWidget>

namespace {

constexpr const char* kWindowClassName = "HOST_RUNNER_WIN32_WINDOW";
constexpr int kMinimumClientWidth = 320;
constexpr int kMinimumClientHeight = 360;

// Touched only by the main thread.
int liveWindowCount = 0;
bool classRegistered = false;

// The window still names the widget that had the focus when it was last
// active (the content's or a modal's over it) while that one can take it.
bool KeepsFocusWidget(const QWidget* window) {
    const QWidget* f = window ? window->focusWidget() : nullptr;
    return f && f != window && f->isVisible() && f->isEnabled();
}

}  // namespace

void SyncTitleBarTheme(platform::NativeWindow* window) {
    const std::optional<bool> light = platform::ReadAppsUseLightTheme();
    if (!light) return;
    platform::SetDarkTitleBar(window, !*light);
}

Win32Window::Win32Window() { ++liveWindowCount; }

Win32Window::~Win32Window() {
    --liveWindowCount;
    Teardown();
}

bool Win32Window::Open(const QString& title, const Point& origin, const Size& size) {
    Teardown();

    if (!classRegistered) {
        platform::WindowClass windowClass;
        windowClass.name = kWindowClassName;
        windowClass.icon = ZarvekIcon();
        windowClass.cursor = Qt::ArrowCursor;
        windowClass.procedure = &Win32Window::WindowProcedure;
        platform::RegisterWindowClass(windowClass);
        classRegistered = true;
    }

    const double scale = platform::LogicalScaleNearest(QPoint(int(origin.x), int(origin.y)));
    const QRect geometry(int(origin.x * scale), int(origin.y * scale), int(size.width * scale),
                         int(size.height * scale));
    platform::NativeWindow* window = platform::CreateNativeWindow(kWindowClassName, title, geometry, this);
    if (!window) return false;

    SyncTitleBarTheme(window);
    return OnWindowCreated();
}

bool Win32Window::WindowProcedure(platform::NativeWindow* window, platform::WindowMessage& message) {
    if (message.kind == platform::MessageKind::Create) {
        window->setUserData(message.creationParam);
        static_cast<Win32Window*>(message.creationParam)->windowHandle_ = window;
        return false;
    }
    if (auto* that = static_cast<Win32Window*>(window->userData())) return that->HandleMessage(window, message);
    return false;
}

bool Win32Window::HandleMessage(platform::NativeWindow*, platform::WindowMessage& message) {
    switch (message.kind) {
    case platform::MessageKind::Destroy:
        windowHandle_ = nullptr;
        Teardown();
        if (quitWhenClosed_) platform::PostQuitMessage(0);
        return true;
    case platform::MessageKind::DpiChanged:
        // Qt moves and rescales the window to the new screen itself.
        return true;
    case platform::MessageKind::Size:
        if (childContent_) childContent_->setGeometry(ClientRect());
        return true;
    case platform::MessageKind::Activate:
        // The content takes the focus when the window becomes active, unless a
        // widget had it before: that one gets it back (Qt hands it out after
        // this event), as on any desktop window.
        if (message.active && childContent_ && !KeepsFocusWidget(windowHandle_)) childContent_->setFocus();
        return true;
    case platform::MessageKind::MinMaxInfo:
        // Logical pixels: Qt applies the screen's scale, and the frame is not part of the client area.
        message.minTrackSize = QSize(kMinimumClientWidth, kMinimumClientHeight);
        return true;
    case platform::MessageKind::ThemeChanged:
        SyncTitleBarTheme(windowHandle_);
        return true;
    default:
        return false;
    }
}

bool Win32Window::OnWindowCreated() { return true; }

void Win32Window::OnWindowDestroyed() {}

void Win32Window::Teardown() {
    OnWindowDestroyed();
    if (windowHandle_) {
        platform::NativeWindow* window = std::exchange(windowHandle_, nullptr);
        platform::DestroyNativeWindow(window);
    }
    if (liveWindowCount == 0) {
        platform::UnregisterWindowClass(kWindowClassName);
        classRegistered = false;
    }
}

QRect Win32Window::ClientRect() {
    if (!windowHandle_) return {};
    return windowHandle_->rect();
}

void Win32Window::EmbedChild(QWidget* child) {
    childContent_ = child;
    child->setParent(windowHandle_);
    child->setGeometry(ClientRect());
    child->show();
    child->setFocus();
}

void Win32Window::SetQuitWhenClosed(bool quitWhenClosed) { quitWhenClosed_ = quitWhenClosed; }

void Win32Window::Reveal() { platform::ShowNormal(windowHandle_); }
