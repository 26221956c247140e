// The real program, mounted as the host mounts it (host_mount.h), against the
// local zarvek-server, signed in as the demo mentor; lookups of the desk's parts.
#pragma once

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include "core/api_client_provider.h"
#include "core/auth_controller.h"
#include "core/journal_repository.h"
#include "core/offline_store_provider.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "host_mount.h"
#include "local_server.h"
#include "server_suite.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "screens/mentor/journals_section.h"
#include "screens/mentor/mentor_parts.h"
#include "screens/mentor/mentor_screen.h"
#include "screens/mentor/red_list_section.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/app_text.h"
#include "widgets/day_arrow.h"
#include "widgets/form_fields.h"
#include "widgets/lazy_list.h"
#include "zarvek_app.h"

// Not owned here. The fixture's SetUp() fills it before the test body, and the helpers below use
// it without a check, so they work only inside such a test.
inline LocalServer* gServer = nullptr;

// Gives the program n short rounds: events first, then deletions, then 16 ms of animation time.
// The ticker is moved by hand, so the default of 5 rounds is 80 ms for animations however long it
// takes in real time.
inline void turns(int n = 5) {
  for (int i = 0; i < n; ++i) {
    QApplication::processEvents();
    // A turn of the running program's loop ends with its deferred deletions;
    // processEvents() alone leaves those posted from the test body.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppTicker::instance().advance(16);
  }
}

// Checks before each wait, so a condition that already holds costs no time. 1000 rounds of 10 ms
// give up after about ten seconds. The condition runs again for the result, so it must bear being
// called repeatedly.
inline bool waitUntil(const std::function<bool()>& cond, int rounds = 1000) {
  for (int i = 0; i < rounds && !cond(); ++i) {
    QTest::qWait(10);
    AppTicker::instance().advance(16);
  }
  return cond();
}

// One running program per object. The mount owns it; the window pointer clears itself when the
// widget goes, while app is a plain pointer into the mounted tree.
struct MentorProgram {
  std::unique_ptr<HostMount> mount;
  QPointer<QWidget> window;
  ZarvekApp* app = nullptr;

  explicit MentorProgram(QSize size) {
    const QString base = gServer->apiBase();
    // A new store in memory for each program, so no sign-in left from an earlier one is found and
    // the login page comes first.
    auto kv = std::make_shared<MemoryKeyValueStore>();
    zarvek::StartSetup setup;
    setup.store = std::shared_ptr<OfflineStore>();
    setup.updates = std::shared_ptr<UpdateService>();
    setup.overrides = std::vector<state::Override>{
        secureStoreProvider.overrideWithValue(std::shared_ptr<KeyValueStore>(kv)),
        apiClientProvider.overrideWith([base](state::Ref& ref) {
          auto storage = ref.watch(tokenStorageProvider);
          // The client is built on a reference to the storage, so the deleter holds the shared
          // pointer too: the storage cannot go before the client.
          auto api = std::shared_ptr<ApiClient>(new ApiClient(*storage), [storage](ApiClient* a) { delete a; });
          api->setBaseUrl(base);
          return api;
        })};
    mount = std::make_unique<HostMount>(size, std::move(setup));
    window = mount->window();
    app = dynamic_cast<ZarvekApp*>(mount->root());
    if (!app) {
      ADD_FAILURE() << "the program's root view was not mounted";
      // Without the root view the wait below would go through page() and use a null app.
      return;
    }
    EXPECT_TRUE(waitUntil([&] { return login() != nullptr; })) << "the login page never came";
    turns();
  }

  state::Container& container() { return mount->container(); }
  // The desk lookups below start from the current page, so they give null while another page is
  // shown.
  QWidget* page() { return app->routerView() ? app->routerView()->currentPage() : nullptr; }
  LoginScreen* login() { return dynamic_cast<LoginScreen*>(page()); }
  MentorScreen* desk() { return dynamic_cast<MentorScreen*>(page()); }
  MentorRedListSection* redList() { return desk() ? desk()->findChild<MentorRedListSection*>() : nullptr; }
  MentorJournalsSection* journals() { return desk() ? desk()->findChild<MentorJournalsSection*>() : nullptr; }

