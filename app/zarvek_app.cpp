#include "zarvek_app.h"

#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "router/app_router.h"
#include "router/router_view.h"
#include "widgets/focus_keeper.h"
#include "widgets/kit_accessible.h"
#include "widgets/app_back_scope.h"
#include "widgets/motion.h"
#include "widgets/snack_bar.h"
#include "widgets/update_banner.h"
#include "widgets/updates_guard.h"

#include "theme/app_context.h"
#include "widgets/retire.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QLibrary>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <future>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifndef Q_OS_WIN
// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#endif

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

double clampTextScale(double scale) {
    if (std::isnan(scale)) return 1.0;
    return std::clamp(scale, 0.85, 2.0);
}

namespace {
// A positive number, else nothing.
std::optional<double> scaleFrom(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !(v > 0)) return std::nullopt;
    return v;
}

#ifdef Q_OS_WIN
std::optional<double> readDesktopTextScale() {
    // Accessibility > Text size, in percent (100 .. 225).
    QSettings s(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Accessibility"), QSettings::NativeFormat);
    bool ok = false;
    const int percent = s.value(QStringLiteral("TextScaleFactor")).toInt(&ok);
    if (ok && percent > 0) return percent / 100.0;
    return std::nullopt;
}
#else
// GIO and what it brings (gobject, gmodule, mount, selinux, ffi) serve this one
// setting: opened when it is read, on the reader's thread, not with the module.
#define ZARVEK_GIO_FUNCTIONS(X)                                                                  \
    X(g_settings_schema_source_get_default) X(g_settings_schema_source_lookup)                  \
    X(g_settings_schema_has_key) X(g_settings_schema_get_key) X(g_settings_schema_key_get_value_type) \
    X(g_variant_type_equal) X(g_settings_new_full) X(g_settings_get_double) X(g_object_unref)      \
    X(g_settings_schema_key_unref) X(g_settings_schema_unref)

struct Gio {
#define ZARVEK_GIO_SLOT(name) decltype(&::name) name = nullptr;
    ZARVEK_GIO_FUNCTIONS(ZARVEK_GIO_SLOT)
#undef ZARVEK_GIO_SLOT
    bool loaded = false;
};

// Null without GIO (then there is no GNOME setting to read either).
const Gio* gio() {
    static const Gio lib = [] {
        Gio g;
        QLibrary file(QStringLiteral("gio-2.0"), 0);
        if (!file.load()) return g;  // QLibrary's destructor leaves it loaded
        bool all = true;
#define ZARVEK_GIO_RESOLVE(name)                                            \
    g.name = reinterpret_cast<decltype(&::name)>(file.resolve(#name)); \
    all = all && g.name;
        ZARVEK_GIO_FUNCTIONS(ZARVEK_GIO_RESOLVE)
#undef ZARVEK_GIO_RESOLVE
        g.loaded = all;
        return g;
    }();
    return lib.loaded ? &lib : nullptr;
}

std::optional<double> readDesktopTextScale() {
    // Qt passes no per-program text size on Linux; GNOME keeps one in its
    // settings. Read in process through GIO: a gsettings process would cost
    // the start a fork of the whole program and a wait for its answer.
    const Gio* g = gio();
    if (!g) return std::nullopt;
    GSettingsSchemaSource* source = g->g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    GSettingsSchema* schema = g->g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return std::nullopt;
    std::optional<double> scale;
    if (g->g_settings_schema_has_key(schema, "text-scaling-factor")) {
        GSettingsSchemaKey* key = g->g_settings_schema_get_key(schema, "text-scaling-factor");
        if (g->g_variant_type_equal(g->g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_DOUBLE)) {
            GSettings* settings = g->g_settings_new_full(schema, nullptr, nullptr);
            const double v = g->g_settings_get_double(settings, "text-scaling-factor");
            g->g_object_unref(settings);
            if (v > 0) scale = v;
        }
        g->g_settings_schema_key_unref(key);
    }
    g->g_settings_schema_unref(schema);
    return scale;
}
#endif

// The read started by readTextScaleAhead, taken by the next desktop read.
std::future<std::optional<double>>& readAhead() {
    static std::future<std::optional<double>> ahead;
    return ahead;
}

std::optional<double> desktopTextScale() {
    if (readAhead().valid()) return readAhead().get();
    return readDesktopTextScale();
}
}  // namespace

void readTextScaleAhead() {
    if (!readAhead().valid()) readAhead() = std::async(std::launch::async, readDesktopTextScale);
}

double systemTextScale() {
    if (const auto v = scaleFrom(qEnvironmentVariable("ZARVEK_TEXT_SCALE"))) return *v;
    const QString flag = QStringLiteral("--text-scale=");
    if (QCoreApplication::instance()) {
        const QStringList args = QCoreApplication::arguments();
        for (const QString& a : args)
            if (a.startsWith(flag))
                if (const auto v = scaleFrom(a.mid(flag.size()))) return *v;
    }
    return desktopTextScale().value_or(1.0);
}

namespace {
// At the first show, once placed in the host's view: the window is a frame to
// readers (its modals over the page), and the views that hold the focus
// between controls carry the program's name.
class ShownOnce : public QObject {
 public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show) return false;
        auto* app = static_cast<QWidget*>(o);
        KitAccessible::window(app->window());
        for (QWidget* w = app->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
            if (w->focusPolicy() == Qt::NoFocus || !w->accessibleName().isEmpty()) continue;
            KitAccessible::mark(w, QAccessible::Pane);
            w->setAccessibleName(app->windowTitle());
        }
        app->removeEventFilter(this);
        keepFocus(app);
        deleteLater();
        return false;
    }

    // The focus is never on nothing while the window is active (the page that
    // held it went away, as at a sign-in): once the focus keeper has had its
    // turns to find a successor, the first control of the page in reading
    // order takes it, so a reader says where the user is.
    static void keepFocus(QWidget* app) {
        QObject::connect(qApp, &QApplication::focusChanged, app, [app](QWidget*, QWidget* now) {
            if (now || !app->isVisible()) return;
            QTimer::singleShot(120, app, [app] {
                if (!app->isVisible() || QApplication::focusWidget() || QApplication::activeWindow() != app->window())
                    return;
                for (QWidget* w : AppFocus::readingOrder(app)) {
                    if (w != app && AppFocus::isControl(w)) {
                        w->setFocus(Qt::OtherFocusReason);
                        return;
                    }
                }
            });
        });
    }
};
}  // namespace

