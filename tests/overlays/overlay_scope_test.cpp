// Overlays sit on the host's top-level window, outside the engine's view that
// holds the root scope. One table over the overlay kinds: each is opened from
// its page in the program mounted as the host mounts it, every consumer inside
// it finds the page's container, nothing is built without one, and what the
// overlay itself reads or sends goes to the local server.
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>

#include "core/org_providers.h"
#include "program_harness.h"
#include "screens/branch_admin/assign_dialog.h"
#include "screens/branch_admin/branch_admin_screen.h"
#include "screens/branch_admin/enroll_section.h"
#include "screens/branch_admin/staff_section.h"
#include "screens/student/steps_cards.h"
#include "screens/student/steps_section.h"
#include "screens/student/student_screen.h"
#include "screens/super_admin/branches_section.h"
#include "screens/super_admin/super_admin_screen.h"
#include "server_suite.h"
#include "state/consumer_widget.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/desk_shell.h"
#include "widgets/lazy_list.h"
#include "widgets/nav_chrome.h"
#include "widgets/panels.h"
#include "widgets/snack_bar.h"

namespace {

// Set by SetUp before each test. The table's functions capture nothing and reach the server
// through this pointer, as does Program's constructor.
LocalServer* gServer = nullptr;

// Counts matching requests in the server's log. Callers clear the log just before the action they
// measure, so loads made by the page itself do not count.
int sent(const QString& method, const QString& path) { return int(gServer->logOf(method, path).size()); }

// Warnings of widgets that looked for a container and found none.
QStringList& scopeWarnings() {
  static QStringList list;
  return list;
}
QtMessageHandler gPrevious = nullptr;
// Keeps the messages that match and hands every message on to the earlier handler, so the usual
// test output stays complete.
void recordScopeWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("ProviderScope")) || message.contains(QStringLiteral("build failed")))
    scopeWarnings() << message;
  if (gPrevious) gPrevious(type, context, message);
}

// The consumers under w (ConsumerWidget has no meta-object of its own, so findChildren cannot tell).
std::vector<state::ConsumerWidget*> consumersUnder(QWidget* w) {
  // findChildren leaves out w itself, so a caller that cares about w has to check it separately.
  std::vector<state::ConsumerWidget*> out;
  for (QWidget* c : w->findChildren<QWidget*>())
    if (auto* consumer = dynamic_cast<state::ConsumerWidget*>(c)) out.push_back(consumer);
  return out;
}

// Each Program is a fresh mounted window, already signed in at the given location when the
// constructor returns.
struct Program : ProgramHarness {
  Program(QSize size, const char* phone, const char* password, const char* location)
      : ProgramHarness(*gServer, size) {
    signIn(QString::fromLatin1(phone), QString::fromLatin1(password), QString::fromLatin1(location));
  }
  AppModalOverlay* modal() { return AppModal::top(window.get()); }
  // Null on pages that are neither of the two admin screens, such as the student's.
  DeskShell* desk() {
    if (auto* s = pageAs<SuperAdminScreen>()) return s->desk();
    if (auto* b = pageAs<BranchAdminScreen>()) return b->desk();
    return nullptr;
  }
  // Selects a section and returns its T, which is either the body itself or a descendant of it.
  // Gives null when the body has no T. desk() is dereferenced, so this is for the admin pages
  // only.
  template <class T>
  T* section(int index) {
    if (desk()->current() != index) desk()->select(index);
    // Lets the event loop turn, so that the body is in place before it is looked up.
    turns(10);
    QWidget* b = desk()->currentBody();
    if (auto* s = dynamic_cast<T*>(b)) return s;
    return b ? b->findChild<T*>() : nullptr;
  }
  StepsSection* steps() { return page() ? findVisible<StepsSection>(page()) : nullptr; }
};

// One overlay to try. The test runs open, waits for a modal, compares its form and then runs
// check, so open need not wait for the overlay but check can count on p.modal().
struct Row {
  const char* name;
  QSize size;
  const char* phone;
  const char* password;
  const char* location;
  // Opens the overlay from its page.
  std::function<void(Program&)> open;
  AppModalForm form;
  // What the overlay's own consumer read or sent, once it is open.
  std::function<void(Program&)> check;
};

