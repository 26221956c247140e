// The login page end to end: the real program logic in-process (ZarvekApp in
// a provider scope, the real ApiClient aimed at the local zarvek-server, the
// session in a memory key store), driven with QTest key and mouse events.
#include <QtCore/QJsonDocument>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include "core/api_client_provider.h"
#include "core/auth_controller.h"
#include "core/me_provider.h"
#include "core/offline_service_provider.h"
#include "core/offline_store_provider.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "await_task.h"
#include "local_server.h"
#include "server_suite.h"
#include "program_harness.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/app_back_scope.h"
#include "widgets/app_button.h"
#include "widgets/form_fields.h"
#include "widgets/snack_bar.h"
#include "zarvek_app.h"

namespace {

// Points at the suite's server and owns nothing. SetUp sets it before each test body, and both
// loginRequests and the Program constructor dereference it, so neither may be used earlier.
LocalServer* gServer = nullptr;

// Counts the sign-in posts logged since the log was last emptied, whichever Program sent them.
int loginRequests() { return gServer->logOf("POST", "/auth/login").size(); }

struct Program : ProgramHarness {
  explicit Program(QSize size) : ProgramHarness(*gServer, size) {}

  // Types as a user would and returns right after the second Enter, without waiting for the
  // answer; callers wait on location() or errorText(). The login page has to be showing, because
  // login() gives null on other pages.
  void signIn(const QString& phone, const QString& password) {
    LoginScreen* l = login();
    l->phoneField()->lineEdit()->setFocus();
    // keyClicks adds to the text already in the field, so whatever is there goes first.
    l->phoneField()->lineEdit()->clear();
    QTest::keyClicks(l->phoneField()->lineEdit(), phone);
    QTest::keyClick(l->phoneField()->lineEdit(), Qt::Key_Return);
    // QTest sends keys to the widget it is given, focused or not. The typing below would work even
    // if Enter had not moved the focus, so only this check notices.
    EXPECT_TRUE(l->passwordField()->lineEdit()->hasFocus()) << "Enter moves on to the password";
    l->passwordField()->lineEdit()->clear();
    QTest::keyClicks(l->passwordField()->lineEdit(), password);
    QTest::keyClick(l->passwordField()->lineEdit(), Qt::Key_Return);
  }
};

class LoginPage : public ServerSuite {
 protected:
  // Runs before each test, so the request counts start from zero whatever the test before it sent.
  void SetUp() override {
    gServer = &server();
    gServer->reset();
  }
};

}  // namespace

TEST_F(LoginPage, EachDemoRoleLandsOnItsPage) {
  struct Row {
    const char* role;
    QString phone, password, path;
  };
  // The phone is the nine digits typed into the field, without +998; the path is where that role
  // must land.
  const std::vector<Row> rows{
      {"super admin", "900000001", "super123", "/super-admin"},
      {"branch admin", "900000002", "admin123", "/filial-admin"},
      {"teacher", "900000003", "teacher123", "/teacher"},
      {"mentor", "900000004", "mentor123", "/mentor"},
      {"student", "900000005", "student123", "/oquvchi"},
      {"exam station", "900000006", "station123", "/exam-stansiya"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.role);
    // Built inside the loop, so every role begins with a new program on the login page and not in
    // the session of the role before it.
    Program p(QSize(1100, 760));
    ASSERT_NE(p.login(), nullptr);
    // Having no focus widget at all is accepted too, since a window that the platform has not
    // activated gives focus to nobody. Focus on any other widget fails.
    EXPECT_EQ(p.login()->phoneField()->lineEdit()->hasFocus() || QApplication::focusWidget() == nullptr, true);
    p.signIn(row.phone, row.password);
    ASSERT_TRUE(waitUntil([&] { return p.location() == row.path; })) << "at " << p.location().toStdString();
    EXPECT_EQ(p.login(), nullptr);
    const QJsonArray sent = gServer->logOf("POST", "/auth/login");
    // An assertion that ends the test, because sent[0] is read next.
    ASSERT_EQ(sent.size(), 1);
    // The log keeps the request body as a string, so it is parsed again here. For the first row
    // the phone must read +998900000001.
    const QJsonObject body = QJsonDocument::fromJson(sent[0].toObject()["body"].toString().toUtf8()).object();
    EXPECT_EQ(body["phone"].toString(), "+998" + row.phone) << "nine digits after +998, no blanks";
    EXPECT_EQ(body["password"].toString(), row.password);
    EXPECT_EQ(body["deviceLabel"].toString(), "Windows .exe");
    // Empties the log for the next role; otherwise its count would be two and not one.
    gServer->reset();
  }
}

