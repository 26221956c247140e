#include "window_platform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWindow>
#include <optional>

namespace platform {
namespace {

std::optional<WindowClass>& registeredClass() {
    static std::optional<WindowClass> cls;
    return cls;
}

}  // namespace

NativeWindow::NativeWindow(const WindowClass& windowClass, void* creationParam)
    : procedure_(windowClass.procedure) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(windowClass.icon);
    setCursor(windowClass.cursor);
    WindowMessage create{MessageKind::Create, nullptr, creationParam, {}};
    dispatch(create);
    applyMinMaxInfo();
}

NativeWindow::~NativeWindow() = default;

bool NativeWindow::dispatch(WindowMessage& message) { return procedure_ && procedure_(this, message); }

void NativeWindow::applyMinMaxInfo() {
    WindowMessage info{MessageKind::MinMaxInfo, nullptr, nullptr, {}};
    if (dispatch(info) && info.minTrackSize.isValid()) setMinimumSize(info.minTrackSize);
}

void NativeWindow::destroyWindow() {
    if (destroyed_) return;
    destroyed_ = true;
    hide();
    WindowMessage destroy{MessageKind::Destroy, nullptr, nullptr, {}};
    dispatch(destroy);
    if (inEvent_ > 0)
        deleteLater();
    else
        delete this;
}

bool NativeWindow::event(QEvent* e) {
    // This one deletes the window: nothing of it may be touched afterwards.
    if (e->type() == QEvent::DeferredDelete) return QWidget::event(e);
    WindowMessage message{MessageKind::Other, e, nullptr, {}};
    switch (e->type()) {
    case QEvent::Close: message.kind = MessageKind::Close; break;
    case QEvent::Resize: message.kind = MessageKind::Size; break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        message.kind = MessageKind::Activate;
        message.active = e->type() == QEvent::WindowActivate;
        break;
    case QEvent::ScreenChangeInternal: message.kind = MessageKind::DpiChanged; break;
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange: message.kind = MessageKind::ThemeChanged; break;
    case QEvent::ApplicationFontChange: message.kind = MessageKind::FontChange; break;
    default: break;
    }
    ++inEvent_;
    const bool handled = message.kind != MessageKind::Other && dispatch(message);
    bool result = true;
    if (message.kind == MessageKind::Close) {
        // The default for a close is to destroy the window.
        e->setAccepted(!handled);
        if (!handled) destroyWindow();
    } else {
        result = QWidget::event(e);
        if (message.kind == MessageKind::DpiChanged) applyMinMaxInfo();
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate: fitRequestedFrame(); break;
        default: break;
        }
    }
    --inEvent_;
    return result;
}

// The window manager put the frame's corner at the requested place when it
// took the window over; once it has told how wide its frame is, the client
// area shrinks by that much, once. A size the user or the window manager gave
// the window meanwhile is theirs and stays.
void NativeWindow::fitRequestedFrame() {
    if (frameFitted_ || !requestedFrame_.isValid() || !windowHandle()) return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull()) return;  // not known yet (or no frame at all)
    frameFitted_ = true;
    if (size() != requestedFrame_.size()) return;
    resize(requestedFrame_.width() - frame.left() - frame.right(),
           requestedFrame_.height() - frame.top() - frame.bottom());
}

bool RegisterWindowClass(const WindowClass& windowClass) {
    if (registeredClass()) return false;
    registeredClass() = windowClass;
    // Quitting is the window's business (quit-when-closed), not Qt's.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setQuitOnLastWindowClosed(false);
        app->setWindowIcon(windowClass.icon);
    }
    return true;
}

void UnregisterWindowClass(const QString& name) {
    if (registeredClass() && registeredClass()->name == name) registeredClass().reset();
}

NativeWindow* CreateNativeWindow(const QString& className, const QString& title, const QRect& geometry,
                                 void* creationParam) {
    if (!registeredClass() || registeredClass()->name != className) return nullptr;
    auto* window = new NativeWindow(*registeredClass(), creationParam);
    window->setWindowTitle(title);
    // Placed before the native window exists, the position is the frame's
    // corner: the window manager puts the frame there, title bar included.
    // Until the frame's width is known the client area takes the whole size.
    window->setRequestedFrameGeometry(geometry);
    window->resize(geometry.size());
    window->move(geometry.topLeft());
    return window;
}

void DestroyNativeWindow(NativeWindow* window) {
    if (window) window->destroyWindow();
}

double LogicalScaleNearest(const QPoint&) { return 1.0; }

void ShowNormal(NativeWindow* window) {
    if (window) window->showNormal();
}

void PostQuitMessage(int code) { QCoreApplication::exit(code); }

int RunMessageLoop() {
    const int code = QCoreApplication::exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}

}  // namespace platform