// A past step opened from the strip: its view loads the step itself.
Row pastStep(const char* name, QSize size, AppModalForm form) {
  // The window width alone decides the form here: the same step opens as a side panel at 1280, a
  // dialog at 700 and a sheet at 480.
  return {name, size, "900000005", "student123", "/oquvchi",
          [](Program& p) {
            ASSERT_TRUE(waitUntil([&] { return p.steps() && p.steps()->page(); })) << "the step page never loaded";
            // Cleared before opening and not in check, because the sheet sends its request as soon
            // as it is opened. The count of one below would otherwise miss it or include the
            // page's own loads.
            gServer->clearLog();
            p.steps()->openStep(11);
          },
          form,
          [](Program& p) {
            auto* sheet = qobject_cast<PastStepSheet*>(p.modal()->content());
            ASSERT_NE(sheet, nullptr);
            ASSERT_TRUE(waitUntil([&] { return sheet->wordLines() > 0; })) << "the past step shows no content";
            EXPECT_EQ(sent("GET", QStringLiteral("/content/steps/11")), 1);
          }};
}

// Built once on first use and then shared by both tests, which is why a pointer to a row stays
// valid for the whole run.
const std::vector<Row>& rows() {
  static const std::vector<Row> table{
      pastStep("past step, side panel", QSize(1280, 800), AppModalForm::sidePanel),
      pastStep("past step, dialog", QSize(700, 800), AppModalForm::dialog),
      pastStep("past step, sheet", QSize(480, 800), AppModalForm::sheet),
      {"branch edit dialog", QSize(1280, 800), "900000001", "super123", "/super-admin",
       [](Program& p) {
         BranchesSection* s = p.section<BranchesSection>(4);
         ASSERT_NE(s, nullptr);
         // The list comes from the server, so its row exists only after the answer has been shown.
         ASSERT_TRUE(waitUntil([&] { return p.find(QStringLiteral("branch:b-chilonzor")) != nullptr; }));
         click(p.find(QStringLiteral("branch:b-chilonzor")));
         turns(10);
       },
       AppModalForm::dialog,
       [](Program& p) {
         auto* d = p.modal()->findChild<EditBranchDialog*>();
         ASSERT_NE(d, nullptr);
         // Drops the GET that first filled the list, so the GET /branches awaited below can only
         // be the reload after saving.
         gServer->clearLog();
         press(d->saveButton());
         ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; })) << "\"Saqlash\" left the dialog open";
         EXPECT_EQ(sent("PATCH", QStringLiteral("/branches/b-chilonzor")), 1);
         EXPECT_EQ(gServer->lastBody("PATCH", QStringLiteral("/branches/b-chilonzor")).size(), 5);
         EXPECT_TRUE(waitUntil([&] { return sent("GET", QStringLiteral("/branches")) > 0; })) << "the list was not reloaded";
       }},
      {"assignment dialog", QSize(1280, 800), "900000002", "admin123", "/filial-admin",
       [](Program& p) {
         EnrollSection* e = p.section<EnrollSection>(3);
         ASSERT_NE(e, nullptr);
         // Holds a copy, since the list read from the provider lives only inside the wait's
         // lambda.
         std::optional<StudentRow> first;
         ASSERT_TRUE(waitUntil([&] {
           const auto v = p.container().read(studentListProvider);
           // A value that is still loading is not accepted even if it has a list, and an empty
           // list keeps the wait going because first() needs an item.
           if (const auto* list = v.valueOrNull(); list && !v.isLoading() && !list->items.isEmpty())
             first = list->items.first();
           return first.has_value();
         }));
         e->openAssign(*first);
         turns(10);
       },
       AppModalForm::dialog,
       [](Program& p) {
         ASSERT_NE(p.modal()->findChild<AssignDialog*>(), nullptr);
         gServer->clearLog();
         press(buttonIn(p.modal(), QStringLiteral("Saqlash")));
         ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; })) << "\"Saqlash\" left the dialog open";
         int patches = 0;
         // The student was picked in open and is not known here, so any PATCH that ends in
         // "/assign" counts. Exactly one shows that a press does not send twice.
         for (const QJsonValue& v : gServer->log())
           if (v.toObject().value("method").toString() == "PATCH" &&
               v.toObject().value("path").toString().endsWith(QStringLiteral("/assign")))
             ++patches;
         EXPECT_EQ(patches, 1);
       }},
      {"confirmation question and its notice", QSize(1280, 800), "900000002", "admin123", "/filial-admin",
       [](Program& p) {
         StaffSection* s = p.section<StaffSection>(5);
         ASSERT_NE(s, nullptr);
         std::optional<StaffUser> mentor;
         ASSERT_TRUE(waitUntil([&] {
           const auto v = p.container().read(staffListProvider);
           if (const auto* list = v.valueOrNull(); list && !v.isLoading())
             for (const StaffUser& u : list->items)
               if (u.fullName == QStringLiteral("Mentor Demo")) mentor = u;
           return mentor.has_value();
         }));
         QWidget* actions = nullptr;
         // findVisible finds only what is on show, so each entry is brought into view and laid out
         // before the search. The loop ends at the first match, or with actions still null after
         // the last entry.
         for (int i = 0; i < s->list()->entryCount() && !actions; ++i) {
           s->list()->showEntry(i);
           s->list()->layoutNow();
           actions = findVisible<QWidget>(s->list(), QStringLiteral("actions:") + mentor->id);
         }
         ASSERT_NE(actions, nullptr);
         // This button only asks the question; the button with the same caption inside the modal,
         // pressed in check, gives the answer.
         press(buttonIn(actions, QStringLiteral("Yopish")));
       },
       AppModalForm::dialog,
       [](Program& p) {
         gServer->clearLog();
         press(buttonIn(p.modal(), QStringLiteral("Yopish")));
         ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));
         // The answer is shown on the window's snack bar, outside the engine's view too.
         SnackBarHost* host = nullptr;
         // The window may have several hosts, so the one that is showing something is taken.
         ASSERT_TRUE(waitUntil([&] {
           for (SnackBarHost* h : p.window->findChildren<SnackBarHost*>())
             if (h->showing()) host = h;
           return host != nullptr;
         })) << "no notice";
         EXPECT_EQ(host->text(), QStringLiteral("Mentor Demo: yopildi"));
         // Counts changes to any user, so a second PATCH for somebody else would fail the test
         // too.
         int patches = 0;
         for (const QJsonValue& v : gServer->log())
           if (v.toObject().value("method").toString() == "PATCH" &&
               v.toObject().value("path").toString().startsWith(QStringLiteral("/users/")))
             ++patches;
         EXPECT_EQ(patches, 1);
         EXPECT_TRUE(waitUntil([&] { return sent("GET", QStringLiteral("/users")) > 0; })) << "the list was not reloaded";
       }},
      {"navigation drawer", QSize(480, 800), "900000002", "admin123", "/filial-admin",
       [](Program& p) {
         ASSERT_NE(p.desk(), nullptr);
         click(p.desk()->header()->menuButton());
         // Moves the shared ticker forward by hand, so the opening animation does not depend on
         // real time.
         AppTicker::instance().advance(400);
         turns();
       },
       AppModalForm::drawer,
       [](Program& p) {
         ASSERT_NE(p.desk()->drawerPanel(), nullptr);
         gServer->clearLog();
         // Tile 5 matches section 5, the staff section the confirmation row selects by index. Its
         // GET /users shows that a choice made inside the drawer reaches the page.
         click(p.desk()->drawerPanel()->tiles()[5]);  // "Xodimlar"
         ASSERT_TRUE(waitUntil([&] { return sent("GET", QStringLiteral("/users")) > 0; }))
             << "the section chosen in the drawer loaded nothing";
       }},
  };
  return table;
}

