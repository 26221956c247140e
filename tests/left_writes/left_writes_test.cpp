// A write whose answer the server holds while the user leaves the page and
// comes back: the page shown again has fetched what the server held before
// the write, so when the answer comes the write must reload it, although the
// page that sent it has gone. One table per role; each row holds its write,
// leaves, comes back, lets the answer go and waits for the new data.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/kiosk_service.h"
#include "core/progress_repository.h"
#include "local_server.h"
#include "program_harness.h"
#include "screens/student/journal_section.h"
#include "screens/student/step_prep_cards.h"
#include "screens/student/steps_section.h"
#include "screens/student/student_notifications.h"
#include "screens/student/student_screen.h"
#include "screens/student/tab_parts.h"
#include "screens/student/team_lead_section.h"
#include "screens/teacher/teacher_screen.h"
#include "server_suite.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/form_fields.h"
#include "widgets/learner.h"

namespace {

// One write as a set of steps on the signed-in harness P. runRows() calls open twice, before the
// write and after leaving, so it must work from either state.
template <class P>
struct LeftWrite {
  const char* name;
  QString method;
  std::function<QString(P&)> path;  // resolved when the row runs
  std::function<void(P&)> open;     // shows the page and waits for its data
  std::function<void(P&)> press;    // sends the write
  std::function<void(P&)> leave;    // another page
  // Compared as text before and after the answer, so it must change with the write. It returns a
  // value even when its widget is missing.
  std::function<QString(P&)> shown;  // what the page shows of the written data
};

// Rows run one after another on the same session and server data, with no reset between them, so a
// row starts from what the earlier ones wrote.
template <class P>
void runRows(LocalServer& server, P& p, const std::vector<LeftWrite<P>>& rows) {
  for (const LeftWrite<P>& r : rows) {
    SCOPED_TRACE(r.name);
    r.open(p);
    const QString before = r.shown(p);
    // Resolved while the page is open, because a path may contain the id of an entry found on it.
    const QString path = r.path(p);
    // Holds the first matching request for up to 600000 ms, ten minutes, far beyond the test's own
    // waits. In effect the answer comes when /faults/release is posted below.
    server.fault({{"method", r.method}, {"path", path}, {"kind", "delay"}, {"delayMs", 600000}, {"times", 1}});
    // Emptied just before the press, so the one request awaited next is the one this press sent.
    server.clearLog();
    r.press(p);
    // The page must not be left before the server has the request, or there would be no pending
    // write to follow. A failure here ends the function and skips the rows after it.
    ASSERT_TRUE(waitUntil([&] { return server.logOf(r.method, path).size() == 1; }))
        << r.method.toStdString() << " " << path.toStdString() << " was not sent";
    r.leave(p);
    r.open(p);
    // Shows that the second fetch brought the old data. Without this check a page already up to
    // date would pass the wait below without any reload.
    EXPECT_EQ(r.shown(p), before) << "the server holds nothing new yet";
    server.control("POST", "/faults/release");
    EXPECT_TRUE(waitUntil([&] { return r.shown(p) != before; }))
        << "after the answer the page still shows \"" << before.toStdString() << "\"";
    // Removes the fault and lets the event loop settle, so nothing from this row reaches the next.
    server.control("DELETE", "/faults");
    turns(5);
  }
}

QString yesNo(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); }

// Joins the visible texts below a widget. A null widget gives an empty string, so callers can pass
// a page that is not up.
QString textsUnder(QWidget* w) {
  QStringList out;
  if (w)
    for (AppText* t : w->findChildren<AppText*>())
      if (t->isVisible()) out << t->text();
  return out.join(QStringLiteral(" | "));
}

// ---------------------------------------------------------------- teacher

struct Teacher : ProgramHarness {
  // Signs in during construction, so the rows start with the teacher's desk in place.
  explicit Teacher(LocalServer& s) : ProgramHarness(s, QSize(1280, 800)) {
    signIn(QStringLiteral("900000003"), QStringLiteral("teacher123"), QStringLiteral("/teacher"));
  }
  TeacherScreen* desk() { return pageAs<TeacherScreen>(); }
  // Selects a section and waits for a widget with the given object name, which stands for its data
  // having arrived. The extra turns let the layout settle before a click.
  void section(int index, const QString& shownWidget) {
    desk()->select(index);
    EXPECT_TRUE(waitUntil([&] { return find(shownWidget) != nullptr; })) << "section " << index << " never loaded";
    turns(10);
  }
};

