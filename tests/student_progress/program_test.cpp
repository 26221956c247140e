// Foizim, Team Lead and Jurnal in the real program: ZarvekApp in process
// against the local zarvek-server with a real offline store, the demo student
// (a team lead of Aziz and Dilnoza) signed in through the login page. The
// server's request log is the truth of what was sent; variants of the
// server's answers come from fault bodies.
#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include "core/api_client_provider.h"
#include "core/app_clock.h"
#include "core/auth_controller.h"
#include "core/connectivity_service.h"
#include "core/force_offline.h"
#include "core/formatting.h"
#include "core/journal_repository.h"
#include "core/offline_store.h"
#include "core/offline_store_provider.h"
#include "core/progress_repository.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "local_server.h"
#include "server_suite.h"
#include "program_harness.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "screens/student/foiz_section.h"
#include "screens/student/journal_section.h"
#include "screens/student/student_notifications.h"
#include "screens/student/student_screen.h"
#include "screens/student/tab_parts.h"
#include "screens/student/team_lead_section.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/day_arrow.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"
#include "widgets/learner.h"
#include "widgets/motion.h"
#include "widgets/nav_chrome.h"
#include "widgets/page_states.h"
#include "widgets/snack_bar.h"
#include "zarvek_app.h"

namespace {

// Set by SetUp before each test body runs. Program is built inside the tests and its constructor
// dereferences this pointer, so no Program may be created before SetUp has filled it.
LocalServer* gServer = nullptr;

// Positions given to selectTab. Index 0 has no constant here; the tests use it as the neutral tab
// to go to when another one has to be left.
constexpr int kFoizim = 1, kJurnal = 2, kTeamLead = 3;

// Searches the whole tree below root and drops what is hidden, so a widget on a page not shown
// does not count. An empty name matches every W. The order is that of the widget tree, not of
// screen positions. A null root gives an empty list, which callers read with value(0) to get null
// instead of a failed index.
template <class W>
QList<W*> allVisible(QWidget* root, const QString& name = {}) {
  QList<W*> out;
  if (!root) return out;
  for (W* w : root->findChildren<W*>(name))
    if (w->isVisible()) out << w;
  return out;
}

QString textOf(QWidget* root, const QString& name) {
  auto* t = findVisible<AppText>(root, name);
  return t ? t->text() : QStringLiteral("<none>");
}

// The default interval of 3,600,000 ms is one hour, far longer than a test runs; the journal test
// passes 200 instead. The accessors below search afresh at each call, because tab changes, resizes
// and reloads may replace the widgets.
struct Program : ProgramHarness {
  // A real offline store, the offline switch and the given probe interval.
  explicit Program(QSize size, int probeMs = 3'600'000)
      : ProgramHarness(*gServer, size, Options{true, true, probeMs}) {}
  // Null while another page is shown, for example before the sign-in has finished, so the first
  // wait in signIn tests the pointer before using it.
  StudentScreen* student() { return dynamic_cast<StudentScreen*>(page()); }

  void signIn() {
    ProgramHarness::signIn("900000005", "student123", "/oquvchi");
    ASSERT_TRUE(waitUntil([&] { return student() && student()->isVisible(); }));
    // The screen can be up before its tabs are complete. Waiting for five of them makes sure that
    // the team lead's tab exists before a test selects it by index.
    ASSERT_TRUE(waitUntil([&] { return student()->tabs().size() == 5; })) << "the team lead's tabs";
    turns(10);
  }
  void tab(int index) {
    student()->selectTab(index);
    turns();
  }
  // A wide and a narrow picture of what is shown.
  void shots(const QString& what, const std::function<bool()>& settled) {
    // After each resize the settled condition is awaited before the picture is saved. Callers pass
    // a condition that looks the section up again, since the layout may be rebuilt at the new
    // width.
    for (const int w : {1280, 480}) {
      resize(w);
      EXPECT_TRUE(waitUntil(settled)) << what.toStdString() << " at " << w;
      save(QStringLiteral("student_%1_%2.png").arg(what).arg(w));
    }
    // Goes back to the wide window, so the checks after the pictures meet the same layout as
    // before them.
    resize(1280);
  }
  // Sizes the window so that the section shown is `target` px wide.
  void sectionWidth(const std::function<QWidget*()>& section, int target) {
    resize(1100);
    // The window is wider than the section by whatever surrounds it, and that difference is
    // measured at 1100 px. If the section is 860 px wide there, a target of 839 needs a window of
    // 1100 + 839 - 860 = 1079 px. This holds while the surroundings keep their width between the
    // two sizes, which the check after it confirms.
    resize(1100 + target - section()->width());
    EXPECT_EQ(section()->width(), target);
  }
  // These three give null unless their own tab is the one shown, so waits test the pointer first
  // and then ask for the form.
  FoizSection* foiz() { return findVisible<FoizSection>(student()); }
  TeamLeadSection* lead() { return findVisible<TeamLeadSection>(student()); }
  JournalSection* journal() { return findVisible<JournalSection>(student()); }
  SnackBarHost* snack() { return SnackBarHost::find(student()); }
  // Empty both when there is no host and when the host shows nothing, so a comparison with an
  // empty string means that no notice is on screen.
  QString snackText() {
    SnackBarHost* h = snack();
    return h && h->showing() ? h->text() : QString();
  }
};

class StudentProgress : public ServerSuite {
 protected:
  // The server outlives the single test, so marks, entries, faults and log are reset here and one
  // test does not start from what another left.
  void SetUp() override {
    gServer = &server();
    gServer->reset();
  }
  // Some tests set the server's hour through this call; here it is posted without an hour. Being
  // in TearDown, it also runs when an ASSERT has ended the test early.
  void TearDown() override { gServer->control("POST", "/clock", QJsonObject{}); }
};

// Only a phase that is not current carries a startsLabel, which says at which step it begins.
QJsonObject phase(const QString& title, bool current, double percent = 0) {
  QJsonObject o{{"title", title}, {"percent", percent}, {"label", "1–500"}, {"isCurrent", current}};
  if (!current) o.insert("startsLabel", "501-qadamdan");
  return o;
}

// A progress page with the given exam gate; stats only when asked.
QJsonObject progressBody(const QJsonObject& exam, bool stats = true) {
  // The path holds one current and one later phase, which is why the test below expects exactly
  // one phaseLine.
  QJsonObject o{{"exam", exam},
                {"phase", phase("Boshlang'ich", true, 2.2)},
                {"phasePath", QJsonArray{phase("Boshlang'ich", true, 2.2), phase("O'rta", false)}}};
  // The figures agree with each other: 11 approved steps in 17 days is 11 ÷ 17 = 0.647, or 64.7%,
  // and the current step is the one after the 11 approved. Without stats the key is absent
  // altogether, not null.
  if (stats)
    o.insert("stats", QJsonObject{{"approvedSteps", 11}, {"daysSinceEnroll", 17}, {"percent", 64.7},
                                  {"percentLabel", "64.7%"}, {"isRedList", true}, {"currentStep", 12}});
  return o;
}

}  // namespace

