#include "main.h"
#include "main_start.h"

#include "core/host_binding.h"
#include "core/offline_store.h"
#include "core/offline_store_provider.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "screen_probe.h"
#include "state/provider_scope.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "zarvek_app.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartup, "zarvek.startup", QtDebugMsg)

namespace zarvek {

namespace {

// What the first frame needs and no store: the faces of its texts registered
// and loaded, the icon font, the theme. Done while the store's file is read,
// so a full store costs the first window little more than an empty one.
void prepareWindow() {
    AppFonts::registerStartFaces();
    (void)AppIcons::family();
    const AppTheme theme = AppTheme::light();
    for (const AppTextStyle& style : {theme.text.bodyMedium, theme.text.labelSmall, theme.text.bodyLarge})
        (void)QFontMetricsF(AppFonts::font(style)).horizontalAdvance(QStringLiteral("Zarvek akademiyasi"));
    (void)QFontMetricsF(AppIcons::font(16)).height();
}

std::function<void(StartSetup&)>& startHook() {
    static std::function<void(StartSetup&)> hook;
    return hook;
}

}  // namespace

void setStartHook(std::function<void(StartSetup&)> hook) { startHook() = std::move(hook); }

QCoro::Task<void> main(engine::AppHost* host) {
    // The root view reads the desktop's text scale; through GIO that costs a
    // few milliseconds, spent meanwhile on a thread of its own.
    readTextScaleAhead();
    StartSetup setup;
    if (auto hook = std::exchange(startHook(), {})) hook(setup);

    const std::shared_ptr<UpdateService> updates =
        setup.updates ? *setup.updates : std::make_shared<UpdateService>();
    if (updates) {
        auto pending = updates->applyPendingAtStartup();
        if (co_await std::move(pending)) {
            qCDebug(lcStartup) << "update swap started; ending before any window";
            host->exit(0);
            co_return;
        }
    }

    // The store opens on a worker; nothing reads it before the root view is
    // built below, after the open has finished or failed (a failure, at once
    // or later, is kept inside the task and met here).
    std::optional<QCoro::Task<std::shared_ptr<OfflineStore>>> opening;
    if (!setup.store) opening.emplace(OfflineStore::open());
    prepareWindow();
    ScreenProbe::installFromEnvironment();
    // The root view's widgets are made meanwhile too: they read no provider
    // until they are first built, inside the root container below.
    std::unique_ptr<QWidget> view = setup.rootView ? setup.rootView() : std::make_unique<ZarvekApp>();
    std::shared_ptr<OfflineStore> store = setup.store.value_or(nullptr);
    if (opening) {
        try {
            store = co_await std::move(*opening);
        } catch (const std::exception& e) {
            qCDebug(lcStartup) << "offline store not opened:" << e.what();
            store.reset();
        } catch (...) {
            store.reset();
        }
    }

    std::vector<state::Override> overrides{
        offlineStoreProvider.overrideWithValue(store),
        updateServiceProvider.overrideWithValue(updates),
    };
    for (state::Override& o : setup.overrides) overrides.push_back(std::move(o));
    auto root = std::make_unique<state::ProviderScope>(std::make_unique<state::Container>(std::move(overrides)));
    root->setChild(view.release());
    const QPointer<state::ProviderScope> scope = root.get();
    qCDebug(lcStartup) << "running the root view";
    host->runApp(std::move(root));
    if (setup.mounted && scope) setup.mounted(*scope);
}

}  // namespace zarvek

extern "C" Q_DECL_EXPORT void engine_app_main(engine::AppHost* host) {
    host_binding::setMessenger(&host->messenger());
    zarvek::main(host);  // runs on; the host outlives it
}
