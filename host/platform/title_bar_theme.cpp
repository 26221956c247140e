/*
 * Reads light or dark from Qt's colour scheme, else from the palette, and notes the title bar
 * choice on the window.
 */
#include "title_bar_theme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>
#include <QWidget>

namespace platform {

std::optional<bool> ReadAppsUseLightTheme() {
    if (!qGuiApp) return std::nullopt;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Light: return true;
    case Qt::ColorScheme::Dark: return false;
    // An unknown scheme falls through to the palette.
    default: break;
    }
#endif
    const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    if (!window.isValid()) return std::nullopt;
    // Lightness runs 0 to 255: 127 is dark, 128 light.
    return window.lightness() >= 128;
}

void SetDarkTitleBar(QWidget* window, bool dark) {
    if (window) window->setProperty("darkTitleBar", dark);
}

}  // namespace platform