std::vector<LeftWrite<Teacher>> teacherRows() {
  return {
      {"queue approval", "POST", [](Teacher&) { return QStringLiteral("/progress/approve"); },
       [](Teacher& t) { t.section(0, QStringLiteral("approve:s-2")); },
       [](Teacher& t) { click(t.find<AppButton>(QStringLiteral("approve:s-2"))); },
       [](Teacher& t) {
         t.desk()->select(1);
         // Waits for a text of the other section, so the queue has really been left before it is
         // opened again.
         EXPECT_TRUE(waitUntil([&] { return t.texts().contains(QStringLiteral("Aziz Karimov")); }));
       },
       [](Teacher& t) {
         // After the approval the button is expected to go. Its missing label becomes an empty
         // string, which differs from the label seen before and ends the wait in runRows().
         AppButton* b = t.find<AppButton>(QStringLiteral("approve:s-2"));
         return b ? b->options().label : QString();
       }},
  };
}

// ---------------------------------------------------------------- student

constexpr int kSteps = 0, kFoiz = 1, kJurnal = 2, kTeamLead = 3;
const QString kText = QStringLiteral("Kitob o'qidim");

struct Student : ProgramHarness {
  explicit Student(LocalServer& s) : ProgramHarness(s, QSize(1280, 800)) {
    // Replaces the opener of links with one that reports success, so playing the video opens
    // nothing outside the test. It is set before the sign-in, ahead of any page that could use it.
    container().read(kioskServiceProvider)->setOpener([](const QUrl&) { return true; });
    signIn(QStringLiteral("900000005"), QStringLiteral("student123"), QStringLiteral("/oquvchi"));
    EXPECT_TRUE(waitUntil([&] { return student() && student()->tabs().size() == 5; }));
    turns(10);
  }
  StudentScreen* student() { return pageAs<StudentScreen>(); }
  // Selects a tab and waits for the caller's own condition, since the tabs differ in what shows
  // that their data is there.
  void tab(int index, const std::function<bool()>& loaded) {
    student()->selectTab(index);
    EXPECT_TRUE(waitUntil(loaded)) << "tab " << index << " never loaded";
    turns(10);
  }
  // These accessors search again on each call and may return null. A stored pointer could outlast
  // its page, as the rows leave and reopen the tabs.
  StepsSection* steps() { return findVisible<StepsSection>(student()); }
  JournalSection* journal() { return findVisible<JournalSection>(student()); }
  TeamLeadSection* lead() { return findVisible<TeamLeadSection>(student()); }
  NotificationsScreen* notifications() { return findVisible<NotificationsScreen>(student()); }
  // Finds the card by its id first and then the button inside it, as the button's name is the same
  // on all cards. Null when the tab or the card is not there.
  AppButton* readyButton(const char* id) {
    QWidget* card = lead() ? findVisible<QWidget>(lead(), QStringLiteral("leadCard:") + id) : nullptr;
    return card ? card->findChild<AppButton*>(QStringLiteral("readyButton")) : nullptr;
  }
  // The first entry of today's journal that the server holds.
  QWidget* serverEntry() {
    if (!journal()) return nullptr;
    // Entries named "entry:local-" are passed over, because the PATCH path needs an id the server
    // knows. That id is what follows the six characters of "entry:", so "entry:j-1" would give
    // "j-1".
    for (QWidget* w : journal()->findChildren<QWidget*>())
      if (w->isVisible() && w->objectName().startsWith("entry:") && !w->objectName().startsWith("entry:local-")) return w;
    return nullptr;
  }
  NotificationBell* bell() { return findVisible<NotificationBell>(student()); }
  // Does not wait for the other tab's data; leaving the first one is all that matters here.
  void leaveTo(int index) {
    student()->selectTab(index);
    turns(10);
  }
};

// The checks run from left to right, so a later one can rely on the pointers before it. A video
// still being watched counts as not loaded.
bool stepLoaded(Student& s) { return s.steps() && s.steps()->page() && s.steps()->videoCard() && !s.steps()->watching(); }