  // Types as a user would and submits with Return. It comes back once the red list has its card
  // for s-2, so tests may press the list's buttons straight away.
  void signIn() {
    LoginScreen* l = login();
    ASSERT_NE(l, nullptr);
    l->phoneField()->lineEdit()->setFocus();
    QTest::keyClicks(l->phoneField()->lineEdit(), "900000004");
    l->passwordField()->lineEdit()->setFocus();
    QTest::keyClicks(l->passwordField()->lineEdit(), "mentor123");
    QTest::keyClick(l->passwordField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return desk() != nullptr; })) << "the mentor desk never came";
    ASSERT_TRUE(waitUntil([&] { return find("talk:s-2") != nullptr; })) << "the red list never loaded";
    turns(30);
  }
  // Opens a section and waits for its first content.
  void openJournals() {
    // Returns when the board's date title is there; cards further down may still need reveal().
    desk()->select(1);
    ASSERT_TRUE(waitUntil([&] { return find("dateTitle") != nullptr; })) << "the board never loaded";
    turns(20);
  }
  void resize(int w, int h = 800) {
    window->resize(w, h);
    turns();
    // Moves animations on by 400 ms between two settling rounds, so what the new size started has
    // time to run.
    AppTicker::instance().advance(400);
    turns();
  }
  void save(const QString& name) {
    turns(10);
    // Lets running animations get ahead before the grab, so the picture is not taken in the middle
    // of one.
    AppTicker::instance().advance(600);
    turns(3);
    QDir().mkpath(QStringLiteral(ZARVEK_BINARY_DIR "/screenshots"));
    window->grab().save(QStringLiteral(ZARVEK_BINARY_DIR "/screenshots/") + name);
  }
  template <class W = QWidget>
  W* find(const QString& name) {
    // The first visible match wins. A widget that exists but is hidden counts as not found, which
    // is why tests can use null to say that something is gone.
    for (W* w : window->findChildren<W*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  ToneButton* button(const QString& name) { return find<ToneButton>(name); }
  // Scrolls the list entry by entry until the named widget is built and shown.
  QWidget* reveal(LazyListView* list, const QString& name) {
    // The name is looked for before each scroll, so a widget already shown leaves the list where
    // it is. If the end is reached without it, the result is null.
    for (int e = 0; e < list->entryCount() && !find(name); ++e) {
      list->showEntry(e);
      list->layoutNow();
      turns();
    }
    return find(name);
  }
  QStringList texts(QWidget* under = nullptr) {
    QStringList out;
    // Without a parent the whole window is read. Hidden texts are left out, so the list is what a
    // user could see.
    for (AppText* t : (under ? under : window.get())->findChildren<AppText*>())
      if (t->isVisible()) out << t->text();
    return out;
  }
  void click(QWidget* w) {
    // A null widget fails the test here, but ASSERT leaves just this function; the caller goes on
    // with its next line.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    turns();
  }
  std::optional<QString> badge(int section) {
    const auto& items = desk()->panel()->options().items;
    // An index past the last item reads the same as an item without a badge.
    if (section >= int(items.size())) return std::nullopt;
    return items[size_t(section)].badge;
  }
  std::optional<QString> journalDate() { return container().read(journalDateProvider); }
};

// Counts what the log holds for the route. Tests either clear the log first or compare with an
// earlier count.
inline int fetches(const char* method, const char* path) { return int(gServer->logOf(method, path).size()); }

inline QString today() {
  // The day at UTC+5, whatever the machine's own zone: 20:30 UTC on the 1st is 01:30 on the 2nd
  // here.
  return QDateTime::currentDateTimeUtc().addSecs(5 * 3600).date().toString(Qt::ISODate);
}

// Fixture of the desk's tests. The server is reset before each body, so one test's marks and notes
// do not reach the next; the program itself is built in the body, where its size is chosen.
class MentorDesk : public ServerSuite {
 protected:
  void SetUp() override {
    gServer = &server();
    gServer->reset();
  }
};
