// The content tests' program: the real program signed in as the demo super
// admin against the one local server of the test binary, and the lookups
// its sections need.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <optional>

#include "core/admin_providers.h"
#include "local_server.h"
#include "program_harness.h"
#include "screens/super_admin/content_section.h"
#include "screens/super_admin/questions_section.h"
#include "screens/super_admin/super_admin_screen.h"
#include "widgets/desk_shell.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"

#include <gtest/gtest.h>

// Started by each suite of the binary for its own tests.
inline LocalServer* gServer = nullptr;
inline const QString kSteps = QStringLiteral("/content/admin/steps");
inline const QString kSummary = QStringLiteral("/content/summary");
inline const QString kQuestions = QStringLiteral("/content/questions");
// The desk's sections of content and of the question bank.
inline constexpr int kContentSection = 1;
inline constexpr int kBankSection = 5;

inline int count(const QString& method, const QString& path) { return int(gServer->logOf(method, path).size()); }

struct Program : ProgramHarness {
  explicit Program(QSize size) : ProgramHarness(*gServer, size) {
    signIn(QStringLiteral("900000001"), QStringLiteral("super123"), QStringLiteral("/super-admin"));
    EXPECT_TRUE(waitUntil([&] { return screen() != nullptr; })) << "the super admin desk never came";
    turns(10);
  }
  SuperAdminScreen* screen() { return pageAs<SuperAdminScreen>(); }
  DeskShell* desk() { return screen() ? screen()->desk() : nullptr; }
  template <class S>
  S* section() {
    QWidget* b = desk() ? desk()->currentBody() : nullptr;
    if (!b) return nullptr;
    if (auto* s = qobject_cast<S*>(b)) return s;
    return b->findChild<S*>();
  }
  ContentSection* content() {
    if (desk() && desk()->current() != kContentSection) {
      desk()->select(kContentSection);
      turns(5);
    }
    return section<ContentSection>();
  }
  QuestionsSection* questions() {
    if (desk() && desk()->current() != kBankSection) {
      desk()->select(kBankSection);
      turns(5);
    }
    return section<QuestionsSection>();
  }
  template <class T>
  std::optional<T> value(const state::FutureProvider<T>& p) {
    const state::AsyncValue<T> v = container().read(p);
    if (const T* x = v.valueOrNull()) return *x;
    return std::nullopt;
  }
  template <class T>
  bool loaded(const state::FutureProvider<T>& p) {
    const state::AsyncValue<T> v = container().read(p);
    return (v.hasValue() || v.hasError()) && !v.isLoading();
  }
};

// The first visible widget of type W (named, when a name is given) in the
// list, scrolling through its entries until one is built.
template <class W>
W* findInList(LazyListView* list, QWidget* root, const QString& name = {}, bool fromEnd = false) {
  auto look = [&]() -> W* {
    for (W* w : root->findChildren<W*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  };
  list->layoutNow();
  if (W* w = look()) return w;
  const int n = list->entryCount();
  for (int k = 0; k < n; ++k) {
    list->showEntry(fromEnd ? n - 1 - k : k);
    list->layoutNow();
    turns(1);
    if (W* w = look()) return w;
  }
  return nullptr;
}

// A choice pill reacts through its press-scale face.
inline void tapPill(QWidget* pill) {
  ASSERT_NE(pill, nullptr);
  click(pill->findChild<PressScale*>());
}
