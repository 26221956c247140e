// Absurdly long texts: the kit lays out only what it can show, and the login
// page shows a 10 MB server message as its first 300 characters.
#include "await_task.h"
#include "wire_support.h"

#include "core/api_client_provider.h"
#include "core/key_value_store.h"
#include "core/offline_store_provider.h"
#include "core/secure_store.h"
#include "core/update_service_provider.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/app_text.h"
#include "widgets/form_fields.h"
#include "widgets/panels.h"
#include "zarvek_app.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace {

// Advances the program by hand: each turn handles pending Qt events and then moves the ticker on
// by 16, so the default five turns add up to 80.
void turns(int n = 5) {
    for (int i = 0; i < n; ++i) {
        QApplication::processEvents();
        AppTicker::instance().advance(16);
    }
}

// The folder is joined as adjacent string literals, so ZARVEK_BINARY_DIR has to be defined as a
// quoted string.
QString shot(const QString& name) { return QStringLiteral(ZARVEK_BINARY_DIR "/screenshots/") + name; }

TEST(LongText, KitTextsLayOutOnlyWhatTheyCanShow) {
    // Saving a picture does not create folders, so the folder has to exist first.
    QDir().mkpath(shot(""));
    // One unbroken word of ten million letters gives the layout no space to wrap at until the very
    // end.
    const QString huge = QString(10'000'000, u'x') + QStringLiteral(" oxiri");
    AppTextStyle style;
    style.size = 12.5;
    style.lineHeight = 1.5;
    struct Row {
        const char* name;
        std::function<QWidget*()> make;
        int maxHeight;  // of the widget at 320 wide
    };
    const std::vector<Row> rows{
        {"a text without a line limit", [&] { return new AppText(huge, style); }, 20'000},
        {"a text of at most three lines",
         [&] {
             auto* t = new AppText(huge, style);
             // At size 12.5 and line height 1.5 a line takes 18.75, so three lines need 56.25 and
             // fit under the limit of 60, while a fourth would reach 75.
             t->setMaxLines(3);
             return t;
         },
         60},
        {"a notice", [&] { return new NoticeBox(huge, NoticeTone::danger); }, 20'000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QWidget> w(row.make());
        // Qt returns -1 from heightForWidth when a widget's height does not depend on its width;
        // the size hint is used then.
        const int h = w->heightForWidth(320) > 0 ? w->heightForWidth(320) : w->sizeHint().height();
        EXPECT_GT(h, 0);
        EXPECT_LE(h, row.maxHeight);
        // The limit of 2000 keeps the picture small even where the row allows a height of 20 000.
        w->resize(320, std::min(h, 2000));
        w->show();
        turns();
        // Applies to the two AppText rows; for the notice the cast gives null and the checks are
        // skipped.
        if (auto* t = dynamic_cast<AppText*>(w.get())) {
            EXPECT_TRUE(t->elided()) << "a cut text says so";
            EXPECT_EQ(t->text().size(), huge.size()) << "the text itself is kept";
        }
        // The row's index numbers the picture, 0 to 2. The subtraction works only because row is a
        // reference into the vector and not a copy.
        w->grab().save(shot(QStringLiteral("long_text_%1.png").arg(&row - rows.data())));
    }
}

TEST(LongText, LoginPageShowsTheFirst300CharactersOfAHugeMessage) {
    LocalServer& server = wireServer();
    struct Row {
        const char* name;
        QJsonObject wire;
    };
    const std::vector<Row> rows{
        {"a 10 MB message", {{"kind", "bigMessage"}, {"chars", 10'000'000}}},
        {"a list of 100 000 messages", {{"kind", "bigMessage"}, {"items", 100'000}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.reset();
        QJsonObject f = row.wire;
        f.insert("path", "/auth/login");
        wireFault(f);

        const QString base = server.apiBase();
        auto kv = std::make_shared<MemoryKeyValueStore>();
        zarvek::StartSetup setup;
        setup.store = std::shared_ptr<OfflineStore>();
        setup.updates = std::shared_ptr<UpdateService>();
        setup.overrides = std::vector<state::Override>{
            secureStoreProvider.overrideWithValue(std::shared_ptr<KeyValueStore>(kv)),
            apiClientProvider.overrideWith([base](state::Ref& ref) {
                auto storage = ref.watch(tokenStorageProvider);
                // The client is built over *storage, so its deleter holds a copy of the shared
                // pointer and keeps the storage alive until the client is gone.
                auto api = std::shared_ptr<ApiClient>(new ApiClient(*storage), [storage](ApiClient* a) { delete a; });
                api->setBaseUrl(base);
                return api;
            })};
        HostMount mount(QSize(1100, 760), std::move(setup));
        auto* app = dynamic_cast<ZarvekApp*>(mount.root());
        ASSERT_NE(app, nullptr);
        // Looks the page up anew each time, since the router may have changed it; null while
        // another page, or no router view, is there.
        auto login = [&] {
            return app->routerView() ? dynamic_cast<LoginScreen*>(app->routerView()->currentPage()) : nullptr;
        };
        ASSERT_TRUE(waitFor([&] { return login() != nullptr; }));
        turns();
        // A jump between two rounds of turns gives a running transition time to end before typing
        // starts.
        AppTicker::instance().advance(400);
        turns();

        LoginScreen* l = login();
        l->phoneField()->lineEdit()->setFocus();
        QTest::keyClicks(l->phoneField()->lineEdit(), "900000005");
        l->passwordField()->lineEdit()->setFocus();
        QTest::keyClicks(l->passwordField()->lineEdit(), "student123");
        QTest::keyClick(l->passwordField()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return login() && !login()->errorText().isEmpty(); }));
        // The ellipsis counts towards the 300, so at most 299 characters come from the message.
        EXPECT_EQ(login()->errorText().size(), 300);
        EXPECT_TRUE(login()->errorText().endsWith(QChar(0x2026)));
        // Exactly one request: the huge answer must not make the client try the login again.
        EXPECT_EQ(server.logOf("POST", "/auth/login").size(), 1);
        turns(30);
        AppTicker::instance().advance(400);
        turns(3);
        mount.window()->grab().save(shot(QStringLiteral("login_long_message_%1.png").arg(&row - rows.data())));
    }
}

}  // namespace
