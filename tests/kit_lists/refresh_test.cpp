// Pull-to-refresh against the local server: the real container and API client
// signed in as the super admin, a Refreshable over the content summary and
// the step page around a lazy list. The server's request log says what went
// over the wire for each way of pulling.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include "core/admin_providers.h"
#include "core/api_client_provider.h"
#include "data_test_support.h"
#include "server_suite.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/app_dialog.h"
#include "widgets/lazy_list.h"
#include "widgets/refreshable.h"

namespace {

// The same constants serve gets() and the fault rules, so a path is counted and made to fail under
// one spelling.
const QString kSummary = QStringLiteral("/content/summary");
const QString kSteps = QStringLiteral("/content/admin/steps");

// Each test starts with both providers loaded and an empty request log, so the numbers from gets()
// are requests the test itself caused. Input goes in through the helpers below, and the outcome is
// read from refreshCount(), the log and the provider state.
class RefreshTest : public ServerSuite {
 public:
  void SetUp() override {
    server().reset();
    client = std::make_shared<ApiClient>(store);
    client->setBaseUrl(server().apiBase());
    signIn(*client, kSuperAdmin);
    zarvek::StartSetup setup;
    setup.store = std::shared_ptr<OfflineStore>();
    setup.updates = std::shared_ptr<UpdateService>();
    setup.overrides = {apiClientProvider.overrideWithValue(client)};
    std::vector<LazyItem> rows;
    // Thirty rows of 48 px make 1440 px, well over the 600 px window, so the list has room to
    // scroll and being at the top is a real condition.
    for (int i = 0; i < 30; ++i) rows.push_back(LazyItem::widget([] {
      auto* w = new QWidget;
      w->setFixedHeight(48);
      return w;
    }));
    list = new LazyListView(rows, QMarginsF(0, 0, 0, 0));
    refreshable = new Refreshable({.providers = {contentSummaryProvider, stepPageProvider},
                                   .child = list,
                                   .onBeforeRefresh = [this] {
                                     // Nothing is invalidated yet: no request has gone out.
                                     beforeCalls.push_back(int(server().logOf("GET", kSummary).size() +
                                                               server().logOf("GET", kSteps).size()));
                                   }});
    // The raw pointer becomes owned by the unique_ptr that the factory returns, so the factory may
    // run only once; a second call would give the same widget two owners.
    Refreshable* root = refreshable;
    setup.rootView = [root] { return std::unique_ptr<QWidget>(root); };
    mount = std::make_unique<HostMount>(QSize(800, 600), std::move(setup));
    scope = mount->scope();
    list->setFocus();
    // Watched as the page would watch them, and loaded once.
    auto& c = scope->container();
    c.listen(contentSummaryProvider, &owner, [](const auto&, const auto&) {});
    c.listen(stepPageProvider, &owner, [](const auto&, const auto&) {});
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on providers that
    // never loaded.
    ASSERT_TRUE(outcomeOf(c.readFuture(contentSummaryProvider)).ok);
    ASSERT_TRUE(outcomeOf(c.readFuture(stepPageProvider)).ok);
    list->layoutNow();
    // The first loads are in the log by now. Left there, they would turn the expected count of 1
    // per path into 2.
    server().clearLog();
    beforeCalls.clear();
  }
  // Members are destroyed in reverse order, so owner and beforeCalls would go before mount.
  // Resetting it here takes the widgets down while everything their callbacks use still exists.
  void TearDown() override {
    mount.reset();
    QApplication::processEvents();
  }
  int gets(const QString& path) { return int(server().logOf("GET", path).size()); }
  // Runs the event loop until the refresh ends and gives false after 8 seconds. It is true at once
  // when nothing is refreshing, so it does not show that a refresh began; the tests check
  // refreshCount() or refreshing() for that.
  bool settle() { return QTest::qWaitFor([this] { return !refreshable->refreshing(); }, 8000); }
  // A notch is an angle delta of 120, positive towards the top of the list. sendEvent delivers it
  // before returning, so all notches of a call arrive with no event loop run between them.
  void wheel(int notches) {
    for (int i = 0; i < notches; ++i) {
      const QPointF at(40, 40);
      QWheelEvent e(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
      QApplication::sendEvent(list->viewport(), &e);
    }
  }
  // Qt wants the button that changed apart from the buttons still down: a move changes none, and a
  // release has a button but passes an empty held.
  void mouse(QEvent::Type t, QPointF at, Qt::MouseButtons held) {
    QMouseEvent e(t, at, list->viewport()->mapToGlobal(at), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &e);
  }
  // Moves in five equal steps from y = 20, so drag(140) passes 48, 76, 104, 132 and 160. A
  // negative dy ends outside the viewport, at -120 for drag(-140), which works because the events
  // are sent straight to it.
  void drag(double dy) {
    mouse(QEvent::MouseButtonPress, QPointF(40, 20), Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) mouse(QEvent::MouseMove, QPointF(40, 20 + dy * i / 5), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(40, 20 + dy), Qt::NoButton);
  }

  MemorySessionStore store;
  std::shared_ptr<ApiClient> client;
  std::unique_ptr<HostMount> mount;
  QPointer<state::ProviderScope> scope;
  // Not owned here: both widgets live in the mounted tree. A test that deletes one must not use
  // its pointer afterwards.
  LazyListView* list = nullptr;
  Refreshable* refreshable = nullptr;
  QObject owner;
  // One entry per onBeforeRefresh call, holding the number of GETs logged for both paths at that
  // moment.
  std::vector<int> beforeCalls;
};

}  // namespace

TEST_F(RefreshTest, EachWayOfPullingFetchesEachProviderOnce) {
  struct Row {
    const char* name;
    std::function<void(RefreshTest&)> pull;
  };
  const Row rows[] = {
      {"wheel overscroll at the top", [](RefreshTest& t) { t.wheel(3); }},
      {"drag from the top", [](RefreshTest& t) { t.drag(140); }},
      {"F5", [](RefreshTest& t) { QTest::keyClick(t.list, Qt::Key_F5); }},
      {"Ctrl+R", [](RefreshTest& t) { QTest::keyClick(t.list, Qt::Key_R, Qt::ControlModifier); }},
  };
  for (const Row& r : rows) {
    server().clearLog();
    beforeCalls.clear();
    const int before = refreshable->refreshCount();
    r.pull(*this);
    // Read with no wait in between: the count has to rise when the pull is accepted, not when the
    // answers arrive.
    EXPECT_EQ(refreshable->refreshCount(), before + 1) << r.name;
    ASSERT_TRUE(settle()) << r.name;
    EXPECT_EQ(gets(kSummary), 1) << r.name;
    EXPECT_EQ(gets(kSteps), 1) << r.name;
    // A single zero proves two things: a second call would add an entry, and a call after the
    // first request would record more than 0.
    EXPECT_EQ(beforeCalls, std::vector<int>{0}) << r.name << ": onBeforeRefresh runs first";
  }
}

// A long wheel gesture is one pull, also when its refresh ends before the
// last notches come.
TEST_F(RefreshTest, OneWheelGestureRefreshesOnce) {
  const int before = refreshable->refreshCount();
  wheel(3);
  ASSERT_TRUE(settle());
  // Eight notches would be plenty for a pull of their own, as three were above. They must not
  // count because the ticker was not advanced, so they still belong to the first gesture.
  wheel(8);
  ASSERT_TRUE(settle());
  EXPECT_EQ(refreshable->refreshCount(), before + 1);
  EXPECT_EQ(gets(kSummary), 1);
  EXPECT_EQ(gets(kSteps), 1);
  // After a pause, a new gesture pulls again.
  AppTicker::instance().advance(Refreshable::wheelPauseMs + 1);
  wheel(3);
  ASSERT_TRUE(settle());
  EXPECT_EQ(refreshable->refreshCount(), before + 2);
}

TEST_F(RefreshTest, NotAPullIsNoRefresh) {
  struct Row {
    const char* name;
    std::function<void(RefreshTest&)> act;
  };
  const Row rows[] = {
      {"one wheel notch is short of the trigger", [](RefreshTest& t) { t.wheel(1); }},
      {"a short drag", [](RefreshTest& t) { t.drag(30); }},
      {"an upward drag", [](RefreshTest& t) { t.drag(-140); }},
      {"wheel away from the top", [](RefreshTest& t) {
         // Away from the top the notches have content to scroll. The bar is put back to 0
         // afterwards so that the next row starts from the top.
         t.list->verticalScrollBar()->setValue(200);
         t.wheel(3);
         t.list->verticalScrollBar()->setValue(0);
       }},
      {"quick notches that scroll up to the top and on", [](RefreshTest& t) {
         AppTicker::instance().advance(1000);  // a new gesture
         // This gesture begins as a scroll from 40. Notches left over once the list reaches 0, and
         // the two after a gap of 100 ms, still belong to it and must not turn into a pull.
         t.list->verticalScrollBar()->setValue(40);
         t.wheel(4);
         AppTicker::instance().advance(100);
         t.wheel(2);
       }},
      {"plain R", [](RefreshTest& t) { QTest::keyClick(t.list, Qt::Key_R); }},
  };
  for (const Row& r : rows) {
    const int before = refreshable->refreshCount();
    r.act(*this);
    EXPECT_EQ(refreshable->refreshCount(), before) << r.name;
    // Gives a stray request time to reach the server, since the log is read only once, after all
    // rows.
    QTest::qWait(20);
  }
  EXPECT_EQ(gets(kSummary), 0);
}

TEST_F(RefreshTest, APullDuringADelayedAnswerCausesNone) {
  server().fault(QJsonObject{{"method", "GET"}, {"path", kSummary}, {"kind", "delay"}, {"delayMs", 700}, {"times", 1}});
  QTest::keyClick(list, Qt::Key_F5);
  // The rest means something only while the first refresh is running; the 700 ms delay keeps it
  // open for the three pulls that follow.
  ASSERT_TRUE(refreshable->refreshing());
  wheel(3);
  drag(140);
  QTest::keyClick(list, Qt::Key_F5);
  EXPECT_EQ(refreshable->refreshCount(), 1);
  ASSERT_TRUE(settle());
  EXPECT_EQ(gets(kSummary), 1);
  EXPECT_EQ(gets(kSteps), 1);
}

TEST_F(RefreshTest, AFailingProviderStillEndsTheRefresh) {
  server().fault(QJsonObject{{"method", "GET"}, {"path", kSteps}, {"kind", "answer"}, {"status", 503}, {"times", 1}});
  bool finished = false;
  QObject::connect(refreshable, &Refreshable::refreshFinished, [&] { finished = true; });
  QTest::keyClick(list, Qt::Key_F5);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(finished);
  EXPECT_FALSE(refreshable->indicator()->isVisible());
  // One request also shows that the failed answer was not tried again.
  EXPECT_EQ(gets(kSteps), 1);
  const auto steps = scope->container().read(stepPageProvider);
  EXPECT_TRUE(steps.hasError()) << "the failure reaches the page's own watch";
  // The failure stays with its own provider; the summary refreshed beside it still has a value.
  EXPECT_TRUE(scope->container().read(contentSummaryProvider).hasValue());
}

TEST_F(RefreshTest, KeysAreIgnoredUnderAModalAndWithTwoShown) {
  // Two Refreshables shown and focus in neither: nothing to pick.
  auto* other = new Refreshable({.providers = {contentSummaryProvider}, .child = new QWidget}, scope.get());
  other->setGeometry(0, 0, 10, 10);
  other->show();
  // Puts the focus on the common ancestor, outside both Refreshables, so that focus cannot decide
  // between them.
  scope->setFocus();
  QTest::keyClick(scope.get(), Qt::Key_F5);
  EXPECT_EQ(refreshable->refreshCount() + other->refreshCount(), 0);
  // Focus inside one of them picks it.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_F5);
  EXPECT_EQ(refreshable->refreshCount(), 1);
  ASSERT_TRUE(settle());
  // Back to one Refreshable, so that only the modal can be the reason when the keys do nothing
  // below.
  delete other;
  // Under an open modal the keys belong to the modal.
  auto done = std::make_shared<AppModalCompletion>();
  AppModalOverlay* modal = AppModal::open(list, AppModalForm::dialog, done, new QWidget);
  // Focus returns to the list on purpose: even a key sent straight to it must not refresh while
  // the modal is open.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_F5);
  QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(refreshable->refreshCount(), 1);
  delete modal;
  QTest::keyClick(list, Qt::Key_F5);
  EXPECT_EQ(refreshable->refreshCount(), 2) << "and again once it is closed";
  ASSERT_TRUE(settle());
}

TEST_F(RefreshTest, DestroyedDuringARefresh) {
  server().fault(QJsonObject{{"method", "GET"}, {"path", kSummary}, {"kind", "delay"}, {"delayMs", 400}, {"times", 1}});
  QTest::keyClick(list, Qt::Key_F5);
  ASSERT_TRUE(refreshable->refreshing());
  delete refreshable;  // the list goes with it while the answer is on its way
  // Only the server is asked from here on; settle() would go through this pointer.
  refreshable = nullptr;
  // Longer than the 400 ms delay, so the late answer arrives while the test is still running and
  // finds the widget gone.
  QTest::qWait(700);
  EXPECT_EQ(gets(kSummary), 1);
}
