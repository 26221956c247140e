// The offline bar on a rendered page, with the offline service built by its
// provider from the root container (so the reachability hook is the real one).
#include "offline_support.h"
#include "server_suite.h"

#include "core/api_client_provider.h"
#include "core/offline_service_provider.h"
#include "core/offline_store_provider.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "widgets/offline_banner.h"

#include <QDir>
#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Checks the offline bar at three levels: the pure choice of text and colour, the widget on a
// mounted page, and the providers that serve cached copies. The page and provider tests build an
// OfflineWorld on the local server and put its client and a ConnectivityService into a root
// container. State changes enter through that service or a shut gate, outbox entries through
// OfflineService, and the tests then wait for or read the result. The world has to outlive the
// container, which works with its client, store and force flag.
TEST(OfflineBannerLook, TextsForEachState) {
    struct Row {
        const char* name;
        bool online, syncing;
        int pending;
        QString text;  // "" = hidden
        QRgb background;
    };
    // Offline outranks a running push, and a running push outranks the count: offline, syncing and
    // 1 pending give the offline text with its count, while online, syncing and 3 pending give the
    // pushing text without one.
    const QList<Row> rows{
        {"online, nothing pending: hidden", true, false, 0, "", 0},
        {"offline, nothing pending", false, false, 0, "OFLAYN REJIM", 0xFFFFF7EC},
        {"offline, 3 pending", false, false, 3, "OFLAYN REJIM · 3 yozuv kutmoqda", 0xFFFFF7EC},
        {"offline while a push runs", false, true, 1, "OFLAYN REJIM · 1 yozuv kutmoqda", 0xFFFFF7EC},
        {"online, pushing", true, true, 3, "Sinxronlanmoqda…", 0xFFF7F2FE},
        {"online, pushing, none counted", true, true, 0, "Sinxronlanmoqda…", 0xFFF7F2FE},
        {"online, 3 waiting", true, false, 3, "3 yozuv sinxronlanishi kutilmoqda", 0xFFF7F2FE},
    };
    for (const Row& r : rows) {
        const auto look = OfflineBanner::lookFor(r.online, r.syncing, r.pending);
        // A hidden bar is an empty optional. It is turned into a null QString, which compares
        // equal to the empty text of the first row; that row's colour is then not looked at.
        EXPECT_EQ(look ? look->text : QString(), r.text) << r.name;
        if (look) {
            EXPECT_EQ(look->background.rgba(), r.background) << r.name;
        }
    }
}

class BannerPage : public ServerSuite {
protected:
};

