// The branch-admin desk in the real program: ZarvekApp in a provider scope
// against the local zarvek-server, signed in as the demo branch admin, with
// the small drivers the desk's tests share.
#pragma once

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "await_task.h"
#include "core/api_client_provider.h"
#include "core/auth_controller.h"
#include "core/offline_store_provider.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "local_server.h"
#include "router/router_view.h"
#include "screens/branch_admin/branch_admin_screen.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/desk_shell.h"
#include "widgets/lazy_list.h"
#include "widgets/nav_chrome.h"
#include "zarvek_app.h"

namespace desk_test {

inline LocalServer*& server() {
  static LocalServer* s = nullptr;
  return s;
}

inline void turns(int n = 5) {
  for (int i = 0; i < n; ++i) {
    QApplication::processEvents();
    AppTicker::instance().advance(50);
  }
}

inline bool waitUntil(const std::function<bool()>& cond, int ms = 10000) {
  for (int i = 0; i < ms / 10 && !cond(); ++i) {
    QTest::qWait(10);
    AppTicker::instance().advance(16);
  }
  return cond();
}

inline int count(const QString& method, const QString& path) { return int(server()->logOf(method, path).size()); }

// A server answer put in place of the next one(s) of method and path.
inline void inject(const QString& method, const QString& path, const QJsonObject& body, int times = -1) {
  server()->fault({{"method", method}, {"path", path}, {"status", 200}, {"body", body}, {"times", times}});
}
inline void hold(const QString& method, const QString& path, int ms, int times = 1) {
  server()->fault({{"method", method}, {"path", path}, {"kind", "delay"}, {"delayMs", ms}, {"times", times}});
}

enum Section { dashboard = 0, payments = 1, expenses = 2, enroll = 3, redList = 4, staff = 5 };

struct Program {
  std::unique_ptr<state::ProviderScope> scope;
  ZarvekApp* app = nullptr;

  explicit Program(QSize size, bool signIn = true) {
    const QString base = server()->apiBase();
    auto kv = std::make_shared<MemoryKeyValueStore>();
    auto container = std::make_unique<state::Container>(std::vector<state::Override>{
        secureStoreProvider.overrideWithValue(std::shared_ptr<KeyValueStore>(kv)),
        updateServiceProvider.overrideWithValue(std::shared_ptr<UpdateService>()),
        offlineStoreProvider.overrideWithValue(std::shared_ptr<OfflineStore>()),
        apiClientProvider.overrideWith([base](state::Ref& ref) {
          auto storage = ref.watch(tokenStorageProvider);
          auto api = std::shared_ptr<ApiClient>(new ApiClient(*storage), [storage](ApiClient* a) { delete a; });
          api->setBaseUrl(base);
          return api;
        })});
    scope = std::make_unique<state::ProviderScope>(std::move(container));
    app = new ZarvekApp;
    scope->setChild(app);
    scope->resize(size);
    scope->show();
    EXPECT_TRUE(waitUntil([&] { return app->routerView() && app->routerView()->currentPage(); }));
    if (signIn) login();
  }
  void login() {
    auto& auth = container().read(authControllerProvider.notifier());
    EXPECT_TRUE(awaitTask(auth.login(QStringLiteral("+998900000002"), QStringLiteral("admin123"))));
    EXPECT_TRUE(waitUntil([&] { return screen() != nullptr; })) << "the branch admin desk never came";
    turns(10);
  }
  void logout() {
    auto& auth = container().read(authControllerProvider.notifier());
    awaitTask(auth.logout());
    turns(10);
  }
  state::Container& container() { return scope->container(); }
  BranchAdminScreen* screen() {
    return app->routerView() ? dynamic_cast<BranchAdminScreen*>(app->routerView()->currentPage()) : nullptr;
  }
  DeskShell* desk() { return screen() ? screen()->desk() : nullptr; }
  template <class T>
  T* section() {
    QWidget* b = desk() ? desk()->currentBody() : nullptr;
    if (!b) return nullptr;
    if (auto* s = dynamic_cast<T*>(b)) return s;
    return b->findChild<T*>();
  }
  template <class T>
  T* open(Section s) {
    desk()->select(int(s));
    turns(10);
    return section<T>();
  }
  AppModalOverlay* modal() { return AppModal::top(scope->window()); }
  // The side navigation's badge of a section.
  std::optional<QString> badge(Section s) {
    const auto& items = desk()->panel()->options().items;
    return size_t(s) < items.size() ? items[size_t(s)].badge : std::nullopt;
  }
  void save(const QString& name) {
    turns(20);
    AppTicker::instance().advance(600);
    turns(3);
    QDir().mkpath(QStringLiteral(ZARVEK_BINARY_DIR "/screenshots"));
    scope->grab().save(QStringLiteral(ZARVEK_BINARY_DIR "/screenshots/") + name + QStringLiteral(".png"));
  }
};

// The first visible button with this label inside root.
inline AppButton* buttonIn(QWidget* root, const QString& label) {
  if (!root) return nullptr;
  for (AppButton* b : root->findChildren<AppButton*>())
    if (b->options().label == label && b->isVisible()) return b;
  return nullptr;
}

inline void press(AppButton* b) {
  ASSERT_NE(b, nullptr);
  ASSERT_FALSE(b->isDisabled()) << b->options().label.toStdString();
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
  turns();
}

inline void click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
  turns();
}

// The first visible widget of type T named `name` in a section list; the
// list is scrolled until it is built.
template <class T = QWidget>
T* findInList(LazyListView* list, const QString& name) {
  for (int i = 0; i < list->entryCount(); ++i) {
    list->showEntry(i);
    list->layoutNow();
    for (T* w : list->findChildren<T*>(name))
      if (w->isVisible()) return w;
  }
  return nullptr;
}

class DeskTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server() = new LocalServer;
    ASSERT_TRUE(server()->start()) << "zarvek-server did not start";
  }
  static void TearDownTestSuite() {
    delete server();
    server() = nullptr;
  }
  void SetUp() override { server()->reset(); }
};

}  // namespace desk_test
