/*
 * Checks where a sign-in state leads the user, from the plain redirect rule up to the mounted
 * window. Some tests call functions directly; Harness puts states into the auth controller of a
 * bare container and watches the router, its refresh counter and the kiosk exits that follow. The
 * mounted tests go through the app's real start, whose own session restore also writes the state,
 * so they wait for it or set the state themselves before they look. After a change they call
 * endTurn, so that page switches and pending deletions are done before a widget is examined.
 */
#include "core/auth_controller.h"
#include "core/kiosk_service.h"
#include "core/offline_store_provider.h"
#include "engine/app_host.h"
#include "main.h"
#include "router/app_router.h"
#include "router/router_view.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "zarvek_app.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include "support/handler_lifetimes.h"

namespace {

// Finishes one round of the event loop by hand. Deferred deletions are sent explicitly at the end,
// because processEvents alone may leave objects passed to deleteLater alive; a replaced page is
// then really gone and a QPointer to it reads null.
void endTurn() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

AuthState restoring() { return {AuthStatus::boshlanmoqda, std::nullopt, std::nullopt, false}; }
AuthState signedOut() { return {AuthStatus::chiqilgan, std::nullopt, std::nullopt, false}; }
// Fills in just what a signed-in state needs here; the role is the part that decides the route.
AuthState signedIn(UserRole role) {
    AuthSession s;
    s.accessToken = "a";
    s.refreshToken = "r";
    s.user.id = "u1";
    s.user.fullName = "Ali";
    s.user.role = role;
    return {AuthStatus::kirgan, s, std::nullopt, false};
}
// A contradictory state: signed in, but with no user to take a role from. The redirect has to
// treat it like signed out, since no home page can be chosen.
AuthState signedInWithoutSession() { return {AuthStatus::kirgan, std::nullopt, std::nullopt, false}; }

QString roleName(UserRole r) { return user_role::wire(r); }

}  // namespace

// Tries the redirect as a pure function of state and location, without a router. While restoring,
// the answer is "/"; signed out, it is /kirish; signed in, it is the home of the role.
TEST(AppRouter, RedirectTable) {
    struct Row {
        const char* name;
        AuthState auth;
        QString location;
        std::optional<QString> expected;  // nullopt: stays
    };
    // Says in the rows that no redirect is wanted. The target of a redirect must itself give this
    // answer, or the router would go on redirecting: a teacher on /oquvchi is sent to /teacher,
    // and /teacher stays.
    const std::optional<QString> stay;
    const Row rows[] = {
        {"restoring on / stays", restoring(), "/", stay},
        {"restoring on /kirish goes to /", restoring(), "/kirish", "/"},
        {"restoring on a role page goes to /", restoring(), "/teacher", "/"},
        {"restoring on an unknown path goes to /", restoring(), "/xyz", "/"},
        {"signed out on / goes to login", signedOut(), "/", "/kirish"},
        {"signed out on /teacher goes to login", signedOut(), "/teacher", "/kirish"},
        {"signed out on login stays", signedOut(), "/kirish", stay},
        {"signed in without session goes to login", signedInWithoutSession(), "/", "/kirish"},
        {"signed in without session on login stays", signedInWithoutSession(), "/kirish", stay},
        {"teacher on /oquvchi goes home", signedIn(UserRole::teacher), "/oquvchi", "/teacher"},
        {"teacher on /teacher stays", signedIn(UserRole::teacher), "/teacher", stay},
        {"exam station on login goes home", signedIn(UserRole::examStation), "/kirish", "/exam-stansiya"},
        {"super admin on / goes home", signedIn(UserRole::superAdmin), "/", "/super-admin"},
        {"branch admin on /mentor goes home", signedIn(UserRole::branchAdmin), "/mentor", "/filial-admin"},
        {"branch admin on its home stays", signedIn(UserRole::branchAdmin), "/filial-admin", stay},
        {"mentor on its home stays", signedIn(UserRole::mentor), "/mentor", stay},
        {"student on /super-admin goes home", signedIn(UserRole::student), "/super-admin", "/oquvchi"},
        {"student on its home stays", signedIn(UserRole::student), "/oquvchi", stay},
        {"student on an unknown path goes home", signedIn(UserRole::student), "/xyz", "/oquvchi"},
        {"exam station on its home stays", signedIn(UserRole::examStation), "/exam-stansiya", stay},
        {"super admin on its home stays", signedIn(UserRole::superAdmin), "/super-admin", stay},
    };
    for (const auto& row : rows) {
        const auto seen = app_router::redirect(row.auth, row.location);
        EXPECT_EQ(seen, row.expected) << row.name << ": expected " << row.expected.value_or("(stay)").toStdString()
                                      << ", seen " << seen.value_or("(stay)").toStdString();
    }
}

