// The host's windowing layer: a top-level window driven by one window
// procedure, built on Qt widgets. Qt events are translated into the few
// messages the host's window classes handle; everything else gets Qt's own
// handling, which plays the part of the default window procedure.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QEvent;

namespace platform {

enum class MessageKind {
    Create,       // the window object exists; creationParam is set (first message the procedure sees)
    Destroy,      // the window is going away (after an accepted close, or DestroyNativeWindow)
    Close,        // a request to close; handled means refused
    DpiChanged,   // moved to a screen of another scale
    Size,         // the client area changed size
    Activate,     // activated or deactivated (see active)
    MinMaxInfo,   // asks for the minimum client size (set minTrackSize)
    ThemeChanged, // the desktop's colour scheme changed
    FontChange,   // the system fonts changed
    Other,
};

class NativeWindow;

struct WindowMessage {
    MessageKind kind = MessageKind::Other;
    QEvent* event = nullptr;        // the Qt event behind the message, when there is one
    void* creationParam = nullptr;  // Create only
    QSize minTrackSize;             // MinMaxInfo: filled by the procedure, logical pixels
    bool active = false;            // Activate: activated, not deactivated
};

// Returns true when the message was handled (see MessageKind for what that means).
using WindowProcedure = bool (*)(NativeWindow* window, WindowMessage& message);

struct WindowClass {
    QString name;
    QIcon icon;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    WindowProcedure procedure = nullptr;
};

class NativeWindow final : public QWidget {
public:
    NativeWindow(const WindowClass& windowClass, void* creationParam);
    ~NativeWindow() override;

    void* userData() const { return userData_; }
    // The outer rectangle (frame included) the window should take once the
    // window manager has told us how wide its frame is.
    void setRequestedFrameGeometry(const QRect& frame) { requestedFrame_ = frame; }
    void setUserData(void* data) { userData_ = data; }
    // Sends Destroy (once) and deletes the window, later when inside one of its events.
    void destroyWindow();

protected:
    bool event(QEvent* event) override;

private:
    bool dispatch(WindowMessage& message);
    void applyMinMaxInfo();
    void fitRequestedFrame();

    WindowProcedure procedure_;
    void* userData_ = nullptr;
    int inEvent_ = 0;
    bool destroyed_ = false;
    QRect requestedFrame_;
    bool frameFitted_ = false;
};

// Stands in for the window-class registry: one class at a time.
bool RegisterWindowClass(const WindowClass& windowClass);
void UnregisterWindowClass(const QString& name);

// A hidden top-level window of the registered class; nullptr when that class
// is not registered. geometry is the outer rectangle, frame included, in
// logical pixels (see LogicalScaleNearest). The frame's corner goes to its
// place when the window is shown; its width is known only after that, so the
// client area is fitted to the size at the first event that knows it.
NativeWindow* CreateNativeWindow(const QString& className, const QString& title, const QRect& geometry,
                                 void* creationParam);
void DestroyNativeWindow(NativeWindow* window);

// Qt places and sizes windows in logical pixels and applies each screen's scale
// (its device pixel ratio: 1.25 at 120 DPI, 1.5 at 144 DPI) itself, so the
// factor the host multiplies by is 1.
double LogicalScaleNearest(const QPoint& point);

void ShowNormal(NativeWindow* window);
// Ends the message loop with this code once control returns to it.
void PostQuitMessage(int code);
// Runs the message loop until PostQuitMessage; returns its code. Windows
// deleted on the way out are freed before it returns.
int RunMessageLoop();

}  // namespace platform