TEST_F(LoginPage, WrongPasswordShowsServerMessageAndKeepsThePhone) {
  Program p(QSize(1100, 760));
  // The tags in the password show that the field gives typed markup back unchanged after a failed
  // sign-in.
  p.signIn("900000003", "<b>notogri</b>");
  // login() is tested first because it is null whenever another page is showing.
  ASSERT_TRUE(waitUntil([&] { return p.login() && !p.login()->errorText().isEmpty(); }));
  LoginScreen* l = p.login();
  EXPECT_EQ(l->errorText(), "Telefon raqami yoki parol noto'g'ri");
  // The field groups the digits 2-3-2-2 for display, so 900000003 reads 90 000 00 03, while the
  // request carries them without blanks.
  EXPECT_EQ(l->phoneField()->text(), "90 000 00 03");
  EXPECT_EQ(l->passwordField()->text(), "<b>notogri</b>");
  // The page is usable again once the answer is in: the field and the button were locked only
  // while busy.
  EXPECT_TRUE(l->phoneField()->lineEdit()->isEnabled());
  EXPECT_FALSE(l->submitButton()->isDisabled());
  EXPECT_EQ(p.location(), "/kirish");
  // The message stays while the user edits; the next sign-in removes it.
  QTest::keyClicks(l->passwordField()->lineEdit(), "x");
  turns();
  EXPECT_EQ(l->errorText(), "Telefon raqami yoki parol noto'g'ri");
}

TEST_F(LoginPage, ErrorTextIsPlainAndAnnounced) {
  Program p(QSize(1100, 760));
  // The test sets the state through the notifier, so any error text can be tried without a request
  // to the server.
  auto& auth = p.container().read(authControllerProvider.notifier());
  struct Row {
    const char* name;
    std::optional<QString> error;
    QString shown;
    int announcements;
  };
  // The rows build on one another and their order matters: one page serves them all and the
  // announcement count runs on as 1, 1, 2, 2. Hiding the box announces nothing.
  const std::vector<Row> rows{
      {"markup shows literally", QString("<b>x</b>"), "<b>x</b>", 1},
      {"same text again: no second alert", QString("<b>x</b>"), "<b>x</b>", 1},
      {"a new text is announced", QString("Hisob bloklangan"), "Hisob bloklangan", 2},
      {"no error: box hidden", std::nullopt, "", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auth.setStateForTest(AuthState{AuthStatus::chiqilgan, std::nullopt, row.error, false});
    turns();
    EXPECT_EQ(p.login()->errorText(), row.shown);
    // The box exists only while there is an error; without one, errorBox() is null and the text is
    // empty.
    EXPECT_EQ(p.login()->errorBox() != nullptr, row.error.has_value());
    EXPECT_EQ(p.login()->errorAnnouncements(), row.announcements);
  }
}

TEST_F(LoginPage, DoubleEnterSendsOneRequest) {
  Program p(QSize(1100, 760));
  // The answer is held back so both Enters land while the first is on its way.
  gServer->fault({{"path", "/auth/login"}, {"kind", "delay"}, {"delayMs", 300}, {"times", 1}});
  LoginScreen* l = p.login();
  l->phoneField()->lineEdit()->setFocus();
  QTest::keyClicks(l->phoneField()->lineEdit(), "900000003");
  l->passwordField()->lineEdit()->setFocus();
  QTest::keyClicks(l->passwordField()->lineEdit(), "teacher123");
  // The first Enter starts the request. The second one, and the key on the button, are two more
  // tries while the answer is held back.
  QTest::keyClick(l->passwordField()->lineEdit(), Qt::Key_Return);
  QTest::keyClick(l->passwordField()->lineEdit(), Qt::Key_Return);
  QTest::keyClick(l->submitButton(), Qt::Key_Return);
  QApplication::processEvents();  // the page rebuilds at the end of the turn
  EXPECT_TRUE(l->submitButton()->isDisabled()) << "busy button";
  EXPECT_FALSE(l->passwordField()->lineEdit()->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return p.location() == "/teacher"; }));
  // Counted after the landing on /teacher, when all three key presses have long been handled.
  EXPECT_EQ(loginRequests(), 1);
}