TEST_F(StudentProgress, FoizimShowsItsCardsKeepsTheScopeAndReloadsOnAPull) {
  Program p(QSize(1280, 800));
  p.signIn();
  p.tab(kFoizim);
  ASSERT_TRUE(waitUntil([&] { return p.foiz() && p.foiz()->shownForm() == "twoPane"; }))
      << (p.foiz() ? p.foiz()->shownForm().toStdString() : "none");
  FoizSection* f = p.foiz();
  // The rating is a request of its own and can arrive after the form is up, so it is awaited
  // separately. Either kind of row proves that it has loaded.
  ASSERT_TRUE(waitUntil([&] { return findVisible<QWidget>(f, "ratingRow") || findVisible<QWidget>(f, "ratingMe"); }));
  auto* display = findVisible<FoizDisplay>(f, "foizDisplay");
  ASSERT_NE(display, nullptr) << "the hero";
  EXPECT_TRUE(display->formulaText().contains(" qadam ÷ ")) << display->formulaText().toStdString();
  EXPECT_NE(findVisible<FoizBanner>(f, "foizBanner"), nullptr);
  EXPECT_NE(findVisible<QWidget>(f, "phaseCard"), nullptr);
  EXPECT_EQ(findVisible<QWidget>(f, "examGateCard"), nullptr) << "the demo student owes no exam";
  EXPECT_NE(findVisible<NotificationBell>(f), nullptr) << "the bell on the hero";
  // The default argument accepts a request that names no scope as well as one that names "branch";
  // only another scope, such as "network", fails.
  EXPECT_EQ(gServer->lastQuery("GET", "/stats/rating").value("scope").toString("branch"), "branch");
  // Two panes: the rating card right of the others.
  QWidget* rating = findVisible<QWidget>(f, "ratingCard");
  QWidget* phaseCard = findVisible<QWidget>(f, "phaseCard");
  // Both positions are mapped to the section, since x() alone would be relative to each card's own
  // parent. The rating must start beyond the right edge of the phase card, not merely further
  // right than its left edge.
  EXPECT_GT(rating->mapTo(f, QPoint()).x(), phaseCard->mapTo(f, QPoint()).x() + phaseCard->width());
  p.shots("foizim", [&] { return p.foiz() && findVisible<QWidget>(p.foiz(), "ratingCard"); });
  EXPECT_EQ(p.foiz()->shownForm(), "twoPane");

  // "Butun tarmoq": the network's rating, kept after leaving the tab.
  gServer->clearLog();
  // The pill is found by its name, but the click goes to the PressScale inside it, which is the
  // part that takes the mouse.
  QTest::mouseClick(findVisible<QWidget>(p.foiz(), "scopePill:Butun tarmoq")->findChild<PressScale*>(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/stats/rating").size() == 1; }));
  EXPECT_EQ(gServer->lastQuery("GET", "/stats/rating").value("scope").toString(), "network");
  ASSERT_TRUE(waitUntil([&] { return findVisible<QWidget>(p.foiz(), "ratingMe") != nullptr; }));
  p.tab(0);
  p.tab(kFoizim);
  ASSERT_TRUE(waitUntil([&] { return p.foiz() && findVisible<QWidget>(p.foiz(), "scopePill:Butun tarmoq"); }));
  EXPECT_TRUE(AppA11y::isSelected(findVisible<QWidget>(p.foiz(), "scopePill:Butun tarmoq"))) << "the scope is kept";
  EXPECT_FALSE(AppA11y::isSelected(findVisible<QWidget>(p.foiz(), "scopePill:Filialim")));
  ASSERT_TRUE(waitUntil([&] { return findVisible<QWidget>(p.foiz(), "ratingMe") != nullptr; }));
  // The log has not been cleared since just before the pill was clicked, so this covers that
  // request and whatever coming back to the tab asked for.
  for (const QJsonValue& v : gServer->logOf("GET", "/stats/rating"))
    EXPECT_EQ(v["query"]["scope"].toString(), "network") << "every rating asked for since is the network's";

  // A pull (F5) reloads progress and rating.
  ASSERT_TRUE(waitUntil([&] { return findVisible<QWidget>(p.foiz(), "ratingMe") != nullptr; }));
  // Cleared only once the rating is on screen, so that a load still under way from the tab change
  // is not counted as part of the reload.
  gServer->clearLog();
  QTest::keyClick(findVisible<QWidget>(p.foiz(), "foizList"), Qt::Key_F5);
  EXPECT_TRUE(waitUntil([&] {
    return gServer->logOf("GET", "/progress/my").size() >= 1 && gServer->logOf("GET", "/stats/rating").size() >= 1;
  }));
  // The wait above ends with the first request of each kind. These extra turns give a second one
  // time to show up before the counts are held to exactly 1.
  turns(10);
  EXPECT_EQ(gServer->logOf("GET", "/progress/my").size(), 1);
  EXPECT_EQ(gServer->logOf("GET", "/stats/rating").size(), 1);
}

TEST_F(StudentProgress, FoizimCardsFollowTheServersAnswers) {
  Program p(QSize(1280, 800));
  p.signIn();
  p.tab(kFoizim);
  ASSERT_TRUE(waitUntil([&] { return p.foiz() && p.foiz()->shownForm() == "twoPane"; }));

  // One answer of the server and what the gate card must show for it. The three strings are
  // compared only when card is true.
  struct Row {
    const char* name;
    QJsonObject body;
    bool card;
    QString step, title, retake;
  };
  // The rows fix the order of the rules. With examTalab false there is no card, even if examQulfi
  // is true. A checkpointDue of 30 wins over a nextCheckpoint of 40, giving "30-qadam". When
  // locked, nextCheckpoint 20 gives the step, and retakeAvailableToday picks "bugun" or "ertaga";
  // the label "09:00" does not appear in the line for today.
  const Row rows[] = {
      {"talab false with qulfi: no card", progressBody({{"examTalab", false}, {"examQulfi", true}, {"nextCheckpoint", 20}}),
       false, "", "", ""},
      {"due 30 and next 40: step 30",
       progressBody({{"examTalab", true}, {"examQulfi", false}, {"checkpointDue", 30}, {"nextCheckpoint", 40}}), true,
       "30-qadam", "30-qadam EXAM kerak", "<none>"},
      {"locked, retake today, with a label",
       progressBody({{"examTalab", true}, {"examQulfi", true}, {"nextCheckpoint", 20}, {"retakeAvailableToday", true},
                     {"retakeLabel", "09:00"}}),
       true, "20-qadam", "EXAM dan yiqilgansiz", "Qayta topshirish: bugun"},
      {"locked, neither", progressBody({{"examTalab", true}, {"examQulfi", true}, {"nextCheckpoint", 20},
                                        {"retakeAvailableToday", false}}),
       true, "20-qadam", "EXAM dan yiqilgansiz", "Qayta topshirish: ertaga"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The previous row's answer is removed first, so that only this row's body can be served for
    // the same path.
    gServer->control("DELETE", "/faults");
    gServer->fault({{"method", "GET"}, {"path", "/progress/my"}, {"status", 200}, {"body", r.body}});
    gServer->clearLog();
    // The provider keeps its loaded value, so a new fault body has no effect on the tab until the
    // provider is invalidated and asks again.
    p.container().invalidate(myProgressProvider);
    ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/progress/my").size() == 1; }));
    ASSERT_TRUE(waitUntil([&] {
      return p.foiz()->shownForm() == "twoPane" && findVisible<FoizBanner>(p.foiz()) &&
             (findVisible<QWidget>(p.foiz(), "examGateCard") != nullptr) == r.card;
    }));
    EXPECT_TRUE(findVisible<FoizBanner>(p.foiz())->inRedList());
    if (!r.card) continue;
    EXPECT_EQ(textOf(p.foiz(), "gateStep"), r.step);
    EXPECT_EQ(textOf(p.foiz(), "gateTitle"), r.title);
    EXPECT_EQ(textOf(p.foiz(), "gateRetake"), r.retake);
  }
  p.save("student_foizim_gate_1280.png");

  // No stats yet: the hero says so and the banner is left out; phase and rating stay.
  gServer->control("DELETE", "/faults");
  gServer->fault({{"method", "GET"}, {"path", "/progress/my"}, {"status", 200},
                  {"body", progressBody({{"examTalab", false}}, false)}});
  // The body served now lacks stats but still has the phases, so only the parts that need stats
  // may change.
  p.container().invalidate(myProgressProvider);
  ASSERT_TRUE(waitUntil([&] { return findVisible<AppText>(p.foiz(), "foizNone") != nullptr; }));
  EXPECT_EQ(textOf(p.foiz(), "foizNone"), "Hisob hali boshlanmagan");
  EXPECT_EQ(findVisible<FoizBanner>(p.foiz()), nullptr);
  EXPECT_NE(findVisible<QWidget>(p.foiz(), "phaseCard"), nullptr);
  EXPECT_EQ(allVisible<AppText>(p.foiz(), "phaseLine").size(), 1) << "only the phase that is not current";

  // An empty rating; a failed one shows its error only inside the card.
  gServer->fault({{"method", "GET"}, {"path", "/stats/rating"}, {"status", 200}, {"body", QJsonObject{{"items", QJsonArray{}}}}});
  // Only the rating is invalidated here. The progress page stays as loaded, which lets the checks
  // below show that the two are independent.
  p.container().invalidate(ratingProvider);
  ASSERT_TRUE(waitUntil([&] {
    auto* v = findVisible<StateView>(findVisible<QWidget>(p.foiz(), "ratingCard"));
    return v && v->options().title == "Reyting hali bo'sh";
  }));
  gServer->control("DELETE", "/faults");
  gServer->fault({{"method", "GET"}, {"path", "/stats/rating"}, {"status", 403}, {"body", QJsonObject{{"message", "Reyting yopiq"}}}});
  p.container().invalidate(ratingProvider);
  ASSERT_TRUE(waitUntil([&] {
    auto* v = findVisible<StateView>(findVisible<QWidget>(p.foiz(), "ratingCard"));
    return v && v->options().title == "Ma'lumot olinmadi";
  }));
  auto* err = findVisible<StateView>(findVisible<QWidget>(p.foiz(), "ratingCard"));
  // The title is the program's own fixed text, while the message below it is the one sent by the
  // server with the 403.
  EXPECT_EQ(err->options().message.value_or(""), "Reyting yopiq");
  EXPECT_NE(findVisible<QWidget>(p.foiz(), "phaseCard"), nullptr) << "the other cards stay";
  EXPECT_NE(findVisible<QWidget>(p.foiz(), "foizCard"), nullptr);
  // "Qayta urinish" reloads the rating only.
  gServer->control("DELETE", "/faults");
  // The log starts empty before the retry, so the zero count of progress requests afterwards
  // belongs to this click alone.
  gServer->clearLog();
  QTest::mouseClick(err->button(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return findVisible<QWidget>(p.foiz(), "ratingMe") || findVisible<QWidget>(p.foiz(), "ratingRow"); }));
  EXPECT_EQ(gServer->logOf("GET", "/progress/my").size(), 0);

  // The progress cannot be loaded: the whole tab shows the error; its retry loads it again.
  gServer->fault({{"method", "GET"}, {"path", "/progress/my"}, {"status", 403}, {"body", QJsonObject{{"message", "Ruxsat yo'q"}}}});
  p.container().invalidate(myProgressProvider);
  ASSERT_TRUE(waitUntil([&] { return p.foiz()->shownForm() == "error" && findVisible<StateView>(p.foiz()); }));
  auto* failed = findVisible<StateView>(p.foiz());
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->options().message.value_or(""), "Ruxsat yo'q");
  // The fault has to go before the button is pressed, or the retry would get the same 403 and the
  // error would stay.
  gServer->control("DELETE", "/faults");
  QTest::mouseClick(failed->button(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p.foiz()->shownForm() == "twoPane"; }));

  // The rating card's own pane from 840 px of tab width.
  for (const auto& [w, form] : {std::pair{839, "column"}, std::pair{840, "twoPane"}}) {
    // Both sides of the limit are tried: 839 px must still give one column and 840 px already two
    // panes. It is the section's width that counts, not the window's.
    p.sectionWidth([&] { return p.foiz(); }, w);
    EXPECT_EQ(p.foiz()->shownForm(), form) << w;
  }

  // Narrow: one column, the rating card last.
  p.resize(480);
  ASSERT_TRUE(waitUntil([&] { return p.foiz()->shownForm() == "column"; }));
  QWidget* rating = findVisible<QWidget>(p.foiz(), "ratingCard");
  QWidget* phaseCard = findVisible<QWidget>(p.foiz(), "phaseCard");
  EXPECT_GT(rating->mapTo(p.foiz(), QPoint()).y(), phaseCard->mapTo(p.foiz(), QPoint()).y());
}

