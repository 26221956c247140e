// The desk shell in the real program: ZarvekApp in process against the local
// zarvek-server, the demo teacher signed in, and a three-section test desk
// pushed above the teacher's page. The server's request log is the truth of
// what was sent.
#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include "core/api_client_provider.h"
#include "core/auth_controller.h"
#include "core/offline_store_provider.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "local_server.h"
#include "server_suite.h"
#include "program_harness.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "state/provider_scope.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/desk_shell.h"
#include "widgets/form_fields.h"
#include "zarvek_app.h"

namespace {

// Null until ProgramDesk::SetUp fills it. Program's constructor dereferences it, so a Program may
// be built only inside a ProgramDesk test.
LocalServer* gServer = nullptr;

// The first section holds a half-filled form in a scrolled list.
struct FirstSection {
  // Guarded pointers: they turn null once the shell destroys the widgets, and they are overwritten
  // if the section body is built a second time. Either change shows up when a test compares them
  // with an address it kept.
  QPointer<QLineEdit> edit;
  QPointer<QScrollArea> scroll;
};

// The caller and the first section's body closure share the struct, so it stays valid however late
// the shell asks for the body.
std::vector<DeskSection> threeSections(std::shared_ptr<FirstSection> first) {
  std::vector<DeskSection> out;
  DeskSection queue;
  queue.item = {"Navbat", AppIcons::home, QString("4"), SideNavBadgeTone::danger};
  queue.body = [first]() -> QWidget* {
    auto* scroll = new QScrollArea;
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    // With 1200 pixels above and below the field the content is over 2400 tall. In a view of at
    // most 800 the bar can move at least 1600, so the 700 set by the resizing test is within
    // range.
    col->addSpacing(1200);
    auto* edit = new QLineEdit;
    col->addWidget(edit);
    col->addSpacing(1200);
    scroll->setWidget(content);
    // The content follows the view's width, while the column's minimum height still keeps it
    // taller than the view.
    scroll->setWidgetResizable(true);
    first->edit = edit;
    first->scroll = scroll;
    return scroll;
  };
  out.push_back(queue);
  for (const char* name : {"O'quvchilar", "Natijalar"}) {
    DeskSection s;
    s.item = {name, AppIcons::person, std::nullopt, SideNavBadgeTone::accent};
    // The captured name points at a string literal, so it stays valid after the loop has ended.
    s.body = [name]() -> QWidget* {
      auto* w = new QWidget;
      w->setObjectName(name);
      return w;
    };
    out.push_back(s);
  }
  return out;
}

// One run of the real program against gServer. The desk pointer is null until openDesk has pushed
// the page and its builder has run, so tests call openDesk before they read it.
struct Program : ProgramHarness {
  std::shared_ptr<FirstSection> first = std::make_shared<FirstSection>();
  // Empty until openDesk fills it. Keeping the push's task here lets openDesk return while the
  // page is still open.
  std::optional<QCoro::Task<QVariant>> pushed;
  // Turns null when the shell is destroyed, which is how the exit tests see that the desk has
  // gone.
  QPointer<DeskShell> desk;

  explicit Program(QSize size) : ProgramHarness(*gServer, size) {}
  // Tests that pass a width alone also get a height of 760, not the 800 they start with.
  void resize(int w, int h = 760) { ProgramHarness::resize(w, h); }
  // This body runs before the members and the harness base are torn down, so the router and the
  // pushed task are still usable here.
  ~Program() override {
    // Let a dropped page's waiting push finish before the program goes.
    if (router()->canPop()) router()->pop();
    // The wait keeps the event loop running for 50 ms of real time, so that work queued by the pop
    // can end first.
    QTest::qWait(50);
    turns();
  }

  // Signs the demo teacher in and opens the test desk above the teacher's page.
  void openDesk() {
    // Signing in comes first because the desk has to lie above the teacher's page, which is also
    // what remains after a pop.
    ProgramHarness::signIn("900000003", "teacher123", "/teacher");
    // The builder gets its own share of the form struct, but only the address of the desk member.
    // It must therefore run while this Program is alive.
    auto f = first;
    QPointer<DeskShell>* slot = &desk;
    pushed.emplace(router()->pushPage([f, slot]() -> QWidget* {
      auto* d = new DeskShell("TEACHER", threeSections(f), false);
      *slot = d;
      return d;
    }));
    // The pointer is set while the page is being built, before it is shown, so both conditions are
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return desk && desk->isVisible(); }));
    turns(30);
  }
};

class ProgramDesk : public ServerSuite {
 protected:
  void SetUp() override {
    // SetUp runs before the test body, so the pointer is set and the server reset before a Program
    // signs in. The tests count requests in the log and install their own faults, so they need a
    // fresh start.
    gServer = &server();
    gServer->reset();
  }
};

}  // namespace