TEST_F(LoginPage, EmptyFieldsSendNothing) {
  struct Row {
    const char* name;
    QString phone, password;
    QString phoneMessage, passwordMessage;
  };
  // Each field has its own message and both are checked in one go, as the last row shows. 90123
  // has five of the nine digits, so it gets the length message and not the one for an empty field.
  const std::vector<Row> rows{
      {"empty password", "900000003", "", "", "Parolni kiriting"},
      {"empty phone", "", "teacher123", "Telefon raqamini kiriting", ""},
      {"short phone", "90123", "teacher123", "9 ta raqam kerak (90 123 45 67)", ""},
      {"both empty", "", "", "Telefon raqamini kiriting", "Parolni kiriting"},
  };
  Program p(QSize(1100, 760));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoginScreen* l = p.login();
    // One page serves all rows, so the fields are emptied first. Messages must go as well: the
    // second row expects none at the password, where the first row had one.
    l->phoneField()->lineEdit()->clear();
    l->passwordField()->lineEdit()->clear();
    QTest::keyClicks(l->phoneField()->lineEdit(), row.phone);
    QTest::keyClicks(l->passwordField()->lineEdit(), row.password);
    QTest::mouseClick(l->submitButton(), Qt::LeftButton);
    turns();
    // errorText() is optional; no error is compared as an empty string.
    EXPECT_EQ(l->phoneField()->errorText().value_or(QString()), row.phoneMessage);
    EXPECT_EQ(l->passwordField()->errorText().value_or(QString()), row.passwordMessage);
    EXPECT_FALSE(p.container().read(authControllerProvider).busy);
  }
  // Checked once after the loop, so it covers all four rows.
  EXPECT_EQ(loginRequests(), 0);
}

TEST_F(LoginPage, LayoutFollowsTheWidthAndKeepsWhatWasTyped) {
  Program p(QSize(1100, 760));
  LoginScreen* l = p.login();
  EXPECT_TRUE(l->splitLayout());
  p.save("login_split_1100.png");
  QTest::keyClicks(l->phoneField()->lineEdit(), "901234567");
  QTest::keyClicks(l->passwordField()->lineEdit(), "sir");
  // Shows the password, which moves the toggle away from its starting position; the loop below can
  // then tell a kept state from a reset one.
  QTest::mouseClick(l->passwordToggle(), Qt::LeftButton);
  EXPECT_FALSE(l->obscured());
  EXPECT_EQ(l->passwordToggle()->toolTip(), "Parolni yashirish");

  struct Row {
    int width;
    bool split;
    const char* shot;
  };
  // 839 and 840 lie on either side of the switch. The widths cross it at every step, so the page
  // changes its layout four times; the last row returns to the first width and saves no picture.
  const std::vector<Row> rows{{839, false, "login_stacked_839.png"},
                              {840, true, "login_split_840.png"},
                              {420, false, "login_stacked_420.png"},
                              {1100, true, nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width);
    p.window->resize(row.width, 760);
    turns();
    // The pointer must be the same, because the checks below go on using l; a replaced page would
    // leave it dangling.
    ASSERT_EQ(p.login(), l) << "the same page";
    EXPECT_EQ(l->splitLayout(), row.split);
    EXPECT_EQ(l->phoneField()->text(), "90 123 45 67");
    EXPECT_EQ(l->passwordField()->text(), "sir");
    EXPECT_FALSE(l->obscured()) << "the toggle survives the rebuild";
    EXPECT_TRUE(l->form()->isVisible());
    if (row.shot) p.save(row.shot);
  }
  QTest::mouseClick(l->passwordToggle(), Qt::LeftButton);
  EXPECT_TRUE(l->obscured());
  EXPECT_EQ(l->passwordToggle()->toolTip(), "Parolni ko'rsatish");
}