// The texts are matched exactly, case included. "teacher" is therefore no teacher; like the empty
// text and "ADMIN" it falls back to student.
TEST(AppRouter, RoleWireTextsAndLabels) {
    struct Row {
        QString wire;
        UserRole role;
    };
    const Row rows[] = {{"SUPER_ADMIN", UserRole::superAdmin}, {"BRANCH_ADMIN", UserRole::branchAdmin},
                        {"TEACHER", UserRole::teacher},        {"MENTOR", UserRole::mentor},
                        {"STUDENT", UserRole::student},        {"EXAM_STATION", UserRole::examStation},
                        {"teacher", UserRole::student},        {"", UserRole::student},
                        {"ADMIN", UserRole::student}};
    for (const auto& row : rows)
        EXPECT_EQ(user_role::fromWire(row.wire), row.role) << "wire '" << row.wire.toStdString() << "'";
    EXPECT_EQ(user_role::label(UserRole::superAdmin), QString("Super admin · markaz"));
    EXPECT_EQ(user_role::label(UserRole::examStation), QString("EXAM stansiya"));
}

namespace {
// Counts the requests to leave kiosk mode and does nothing else, so no test touches the real
// window or system. A QCoro task starts running when it is called, so the count rises even if
// nobody awaits it.
class CountingKiosk : public KioskService {
public:
    int exits = 0;
    QCoro::Task<void> exitKiosk() override {
        ++exits;
        co_return;
    }
};

// The order of the members matters, as they are initialised from top to bottom: the container
// takes the kiosk, the router comes from the container and the counter is found inside the router.
struct Harness {
    std::shared_ptr<CountingKiosk> kiosk = std::make_shared<CountingKiosk>();
    state::Container container{{kioskServiceProvider.overrideWithValue(kiosk)}};
    std::shared_ptr<router::Router> router = container.read(routerProvider);
    // Found by its object name; it is null when the router has no such child, which is why the
    // test asserts it first.
    RefreshCounter* counter = router->findChild<RefreshCounter*>("refreshCounter");
    void set(AuthState s) { container.read(authControllerProvider.notifier()).setStateForTest(std::move(s)); }
};
}  // namespace

// Sets five states: signed out, signed in, busy, no longer busy, signed out. Three of them are
// signed in, so a role other than student leaves the kiosk three times and a student not once,
// while the counter reaches 5 for both.
TEST(AppRouter, ExitKioskForEveryNonStudentSignedInChangeOnly) {
    for (UserRole role : user_role::all()) {
        SCOPED_TRACE(roleName(role).toStdString());
        Harness h;
        ASSERT_NE(h.counter, nullptr);
        EXPECT_EQ(h.router->location(), "/");
        h.set(signedOut());
        EXPECT_EQ(h.router->location(), "/kirish");
        AuthState in = signedIn(role);
        h.set(in);
        EXPECT_EQ(h.router->location(), app_router::homePath(role));
        h.set(in.copyWith());  // busy only
        h.set(in);             // busy cleared
        AuthState out = signedOut();
        out.error = QString("Sessiya tugadi — qaytadan kiring");
        h.set(out);
        EXPECT_EQ(h.router->location(), "/kirish");
        EXPECT_EQ(h.counter->value(), 5) << "every state change counts";
        EXPECT_EQ(h.kiosk->exits, role == UserRole::student ? 0 : 3);
    }
}

// A change of the busy flag refreshes the router but must not rebuild the page, or the user would
// lose what is typed or scrolled there.
TEST(AppRouter, BusyOnlyChangeKeepsTheSamePageObject) {
    auto kiosk = std::make_shared<CountingKiosk>();
    zarvek::StartSetup setup;
    setup.overrides = {kioskServiceProvider.overrideWithValue(kiosk)};
    HostMount mount(QSize(800, 600), std::move(setup));
    auto* app = dynamic_cast<ZarvekApp*>(mount.root());
    ASSERT_NE(app, nullptr);
    state::ProviderScope& scope = *mount.scope();
    auto& auth = scope.container().read(authControllerProvider.notifier());
    // The start's own restore ends first, or its answer would replace the state set below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return scope.container().read(authControllerProvider).status != AuthStatus::boshlanmoqda; }, 20000))
        << "the start's restore never ended";
    const int exitsBefore = kiosk->exits;  // the restore's own, whatever the key ring held
    AuthState mentor = signedIn(UserRole::mentor);
    auth.setStateForTest(mentor);
    endTurn();
    ASSERT_NE(app->routerView(), nullptr);
    // The QPointer turns null if the page is deleted. A raw pointer could match by chance when a
    // new page is created at the same address.
    QPointer<QWidget> page = app->routerView()->currentPage();
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page->objectName(), "MentorScreen");
    auto* counter = scope.container().read(routerProvider)->findChild<RefreshCounter*>("refreshCounter");
    const int before = counter->value();
    auth.setStateForTest(mentor.copyWith());
    endTurn();
    EXPECT_EQ(counter->value(), before + 1);
    // One exit for setting the mentor and one for the busy copy, as both are signed-in states of a
    // role that is not a student.
    EXPECT_EQ(kiosk->exits, exitsBefore + 2);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(app->routerView()->currentPage(), page.data());
}