TEST_F(StudentProgress, TeamLeadMarksAStudentReadyAndTakesTheMarkBack) {
  Program p(QSize(1280, 800));
  p.signIn();
  p.tab(kTeamLead);
  ASSERT_TRUE(waitUntil([&] { return p.lead() && p.lead()->shownForm() == "grid"; }));
  ASSERT_TRUE(waitUntil([&] { return findVisible<QWidget>(p.lead(), "leadCard:s-3") != nullptr; }));
  // Looked up at each use, because the board is loaded again after a mark and a kept pointer could
  // belong to a replaced widget.
  auto pill = [&] { return findVisible<QWidget>(p.lead(), "readyPill"); };
  EXPECT_EQ(pill()->property("green").toBool(), false);
  auto button = [&](const char* id) {
    return findVisible<QWidget>(p.lead(), QStringLiteral("leadCard:") + id)->findChild<AppButton*>("readyButton");
  };
  // The board starts with s-2 marked and s-3 not, so 1 of 2 is ready and the pill is not green
  // yet.
  EXPECT_EQ(button("s-3")->options().label, "Tayyor");
  EXPECT_EQ(button("s-2")->options().label, "Tayyor ✓");
  p.shots("teamlead", [&] { return p.lead() && findVisible<QWidget>(p.lead(), "leadCard:s-3"); });

  // "Tayyor": into the teacher's queue; the count rises.
  gServer->clearLog();
  QTest::mouseClick(button("s-3"), Qt::LeftButton);
  // Read straight after the click, before any wait lets the answer in: the row has to be marked
  // busy by the click itself.
  EXPECT_EQ(p.lead()->busyStudent().value_or(""), "s-3");
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("POST", "/progress/team-lead-check").size() == 1; }));
  // Compared as a whole object, so a missing field fails and so does an extra one.
  EXPECT_EQ(gServer->lastBody("POST", "/progress/team-lead-check"),
            (QJsonObject{{"studentId", "s-3"}, {"stepId", 30}, {"isReady", true}}));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == "Dilnoza Rahimova teacher navbatiga qo'shildi"; })) << p.snackText().toStdString();
  EXPECT_EQ(p.snack()->background(), QColor::fromRgba(0xFF1FA971));
  // Green needs every student to be ready. The count went from 1 of 2 to 2 of 2 with this mark,
  // and taking it back below turns the pill off again.
  ASSERT_TRUE(waitUntil([&] { return pill() && pill()->property("green").toBool(); })) << "2 of 2 ready: green";
  EXPECT_EQ(static_cast<LabelPill*>(pill())->label(), "2/2 tayyor");
  EXPECT_FALSE(p.lead()->busyStudent().has_value());

  // "Tayyor ✓": out again.
  ASSERT_TRUE(waitUntil([&] { return button("s-3") && button("s-3")->options().label == "Tayyor ✓"; }));
  gServer->clearLog();
  QTest::mouseClick(button("s-3"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("POST", "/progress/team-lead-check").size() == 1; }));
  // The default is true, so a body without isReady fails here too instead of passing as false.
  EXPECT_EQ(gServer->lastBody("POST", "/progress/team-lead-check").value("isReady").toBool(true), false);
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == "Dilnoza Rahimova navbatdan olindi"; })) << p.snackText().toStdString();
  EXPECT_EQ(p.snack()->background(), QColor::fromRgba(0xFF6E6788));
  ASSERT_TRUE(waitUntil([&] { return pill() && !pill()->property("green").toBool(); }));

  // Refused: a red snack, no reload, the row as it was.
  ASSERT_TRUE(waitUntil([&] { return button("s-2") && !button("s-2")->options().busy; }));
  gServer->fault({{"method", "POST"}, {"path", "/progress/team-lead-check"}, {"status", 403},
                  {"body", QJsonObject{{"message", "Ruxsat berilmagan"}}}});
  gServer->clearLog();
  QTest::mouseClick(button("s-2"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == "Ruxsat berilmagan"; })) << p.snackText().toStdString();
  EXPECT_EQ(p.snack()->background(), QColor::fromRgba(0xFFE5484D));
  // Gives an unwanted reload time to reach the server; without these turns the zero count would
  // prove little.
  turns(20);
  EXPECT_EQ(gServer->logOf("GET", "/progress/team-lead").size(), 0) << "no reload";
  EXPECT_EQ(button("s-2")->options().label, "Tayyor ✓");
  EXPECT_FALSE(button("s-2")->options().busy);

  // A board without students.
  gServer->control("DELETE", "/faults");
  gServer->fault({{"method", "GET"}, {"path", "/progress/team-lead"}, {"status", 200},
                  {"body", QJsonObject{{"total", 0}, {"ready", 0}, {"items", QJsonArray{}}}}});
  p.container().invalidate(teamLeadBoardProvider);
  ASSERT_TRUE(waitUntil([&] { return p.lead()->shownForm() == "empty"; }));
  ASSERT_TRUE(waitUntil([&] { return findVisible<StateView>(p.lead()) != nullptr; }));
  EXPECT_EQ(findVisible<StateView>(p.lead())->options().title, "Sizga o'quvchi biriktirilmagan");
  EXPECT_EQ(textOf(p.lead(), "teamLeadTotal"), "Sizga biriktirilgan 0 o'quvchi");
  EXPECT_FALSE(pill()->property("green").toBool()) << "0/0 stays violet";
}

