/*
 * Ties the shown page to the authentication state. Each navigation passes through redirect(),
 * which reads the state current at that moment; a later state change raises the RefreshCounter,
 * whose signal is the router's refresh trigger. The role paths stand both in homePath() and in the
 * route table, and the two must agree.
 */
#include "router/app_router.h"

#include "core/auth_controller.h"
#include "core/kiosk_service.h"
#include "screens/branch_admin/branch_admin_screen.h"
#include "screens/exam/exam_station_screen.h"
#include "screens/login/login_screen.h"
#include "screens/mentor/mentor_screen.h"
#include "screens/student/student_screen.h"
#include "screens/super_admin/super_admin_screen.h"
#include "screens/teacher/teacher_screen.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>

Q_LOGGING_CATEGORY(lcAppRouter, "zarvek.router", QtDebugMsg)

namespace app_router {

QString homePath(UserRole role) {
    switch (role) {
    case UserRole::superAdmin: return QStringLiteral("/super-admin");
    case UserRole::branchAdmin: return QStringLiteral("/filial-admin");
    case UserRole::teacher: return QStringLiteral("/teacher");
    case UserRole::mentor: return QStringLiteral("/mentor");
    case UserRole::student: return QStringLiteral("/oquvchi");
    case UserRole::examStation: return QStringLiteral("/exam-stansiya");
    }
    return QStringLiteral("/oquvchi");
}

std::optional<UserRole> roleOfHomePath(const QString& path) {
    // Searching through homePath() keeps the two directions in step; it needs a distinct path for
    // each role.
    for (UserRole r : user_role::all())
        if (homePath(r) == path) return r;
    return std::nullopt;
}

std::optional<QString> redirect(const AuthState& auth, const QString& location) {
    // Already being at the target means stay: when signed out, "/teacher" goes to "/kirish", and
    // "/kirish" itself gives nullopt.
    auto goTo = [&](const QString& target) -> std::optional<QString> {
        if (location == target) return std::nullopt;
        return target;
    };
    switch (auth.status) {
    case AuthStatus::boshlanmoqda: return goTo(splashPath);
    case AuthStatus::chiqilgan: return goTo(loginPath);
    case AuthStatus::kirgan: break;
    }
    // A signed-in status without a session counts as signed out, which also guards the dereference
    // below.
    if (!auth.session) return goTo(loginPath);
    const UserRole role = auth.session->user.role;
    // An empty optional never equals a role, so splash, login and unknown paths all lead home, as
    // does another role's page: a teacher at "/mentor" is sent to "/teacher".
    if (roleOfHomePath(location) == role) return std::nullopt;
    return homePath(role);
}

}  // namespace app_router

RefreshCounter::RefreshCounter(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("refreshCounter")); }

void RefreshCounter::raise() {
    ++value_;
    emit changed(value_);
}

namespace {

// The splash page: a turning ring on the brand background, no text.
class SplashScreen : public QWidget {
public:
    explicit SplashScreen(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("_SplashScreen"));
        timer_.setInterval(16);
        connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        clock_.start();
    }

protected:
    // Repaints are driven only while the page is shown; the clock runs on, so the angle follows
    // elapsed time and not the number of ticks.
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0xFFF6F4FB));
        p.setRenderHint(QPainter::Antialiasing);
        constexpr double size = 28, stroke = 3;
        const QRectF box(width() / 2.0 - size / 2, height() / 2.0 - size / 2, size, size);
        QPen pen(QColor::fromRgba(0xFF5B0EC7), stroke);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        // One turn every 1.4 s; the arc spans three quarters.
        const int startDeg = 90 - int(clock_.elapsed() % 1400 * 360 / 1400);
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock: at 350
        // ms startDeg is 90 - 90 = 0, a quarter turn clockwise from the top. The inset of half the
        // stroke keeps the pen inside the box.
        p.drawArc(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), startDeg * 16, -270 * 16);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
};

}  // namespace

const state::Provider<std::shared_ptr<router::Router>> routerProvider{[](state::Ref& ref) {
    // The redirect and the listener keep this bare pointer, so the container must outlive their
    // last call.
    state::Container* container = &ref.container();
    router::Router::Options o;
    o.routes = {
        {QStringLiteral("/"), [] { return new SplashScreen; }},
        {QStringLiteral("/kirish"), [] { return new LoginScreen; }},
        {QStringLiteral("/oquvchi"), [] { return new StudentScreen; }},
        {QStringLiteral("/teacher"), [] { return new TeacherScreen; }},
        {QStringLiteral("/mentor"), [] { return new MentorScreen; }},
        {QStringLiteral("/filial-admin"), [] { return new BranchAdminScreen; }},
        {QStringLiteral("/super-admin"), [] { return new SuperAdminScreen; }},
        {QStringLiteral("/exam-stansiya"), [] { return new ExamStationScreen; }},
    };
    // Reads the state once per navigation, without subscribing.
    o.redirect = [container](const QString& location) {
        return app_router::redirect(container->read(authControllerProvider), location);
    };
    // For an unchanged state one hop is enough, since redirect() answers nullopt at each target it
    // names.
    o.redirectLimit = 5;
    o.initialLocation = QStringLiteral("/");
    auto r = std::make_shared<router::Router>(std::move(o));
    auto* counter = new RefreshCounter(r.get());
    r->refreshOn(counter, &RefreshCounter::changed);

    // Not called for the state current now; for every later one.
    ref.listen(authControllerProvider, [counter, container](const std::optional<AuthState>&, const AuthState& next) {
        counter->raise();
        // Only a signed-in role other than student triggers the kiosk exit here; signing out or
        // restoring does not.
        if (next.status == AuthStatus::kirgan && next.session && next.session->user.role != UserRole::student) {
            auto kiosk = container->read(kioskServiceProvider);
            kiosk->exitKiosk();  // not awaited
        }
    });
    return r;
}};