TEST_F(LoginPage, ExpiredRefreshSendsTheUserBack) {
  Program p(QSize(1100, 760));
  p.signIn("900000005", "student123");
  ASSERT_TRUE(waitUntil([&] { return p.location() == "/oquvchi"; }));
  // Refresh first: a start-up call still in flight must not renew the session in between.
  gServer->control("POST", "/expire-refresh");
  // The access side has to expire too: with it still valid, the call below would be answered and
  // no refresh would be tried.
  gServer->control("POST", "/expire-access");
  // Any call that needs the session now fails to refresh it.
  auto api = p.container().read(apiClientProvider);
  // Swallows the failure, as only the page matters here. The lambda has a name because a coroutine
  // reads its captures from the lambda object, which must outlive it.
  auto call = [&]() -> QCoro::Task<void> {
    try {
      auto t = api->get("/auth/me");
      co_await std::move(t);
    } catch (...) {
    }
  };
  // A QCoro task starts at once, so the request is on its way from here and the event loop inside
  // waitUntil carries it on.
  auto pending = call();
  ASSERT_TRUE(waitUntil([&] { return p.login() != nullptr; })) << "still at " << p.location().toStdString();
  EXPECT_TRUE(waitUntil([&] { return p.login()->errorText() == "Sessiya tugadi — qaytadan kiring"; }));
  // Repeats the condition as a comparison, so that a failure prints the text that was really
  // there.
  EXPECT_EQ(p.login()->errorText(), "Sessiya tugadi — qaytadan kiring");
  p.save("login_session_expired.png");
}

TEST_F(LoginPage, EachSignInAsksForTheProfileOnce) {
  // One program, signed in and out in turn: the profile of every sign-in is
  // asked for once, also when an earlier sign-in of this run asked before,
  // and the sign-out asks for none.
  Program p(QSize(1100, 760));
  auto& auth = p.container().read(authControllerProvider.notifier());
  struct Row {
    const char* name;
    QString phone, password, path;
  };
  // The teacher comes twice, first and last, to show that a profile fetched earlier in the run
  // does not stand in for a new request.
  const std::vector<Row> rows{
      {"teacher, the run's first sign-in", "900000003", "teacher123", "/teacher"},
      {"mentor after the teacher signed out", "900000004", "mentor123", "/mentor"},
      {"student after the mentor", "900000005", "student123", "/oquvchi"},
      {"teacher again after the student", "900000003", "teacher123", "/teacher"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(waitUntil([&] { return p.login() != nullptr; }));
    // Cleared once the login page is up, so requests from the start-up or the row before do not
    // count.
    gServer->clearLog();
    p.signIn(row.phone, row.password);
    ASSERT_TRUE(waitUntil([&] { return p.location() == row.path; })) << "at " << p.location().toStdString();
    // A second request would be sent before the first answer is taken.
    const auto& profile = row.path == "/oquvchi" ? studentMeProvider : meProvider;
    // The student's profile sits in a provider of its own. Waiting for the value means the answer
    // has been taken before the sign-out begins.
    ASSERT_TRUE(waitUntil([&] { return p.container().read(profile).hasValue(); }));
    awaitTask(auth.logout());
    ASSERT_TRUE(waitUntil([&] { return p.login() != nullptr; }));
    // Gives a late request time to reach the log before the count, which covers both sign-in and
    // sign-out.
    turns(10);
    EXPECT_EQ(gServer->logOf("GET", "/auth/me").size(), 1);
  }
}

TEST_F(LoginPage, BackOnTheLoginPageAsksForASecondPress) {
  Program p(QSize(1100, 760));
  int closes = 0;
  qint64 now = 5'000'000'000;
  // Counts closings instead of ending the test program. This hook and the clock are static and
  // capture locals by reference, so both are taken off again at the end of the test.
  AppBackScope::setCloseApplication([&](QWidget*) { ++closes; });
  AppBackScope::setClock([&] { return now; });
  QWidget* target = p.login()->phoneField()->lineEdit();
  QTest::keyClick(target, Qt::Key_Escape);
  turns();
  auto* host = SnackBarHost::find(p.login());
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->showing());
  EXPECT_EQ(host->text(), "Chiqish uchun yana bir marta bosing");
  // Moves the test's own clock on between the two presses without any real waiting.
  now += 1'500'000;
  QTest::keyClick(target, Qt::Key_Escape);
  turns();
  // One closing over both presses: the first only showed the hint.
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(host->showing());
  AppBackScope::setCloseApplication({});
  AppBackScope::setClock({});
}