TEST_F(StudentProgress, JournalWritesMarksLooksBackAndQueuesOffline) {
  // The device's clock runs from 14:30 of today, so the entry queued offline
  // never shares its hour with a server entry (seeded 7 and 9, written 11 and
  // 12), which would win over it, whatever the hour the suite runs at.
  const int device = 14;
  const QList<int> hours{11, 12};  // server hours of the two online writes
  // Seconds from the real time to 14:30 today, negative in the evening: at 10:00 it is +16,200 and
  // at 20:00 it is -19,800. It is added to the running clock, so time still passes and the date
  // remains today's.
  const qint64 shift = QDateTime::currentDateTime().secsTo(QDateTime(QDate::currentDate(), QTime(device, 30)));
  AppClock::setNow([shift] { return QDateTime::currentDateTime().addSecs(shift); });
  // Puts the real clock back on every way out, including a failed ASSERT. It is declared before
  // the Program, so it is destroyed after it and the program keeps the shifted clock until it is
  // gone.
  const struct RealClockAfter {
    ~RealClockAfter() { AppClock::setNow({}); }
  } realClockAfter;
  // Two digits with a leading zero, so 9 becomes "09:00". The sorting check further down relies on
  // this, as it compares the hours as text.
  const auto label = [](int h) { return QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')); };
  gServer->control("POST", "/clock", QJsonObject{{"hour", hours[0]}});
  Program p(QSize(1280, 800), 200);
  p.signIn();
  p.tab(kJurnal);
  ASSERT_TRUE(waitUntil([&] { return p.journal() && p.journal()->shownForm() == "twoPane" && p.journal()->field(); }));
  JournalSection* j = p.journal();
  EXPECT_EQ(textOf(j, "countWritten"), "2");
  EXPECT_EQ(textOf(j, "countOf"), "/16");
  auto next = [&] { return findVisible<DayArrow>(p.journal(), "dayArrow:Keyingi kun"); };
  auto prev = [&] { return findVisible<DayArrow>(p.journal(), "dayArrow:Oldingi kun"); };
  EXPECT_FALSE(next()->tappable()) << "no next day after today";
  EXPECT_TRUE(prev()->tappable());
  p.shots("journal", [&] { return p.journal() && p.journal()->field(); });
  // The pictures resized the window, so the section is looked up again instead of trusting the
  // earlier pointer.
  j = p.journal();

  // Entries left and composer right from 840 px of tab width.
  for (const auto& [w, form] : {std::pair{839, "single"}, std::pair{840, "twoPane"}}) {
    p.sectionWidth([&] { return p.journal(); }, w);
    EXPECT_EQ(p.journal()->shownForm(), form) << w;
  }
  p.resize(1280);
  ASSERT_TRUE(waitUntil([&] { return p.journal()->shownForm() == "twoPane" && p.journal()->field(); }));
  j = p.journal();

  // Blank text sends nothing; the 501st character is refused.
  gServer->clearLog();
  QLineEdit* edit = j->field()->lineEdit();
  edit->setFocus();
  QTest::keyClicks(edit, "   ");
  // Both ways of sending, the button and the Return key, are tried with blank text.
  QTest::mouseClick(findVisible<AppButton>(j, "composerButton"), Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_Return);
  turns(10);
  EXPECT_EQ(gServer->logOf("POST", "/journal").size(), 0);
  edit->clear();
  QTest::keyClicks(edit, QString(501, QLatin1Char('a')));
  EXPECT_EQ(edit->text().size(), 500);
  edit->clear();

  // Write: sent, then the hour is filled and the composer closes.
  QTest::keyClicks(edit, "Kitob o'qidim");
  QTest::mouseClick(findVisible<AppButton>(j, "composerButton"), Qt::LeftButton);
  EXPECT_TRUE(j->sending());
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("POST", "/journal").size() == 1; }));
  // The body carries the text alone. The hour comes from the server, which is why the prompt below
  // names 11:00 although the device's clock says 14:30.
  EXPECT_EQ(gServer->lastBody("POST", "/journal"), (QJsonObject{{"text", "Kitob o'qidim"}}));
  ASSERT_TRUE(waitUntil([&] { return textOf(p.journal(), "composerPrompt") == label(hours[0]) + " uchun yozuv qo'shildi ✓"; }))
      << textOf(p.journal(), "composerPrompt").toStdString();
  j = p.journal();
  EXPECT_FALSE(j->field()->lineEdit()->isEnabled());
  EXPECT_TRUE(findVisible<AppButton>(j, "composerButton")->isDisabled());
  EXPECT_TRUE(j->draft().isEmpty()) << "the field is cleared once sent";
  EXPECT_EQ(textOf(j, "countWritten"), "3");

  // Mark today's 09:00 entry done.
  const QList<AppText*> times = allVisible<AppText>(j, "entryTime");
  ASSERT_EQ(times.size(), 3);
  // With 7 and 9 seeded and 11 just written, the rows in hour order are 07:00, 09:00 and 11:00, so
  // index 1 is the 09:00 entry.
  EXPECT_EQ(times[1]->text(), "09:00");
  QWidget* entry = times[1]->parentWidget();
  // A row is named "entry:" followed by its id. The prefix has 6 characters, so mid(6) leaves the
  // id that the PATCH path needs.
  const QString id = entry->objectName().mid(6);
  gServer->clearLog();
  QTest::mouseClick(entry->findChild<AppText*>("entryText"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !gServer->logOf("PATCH", "/journal/" + id).isEmpty(); }))
      << QJsonDocument(gServer->log()).toJson().toStdString();
  EXPECT_EQ(gServer->lastBody("PATCH", "/journal/" + id), (QJsonObject{{"isDone", true}}));
  EXPECT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/journal").size() == 1; })) << "the day again";

  // The day before: read-only, with the mentor's note; then back to today.
  gServer->clearLog();
  QTest::mouseClick(prev(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/journal").size() == 1; }));
  const QString yesterday = toCalendarString(QDate::currentDate().addDays(-1));
  EXPECT_EQ(gServer->lastQuery("GET", "/journal").value("date").toString(), yesterday);
  ASSERT_TRUE(waitUntil([&] { return p.journal()->shownForm() == "twoPane" && findVisible<QWidget>(p.journal(), "mentorNote"); }));
  j = p.journal();
  EXPECT_TRUE(next()->tappable()) << "an earlier day has a next day";
  EXPECT_EQ(textOf(j, "mentorInitials"), "MD");
  EXPECT_EQ(textOf(j, "mentorText"), "\"Kecha yaxshi ishladingiz, davom eting\"");
  gServer->clearLog();
  QTest::mouseClick(allVisible<AppText>(j, "entryText").value(0), Qt::LeftButton);
  turns(10);
  EXPECT_EQ(gServer->log().size(), 0) << "earlier entries do not change";
  p.save("student_journal_yesterday_1280.png");
  QTest::mouseClick(next(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p.journal()->field() && !next()->tappable(); }));

  // Offline: the server stops answering. The entry is queued on the device
  // and the day is built there, in hour order.
  gServer->control("POST", "/clock", QJsonObject{{"hour", hours[1]}});
  p.container().invalidate(journalDayProvider);
  ASSERT_TRUE(waitUntil([&] { return p.journal()->field() && p.journal()->field()->lineEdit()->isEnabled(); }));
  // No method is given, so reading the day fails as well as writing to it. The health path is
  // closed too, so that it does not answer as if the server were reachable.
  for (const char* path : {"/journal", "/health"})
    gServer->fault({{"path", path}, {"kind", "close"}});
  edit = p.journal()->field()->lineEdit();
  edit->setFocus();
  gServer->clearLog();
  QTest::keyClicks(edit, "Oflayn yozuv");
  QTest::keyClick(edit, Qt::Key_Return);
  // Other calls still reach the server; the switch keeps the program offline
  // from here on, so what follows does not hang on which call came last.
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("POST", "/journal").size() == 1; }));
  p.forceOffline.setValue(true);
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : allVisible<QWidget>(p.journal()))
      if (w->objectName().startsWith("entry:local-")) return true;
    return false;
  })) << "the queued entry is shown";
  j = p.journal();
  EXPECT_FALSE(j->error().has_value());
  EXPECT_TRUE(j->draft().isEmpty()) << "queued counts as sent";
  QStringList shown;
  for (AppText* t : allVisible<AppText>(j, "entryTime")) shown << t->text();
  QStringList sorted = shown;
  sorted.sort();
  EXPECT_EQ(shown, sorted) << shown.join(",").toStdString();
  // The queued entry takes its hour from the device, so it stands at 14:00 and not at the server's
  // 12:00.
  EXPECT_TRUE(shown.contains(label(device))) << shown.join(",").toStdString();
  p.save("student_journal_offline_1280.png");

  // A done mark on a server entry needs the internet.
  AppText* serverEntry = nullptr;
  // Climbs from each text to the row around it and takes the first whose id does not begin with
  // "local-", since a queued entry is not known to the server.
  for (AppText* t : allVisible<AppText>(j, "entryText")) {
    QWidget* w = t;
    while (w && !w->objectName().startsWith("entry:")) w = w->parentWidget();
    if (w && !w->objectName().startsWith("entry:local-")) {
      serverEntry = t;
      break;
    }
  }
  ASSERT_NE(serverEntry, nullptr);
  QTest::mouseClick(serverEntry, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p.journal()->error().value_or("") == "Internet kerak"; }))
      << p.journal()->error().value_or("<none>").toStdString() << " "
      << QJsonDocument(gServer->log()).toJson(QJsonDocument::Compact).toStdString();
  EXPECT_TRUE(waitUntil([&] { return findVisible<QWidget>(p.journal(), "journalError") != nullptr; }));

  // Back online: the queued entry is pushed.
  gServer->control("DELETE", "/faults");
  p.forceOffline.setValue(false);
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("POST", "/sync/push").size() >= 1; }, 2000));
  const QJsonArray pushes = gServer->control("GET", "/sync").value("items").toArray();
  ASSERT_FALSE(pushes.isEmpty());
  // The log only tells that a push took place; its content is read from the server's sync list.
  // Exactly one entry must be in the last push, so the entries written online are not sent a
  // second time.
  const QJsonArray journal = pushes.last()["body"]["journal"].toArray();
  ASSERT_EQ(journal.size(), 1);
  EXPECT_EQ(journal[0]["text"].toString(), "Oflayn yozuv");
}

