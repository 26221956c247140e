/*
 * Mounts the program through HostMount with its services overridden, then drives it with synthetic
 * mouse and key events. Animations are moved on by stepping the ticker by hand between event-loop
 * turns. The constructor returns once the login page is up, and signIn() goes on from there to the
 * wanted location. The page and router accessors all go through app, so they need a mount that
 * succeeded.
 */
#include "program_harness.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include "await_task.h"
#include "core/api_client_provider.h"
#include "core/connectivity_service.h"
#include "core/offline_store.h"
#include "core/offline_store_provider.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "local_server.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/form_fields.h"
#include "zarvek_app.h"

// The default 5 turns move the ticker by 5 × 16 = 80, too little for longer animations; callers
// that need those finished advance it further themselves.
void turns(int n) {
  for (int i = 0; i < n; ++i) {
    QApplication::processEvents();
    // A turn of the running program's loop ends with its deferred deletions;
    // processEvents() alone leaves those posted from the test body.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppTicker::instance().advance(16);
  }
}

// A condition that already holds returns without waiting. It is evaluated once more for the
// result, so it should have no side effects and must still hold on that second call.
bool waitUntil(const std::function<bool()>& cond, int rounds) {
  for (int i = 0; i < rounds && !cond(); ++i) {
    QTest::qWait(10);
    AppTicker::instance().advance(16);
  }
  return cond();
}

// Labels must match exactly. Hidden buttons with the same label are passed over, and null is left
// for click() or press() to report.
AppButton* buttonIn(QWidget* root, const QString& label) {
  if (!root) return nullptr;
  for (AppButton* b : root->findChildren<AppButton*>())
    if (b->options().label == label && b->isVisible()) return b;
  return nullptr;
}

// A failed ASSERT leaves only this function; the calling test runs on.
void click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
  turns();
}

void press(AppButton* b) {
  ASSERT_NE(b, nullptr);
  // Without this check a press on a disabled button would change nothing, and the test would fail
  // later, far from the cause.
  ASSERT_FALSE(b->isDisabled()) << b->options().label.toStdString();
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
  turns();
}

