// Back requests: nested scopes, notices, the double press on the first page,
// requests during dialogs, scopes that go while their handler waits, the
// window's dispatcher, and the kiosk hooks.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/kiosk_service.h"
#include "await_task.h"
#include "router/router.h"
#include "router/router_view.h"
#include "theme/app_motion.h"
#include "widgets/action_row.h"
#include "widgets/app_back_scope.h"
#include "widgets/app_dialog.h"
#include "widgets/snack_bar.h"

namespace {

// Drives back requests through real widgets and checks which handlers are asked, what notice
// appears and whether the application would close. Many tests build a Window, which replaces the
// close action and the clock of AppBackScope, put a page in it, and then call handleBack directly
// or send a gesture. A handler may answer at once or wait on a dialog, so the tests run the event
// loop between starting a request and checking its effect. Notices age through step, which
// advances the ticker in slices of up to 10 ms, while the time between presses comes from nowUs.
// The closing tests check KioskService with a replaced opener.
void step(int ms) {
  for (int t = 0; t < ms; t += 10) AppTicker::instance().advance(std::min(10, ms - t));
  QApplication::processEvents();
}

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A window with a notice host and a page: outer scope around two nested scopes.
struct Window {
  // Declared first, so it is destroyed last of the members; the page widgets hang under it and go
  // with it.
  QWidget root;
  SnackBarHost* host;
  // Names of the handlers in the order they were asked, so a test can check both who was asked and
  // who was skipped.
  std::vector<std::string> calls;
  int closes = 0;
  // Time in microseconds returned by the replaced clock. It moves only when a test adds to it,
  // which lets the two-second limit be checked to one microsecond.
  qint64 nowUs = 1'000'000'000;

  Window() {
    root.resize(900, 700);
    host = SnackBarHost::install(&root);
    // Both hooks are static and capture this, so they apply to every scope and must not outlive
    // this object; counting calls here also keeps the test program from being closed.
    AppBackScope::setCloseApplication([this](QWidget*) { ++closes; });
    AppBackScope::setClock([this] { return nowUs; });
  }
  // Empty hooks are put back before the members go, since the installed lambdas would otherwise
  // point at a destroyed Window in the next test.
  ~Window() {
    AppBackScope::setCloseApplication({});
    AppBackScope::setClock({});
  }

  // Builds a handler that answers without waiting. It captures this, so it may be called only
  // while the Window lives; the name is recorded before the reply goes back, even when the reply
  // is none.
  BackHandler answering(std::string name, BackReply reply) {
    return AppBackScope::now([this, name, reply] {
      calls.push_back(name);
      return reply;
    });
  }

  // Outer scope (own handler optional) with nested A then B.
  AppBackScope* page(BackHandler outerH, BackHandler a, BackHandler b, bool withNested = true) {
    // The nested scopes are laid out inside content, the child of the outer scope, which is what
    // makes them nested. The root owns the result through its layout, so the returned pointer is
    // only borrowed.
    auto* content = new QWidget;
    auto* lay = new QVBoxLayout(content);
    auto* outer = new AppBackScope(content, std::move(outerH), false);
    // Without nested scopes the handlers a and b are ignored and the outer scope is the only one
    // to ask.
    if (withNested) {
      lay->addWidget(new AppBackScope(new QWidget, std::move(a), false));
      // B comes second, making it the newest, and is the only scope given true as its last
      // argument; the dark notice colours are checked through it.
      lay->addWidget(new AppBackScope(new QWidget, std::move(b), true));
    }
    auto* rl = root.layout() ? root.layout() : new QVBoxLayout(&root);
    rl->addWidget(outer);
    root.show();
    // Lets the show and layout events run before a test reads the scope tree or sends a request.
    settle();
    return outer;
  }
};

}  // namespace

