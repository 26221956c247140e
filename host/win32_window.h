// The base of a top-level window: opens it hidden at a place and size in
// logical pixels, embeds one child as its content, keeps its client area at
// least 320 x 360, follows the desktop's colour scheme and, when asked, ends
// the message loop once it is destroyed. The windowing itself is Qt's, behind
// host/platform.
#pragma once

#include "platform/window_platform.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class Win32Window {
public:
    struct Point {
        unsigned int x;
        unsigned int y;
        Point(unsigned int x, unsigned int y) : x(x), y(y) {}
    };
    struct Size {
        unsigned int width;
        unsigned int height;
        Size(unsigned int width, unsigned int height) : width(width), height(height) {}
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window hidden; false when the window or its content cannot be made.
    bool Open(const QString& title, const Point& origin, const Size& size);
    // Destroys the window and, when no window object is left, the window class.
    void Teardown();
    // The client rectangle (origin 0, 0) in logical pixels.
    QRect ClientRect();
    // Makes child the window's content, filling the client area.
    void EmbedChild(QWidget* child);
    void SetQuitWhenClosed(bool quitWhenClosed);
    void Reveal();
    platform::NativeWindow* GetHandle() const { return windowHandle_; }

protected:
    // Handles one message of the window; false hands it to the default handling.
    virtual bool HandleMessage(platform::NativeWindow* window, platform::WindowMessage& message);
    // After the window is created; false makes Open fail.
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

private:
    static bool WindowProcedure(platform::NativeWindow* window, platform::WindowMessage& message);

    bool quitWhenClosed_ = false;
    platform::NativeWindow* windowHandle_ = nullptr;
    QPointer<QWidget> childContent_;  // the engine's view; it is owned by the view controller
};

// Gives the window's title bar the desktop's dark or light look.
void SyncTitleBarTheme(platform::NativeWindow* window);