void saveShot(QWidget* root, QString name) {
  if (!name.endsWith(QStringLiteral(".png"))) name += QStringLiteral(".png");
  const QString dir = QStringLiteral(ZARVEK_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  root->grab().save(dir + QLatin1Char('/') + name);
  // A shown widget with its updates off never paints on screen, whatever the grab shows.
  QStringList silent;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (w->isVisible() && !w->updatesEnabled()) silent << QString::fromLatin1(w->metaObject()->className());
  EXPECT_TRUE(silent.isEmpty()) << name.toStdString() << ": shown with updates off: " << silent.join(", ").toStdString();
}

ProgramHarness::ProgramHarness(LocalServer& server, QSize size) : ProgramHarness(server, size, Options{}) {}

ProgramHarness::ProgramHarness(LocalServer& server, QSize size, Options options) {
  const QString base = server.apiBase();
  auto kv = std::make_shared<MemoryKeyValueStore>();
  if (options.offlineStore) store_ = awaitTask(OfflineStore::open(dir_.path()));
  std::vector<state::Override> overrides{
      secureStoreProvider.overrideWithValue(std::shared_ptr<KeyValueStore>(kv)),
      apiClientProvider.overrideWith([base](state::Ref& ref) {
        auto storage = ref.watch(tokenStorageProvider);
        // The deleter holds its own copy of storage, so what the client was built from is kept
        // until the client is deleted.
        auto api = std::shared_ptr<ApiClient>(new ApiClient(*storage), [storage](ApiClient* a) { delete a; });
        api->setBaseUrl(base);
        return api;
      })};
  if (options.offlineSwitch) {
    // The service gets a plain pointer to the member, so it must go before the harness does; the
    // destructor sees to it by resetting mount_ in its body.
    BoolNotifier* force = &forceOffline;
    const int interval = options.probeIntervalMs;
    overrides.push_back(connectivityProvider.overrideWith(
        [base, force, interval] { return std::make_unique<ConnectivityService>(base, interval, force); }));
  }
  zarvek::StartSetup setup;
  setup.store = store_;
  setup.updates = std::shared_ptr<UpdateService>();
  setup.overrides = std::move(overrides);
  // On a normal mount this runs inside HostMount's constructor, when window, scope and app are
  // still unset, so the callback can't use container() or page().
  if (options.mounted) setup.mounted = [told = options.mounted](state::ProviderScope&) { told(); };
  mount_ = std::make_unique<HostMount>(size, std::move(setup));
  window = mount_->window();
  scope = mount_->scope();
  app = dynamic_cast<ZarvekApp*>(mount_->root());
  // gtest's ASSERT macros can't be used in a constructor, so the failure is recorded and app stays
  // null. A test must not call page(), login() or router() after that.
  if (!app) {
    ADD_FAILURE() << "the program's root view was not mounted";
    return;
  }
  EXPECT_TRUE(waitUntil([&] { return login() != nullptr; })) << "the login page never came";
  // Let the page's entrance finish.
  turns();
  AppTicker::instance().advance(400);
  turns();
}

// scope and app are plain pointers and are cleared by hand, while window is a QPointer and clears
// itself. Members go in reverse order of declaration, so store_ lets go of the offline store
// before dir_ removes its folder.
ProgramHarness::~ProgramHarness() {
  // Let a page's pending work end before the program goes.
  QTest::qWait(20);
  turns();
  // The program (and its offline store) goes before the temporary folder it writes in.
  scope = nullptr;
  app = nullptr;
  mount_.reset();
}

// Null while there is no router view. router() and location() have no such fallback and need the
// view to exist.
QWidget* ProgramHarness::page() { return app->routerView() ? app->routerView()->currentPage() : nullptr; }

// Null on any other page, which is how the constructor and typeCredentials() tell whether the
// login page is shown.
LoginScreen* ProgramHarness::login() { return dynamic_cast<LoginScreen*>(page()); }

router::Router* ProgramHarness::router() { return app->routerView()->router(); }

QString ProgramHarness::location() { return router()->location(); }

void ProgramHarness::typeCredentials(const QString& phone, const QString& password) {
  LoginScreen* l = login();
  ASSERT_NE(l, nullptr) << "not on the login page";
  l->phoneField()->lineEdit()->setFocus();
  // Clearing first lets a second attempt start from an empty field instead of adding to the old
  // text.
  l->phoneField()->lineEdit()->clear();
  QTest::keyClicks(l->phoneField()->lineEdit(), phone);
  l->passwordField()->lineEdit()->setFocus();
  l->passwordField()->lineEdit()->clear();
  QTest::keyClicks(l->passwordField()->lineEdit(), password);
  QTest::keyClick(l->passwordField()->lineEdit(), Qt::Key_Return);
}

void ProgramHarness::signIn(const QString& phone, const QString& password, const QString& where) {
  typeCredentials(phone, password);
  // The location alone is not enough: the page must be visible too before a test looks for widgets
  // on it. If typeCredentials() failed, its ASSERT returned only to here and this wait still runs
  // to its end.
  ASSERT_TRUE(waitUntil([&] { return location() == where && page() && page()->isVisible(); }))
      << "still at " << location().toStdString();
  turns(10);
}

void ProgramHarness::resize(int w, int h) {
  window->resize(w, h);
  turns();
  AppTicker::instance().advance(400);
  turns();
}

// The ticker moves 10 × 16 + 600 + 3 × 16 = 808 in all before the grab.
void ProgramHarness::save(const QString& name) {
  turns(10);
  AppTicker::instance().advance(600);
  turns(3);
  saveShot(window.get(), name);
}

// The search starts at the window, not the scope, so the texts of open modals are included.
// Repeated texts are kept.
QStringList ProgramHarness::texts() {
  QStringList out;
  for (AppText* t : window->findChildren<AppText*>())
    if (t->isVisible()) out << t->text();
  return out;
}