std::vector<LeftWrite<Student>> studentRows() {
  // The rows copy these helpers into their own functions, because the locals end when
  // studentRows() returns.
  auto openSteps = [](Student& s) { s.tab(kSteps, [&] { return stepLoaded(s); }); };
  auto openJournal = [](Student& s) {
    s.tab(kJurnal, [&] { return s.journal() && s.journal()->shownForm() != QStringLiteral("skeleton"); });
  };
  return {
      {"team lead mark", "POST", [](Student&) { return QStringLiteral("/progress/team-lead-check"); },
       [](Student& s) { s.tab(kTeamLead, [&] { return s.readyButton("s-3") && !s.readyButton("s-3")->options().busy; }); },
       [](Student& s) { click(s.readyButton("s-3")); }, [](Student& s) { s.leaveTo(kFoiz); },
       [](Student& s) { return s.readyButton("s-3") ? s.readyButton("s-3")->options().label : QString(); }},
      {"journal entry", "POST", [](Student&) { return QStringLiteral("/journal"); }, openJournal,
       [](Student& s) {
         // A failed ASSERT leaves just this function; runRows() goes on and then reports that the
         // request was not sent.
         ASSERT_TRUE(s.journal()->field() && s.journal()->field()->lineEdit()->isEnabled()) << "the composer is open";
         QLineEdit* edit = s.journal()->field()->lineEdit();
         edit->setFocus();
         QTest::keyClicks(edit, kText);
         // Return sends the entry, so this key press is the write that the row follows.
         QTest::keyClick(edit, Qt::Key_Return);
       },
       [](Student& s) { s.leaveTo(kFoiz); },
       [](Student& s) { return yesNo(textsUnder(s.journal()).contains(kText)); }},
      {"journal done mark", "PATCH",
       [](Student& s) { return s.serverEntry() ? "/journal/" + s.serverEntry()->objectName().mid(6) : QString(); },
       [openJournal](Student& s) {
         openJournal(s);
         // The path and the press both need a server entry, so opening the journal is not enough;
         // one must be visible first.
         EXPECT_TRUE(waitUntil([&] { return s.serverEntry() != nullptr; }));
       },
       [](Student& s) { QTest::mouseClick(s.serverEntry()->findChild<AppText*>("entryText"), Qt::LeftButton); },
       [](Student& s) { s.leaveTo(kFoiz); },
       [](Student& s) {
         // The pill's label tells whether the entry is done. No entry or no pill gives an empty
         // string, so a pill that appears counts as a change.
         LabelPill* done = s.serverEntry() ? s.serverEntry()->findChild<LabelPill*>() : nullptr;
         return done ? done->label() : QString();
       }},
      {"video view", "POST", [](Student&) { return QStringLiteral("/home/video-watch"); }, openSteps,
       [](Student& s) { QTest::mouseClick(s.steps()->videoCard()->playButton(), Qt::LeftButton); },
       [](Student& s) { s.leaveTo(kFoiz); },
       [](Student& s) { return s.steps() ? QString::number(s.steps()->shownWatchCount()) : QString(); }},
      {"vocabulary card", "POST", [](Student&) { return QStringLiteral("/home/vocab-card"); },
       [openSteps](Student& s) {
         openSteps(s);
         // The vocabulary section can come after the rest of the steps page, and the press goes
         // straight to its card.
         EXPECT_TRUE(waitUntil([&] { return s.steps()->vocabSection() != nullptr; }));
       },
       [](Student& s) { QTest::mouseClick(s.steps()->vocabSection()->wordCard()->nextAction(), Qt::LeftButton); },
       [](Student& s) { s.leaveTo(kFoiz); },
       [](Student& s) { return s.steps() ? QString::number(s.steps()->shownSeenCards()) : QString(); }},
      // The bells of the tabs count what is unread.
      {"notifications read", "POST", [](Student&) { return QStringLiteral("/notifications/read-all"); },
       [](Student& s) {
         // The notifications may still be open when this runs, so they are closed first to bring
         // back the tabs and their bell.
         if (s.notifications()) s.student()->closeNotifications();
         s.tab(kSteps, [&] {
           const auto v = s.container().read(unreadNotificationsProvider);
           // A value kept during a reload still counts as a value, so isLoading() is checked as
           // well; the count is read once the fetch is over.
           return s.bell() && v.hasValue() && !v.isLoading();
         });
       },
       [](Student& s) {
         s.student()->openNotifications();
         // The button appears after the notifications have been opened, so the press has to wait
         // for it before the write can be sent.
         ASSERT_TRUE(waitUntil([&] { return s.find<QWidget>(QStringLiteral("markAllRead")) != nullptr; }));
         turns(10);
         click(s.find<QWidget>(QStringLiteral("markAllRead")));
       },
       [](Student& s) { s.student()->closeNotifications(); },
       [](Student& s) { return s.bell() ? QString::number(s.bell()->count()) : QString(); }},
  };
}

}  // namespace

class LeftWrites : public ServerSuite {
 protected:
  void SetUp() override { server().reset(); }
  // Sends an empty clock setting after each test, since the student test fixes the hour on a
  // server that the tests share.
  void TearDown() override { server().control("POST", "/clock", QJsonObject{}); }
};

TEST_F(LeftWrites, TheTeachersApprovalReloadsTheQueueShownAgain) {
  Teacher t(server());
  runRows(server(), t, teacherRows());
}

TEST_F(LeftWrites, TheStudentsWritesReloadThePagesShownAgain) {
  // An hour the journal takes an entry in.
  server().control("POST", "/clock", QJsonObject{{"hour", 15}});
  // Created after the clock is set, so the pages loaded from the sign-in on already see hour 15.
  Student s(server());
  runRows(server(), s, studentRows());
}
