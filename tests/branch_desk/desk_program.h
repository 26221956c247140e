// The branch-admin desk in the real program (the shared program harness),
// signed in as the demo branch admin, with the drivers the desk's tests share.
#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "await_task.h"
#include "core/auth_controller.h"
#include "core/models/people_models.h"
#include "core/org_providers.h"
#include "local_server.h"
#include "program_harness.h"
#include "screens/branch_admin/branch_admin_screen.h"
#include "screens/branch_admin/period_switcher.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/desk_shell.h"
#include "widgets/lazy_list.h"
#include "widgets/nav_chrome.h"

namespace desk_test {

inline LocalServer*& server() {
  static LocalServer* s = nullptr;
  return s;
}

inline int count(const QString& method, const QString& path) { return int(server()->logOf(method, path).size()); }

// A server answer put in place of the next one(s) of method and path.
inline void inject(const QString& method, const QString& path, const QJsonObject& body, int times = -1) {
  server()->fault({{"method", method}, {"path", path}, {"status", 200}, {"body", body}, {"times", times}});
}
// The server keeps the next request of method and path for ms before it answers.
inline void hold(const QString& method, const QString& path, int ms, int times = 1) {
  server()->fault({{"method", method}, {"path", path}, {"kind", "delay"}, {"delayMs", ms}, {"times", times}});
}

// Whether a month bar knows its month: until the overview names it, its arrows do nothing.
inline bool monthKnown(const PeriodSwitcher* bar) { return bar && bar->labelText() != QStringLiteral("—"); }

enum Section { dashboard = 0, payments = 1, expenses = 2, enroll = 3, redList = 4, staff = 5 };

struct Program : ProgramHarness {
  explicit Program(QSize size) : ProgramHarness(*server(), size) { signInAsAdmin(); }
  void signInAsAdmin() {
    signIn(QStringLiteral("900000002"), QStringLiteral("admin123"), QStringLiteral("/filial-admin"));
    EXPECT_NE(screen(), nullptr) << "the branch admin desk never came";
  }
  void logout() {
    auto& auth = container().read(authControllerProvider.notifier());
    awaitTask(auth.logout());
    EXPECT_TRUE(waitUntil([&] { return login() != nullptr; })) << "the login page never came back";
    turns(10);
  }
  BranchAdminScreen* screen() { return pageAs<BranchAdminScreen>(); }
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
  AppModalOverlay* modal() { return AppModal::top(window.get()); }
  // The side navigation's badge of a section.
  std::optional<QString> badge(Section s) {
    const auto& items = desk()->panel()->options().items;
    return size_t(s) < items.size() ? items[size_t(s)].badge : std::nullopt;
  }
  // The value a query provider holds once it has settled with one.
  template <class T>
  std::optional<T> held(const state::FutureProvider<T>& provider) {
    const state::AsyncValue<T> v = container().read(provider);
    if (const T* t = v.valueOrNull(); t && !v.isLoading()) return *t;
    return std::nullopt;
  }
  std::optional<StaffUser> staffNamed(const QString& name) {
    const auto list = held(staffListProvider);
    if (!list) return std::nullopt;
    for (const StaffUser& u : list->items)
      if (u.fullName == name) return u;
    return std::nullopt;
  }
};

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
