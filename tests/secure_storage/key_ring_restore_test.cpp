// A saved session read through the host's own plugin, as the program starts:
// the key-ring read begins at window creation, before the module is loaded,
// and the plugin the engine registers takes it. The program must land on the
// role's page straight from the splash, never passing through the login page.
// Its own process inside a private key ring (the read ahead is once a process).
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/secure_store.h"
#include "core/token_storage.h"
#include "data_test_support.h"
#include "engine/binary_messenger.h"
#include "host_mount.h"
#include "local_server.h"
#include "router/app_router.h"
#include "secure_storage/secure_storage.h"
#include "theme/app_motion.h"
#include "zarvek_app.h"
#include "support/handler_lifetimes.h"

namespace {

TEST(KeyRingRestore, SavedSessionLandsOnTheRolePageWithoutTheLogin) {
    LocalServer server;
    ASSERT_TRUE(server.start()) << "zarvek-server did not start";
    {
        // Saved the way the program saves it, under the host's own service.
        engine::MessagePipe pipe;
        SecureStoragePlugin plugin(pipe.hostEnd());
        SecureStore kv(&pipe.appEnd());
        TokenStorage sessions(kv);
        ApiClient api(sessions);
        api.setBaseUrl(server.apiBase());
        signIn(api, kTeacher);
    }

    const QString base = server.apiBase();
    zarvek::StartSetup setup;
    setup.store = std::shared_ptr<OfflineStore>();
    setup.updates = std::shared_ptr<UpdateService>();
    // The key store is the program's own: the secure store over the host's channel.
    setup.overrides = std::vector<state::Override>{apiClientProvider.overrideWith([base](state::Ref& ref) {
        auto storage = ref.watch(tokenStorageProvider);
        auto api = std::shared_ptr<ApiClient>(new ApiClient(*storage), [storage](ApiClient* a) { delete a; });
        api->setBaseUrl(base);
        return api;
    })};
    // Every page the router goes to, as its log says.
    static QStringList gone;
    gone.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
        if (ctx.category && QLatin1String(ctx.category) == QLatin1String("zarvek.navigation") && msg.startsWith("go "))
            gone << msg.mid(3).remove(u'"');
    });
    {
        HostMount mount(QSize(1100, 760), std::move(setup));
        auto location = [&] {
            auto* app = dynamic_cast<ZarvekApp*>(mount.root());
            return app && app->routerView() ? app->routerView()->router()->location() : QString();
        };
        const bool landed = QTest::qWaitFor(
            [&] {
                AppTicker::instance().advance(16);
                return location() == app_router::homePath(UserRole::teacher);
            },
            30000);
        qInstallMessageHandler(previous);
        EXPECT_TRUE(landed) << "at " << location().toStdString() << ", went to " << gone.join(' ').toStdString();
        EXPECT_FALSE(gone.contains(app_router::loginPath)) << "went to " << gone.join(' ').toStdString();
        EXPECT_EQ(gone, QStringList{app_router::homePath(UserRole::teacher)});
    }
}

}  // namespace

int main(int argc, char** argv) {
    WatchedApplication app(argc, argv);
    AppTicker::instance().useManualClock(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