// Each test starts with a reset server, an empty warning list and the recording handler in place.
class OverlayScope : public ServerSuite {
 protected:
  void SetUp() override {
    gServer = &server();
    gServer->reset();
    scopeWarnings().clear();
    // The returned handler is kept for two uses: messages are forwarded to it, and TearDown puts
    // it back.
    gPrevious = qInstallMessageHandler(recordScopeWarnings);
  }
  void TearDown() override { qInstallMessageHandler(gPrevious); }
};

}  // namespace

TEST_F(OverlayScope, EveryOverlayReachesTheProvidersOfItsPage) {
  // A fatal failure ends its own row only.
  const auto run = [](const Row& r) {
    SCOPED_TRACE(r.name);
    scopeWarnings().clear();
    // Made anew for every row and destroyed at the end of it, so no overlay is carried into the
    // next one.
    Program p(r.size, r.phone, r.password, r.location);
    ASSERT_NO_FATAL_FAILURE(r.open(p));
    ASSERT_TRUE(waitUntil([&] { return p.modal() != nullptr; })) << "nothing opened";
    AppModalOverlay* ov = p.modal();
    EXPECT_EQ(ov->form(), r.form);
    // Outside the root scope's own tree, yet every consumer in it finds the page's container.
    EXPECT_EQ(ov->parentWidget(), p.window.get());
    // Shows that the overlay cannot find the container simply by walking up its parents to the
    // scope.
    EXPECT_FALSE(p.scope->isAncestorOf(ov));
    turns(10);
    for (state::ConsumerWidget* c : consumersUnder(ov))
      EXPECT_EQ(state::ProviderScope::containerOf(c), &p.container()) << c->metaObject()->className();
    // The overlay itself is not among its own descendants, so the loop above did not cover it.
    EXPECT_EQ(state::ProviderScope::containerOf(ov), &p.container());
    // Several checks close the overlay, so ov must not be used after this call. What follows looks
    // only at the window and the scope.
    ASSERT_NO_FATAL_FAILURE(r.check(p));
    // Nothing on the window outside the engine's view holds a consumer that cannot reach the container.
    for (QWidget* w : p.window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      // The child that holds the scope is the engine's view; consumers there have the scope above
      // them.
      if (w->isAncestorOf(p.scope)) continue;
      for (state::ConsumerWidget* c : consumersUnder(w))
        EXPECT_EQ(state::ProviderScope::containerOf(c), &p.container()) << c->metaObject()->className();
    }
    EXPECT_TRUE(scopeWarnings().isEmpty()) << scopeWarnings().join(QStringLiteral("\n")).toStdString();
    // Each run of other characters becomes one underscore: "past step, side panel" is saved as
    // "overlay_past_step_side_panel".
    p.save(QStringLiteral("overlay_%1").arg(QString::fromLatin1(r.name).replace(QRegularExpression("[^a-z]+"), "_")));
  };
  for (const Row& r : rows()) run(r);
}