TEST(BackScope, NestedScopesAreAskedNewestFirst) {
  using R = BackReply;
  struct Row {
    const char* name;
    // The fields run a, b, outer although the asking order is B, A, outer. In the first row a is
    // handled and b is none, so B passes the request on, A takes it, and calls ends as B, A.
    R a, b, outer;
    std::vector<std::string> calls;
    QString notice;  // empty: none
    int closes;
  };
  const std::vector<Row> rows{
      {"B none, A handled: outer not asked", R::handled(), R::none(), R::none(), {"B", "A"}, {}, 0},
      {"B handled: A not asked", R::handled(), R::handled(), R::none(), {"B"}, {}, 0},
      {"all none: first-page notice", R::none(), R::none(), R::none(), {"B", "A", "outer"},
       "Chiqish uchun yana bir marta bosing", 0},
      {"outer handled", R::none(), R::none(), R::handled(), {"B", "A", "outer"}, {}, 0},
      {"A blocked", R::blocked("Imtihon ketmoqda"), R::none(), R::none(), {"B", "A"}, "Imtihon ketmoqda", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new Window for each row, so neither a notice nor the time of a first press carries over
    // from the row before.
    Window w;
    // The nested scopes are created A then B: B is newest.
    AppBackScope* outer = w.page(w.answering("outer", row.outer), w.answering("A", row.a), w.answering("B", row.b));
    // Handler names in the table: "B" is the one created second.
    ASSERT_TRUE(outer->isOutermost());
    ASSERT_EQ(outer->nestedScopes().size(), 2u);
    awaitTask(outer->handleBack());
    EXPECT_EQ(w.calls, row.calls);
    // A hidden notice is read as an empty string, so one comparison covers both the rows with a
    // notice and those without.
    EXPECT_EQ(w.host->showing() ? w.host->text() : QString(), row.notice);
    EXPECT_EQ(w.closes, row.closes);
    EXPECT_FALSE(outer->handling());
  }
}

// The time is traced on both sides of the limit: 2990 ms leaves the notice up, and 20 ms more
// makes 3010 ms, past its 3000. A blocked reply must never count as a first press that closes or
// hides the page.
TEST(BackScope, BlockedNoticeLastsThreeSecondsAndKeepsThePage) {
  Window w;
  AppBackScope* outer =
      w.page({}, w.answering("A", BackReply::none()), w.answering("B", BackReply::blocked("Imtihon ketmoqda")));
  awaitTask(outer->handleBack());
  ASSERT_TRUE(w.host->showing());
  EXPECT_EQ(w.host->text(), "Imtihon ketmoqda");
  EXPECT_EQ(w.host->durationMs(), 3000);
  // B is dark: the dark pair.
  EXPECT_EQ(w.host->background().rgba(), 0xFF372A5Eu);
  EXPECT_EQ(w.host->foreground().rgba(), 0xFFF1EDFBu);
  step(2990);
  EXPECT_TRUE(w.host->showing()) << "gone before 3 s";
  step(20);
  EXPECT_FALSE(w.host->showing()) << "still shown after 3 s";
  EXPECT_EQ(w.closes, 0);
  EXPECT_TRUE(outer->isVisible());
}

TEST(BackScope, SecondPressWithinTwoSecondsCloses) {
  struct Row {
    const char* name;
    qint64 afterUs;
    bool closes;
  };
  // The limit is inclusive: a second press exactly 2,000,000 µs after the first still closes, and
  // one microsecond later it does not.
  const std::vector<Row> rows{
      {"1.5 s", 1'500'000, true},
      {"exactly 2.0 s", 2'000'000, true},
      {"2.000001 s", 2'000'001, false},
      {"2.5 s", 2'500'000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w;
    AppBackScope* outer = w.page({}, {}, {}, false);
    awaitTask(outer->handleBack());
    ASSERT_TRUE(w.host->showing());
    EXPECT_EQ(w.host->text(), "Chiqish uchun yana bir marta bosing");
    EXPECT_EQ(w.host->durationMs(), 2000);
    EXPECT_EQ(w.host->background().rgba(), 0xFF1C1633u);
    // The first notice is hidden by hand so that a notice seen after the second press can only be
    // a new one.
    w.host->hideNotice();
    w.nowUs += row.afterUs;
    awaitTask(outer->handleBack());
    EXPECT_EQ(w.closes, row.closes ? 1 : 0);
    EXPECT_EQ(w.host->showing(), !row.closes) << "the notice again instead of closing";
    // The third press comes 1 s after the late one but, in the 2.5 s row, 3.5 s after the first.
    // It closes only if the late press restarted the count.
    if (!row.closes) {
      // The late press became the new first press: one more within 2 s closes.
      w.nowUs += 1'000'000;
      awaitTask(outer->handleBack());
      EXPECT_EQ(w.closes, 1);
    }
  }
}

TEST(BackScope, RequestWhileHandlerWaitsForDialogIsIgnored) {
  Window w;
  int asked = 0;
  // Empty until the dialog is answered, which keeps "not answered yet" apart from "answered:
  // stay".
  std::optional<bool> answer;
  QWidget* rootPtr = &w.root;
  // The handler suspends inside co_await until the dialog closes. Staying becomes handled, so the
  // request ends here; leaving becomes none, so the next scope would be asked.
  BackHandler guarded = [&, rootPtr]() -> QCoro::Task<BackReply> {
    ++asked;
    auto pending = confirmLeave(rootPtr, "Mashq yarim qoladi", "Natija saqlanmaydi");
    const bool leave = co_await std::move(pending);
    answer = leave;
    co_return leave ? BackReply::none() : BackReply::handled();
  };
  AppBackScope* outer = w.page({}, {}, guarded);
  // Kept in a variable and not awaited here, because this request can finish only after the dialog
  // is answered further down.
  auto first = outer->handleBack();
  settle();
  ASSERT_TRUE(AppModal::isOpen(&w.root));
  EXPECT_TRUE(outer->handling());
  // A second request straight to the scope: ignored while the first waits.
  awaitTask(outer->handleBack());
  EXPECT_EQ(asked, 1);
  // Through the window's dispatcher the open dialog takes it: dismissed = stay.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(outer, &esc);
  settle();
  EXPECT_FALSE(AppModal::isOpen(&w.root));
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(*answer);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(outer->handling());
  EXPECT_EQ(w.closes, 0);
  // The flag is clear: the next request asks again.
  auto again = outer->handleBack();
  settle();
  EXPECT_EQ(asked, 2);
  // Closes the second dialog so that its handler finishes while the counters it refers to still
  // exist.
  AppModal::dismissTop(&w.root);
  settle();
}

// The dismissed dialog makes the handler answer none after its scope is gone. If only the nested
// scope was deleted, the request goes on to the outer one, which is asked once; if the whole page
// was deleted, nobody is left to ask and the count stays 0.
TEST(BackScope, ScopeDestroyedWhileItsHandlerWaitsDoesNotCrash) {
  struct Row {
    const char* name;
    bool deleteWholePage;  // else only the nested scope that waits
    int expectOuterCalls;
  };
  const std::vector<Row> rows{{"whole page deleted", true, 0}, {"waiting nested scope deleted", false, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w;
    QWidget* rootPtr = &w.root;
    int outerCalls = 0;
    auto text = std::make_shared<QString>("captured");
    // Captures of a lambda coroutine live in the lambda, not in the suspended frame. This one
    // reads them before the wait and uses only its own locals afterwards, because the scope
    // holding the handler may be deleted meanwhile.
    BackHandler waiting = [rootPtr, text]() -> QCoro::Task<BackReply> {
      auto pending = confirmLeave(rootPtr, "Chiqasizmi?", *text);
      const bool leave = co_await std::move(pending);
      co_return leave ? BackReply::handled() : BackReply::none();
    };
    AppBackScope* outer = w.page(AppBackScope::now([&] {
                                   ++outerCalls;
                                   return BackReply::handled();
                                 }),
                                 {}, waiting);
    auto t = outer->handleBack();
    settle();
    ASSERT_TRUE(AppModal::isOpen(&w.root));
    // The dialog was opened over the root and not over the page, so it stays open after either
    // deletion and can still be dismissed.
    if (row.deleteWholePage)
      delete outer;
    else
      delete outer->nestedScopes().back();
    settle();
    AppModal::dismissTop(&w.root);  // the handler resumes now
    settle();
    EXPECT_EQ(outerCalls, row.expectOuterCalls);
    EXPECT_EQ(w.closes, 0);
    // In the other row outer has been deleted, so the pointer must not be read.
    if (!row.deleteWholePage) {
      EXPECT_FALSE(outer->handling());
    }
  }
}

// The exception leaves the handler's task, passes through handleBack and comes out of awaitTask.
// The second call proves the flag was cleared on that path: with handling still set, the request
// would be ignored and calls would stay at 1.
TEST(BackScope, FailingHandlerClearsTheFlag) {
  Window w;
  int calls = 0;
  BackHandler failing = [&]() -> QCoro::Task<BackReply> {
    ++calls;
    if (calls == 1) throw std::runtime_error("handler failed");
    co_return BackReply::handled();
  };
  AppBackScope* outer = w.page(failing, {}, {}, false);
  EXPECT_THROW(awaitTask(outer->handleBack()), std::runtime_error);
  EXPECT_FALSE(outer->handling());
  awaitTask(outer->handleBack());
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(w.host->showing());
}

// The root has no SnackBarHost, so a blocked reply has nowhere to show its text; the request must
// still finish and clear its flag.
TEST(BackScope, NoNoticeHostRefusesSilently) {
  QWidget root;
  root.resize(400, 300);
  auto* lay = new QVBoxLayout(&root);
  auto* outer = new AppBackScope(new QWidget, AppBackScope::now([] { return BackReply::blocked("Imtihon ketmoqda"); }));
  lay->addWidget(outer);
  root.show();
  settle();
  awaitTask(outer->handleBack());
  EXPECT_EQ(SnackBarHost::find(outer), nullptr);
  EXPECT_FALSE(outer->handling());
}

TEST(BackScope, WindowDispatcherTakesEveryBackGesture) {
  struct Row {
    const char* name;
    std::function<void(QWidget*)> send;
    // Whether the gesture is a back request. Those that are must reach the handler exactly once,
    // so a mouse click, which sends a press and a release, may not count twice.
    bool counts;
  };
  const std::vector<Row> rows{
      {"Escape",
       [](QWidget* t) {
         QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(t, &e);
       },
       true},
      {"Alt+Left",
       [](QWidget* t) {
         QKeyEvent e(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
         QApplication::sendEvent(t, &e);
       },
       true},
      {"mouse back button", [](QWidget* t) { QTest::mouseClick(t, Qt::BackButton); }, true},
      {"in-app back button", [](QWidget* t) { AppBack::request(t); }, true},
      {"plain Left", [](QWidget* t) {
         QKeyEvent e(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
         QApplication::sendEvent(t, &e);
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w;
    int asked = 0;
    AppBackScope* outer = w.page(AppBackScope::now([&] {
                                   ++asked;
                                   return BackReply::handled();
                                 }),
                                 {}, {}, false);
    // Sent to the innermost widget instead of the scope, as real input would arrive, so the
    // gesture has to find its way to the scope around it.
    row.send(outer->child());
    settle();
    EXPECT_EQ(asked, row.counts ? 1 : 0);
  }
}

TEST(BackScope, OpenModalGetsTheRequestFirst) {
  Window w;
  int asked = 0;
  AppBackScope* outer = w.page(AppBackScope::now([&] {
                                 ++asked;
                                 return BackReply::handled();
                               }),
                               {}, {}, false);
  // The task is held while the dialog is open. The request then closes the dialog and goes no
  // further, which leaves asked at 0.
  auto dialog = confirmLeave(&w.root, "Chiqasizmi?", "");
  settle();
  ASSERT_TRUE(AppModal::isOpen(&w.root));
  AppBack::request(outer);
  settle();
  EXPECT_FALSE(AppModal::isOpen(&w.root));
  EXPECT_EQ(asked, 0);
}

// With a page pushed, a request goes back one page and does not act as a first press, so
// pushedCount falls from 1 to 0 and no notice appears.
TEST(BackScope, PushedPageIsPoppedWithoutNotice) {
  QWidget root;
  root.resize(800, 600);
  auto* host = SnackBarHost::install(&root);
  router::Router::Options o;
  o.routes = {{"/", [] { return new AppBackScope(new QWidget); }}};
  router::Router r(std::move(o));
  auto* lay = new QVBoxLayout(&root);
  lay->addWidget(new router::RouterView(&r, &root));
  root.show();
  settle();
  auto pushed = r.pushPage([] { return new AppBackScope(new QWidget); });
  settle();
  ASSERT_EQ(r.pushedCount(), 1);
  AppBack::request(&root);
  settle();
  EXPECT_EQ(r.pushedCount(), 0);
  EXPECT_FALSE(host->showing());
}

TEST(BackScope, ConfirmLeaveAnswers) {
  struct Row {
    const char* name;
    // Index into the dialog's actions: 0 stays and 1 leaves. Dismissing gives the same false as
    // staying.
    int buttonIndex;  // -1: dismissed
    bool expected;
  };
  const std::vector<Row> rows{{"Chiqaman", 1, true}, {"Qolaman", 0, false}, {"dismissed", -1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget root;
    root.resize(900, 700);
    root.show();
    std::optional<bool> got;
    auto run = [&]() -> QCoro::Task<void> {
      auto t = confirmLeave(&root, "Mashq yarim qoladi", "Natija saqlanmaydi");
      got = co_await std::move(t);
    };
    auto task = run();
    settle();
    AppModalOverlay* ov = AppModal::top(&root);
    ASSERT_NE(ov, nullptr);
    // findChild searches only below the widget it is called on, so the content itself is tried
    // next in case it is the shell.
    auto* shell = ov->content()->findChild<AppDialogShell*>();
    if (!shell) shell = qobject_cast<AppDialogShell*>(ov->content());
    ASSERT_NE(shell, nullptr);
    if (row.buttonIndex < 0) {
      ov->dismiss();
    } else {
      auto buttons = shell->actionRow()->actions();
      ASSERT_EQ(buttons.size(), 2u);
      QTest::mouseClick(buttons[size_t(row.buttonIndex)], Qt::LeftButton);
    }
    settle();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, row.expected);
  }
}

TEST(Kiosk, HooksDoNothingHere) {
  KioskService k;
  EXPECT_FALSE(awaitTask(k.enterKiosk()));
  const KioskStatus s = awaitTask(k.status());
  EXPECT_FALSE(s.kioskActive);
  EXPECT_FALSE(s.lockTaskActive);
  awaitTask(k.exitKiosk());
}

// A target is opened if it is an http or https address, or a plain path to an existing file that
// really lies inside the media folder. Refused targets must not reach the opener at all.
TEST(Kiosk, PlayVideoOpensOnlyWebAddressesAndMediaFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir(dir.path()).mkpath("media/step-1");
  QDir(dir.path()).mkpath("outside");
  const QString media = dir.filePath("media");
  const QString lesson = dir.filePath("media/step-1/dars.mp4");
  const QString secret = dir.filePath("outside/secret.mp4");
  // Both files exist, so the refusals for the one outside come from its place and not from a
  // missing file.
  for (const QString& f : {lesson, secret}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  QFile::link(secret, dir.filePath("media/link.mp4"));

  struct Row {
    const char* name;
    QString target;
    bool opened;
    // For a media file this is the canonical path as a file address, since the temporary folder
    // may itself be reached through a link.
    QString reached;  // the address the default program gets
  };
  const std::vector<Row> rows{
      {"https with ampersand", "https://cdn.zarvek.uz/v.mp4?a=1&b=2", true, "https://cdn.zarvek.uz/v.mp4?a=1&b=2"},
      {"http", "http://127.0.0.1:8080/v.mp4", true, "http://127.0.0.1:8080/v.mp4"},
      {"media file", lesson, true, QUrl::fromLocalFile(QFileInfo(lesson).canonicalFilePath()).toString()},
      {"file outside media", secret, false, {}},
      {"dot-dot out of media", media + "/../outside/secret.mp4", false, {}},
      {"link out of media", dir.filePath("media/link.mp4"), false, {}},
      {"missing media file", media + "/step-1/yoq.mp4", false, {}},
      {"file url", QUrl::fromLocalFile(lesson).toString(), false, {}},
      {"other scheme", "ftp://cdn.zarvek.uz/v.mp4", false, {}},
      {"command text", "calc.exe & del x", false, {}},
      {"empty", "", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KioskService k(media);
    // Stays empty unless the opener runs, so the comparison below also shows that a refused target
    // was never handed over.
    QString reached;
    k.setOpener([&](const QUrl& u) {
      reached = u.toString();
      return true;
    });
    EXPECT_EQ(awaitTask(k.playVideo(row.target)), row.opened);
    EXPECT_EQ(reached, row.reached);
  }
  // Here the address is acceptable but the opener reports failure, and playVideo must pass that
  // false on.
  KioskService refusing(media);
  refusing.setOpener([](const QUrl&) { return false; });
  EXPECT_FALSE(awaitTask(refusing.playVideo("https://cdn.zarvek.uz/v.mp4")));
}
