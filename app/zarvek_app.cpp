#include "zarvek_app.h"

#include "core/app_back_scope.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "router/app_router.h"
#include "router/router_view.h"
#include "widgets/motion.h"
#include "widgets/snack_bar.h"
#include "widgets/update_banner.h"
#include "widgets/updates_guard.h"

#include "theme/app_context.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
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

std::optional<double> desktopTextScale() {
#ifdef Q_OS_WIN
    // Accessibility > Text size, in percent (100 .. 225).
    QSettings s(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Accessibility"), QSettings::NativeFormat);
    bool ok = false;
    const int percent = s.value(QStringLiteral("TextScaleFactor")).toInt(&ok);
    if (ok && percent > 0) return percent / 100.0;
    return std::nullopt;
#else
    // Qt passes no per-program text size on Linux; GNOME keeps one in its
    // settings. Read in process through GIO: a gsettings process would cost
    // the start a fork of the whole program and a wait for its answer.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return std::nullopt;
    std::optional<double> scale;
    if (g_settings_schema_has_key(schema, "text-scaling-factor")) {
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, "text-scaling-factor");
        if (g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_DOUBLE)) {
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            const double v = g_settings_get_double(settings, "text-scaling-factor");
            g_object_unref(settings);
            if (v > 0) scale = v;
        }
        g_settings_schema_key_unref(key);
    }
    g_settings_schema_unref(schema);
    return scale;
#endif
}
}  // namespace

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

ZarvekApp::ZarvekApp(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("ZarvekApp"));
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
    delete view_;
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
