// The teacher desk in the real program: ZarvekApp in process against the
// local zarvek-server, the demo teacher signed in. The server's request log
// is the truth of what was sent.
#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include "await_task.h"
#include "core/api_client_provider.h"
#include "core/auth_controller.h"
#include "core/offline_store_provider.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "local_server.h"
#include "program_harness.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "screens/teacher/exam_results_section.h"
#include "screens/teacher/queue_section.h"
#include "screens/teacher/students_section.h"
#include "screens/teacher/teacher_screen.h"
#include "state/provider_scope.h"
#include "teacher_program.h"
#include "theme/app_haptics.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/focus_ring.h"
#include "widgets/lazy_list.h"
#include "widgets/form_fields.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"
#include "widgets/snack_bar.h"
#include "zarvek_app.h"

using namespace teacher_test;

namespace {

LocalServer*& gServer = server();

TEST_F(TeacherDesk, QueueApproveRefuseDetailAndTheOtherSections) {
  Program p(QSize(1280, 800));
  p.signIn();
  TeacherQueueSection* q = p.queue();
  ASSERT_NE(q, nullptr);
  const QStringList texts = p.texts();
  EXPECT_EQ(p.window->findChildren<KpiCard*>().size(), 4) << "the four counts";
  for (const char* label : {"Aziz Karimov", "Madina Yusupova", "5/5", "3/5"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(label))) << label;
  EXPECT_EQ(p.desk()->header()->title()->text(), QStringLiteral("Tasdiqlash navbati"));

  // Approve Aziz Karimov.
  const int before = queueFetches();
  gServer->clearLog();
  click(p.findButton("approve:s-2"));
  ASSERT_TRUE(waitUntil([&] { return p.snack() && p.snack()->showing(); })) << "no toast";
  const QJsonObject body = gServer->lastBody("POST", "/progress/approve");
  EXPECT_EQ(body.value("studentId").toString(), QStringLiteral("s-2"));
  EXPECT_EQ(body.value("stepId").toInteger(), 14);
  EXPECT_EQ(body.size(), 2) << QJsonDocument(body).toJson().toStdString();
  EXPECT_TRUE(p.snack()->text().startsWith(QStringLiteral("Aziz Karimov · 14-qadam tasdiqlandi · foiz ")))
      << p.snack()->text().toStdString();
  EXPECT_EQ(p.snack()->background(), QColor::fromRgba(0xFF1FA971));
  EXPECT_EQ(AppHaptics::recorded(), QList<AppHapticKind>{AppHapticKind::lightImpact});
  ASSERT_TRUE(waitUntil([&] { return queueFetches() >= 1; })) << "the queue was not fetched again (before "
                                                              << before << ")";
  ASSERT_TRUE(waitUntil([&] {
    AppButton* b = p.findButton("approve:s-2");
    return b && b->options().label == QStringLiteral("O'tdi ✓");
  }));
  EXPECT_TRUE(p.findButton("approve:s-2")->isDisabled()) << "a done row's button is disabled";
  EXPECT_FALSE(q->busyStudent().has_value());

  // A refusal: the server's text on red, heavy haptic, no refetch.
  turns(10);
  AppHaptics::clearRecorded();
  gServer->clearLog();
  gServer->fault({{"method", "POST"},
                  {"path", "/progress/approve"},
                  {"status", 409},
                  {"body", QJsonObject{{"message", "Bu qadam hozir tasdiqlanmaydi"}}},
                  {"times", 1}});
  click(p.findButton("approve:s-5"));
  ASSERT_TRUE(waitUntil([&] { return p.snack()->text() == QStringLiteral("Bu qadam hozir tasdiqlanmaydi"); }))
      << p.snack()->text().toStdString();
  EXPECT_EQ(p.snack()->background(), QColor::fromRgba(0xFFE5484D));
  EXPECT_EQ(AppHaptics::recorded(), QList<AppHapticKind>{AppHapticKind::heavyImpact});
  turns(20);
  EXPECT_EQ(queueFetches(), 0) << "a refusal reloads nothing";
  EXPECT_FALSE(q->busyStudent().has_value());
  EXPECT_FALSE(p.findButton("approve:s-5")->isDisabled());

  // An answer without stats: no " · foiz " part.
  gServer->fault({{"method", "POST"}, {"path", "/progress/approve"}, {"status", 200},
                  {"body", QJsonObject{{"ok", true}}}, {"times", 1}});
  click(p.findButton("approve:s-5"));
  ASSERT_TRUE(waitUntil([&] { return p.snack()->text().endsWith(QStringLiteral("tasdiqlandi")); }))
      << p.snack()->text().toStdString();
  EXPECT_FALSE(p.snack()->text().contains(QStringLiteral(" · foiz ")));
  EXPECT_TRUE(p.snack()->text().startsWith(QStringLiteral("Madina Yusupova · ")));
  turns(20);

  // The detail pane: a tapped row opens it, a tile moves it, "Yopish" closes it.
  ASSERT_FALSE(q->twoPaneShown());
  auto rows = p.window->findChildren<DataTableRowView*>();
  DataTableRowView* madina = nullptr;
  for (DataTableRowView* r : rows)
    if (r->isVisible() && r->findChild<AppButton*>("approve:s-5")) madina = r;
  ASSERT_NE(madina, nullptr);
  QTest::mouseClick(madina, Qt::LeftButton, {}, QPoint(40, madina->height() / 2));
  ASSERT_TRUE(waitUntil([&] { return q->twoPaneShown(); })) << "a tap at 1280 opens the detail";
  EXPECT_EQ(q->selectedStudent(), std::optional<QString>("s-5"));
  ASSERT_TRUE(waitUntil([&] { return p.find("teacher-queue-detail-s-5") != nullptr; }));
  p.save("teacher_queue_1280.png");
  click(p.find("tileRing:s-2"));
  ASSERT_TRUE(waitUntil([&] { return p.find("teacher-queue-detail-s-2") != nullptr; })) << "moved to s-2";
  // Narrower than the two-pane width the page shows; wider again the detail returns.
  p.resize(900);
  EXPECT_FALSE(q->twoPaneShown());
  p.resize(1280);
  EXPECT_TRUE(q->twoPaneShown()) << "the same student reopens";
  // By keys: Space on a tile moves the detail, and the tile of the new build keeps the focus; Space on "Yopish"
  // closes it, and the focus goes back to the student's row, not to the root.
  auto focusedName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
  QWidget* tile = p.find("tileRing:s-5");
  ASSERT_NE(tile, nullptr);
  tile->setFocus(Qt::TabFocusReason);
  QTest::keyClick(tile, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return p.find("teacher-queue-detail-s-5") != nullptr; })) << "moved to s-5 by Space";
  EXPECT_TRUE(waitUntil([&] { return focusedName() == QStringLiteral("tileRing:s-5"); }))
      << "focus on " << focusedName().toStdString();
  auto* close = p.find<QToolButton>("detailClose");
  ASSERT_NE(close, nullptr);
  close->setFocus(Qt::TabFocusReason);
  QTest::keyClick(close, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return !q->twoPaneShown(); }));
  EXPECT_FALSE(q->selectedStudent().has_value());
  EXPECT_TRUE(waitUntil([&] { return focusedName() == QStringLiteral("queueRow:s-5"); }))
      << "focus on " << focusedName().toStdString();

  // Pull to refresh fetches the queue again.
  gServer->clearLog();
  Refreshable* pull = q->content()->findChild<Refreshable*>();
  if (!pull) pull = qobject_cast<Refreshable*>(q->content());
  ASSERT_NE(pull, nullptr);
  awaitTask(pull->refresh());
  EXPECT_GE(queueFetches(), 1);

  // The students: 15, best percent first.
  p.desk()->select(1);
  ASSERT_TRUE(waitUntil([&] { return p.find<AppText>("studentsTotal") != nullptr; }));
  EXPECT_EQ(p.find<AppText>("studentsTotal")->text(), QStringLiteral("15 o'quvchi"));
  const QJsonObject query = gServer->lastQuery("GET", "/students");
  EXPECT_EQ(query.value("sort").toString(), QStringLiteral("percent")) << QJsonDocument(query).toJson().toStdString();

  // The exam results: three cards with their tone bars.
  p.desk()->select(2);
  ASSERT_TRUE(waitUntil([&] { return p.window->findChildren<ExamResultCardView*>().size() >= 3; }));
  turns(20);
  EXPECT_EQ(p.window->findChildren<ExamResultCardView*>().size(), 3);
  p.save("teacher_results_1280.png");

  // Narrow: cards with full-width buttons, taps select nothing.
  p.desk()->select(0);
  p.resize(480, 900);
  ASSERT_TRUE(waitUntil([&] { return p.findButton("approve:s-5") != nullptr; }));
  turns(30);
  AppTicker::instance().advance(2000);  // the desk's own change of chrome settles
  p.save("teacher_queue_480.png");
  ASSERT_NE(p.queue(), nullptr);
  EXPECT_FALSE(p.queue()->twoPaneShown());
}