// The scale is limited to 0.85 to 2.0, both ends included: 0.5 becomes 0.85, 3.0 becomes 2.0, and
// 1.3 passes unchanged.
TEST(AppRouter, TextScaleClamp) {
    struct Row {
        double system;
        double shown;
    };
    const Row rows[] = {{0.5, 0.85}, {3.0, 2.0}, {1.3, 1.3}, {0.85, 0.85}, {2.0, 2.0}, {1.0, 1.0}};
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ(clampTextScale(row.system), row.shown) << "system " << row.system;
}

TEST(AppRouter, SplashPagePixels) {
    zarvek::StartSetup setup;
    // Hold the restoring state, whatever the stored session.
    setup.mounted = [](state::ProviderScope& scope) {
        // A default AuthState is the restoring one, which keeps the splash page on screen.
        scope.container().read(authControllerProvider.notifier()).setStateForTest(AuthState{});
    };
    HostMount mount(QSize(400, 360), std::move(setup));
    auto* app = dynamic_cast<ZarvekApp*>(mount.root());
    ASSERT_NE(app, nullptr);
    endTurn();
    EXPECT_EQ(app->windowTitle(), "Zarvek akademiyasi");
    QWidget* page = app->routerView()->currentPage();
    ASSERT_EQ(page->objectName(), "_SplashScreen");
    const QImage img = page->grab().toImage();
    const QRgb background = 0xFFF6F4FB, indicator = 0xFF5B0EC7;
    EXPECT_EQ(img.pixel(2, 2), background) << "corner";
    EXPECT_EQ(img.pixel(img.width() - 3, img.height() - 3), background) << "corner";
    const QPoint c(img.width() / 2, img.height() / 2);
    int ring = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Up to 14 pixels to each side of the centre. In a 400x360 image the centre is (200,
            // 180), so the box runs from 186 to 214 across and from 166 to 194 down.
            const bool inBox = std::abs(x - c.x()) <= 14 && std::abs(y - c.y()) <= 14;
            const QRgb p = img.pixel(x, y);
            // Only the exact indicator colour counts as ring, so the blended pixels at its edges
            // inside the box are ignored. Outside the box a pixel of another colour than the
            // background is a failure, whatever the colour is.
            if (p == indicator) (inBox ? ring : outside)++;
            if (!inBox && p != background) ++outside;
        }
    // A low bound and not an exact count, since the visible part of the ring and its smoothing can
    // differ.
    EXPECT_GT(ring, 20) << "the indicator's colour in the 28x28 box at the centre";
    EXPECT_EQ(outside, 0) << "nothing but background outside the indicator";
    EXPECT_EQ(img.pixel(c), background) << "the ring is hollow";
}

TEST(AppStartup, FailingOfflineStoreStillShowsTheLoginRoute) {
    // Nothing changed in the start: the entry opens the store itself, and fails.
    HostMount mount(QSize(400, 360), zarvek::StartSetup{});
    auto* scope = mount.scope();
    ASSERT_NE(scope, nullptr) << "the root view was started";
    EXPECT_TRUE(mount.window()->isVisible());
    // The failed store reads as null and does not throw, so the rest of the app can start without
    // it.
    EXPECT_EQ(scope->container().read(offlineStoreProvider), nullptr);
    endTurn();
    auto* app = dynamic_cast<ZarvekApp*>(scope->child());
    ASSERT_NE(app, nullptr);
    // No stored session: the restore ends signed out.
    (void)QTest::qWaitFor([&] { return app->routerView()->currentPage()->objectName() == "LoginScreen"; }, 20000);
    // The wait's own result is dropped above because this check decides, and it names the page
    // seen when it fails.
    EXPECT_EQ(app->routerView()->currentPage()->objectName(), "LoginScreen");
}

int main(int argc, char** argv) {
    // Created before the tests run and alive until they end, because widgets cannot exist without
    // an application object.
    WatchedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