namespace {

// The PATCH a dialog's "Saqlash" sends, from the server's log.
QString lastPatch() {
  QString path;
  for (const QJsonValue& v : gServer->log())
    if (v.toObject().value("method").toString() == "PATCH") path = v.toObject().value("path").toString();
  return path;
}

}  // namespace

// A dialog that saves stays open while its answer is held: Escape and a click
// on the barrier do nothing, and the outcome, a refusal included, shows in it.
TEST_F(OverlayScope, ASavingDialogStaysOpenUntilItsOutcomeShowsInIt) {
  struct Held {
    const char* name;
    QJsonObject fault;        // held until released; method and path are added
    bool closes;              // the save went through: the dialog closes itself
    QString shown;            // else its notice
  };
  // Both answers are tried in turn on the same Program. Each pass ends with the dialog closed, so
  // the next one can open it again from the page.
  const Held answers[] = {
      {"held success", {{"kind", "delay"}}, true, {}},
      {"held refusal",
       {{"kind", "answer"}, {"status", 409}, {"body", QJsonObject{{"statusCode", 409}, {"message", "Band qilingan"}}}},
       false, QStringLiteral("Band qilingan")},
  };
  // The two saving dialogs of the table above, as dialogs and as bottom sheets.
  for (const auto& [name, size] : {std::pair{"branch edit dialog", QSize(1280, 800)},
                                   std::pair{"branch edit dialog", QSize(480, 800)},
                                   std::pair{"assignment dialog", QSize(1280, 800)},
                                   std::pair{"assignment dialog", QSize(480, 800)}}) {
    // Only the way to open the dialog and the sign-in come from the row; the window size is taken
    // from this loop, so the row's form is not compared here.
    const Row* row = nullptr;
    for (const Row& r : rows())
      if (QString::fromLatin1(r.name) == QString::fromLatin1(name)) row = &r;
    ASSERT_NE(row, nullptr);
    SCOPED_TRACE(std::string(name) + " at " + std::to_string(size.width()));
    gServer->reset();
    Program p(size, row->phone, row->password, row->location);
    for (const Held& a : answers) {
      SCOPED_TRACE(a.name);
      ASSERT_NO_FATAL_FAILURE(row->open(p));
      ASSERT_TRUE(waitUntil([&] { return p.modal() != nullptr; })) << "nothing opened";
      // Becomes null when the overlay is destroyed, so closing can be observed without touching a
      // deleted widget.
      QPointer<AppModalOverlay> ov(p.modal());
      turns(10);
      QJsonObject fault = a.fault;
      fault.insert("method", "PATCH");
      // Far longer than the steps below need, so the answer is still held when they run; the
      // release further down ends it. The fault applies once, to the save alone.
      fault.insert("delayMs", 60000);
      fault.insert("times", 1);
      gServer->clearLog();
      AppButton* save = buttonIn(ov, QStringLiteral("Saqlash"));
      ASSERT_NE(save, nullptr);
      // The row each dialog is opened on: the demo branch, the newest student.
      QString path = QStringLiteral("/branches/b-chilonzor");
      // The fault must name the exact path, and for an assignment that depends on the student the
      // dialog was opened on.
      if (auto* d = ov->findChild<AssignDialog*>()) path = QStringLiteral("/students/") + d->studentId() + QStringLiteral("/assign");
      fault.insert("path", path);
      gServer->fault(fault);
      press(save);
      // The request has to reach the server first; before that, the dialog would not yet be
      // waiting for a held answer.
      ASSERT_TRUE(waitUntil([&] { return !lastPatch().isEmpty(); }));
      EXPECT_TRUE(save->options().busy);

      QTest::keyClick(ov, Qt::Key_Escape);
      turns(10);
      EXPECT_FALSE(ov.isNull()) << "Escape closed a saving dialog";
      EXPECT_EQ(p.modal(), ov.data());
      ASSERT_FALSE(ov.isNull());
      // The point must lie outside the dialog's surface, or the click would hit the dialog and
      // prove nothing about the barrier.
      ASSERT_FALSE(ov->surfaceGeometry().contains(QPoint(3, 3)));
      QTest::mouseClick(ov, Qt::LeftButton, {}, QPoint(3, 3));
      turns(10);
      EXPECT_FALSE(ov.isNull()) << "a barrier click closed a saving dialog";
      ASSERT_EQ(p.modal(), ov.data());
      // dismissTop runs first and ov is looked at afterwards. A true result alone is fine, as the
      // back key may be taken without closing anything; only true together with a vanished overlay
      // fails.
      EXPECT_FALSE(AppModal::dismissTop(p.window.get()) && ov.isNull()) << "the back key closed it";
      ASSERT_FALSE(ov.isNull());

      gServer->control("POST", "/faults/release");
      if (a.closes) {
        EXPECT_TRUE(waitUntil([&] { return ov.isNull(); })) << "the saved dialog closed itself";
      } else {
        NoticeBox* notice = nullptr;
        ASSERT_TRUE(waitUntil([&] {
          // save and the notices belong to the overlay, so this check comes before either is
          // touched. If the dialog has closed, the wait runs out and the test fails.
          if (ov.isNull()) return false;
          for (NoticeBox* n : ov->findChildren<NoticeBox*>())
            if (n->isVisible() && n->text() == a.shown) notice = n;
          // The notice alone is not enough: Escape is expected to work again below, so the save
          // must have ended too.
          return notice != nullptr && !save->options().busy;
        })) << "the refusal shows in the dialog";
        // isVisible stays true for a widget scrolled out of its area, while visibleRegion is empty
        // then, so this is what shows that the user can see the notice.
        EXPECT_TRUE(waitUntil([&] { return !notice->visibleRegion().isEmpty(); }))
            << "and is scrolled into view in a tall sheet";
        EXPECT_EQ(p.modal(), ov.data());
        p.save(QStringLiteral("saving_dialog_refused_%1_%2").arg(QString::fromLatin1(name).replace(u' ', u'_')).arg(size.width()));
        // Once the save has ended, Escape closes it again.
        QTest::keyClick(ov, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return ov.isNull(); }));
      }
      // Removes what is left of this fault, so the next answer starts with none set.
      gServer->control("DELETE", "/faults");
      turns(10);
    }
  }
}