TEST_F(BannerPage, TextsOnARenderedPage) {
    server().reset();
    OfflineWorld world(server());
    world.signIn();
    const QString base = world.base();
    // mount is declared after world, so it is destroyed first and the service made by the lambda
    // does not outlive the force flag it points to.
    BoolNotifier* force = &world.force;
    zarvek::StartSetup setup;
    setup.store = world.store;
    setup.updates = std::shared_ptr<UpdateService>();
    setup.overrides = {
        apiClientProvider.overrideWithValue(world.api),
        connectivityProvider.overrideWith(
            [base, force] { return std::make_unique<ConnectivityService>(base, 3'600'000, force); }),
    };
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // No margins or spacing, and a stretch below: the bar then spans the 640 pixel page and can
    // take its own height, down to 0 when hidden.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* banner = new OfflineBanner;
    layout->addWidget(banner);
    layout->addStretch(1);
    // Hands the page over to its caller. The lambda wraps the same raw pointer each time, so it
    // may run just once; a second run would give the page two owners.
    setup.rootView = [page] { return std::unique_ptr<QWidget>(page); };
    HostMount mount(QSize(640, 360), std::move(setup));
    state::Container& c = mount.container();

    auto service = c.read(offlineServiceProvider);
    ConnectivityService& conn = c.read(connectivityProvider.notifier());
    OfflineService& s = *service;

    const QString dir = QDir(ZARVEK_BINARY_DIR).filePath("screenshots/offline_banner_sheet");
    QDir().mkpath(dir);
    int shot = 0;
    // ASSERT_TRUE inside the lambda leaves the lambda alone, so after a failed step the test still
    // goes on to the next.
    auto expectShown = [&](const char* name, const QString& text, QRgb background) {
        ASSERT_TRUE(OfflineWorld::waitUntil([&] { return banner->text() == text; }))
            << name << ": expected \"" << text.toStdString() << "\", seen \"" << banner->text().toStdString() << "\"";
        // The height can lag behind the text. The result is not checked here because the height
        // expectations below report a bar that did not settle.
        OfflineWorld::waitUntil([&] { return banner->height() == banner->sizeHint().height(); });
        EXPECT_EQ(banner->accessibleName(), text) << name;
        if (text.isEmpty()) {
            EXPECT_EQ(banner->height(), 0) << name;
            return;
        }
        EXPECT_GT(banner->height(), 16) << name;
        EXPECT_EQ(banner->width(), 640) << name;
        const QImage img = banner->grab().toImage();
        img.save(QStringLiteral("%1/%2.png").arg(dir).arg(++shot));
        EXPECT_EQ(QColor(img.pixel(3, 3)).rgba(), background) << name;
        EXPECT_EQ(QColor(img.pixel(img.width() - 3, img.height() - 3)).rgba(), background) << name;
        // Something other than the background is painted where the icon and text are.
        int ink = 0;
        for (int x = 22; x < 300; ++x)
            for (int y = 0; y < img.height(); ++y) ink += QColor(img.pixel(x, y)).rgba() != background;
        EXPECT_GT(ink, 20) << name;
    };

    expectShown("online, nothing pending", "", 0);
    conn.reportFailure();
    expectShown("offline, nothing pending", "OFLAYN REJIM", 0xFFFFF7EC);
    awaitTask(s.queueJournalEntry(7, "2026-12-16", "a"));
    awaitTask(s.queueVideoWatch(1, std::nullopt, 0));
    awaitTask(s.queueVocabSeen(1, 4));
    expectShown("offline, 3 pending", "OFLAYN REJIM · 3 yozuv kutmoqda", 0xFFFFF7EC);

    // Back online: the service pushes on its own; the first push is refused.
    server().fault({{"path", "/sync/push"}, {"kind", "answer"}, {"status", 500}, {"times", 1}});
    // The fault has to be in place before this call, as the change to online starts the push.
    conn.reportSuccess();
    // The log can already hold the request while the push is still waiting for its answer, so both
    // conditions are needed.
    ASSERT_TRUE(OfflineWorld::waitUntil([&] { return server().logOf("POST", "/sync/push").size() == 1 && !s.syncing(); }));
    expectShown("online, 3 waiting", "3 yozuv sinxronlanishi kutilmoqda", 0xFFF7F2FE);

    server().fault({{"path", "/sync/push"}, {"kind", "delay"}, {"delayMs", 400}, {"times", 1}});
    auto push = s.syncNow();
    expectShown("online, pushing", "Sinxronlanmoqda…", 0xFFF7F2FE);
    EXPECT_TRUE(awaitTask(std::move(push)));
    expectShown("pushed", "", 0);
}

}  // namespace

namespace {

// The student-side providers of the root container, online and offline.
TEST_F(BannerPage, ProvidersFallBackToTheCachedCopies) {
    server().reset();
    OfflineWorld world(server());
    world.signIn();
    const QString base = world.base();
    BoolNotifier* force = &world.force;
    state::Container c({
        apiClientProvider.overrideWithValue(world.api),
        offlineStoreProvider.overrideWithValue(world.store),
        connectivityProvider.overrideWith(
            [base, force] { return std::make_unique<ConnectivityService>(base, 3'600'000, force); }),
    });
    server().control("POST", "/offline",
                    {{"userId", "u-student"},
                     {"packages", QJsonArray{QJsonObject{{"kind", "VIDEO"}, {"status", "TAYYOR"}, {"toStep", 10}}}}});

    const auto online = awaitTask(c.readFuture(offlinePackagesProvider));
    ASSERT_EQ(online.size(), 1);
    EXPECT_EQ(online[0].toStep, 10);
    const MeProfile me = awaitTask(c.readFuture(studentMeProvider));
    EXPECT_EQ(me.fullName, "O'quvchi Demo");

    // The server goes away: the client's failure report turns the state offline.
    world.gate.shut();
    try {
        awaitTask(guardNetwork(world.api->get("/auth/me")));
    } catch (const ApiException&) {
    }
    ASSERT_EQ(c.read(connectivityProvider), NetState::offline);
    // Without this the container could hand back the list it read while online, and the cache
    // would go untested.
    c.invalidate(offlinePackagesProvider);
    const auto offline = awaitTask(c.readFuture(offlinePackagesProvider));
    ASSERT_EQ(offline.size(), 1) << "the cached list";
    EXPECT_EQ(offline[0].status, "TAYYOR");
    c.invalidate(studentMeProvider);
    EXPECT_EQ(awaitTask(c.readFuture(studentMeProvider)).fullName, "O'quvchi Demo") << "the cached profile";

    // Another student on the same computer account has no cached copies.
    world.actAs("u-other");
    c.invalidate(offlinePackagesProvider);
    EXPECT_TRUE(awaitTask(c.readFuture(offlinePackagesProvider)).isEmpty());
    c.invalidate(studentMeProvider);
    try {
        // With no copy the package list comes back empty, but the profile read throws, with status
        // 0 since no server answered.
        awaitTask(c.readFuture(studentMeProvider));
        ADD_FAILURE() << "a profile without server and cache";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode(), 0);
    }
}

}  // namespace