// "O'tdi" on a row far down the queue: the busy mark and the reload after it
// change the row, not the page. The same list keeps its scroll, the pressed
// row stays where the pointer is, and no entrance plays again.
TEST_F(TeacherDesk, TheQueueKeepsItsPlaceAndTheBusyRowThroughAnApproval) {
  struct Case {
    const char* name;
    QSize size;
  };
  for (const Case& c : {Case{"table at 1360", QSize(1360, 430)}, Case{"cards at 480", QSize(480, 640)}}) {
    SCOPED_TRACE(c.name);
    server()->reset();
    Program p(c.size);
    p.signIn();
    TeacherQueueSection* q = p.queue();
    ASSERT_NE(q, nullptr);
    QPointer<LazyListView> list = findVisible<LazyListView>(q);
    ASSERT_NE(list, nullptr);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 60) << "the queue scrolls at this size";
    bar->setValue(bar->maximum());
    turns(20);
    const int scrolled = bar->value();
    // The row's place: the button's top right corner (a busy or done button
    // may change its width, growing to the left).
    auto placeOf = [&](AppButton* b) { return b->mapTo(p.window, QPoint(b->width(), 0)); };
    AppButton* pressed = p.findButton("approve:s-5");
    ASSERT_NE(pressed, nullptr);
    const QPoint at = placeOf(pressed);
    p.save(QStringLiteral("teacher_queue_scrolled_%1.png").arg(c.size.width()));

    hold("POST", "/progress/approve", 1500);
    const int fetches = queueFetches();
    click(pressed);
    ASSERT_EQ(q->busyStudent(), std::optional<QString>("s-5"));
    turns(20);
    ASSERT_TRUE(list) << "the busy mark built a new list";
    EXPECT_EQ(findVisible<LazyListView>(q), list.data());
    EXPECT_EQ(bar->value(), scrolled) << "the busy mark moved the list";
    AppButton* busy = p.findButton("approve:s-5");
    ASSERT_NE(busy, nullptr) << "the busy row left the view";
    EXPECT_TRUE(busy->options().busy);
    EXPECT_EQ(placeOf(busy), at) << "the busy row moved under the pointer";
    p.save(QStringLiteral("teacher_queue_busy_%1.png").arg(c.size.width()));

    // The answer, then the reload: the row turns done where it stood.
    ASSERT_TRUE(waitUntil([&] {
      // Asking the server's log turns the event loop, which may rebuild the row: the button is found after it.
      const bool fetched = queueFetches() > fetches;
      AppButton* b = p.findButton("approve:s-5");
      return fetched && b && b->options().label == QStringLiteral("O'tdi ✓");
    })) << "the row never showed its approval";
    turns(2);
    ASSERT_TRUE(list) << "the reload built a new list";
    EXPECT_EQ(findVisible<LazyListView>(q), list.data());
    EXPECT_EQ(bar->value(), scrolled) << "the reload moved the list";
    EXPECT_EQ(placeOf(p.findButton("approve:s-5")), at) << "the approved row moved";
    EXPECT_FALSE(q->busyStudent().has_value());
    for (const QString& key : list->flat().fadeKeys) {
      const AppAnimation* fade = list->fadeController(key);
      if (fade) {
        EXPECT_DOUBLE_EQ(fade->value(), 1.0) << "the entrance at " << key.toStdString() << " played again";
      }
    }
    AppTicker::instance().advance(2000);
    p.save(QStringLiteral("teacher_queue_approved_%1.png").arg(c.size.width()));
  }
}

