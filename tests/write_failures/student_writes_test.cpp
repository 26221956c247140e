// The student's writes, each answered with a success status whose body is not
// the object the client reads and with a dropped connection (see
// write_failures.h). Writes the device can keep are kept for later when the
// connection drops: no error, and nothing typed is lost.
#include "core/connectivity_service.h"
#include "core/journal_repository.h"
#include "core/kiosk_service.h"
#include "core/offline_service.h"
#include "core/offline_service_provider.h"
#include "core/progress_repository.h"
#include "screens/student/journal_section.h"
#include "screens/student/steps_cards.h"
#include "screens/student/steps_section.h"
#include "screens/student/student_screen.h"
#include "screens/student/team_lead_section.h"
#include "server_suite.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/form_fields.h"
#include "widgets/learner.h"
#include "write_failures.h"

#include <QtCore/QDateTime>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

using namespace write_failures;

namespace {

constexpr int kSteps = 0, kJurnal = 2, kTeamLead = 3;
const QString kKept = QStringLiteral("kept on the device");
const QString kText = QStringLiteral("Sinov yozuvi");

struct Student : ProgramHarness {
  // A real offline store; the probe finds the server again soon after a drop.
  explicit Student(LocalServer& s) : ProgramHarness(s, QSize(1280, 800), Options{true, true, 200}) {
    container().read(kioskServiceProvider)->setOpener([](const QUrl&) { return true; });
    signIn(QStringLiteral("900000005"), QStringLiteral("student123"), QStringLiteral("/oquvchi"));
    EXPECT_TRUE(waitUntil([&] { return student() && student()->tabs().size() == 5; }));
    turns(10);
  }
  StudentScreen* student() { return pageAs<StudentScreen>(); }
  bool online() { return container().read(connectivityProvider.notifier()).isOnline(); }
  int pending() { return container().read(offlineServiceProvider)->pendingCount(); }
  // Each write starts online, on its tab, with what an earlier drop kept on
  // the device pushed and the page reloaded after it: a slow machine must not
  // click into a page still being rebuilt.
  void tab(int index) {
    EXPECT_TRUE(waitUntil([&] { return online(); })) << "the probe never found the server again";
    EXPECT_TRUE(waitUntil([&] { return pending() == 0; })) << "the outbox was never pushed";
    turns(10);
    student()->selectTab(index);
    turns();
  }
  TeamLeadSection* lead() { return findVisible<TeamLeadSection>(student()); }
  JournalSection* journal() { return findVisible<JournalSection>(student()); }
  StepsSection* steps() { return findVisible<StepsSection>(student()); }
  AppButton* readyButton(const char* id) {
    QWidget* card = lead() ? findVisible<QWidget>(lead(), QStringLiteral("leadCard:") + id) : nullptr;
    return card ? card->findChild<AppButton*>(QStringLiteral("readyButton")) : nullptr;
  }
  QString snack() { return snackText(window.get()); }
};

// A server entry of today's journal.
QWidget* serverEntry(Student& s) {
  JournalSection* j = s.journal();
  if (!j) return nullptr;
  for (QWidget* w : j->findChildren<QWidget*>())
    if (w->isVisible() && w->objectName().startsWith("entry:") && !w->objectName().startsWith("entry:local-")) return w;
  return nullptr;
}

std::vector<WriteCase<Student>> studentCases() {
  return {
      {"team lead mark", "POST", [](Student&) { return QStringLiteral("/progress/team-lead-check"); }, "",
       [](Student& s) {
         s.tab(kTeamLead);
         ASSERT_TRUE(waitUntil([&] { return s.readyButton("s-3") && !s.readyButton("s-3")->options().busy; }));
         QTest::mouseClick(s.readyButton("s-3"), Qt::LeftButton);
       },
       [](Student& s) { return s.lead() && !s.lead()->busyStudent(); }, [](Student& s) { return s.snack(); }, {},
       {}, {"/progress/team-lead"}},
      // The entry is stored by the server: it shows on the reloaded day, and
      // the text is not left in the field to be sent twice.
      {"journal write", "POST", [](Student&) { return QStringLiteral("/journal"); }, "",
       [](Student& s) {
         s.tab(kJurnal);
         ASSERT_TRUE(waitUntil([&] {
           return s.journal() && s.journal()->field() && s.journal()->field()->lineEdit()->isEnabled();
         })) << "the composer is open";
         QLineEdit* edit = s.journal()->field()->lineEdit();
         edit->setFocus();
         edit->clear();
         QTest::keyClicks(edit, kText);
         QTest::keyClick(edit, Qt::Key_Return);
       },
       [](Student& s) { return s.journal() && !s.journal()->sending(); },
       [](Student& s) {
         JournalSection* j = s.journal();
         if (j->error()) return *j->error();
         return j->draft().isEmpty() ? kKept : QString();
       },
       {}, {}, {"/journal"},
       // The next hour on the server's clock, so the composer opens again.
       [](Student& s) {
         s.container().invalidate(journalDayProvider);
         turns(5);
       },
       kKept},
      {"journal done mark", "PATCH",
       [](Student& s) {
         s.tab(kJurnal);
         EXPECT_TRUE(waitUntil([&] { return serverEntry(s) != nullptr; }));
         QWidget* e = serverEntry(s);
         return e ? "/journal/" + e->objectName().mid(6) : QString();
       },
       "",
       [](Student& s) {
         QWidget* e = serverEntry(s);
         ASSERT_NE(e, nullptr);
         QTest::mouseClick(e->findChild<AppText*>("entryText"), Qt::LeftButton);
       },
       [](Student& s) { return s.journal() != nullptr; },
       [](Student& s) { return s.journal()->error().value_or(QString()); }, {}, {}, {"/journal"}},
      {"video view", "POST", [](Student&) { return QStringLiteral("/home/video-watch"); }, "",
       [](Student& s) {
         s.tab(kSteps);
         ASSERT_TRUE(waitUntil([&] { return s.steps() && s.steps()->videoCard() && !s.steps()->watching(); }));
         QTest::mouseClick(s.steps()->videoCard()->playButton(), Qt::LeftButton);
       },
       [](Student& s) { return s.steps() && !s.steps()->watching(); },
       [](Student& s) {
         const QString snack = s.snack();
         return snack.isEmpty() ? kKept : snack;
       },
       {}, {}, {"/content/my-current"}, {}, kKept},
      {"vocabulary card", "POST", [](Student&) { return QStringLiteral("/home/vocab-card"); }, "",
       [](Student& s) {
         s.tab(kSteps);
         ASSERT_TRUE(waitUntil([&] { return s.steps() && s.steps()->vocabSection(); }));
         QTest::mouseClick(s.steps()->vocabSection()->wordCard()->nextAction(), Qt::LeftButton);
       },
       [](Student& s) { return s.steps() != nullptr; },
       [](Student& s) {
         const QString snack = s.snack();
         return snack.isEmpty() ? kKept : snack;
       },
       {}, {}, {"/content/my-current"}, {}, kKept},
  };
}

}  // namespace

class StudentWrites : public ServerSuite {
 protected:
  void SetUp() override { server().reset(); }
  void TearDown() override { server().control("POST", "/clock", QJsonObject{}); }
};

TEST_F(StudentWrites, EveryStudentWriteEndsUsableAndSaysWhy) {
  // The server's hour is not the device's: an entry kept on the device does
  // not fill the hour the server asks for.
  const int device = QDateTime::currentDateTime().time().hour();
  server().control("POST", "/clock", QJsonObject{{"hour", device == 15 ? 16 : 15}});
  Student s(server());
  runCases(server(), s, studentCases());
}