// Each tab left while its request is held by the server: nothing is shown
// afterwards and nothing breaks (run under ASan/UBSan too).
// Two tabs' requests to a part, each part in its own program; the parts run apart.
class StudentProgressParts : public StudentProgress, public ::testing::WithParamInterface<size_t> {};

TEST_P(StudentProgressParts, LeavingATabDuringAHeldRequestShowsNothing) {
  Program p(QSize(1280, 800));
  p.signIn();
  // Makes 12 the server's current hour, so that the composer is open for the row that submits an
  // entry.
  gServer->control("POST", "/clock", QJsonObject{{"hour", 12}});
  struct Row {
    const char* name;
    int tab;
    QString method, path;
    std::function<bool()> ready;  // the tab can start its action
    std::function<void()> act;    // starts the held request (none: opening the tab does)
  };
  // A widget that is not there is passed over; the row then fails at the wait for its request.
  auto click = [](QWidget* w) {
    if (w) QTest::mouseClick(w, Qt::LeftButton);
  };
  const Row rows[] = {
      {"Foizim during its load", kFoizim, "GET", "/progress/my", [] { return true; }, {}},
      {"Foizim during a scope change", kFoizim, "GET", "/stats/rating",
       [&] { return p.foiz() && findVisible<QWidget>(p.foiz(), "ratingRow"); },
       [&] { click(findVisible<QWidget>(p.foiz(), "scopePill:Butun tarmoq")->findChild<PressScale*>()); }},
      {"Team Lead during a toggle", kTeamLead, "POST", "/progress/team-lead-check",
       [&] { return p.lead() && findVisible<QWidget>(p.lead(), "leadCard:s-3"); },
       [&] { click(findVisible<QWidget>(p.lead(), "leadCard:s-3")->findChild<AppButton*>("readyButton")); }},
      {"Jurnal during a submit", kJurnal, "POST", "/journal",
       [&] { return p.journal() && p.journal()->field() && p.journal()->field()->lineEdit()->isEnabled(); },
       [&] {
         QTest::keyClicks(p.journal()->field()->lineEdit(), "Ushlab turilgan yozuv");
         p.journal()->submit();
       }},
      {"Jurnal during a toggle", kJurnal, "PATCH", "",
       [&] { return p.journal() && !allVisible<AppText>(p.journal(), "entryText").isEmpty(); },
       [&] { click(allVisible<AppText>(p.journal(), "entryText").value(0)); }},
  };
  const size_t count = sizeof(rows) / sizeof(rows[0]);
  // Two rows belong to each parameter. With 5 rows, parameter 2 starts at row 4 and is accepted,
  // while 3 would start at row 6 and fail here instead of passing without testing anything.
  ASSERT_LT(GetParam() * 2, count);
  // The upper bound is cut at the end of the table: parameter 2 covers row 4 only, as min(5, 6) is
  // 5.
  for (size_t i = GetParam() * 2; i < std::min(count, GetParam() * 2 + 2); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    p.tab(0);
    gServer->control("DELETE", "/faults");
    // A row with an action opens its tab and gets ready before the hold is set, or the tab's own
    // load could be held in its place. A row without one is opened only after the hold, because
    // its load is the request under test.
    if (r.act) {
      p.tab(r.tab);
      ASSERT_TRUE(waitUntil(r.ready));
    }
    QString path = r.path;
    if (path.isEmpty()) {
      // The first entry's id, from the row around its text.
      for (QWidget* w = allVisible<AppText>(p.journal(), "entryText").value(0); w; w = w->parentWidget())
        if (w->objectName().startsWith("entry:")) path = "/journal/" + w->objectName().mid(6);
    }
    // The 60 s delay only has to outlast the steps below, since the release ends it early. With
    // times at 1, just the first matching request is held and later ones are answered normally.
    gServer->fault({{"method", r.method}, {"path", path}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
    gServer->clearLog();
    if (r.act) r.act();
    else p.tab(r.tab);
    // The tab may be left only when the request has arrived at the server; otherwise nothing would
    // be pending at that moment.
    ASSERT_TRUE(waitUntil([&] { return gServer->logOf(r.method, path).size() == 1; }));
    p.tab(0);
    // Takes down a notice that may already be showing, so the check below sees only what the late
    // answer brings up.
    if (p.snack()) p.snack()->hideNotice();
    // The held answer arrives with its tab gone.
    gServer->control("POST", "/faults/release");
    // The wait lets the released answer travel back and the turns let the program handle it, so
    // the checks come after it and not before.
    QTest::qWait(100);
    turns(30);
    EXPECT_EQ(p.snackText(), QString()) << "no snack after leaving";
    EXPECT_EQ(p.student()->pageLabel(), "Qadamlar");
  }
}

// The upper end is not included, so the parameters are 0, 1 and 2: rows 0 and 1, rows 2 and 3, and
// row 4. The table can take a sixth row as it is; a seventh needs the end raised to 4, or it would
// never run.
INSTANTIATE_TEST_SUITE_P(Pairs, StudentProgressParts, ::testing::Range(size_t(0), size_t(3)));