// The fault is installed before the Program exists, so the first profile request already gets this
// answer. Its name differs from the session's "Ustoz Demo", which shows where the displayed name
// came from.
TEST_F(ProgramDesk, NameAndSubtitleComeFromTheProfile) {
  // The profile says more than the session: it wins once it arrives.
  gServer->fault({{"method", "GET"},
                  {"path", "/auth/me"},
                  {"status", 200},
                  {"body", QJsonObject{{"id", "u-teacher"},
                                       {"phone", "+998900000003"},
                                       {"fullName", "Ustoz Profildan"},
                                       {"role", "TEACHER"},
                                       {"assignedStudentCount", 12},
                                       {"branch", QJsonObject{{"id", "b-chilonzor"}, {"name", "Chilonzor"}, {"district", "Chilonzor"}}}}}});
  Program p(QSize(1280, 800));
  p.openDesk();
  // The desk is visible before the profile has necessarily arrived, so the name is polled rather
  // than read once.
  ASSERT_TRUE(waitUntil([&] { return p.desk->displayName() == "Ustoz Profildan"; }))
      << p.desk->displayName().toStdString();
  // The count comes from assignedStudentCount, here 12. Without a profile the subtitle is the bare
  // "Teacher", as the next test checks.
  EXPECT_EQ(p.desk->subtitle(), QString("Teacher · 12 o'quvchi"));
  EXPECT_FALSE(p.desk->identityLoading());
  EXPECT_EQ(p.desk->panel()->options().userName, "Ustoz Profildan");
  // A lower bound, so a further request for the same profile does not fail the test.
  EXPECT_GE(gServer->logOf("GET", "/auth/me").size(), 1);
  EXPECT_EQ(p.desk->header()->title()->text(), "Navbat");
  EXPECT_TRUE(p.desk->header()->todayShown());
  p.save("desk_1280.png");
}

TEST_F(ProgramDesk, AFailingProfileShowsTheSessionName) {
  gServer->fault({{"method", "GET"}, {"path", "/auth/me"}, {"status", 503},
                  {"body", QJsonObject{{"message", "Xizmat vaqtincha ishlamayapti"}}}});
  Program p(QSize(1280, 800));
  p.openDesk();
  // Checked straight after opening, whether or not the failing reply has come: the session's user
  // alone must be enough to leave the loading state.
  EXPECT_FALSE(p.desk->identityLoading()) << "a session user: never the skeleton";
  EXPECT_FALSE(p.desk->panel()->showsSkeleton());
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/auth/me").size() >= 1; }));
  // The log proves that the request reached the server, not that the program has handled the 503.
  // These turns give the reply time to arrive before the name is checked.
  turns(20);
  EXPECT_EQ(p.desk->displayName(), "Ustoz Demo");
  EXPECT_EQ(p.desk->subtitle(), QString("Teacher"));
  EXPECT_FALSE(p.desk->panel()->showsSkeleton());
}