TEST_F(TeacherDesk, LeavingTheSectionDuringAnApprovalShowsNothing) {
  Program p(QSize(1280, 800));
  p.signIn();
  gServer->fault({{"method", "POST"}, {"path", "/progress/approve"}, {"kind", "delay"}, {"delayMs", 400}, {"times", 1}});
  click(p.findButton("approve:s-2"));
  ASSERT_TRUE(p.queue()->busyStudent().has_value()) << "the row is busy while the call is held";
  QPointer<TeacherQueueSection> gone(p.queue());
  p.desk()->select(1);
  ASSERT_TRUE(waitUntil([&] { return gone.isNull(); })) << "the section goes with the switch";
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("POST", "/progress/approve").size() == 1; }));
  QTest::qWait(600);
  turns(20);
  SnackBarHost* host = SnackBarHost::find(p.desk());
  EXPECT_TRUE(!host || !host->showing()) << "no toast";
  EXPECT_TRUE(AppHaptics::recorded().isEmpty()) << "no haptic";
}

// A pull on the students keeps the list shown: its rows and place while the
// answer is awaited (the spinner turning), and the same list after it.
TEST_F(TeacherDesk, TheStudentsKeepTheirListAndPlaceThroughARefresh) {
  Program p(QSize(1280, 560));
  p.signIn();
  p.desk()->select(1);
  ASSERT_TRUE(waitUntil([&] { return p.find<AppText>("studentsTotal") != nullptr; }));
  auto* section = p.window->findChild<TeacherStudentsSection*>();
  ASSERT_NE(section, nullptr);
  QPointer<Refreshable> pull = qobject_cast<Refreshable*>(section->content());
  ASSERT_NE(pull, nullptr);
  QPointer<LazyListView> list = qobject_cast<LazyListView*>(pull->child());
  ASSERT_NE(list, nullptr);
  turns(20);
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 200) << "15 rows scroll at this height";
  bar->setValue(200);
  turns(10);
  ASSERT_EQ(bar->value(), 200);
  const int rowsBefore = int(list->builtCount());

  gServer->fault({{"method", "GET"}, {"path", "/students"}, {"kind", "delay"}, {"delayMs", 500}, {"times", 1}});
  gServer->clearLog();
  QCoro::Task<void> refreshing = pull->refresh();
  turns(10);
  ASSERT_TRUE(pull && list) << "the section was built anew when the refresh started";
  EXPECT_TRUE(pull->refreshing());
  EXPECT_TRUE(pull->indicator()->isVisible()) << "the spinner turns while the answer is awaited";
  EXPECT_EQ(bar->value(), 200);
  EXPECT_EQ(int(list->builtCount()), rowsBefore);

  awaitTask(std::move(refreshing));
  turns(20);
  EXPECT_EQ(gServer->logOf("GET", "/students").size(), 1);
  ASSERT_TRUE(pull && list) << "the rows went into a new list";
  EXPECT_EQ(qobject_cast<Refreshable*>(section->content()), pull.data());
  EXPECT_FALSE(pull->indicator()->isVisible());
  EXPECT_EQ(bar->value(), 200) << "the list kept its place";
  EXPECT_EQ(p.find<AppText>("studentsTotal")->text(), QStringLiteral("15 o'quvchi"));
  EXPECT_EQ(p.window->findChildren<AppText*>("studentsTotal").size(), 1) << "one header";
}

}  // namespace
