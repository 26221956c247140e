#include "main.h"

#include "core/host_binding.h"
#include "core/offline_store.h"
#include "core/offline_store_provider.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "state/provider_scope.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "zarvek_app.h"

#include <QFontMetricsF>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartup, "zarvek.startup", QtDebugMsg)

namespace zarvek {

namespace {

// What the first frame needs and no store: the faces of its texts registered
// and loaded, the icon font, the theme. Done while the store's file is read,
// so a full store costs the first window little more than an empty one.
void prepareWindow() {
    const AppTheme theme = AppTheme::light();
    for (const AppTextStyle& style : {theme.text.bodyMedium, theme.text.labelSmall, theme.text.bodyLarge})
        (void)QFontMetricsF(AppFonts::font(style)).horizontalAdvance(QStringLiteral("Zarvek akademiyasi"));
    (void)QFontMetricsF(AppIcons::font(16)).height();
}

}  // namespace

QCoro::Task<void> main(engine::AppHost* host) {
    auto updates = std::make_shared<UpdateService>();
    auto pending = updates->applyPendingAtStartup();
    if (co_await std::move(pending)) {
        qCDebug(lcStartup) << "update swap started; ending before any window";
        host->exit(0);
        co_return;
    }

    // The store opens on a worker; nothing reads it before the root view is
    // built below, after the open has finished or failed (a failure, at once
    // or later, is kept inside the task and met here).
    auto opening = OfflineStore::open();
    prepareWindow();
    // The root view's widgets are made meanwhile too: they read no provider
    // until they are first built, inside the root container below.
    auto view = std::make_unique<ZarvekApp>();
    std::shared_ptr<OfflineStore> store;
    try {
        store = co_await std::move(opening);
    } catch (const std::exception& e) {
        qCDebug(lcStartup) << "offline store not opened:" << e.what();
        store.reset();
    } catch (...) {
        store.reset();
    }

    auto container = std::make_unique<state::Container>(std::vector<state::Override>{
        offlineStoreProvider.overrideWithValue(store),
        updateServiceProvider.overrideWithValue(updates),
    });
    auto root = std::make_unique<state::ProviderScope>(std::move(container));
    root->setChild(view.release());
    qCDebug(lcStartup) << "running the root view";
    host->runApp(std::move(root));
}

}  // namespace zarvek

extern "C" Q_DECL_EXPORT void engine_app_main(engine::AppHost* host) {
    host_binding::setMessenger(&host->messenger());
    zarvek::main(host);  // runs on; the host outlives it
}