TEST_F(ProgramDesk, ResizingKeepsTheSectionAndItsForm) {
  Program p(QSize(1280, 800));
  p.openDesk();
  ASSERT_TRUE(p.first->edit);
  p.first->edit->setFocus();
  QTest::keyClicks(p.first->edit, "yarim yozilgan");
  p.first->scroll->verticalScrollBar()->setValue(700);
  // Read back instead of assuming 700, because a scroll bar clamps the value to its range.
  const int scrolled = p.first->scroll->verticalScrollBar()->value();
  // A plain copy of the address. If a resize rebuilt the section, first->edit would become null or
  // point elsewhere, and the comparison in the loop would fail.
  QLineEdit* edit = p.first->edit;
  struct Row {
    int width;
    const char* name;
    bool headerMenu, railMenu, panel;
  };
  // The widths sit on both sides of the two limits, 600 and 840, and cross them upwards and then
  // back. In each row exactly one of the three navigation forms is expected.
  const std::vector<Row> rows{{599, "compact: the header's menu", true, false, false},
                              {600, "medium: the rail with its menu", false, true, false},
                              {839, "still the rail", false, true, false},
                              {840, "expanded: the panel", false, false, true},
                              {839, "back to the rail", false, true, false},
                              {599, "and to the header", true, false, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    p.resize(r.width);
    EXPECT_EQ(p.desk->header()->menuButton() != nullptr, r.headerMenu);
    EXPECT_EQ(p.desk->scaffold()->rail()->menuButton() != nullptr, r.railMenu);
    EXPECT_EQ(p.desk->panel()->isVisible(), r.panel);
    // An assertion that stops the test, because the lines below dereference the kept address.
    ASSERT_EQ(p.first->edit.data(), edit) << "the same field, not a rebuilt one";
    EXPECT_EQ(edit->text(), "yarim yozilgan");
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(p.first->scroll->verticalScrollBar()->value(), scrolled);
    if (r.width == 600) p.save("desk_600_rail.png");
  }
  // Compact: the drawer from the header, for the screenshot.
  p.resize(480);
  // 480 is below 600, so the header has its menu button here, as in the 599 rows above.
  QTest::mouseClick(p.desk->header()->menuButton(), Qt::LeftButton);
  turns();
  ASSERT_TRUE(p.desk->scaffold()->drawerOpen());
  p.save("desk_480_drawer.png");
  // Tile 1 is the second section, "O'quvchilar", since tiles follow the order of threeSections.
  QTest::mouseClick(p.desk->drawerPanel()->tiles()[1], Qt::LeftButton);
  turns();
  EXPECT_FALSE(p.desk->scaffold()->drawerOpen()) << "a choice closes the drawer";
  EXPECT_EQ(p.desk->current(), 1);
  EXPECT_EQ(p.desk->header()->title()->text(), "O'quvchilar");
}

TEST_F(ProgramDesk, KeyboardReachesEveryDestination) {
  Program p(QSize(1280, 800));
  p.openDesk();
  SideNav* panel = p.desk->panel();
  // The walk starts on tile 0, so two Tabs must reach tiles 1 and 2, and a third the exit tile.
  panel->tiles()[0]->setFocus(Qt::TabFocusReason);
  for (int i = 1; i < 3; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), panel->tiles()[size_t(i)]) << "tile " << i;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), panel->exitTile());
  // The key goes straight to the third tile although the exit tile has the focus, so this checks
  // activation apart from the Tab order.
  QTest::keyClick(panel->tiles()[2], Qt::Key_Return);
  turns();
  EXPECT_EQ(p.desk->current(), 2);
  // The digits count from one and the sections from zero: Ctrl+1 opens section 0 and Ctrl+3
  // section 2.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
  turns();
  EXPECT_EQ(p.desk->current(), 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
  turns();
  EXPECT_EQ(p.desk->current(), 2);
  // Back (Escape) returns to the first section before anything else.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  turns();
  EXPECT_EQ(p.desk->current(), 0);
  ASSERT_TRUE(p.desk) << "the desk page is still shown";
  // Medium: Up and Down walk the rail.
  p.resize(700);
  // At a width of 700, between 600 and 839, the rail is the visible navigation, so its
  // destinations can take the focus.
  const auto& dests = p.desk->scaffold()->rail()->destinations();
  dests[0]->setFocus(Qt::TabFocusReason);
  // The second Down is sent to destination 1, where the first must have moved the focus. The
  // section is checked only after Space activates destination 2.
  QTest::keyClick(dests[0], Qt::Key_Down);
  QTest::keyClick(dests[1], Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), dests[2]);
  QTest::keyClick(dests[2], Qt::Key_Space);
  turns();
  EXPECT_EQ(p.desk->current(), 2);
}

TEST_F(ProgramDesk, ExitSignsOutThroughTheServer) {
  Program p(QSize(1280, 800));
  p.openDesk();
  QTest::mouseClick(p.desk->panel()->exitTile(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p.login() != nullptr; })) << "the login page comes back";
  EXPECT_EQ(gServer->logOf("POST", "/auth/logout").size(), 1);
  // The login page may appear before the desk has been deleted, so the deletion gets a wait of its
  // own.
  EXPECT_TRUE(waitUntil([&] { return !p.desk; })) << "the desk went with the session";
}

TEST_F(ProgramDesk, DeskRemovedWhileTheLogoutIsOnItsWay) {
  // The delay holds one logout request for 300 ms. The desk is popped two turns after the click,
  // so the sign-out has to finish without the widget that started it.
  gServer->fault({{"path", "/auth/logout"}, {"kind", "delay"}, {"delayMs", 300}, {"times", 1}});
  Program p(QSize(1280, 800));
  p.openDesk();
  QTest::mouseClick(p.desk->panel()->exitTile(), Qt::LeftButton);
  turns(2);
  ASSERT_TRUE(p.router()->pop()) << "the desk page goes first";
  EXPECT_TRUE(waitUntil([&] { return !p.desk; }));
  ASSERT_TRUE(waitUntil([&] { return p.login() != nullptr; }));
  // Removing the desk must neither lose the request nor send it a second time.
  EXPECT_EQ(gServer->logOf("POST", "/auth/logout").size(), 1);
}

// Last: it stops the server (and starts it again for anything after it).
TEST_F(ProgramDesk, WithTheServerGoneTheExitStillSignsOut) {
  Program p(QSize(1280, 800));
  p.openDesk();
  // Stopped only after openDesk, because signing in needs the server. The exit then has to reach
  // the login page without an answer.
  gServer->stop();
  QTest::mouseClick(p.desk->panel()->exitTile(), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return p.login() != nullptr; })) << "signed out locally";
  ASSERT_TRUE(gServer->start());
}