ZarvekApp::ZarvekApp(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("ZarvekApp"));
    // Once placed in the host's view: the window is a frame to readers (its modals
    // over the page), and the view that holds the focus between controls is named.
    installEventFilter(new ShownOnce(this));
    updates_guard::install();
    setWindowTitle(QStringLiteral("Zarvek akademiyasi"));
    // Only English (United States) is supported, so built-in texts are English.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    textScale_ = clampTextScale(systemTextScale());
    if (textScale_ != 1.0) {
        QFont f = font();
        if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * textScale_);
        else f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * textScale_))));
        setFont(f);
    }
    // Every text of the kit reads the scale from its context.
    AppScope::of(this)->setTextScale(textScale_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new UpdateBanner(this));
    // Back requests and back notices of every page go through the root view.
    SnackBarHost::install(this);
    AppBack::installDispatcher(this);
    // Building a page frees much of what it took on the way (layouts measured
    // and dropped, the previous page, answers decoded into rows); glibc keeps
    // the freed pages mapped. Handed back once the page has settled.
    trim_ = new QTimer(this);
    trim_->setSingleShot(true);
    trim_->setInterval(kTrimAfterMs);
    connect(trim_, &QTimer::timeout, this, [this] {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        // The first update check waits for the first page too: its request is
        // nothing that page needs to show.
        if (auto updates = std::exchange(updatesToStart_, nullptr)) updates->startBackgroundChecks();
    });
}

void ZarvekApp::build() {
    if (isFirstBuild()) {
        qCDebug(lcStartup) << "root view built";
        updatesToStart_ = read(updateServiceProvider);
    }
    auto r = watch(routerProvider);
    if (r == router_) return;
    router_ = r;
    AppRetire::later(view_);  // a page's own sign-out may have brought the new router
    view_ = new router::RouterView(router_.get(), this);
    static_cast<QVBoxLayout*>(layout())->addWidget(view_, 1);
    // The view syncs first (its connection is older); a page it now shows enters.
    connect(router_.get(), &router::Router::changed, view_, [this] {
        QWidget* page = view_ ? view_->currentPage() : nullptr;
        if (!page || page == shownPage_) return;
        shownPage_ = page;
        AppPageTransition::play(page);
        trim_->start();
    });
}
