// The root view: the application-wide settings (title, locale, text scale)
// and the page frame, the update banner above the router's current page.
#pragma once

#include "router/router_view.h"
#include "state/consumer_widget.h"

#include <QPointer>
#include <QTimer>
#include <memory>

class UpdateService;

// The system text scale kept inside 0.85 .. 2.0 (not a number: 1.0).
double clampTextScale(double scale);
// The text scale asked for: ZARVEK_TEXT_SCALE, else a "--text-scale=" argument,
// else the desktop's own where it reports one (Windows' text size, GNOME's text
// scaling factor), else 1.0. Not clamped.
double systemTextScale();
// Starts reading the desktop's text scale on a thread of its own; the next
// systemTextScale() that needs it takes that answer (waiting for it if need be).
void readTextScaleAhead();

class ZarvekApp : public state::ConsumerWidget {
public:
    explicit ZarvekApp(QWidget* parent = nullptr);
    // The scale applied to the frame's text.
    double textScale() const { return textScale_; }
    // The locale asked for; the toolkit's own texts stay English (United States).
    QString requestedLocale() const { return QStringLiteral("uz"); }
    router::RouterView* routerView() const { return view_; }

protected:
    void build() override;

private:
    // After a page is shown, its first answers and rows are in by then; the
    // freed heap goes back and the update checks start.
    static constexpr int kTrimAfterMs = 3000;
    double textScale_ = 1.0;
    std::shared_ptr<router::Router> router_;
    QPointer<router::RouterView> view_;
    QPointer<QWidget> shownPage_;
    QTimer* trim_ = nullptr;
    std::shared_ptr<UpdateService> updatesToStart_;
};
