// The writes of the super admin, the teacher and the mentor, each answered
// with a success status whose body lacks a needed key and with a dropped
// connection (see write_failures.h).
#include "../content_admin/content_program.h"
#include "core/journal_repository.h"
#include "core/org_providers.h"
#include "screens/mentor/journals_section.h"
#include "screens/mentor/mentor_screen.h"
#include "screens/mentor/red_list_section.h"
#include "screens/super_admin/branches_section.h"
#include "screens/super_admin/step_form.h"
#include "screens/teacher/queue_section.h"
#include "screens/teacher/teacher_screen.h"
#include "server_suite.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/form_fields.h"
#include "write_failures.h"

#include <QtTest/QTest>

using namespace write_failures;

namespace {

// Compared with the desk's current() and passed to its select(), so it has to follow the position
// the desk gives to the branches.
constexpr int kBranchesSection = 4;

// Adds getters that go to the right section, wait for its data and find the widget anew. The case
// lambdas call them on every poll and store no pointer between steps, so a rebuilt section or a
// closed dialog does no harm.
struct Admin : Program {
  explicit Admin(QSize size) : Program(size) {}
  BranchesSection* branches() {
    // Switches only when another section is shown, so repeated calls leave the typed text alone.
    // With no desk the switch is skipped.
    if (desk() && desk()->current() != kBranchesSection) {
      desk()->select(kBranchesSection);
      turns(5);
    }
    BranchesSection* s = section<BranchesSection>();
    EXPECT_TRUE(waitUntil([&] { return loaded(branchListProvider); }));
    return s;
  }
  AppModalOverlay* modal() { return AppModal::top(window.get()); }
  // Null without a dialog and for a dialog of another kind; the branch edit case takes null to
  // mean that the save has closed it.
  EditBranchDialog* dialog() { return modal() ? modal()->findChild<EditBranchDialog*>() : nullptr; }
  // qobject_cast gives null for a form of another type as well as for none, so callers have one
  // check to make.
  StepForm* form() { return content() ? qobject_cast<StepForm*>(content()->form()) : nullptr; }
  QuestionsSection* bank() {
    QuestionsSection* q = questions();
    EXPECT_TRUE(waitUntil([&] { return loaded(questionPageProvider); }));
    return q;
  }
};

// Must name the same step as the path below, or the form would save to a path the case does not
// expect.
constexpr qint64 kStep = 12;
const QString kStepPath = QStringLiteral("/content/steps/12");

// Opens the step form on step 12 (once) and changes its title.
StepForm* editedStep(Admin& p, const QString& title) {
  StepForm* f = p.form();
  // A form already on step 12 is used again as it stands; opening it again would load the step
  // once more.
  if (!f || f->openedStep() != kStep) {
    p.content()->openForm(kStep);
    turns(3);
    // Asked for again, since the pointer from before the opening may be null or belong to another
    // step.
    f = p.form();
    EXPECT_NE(f, nullptr);
    if (!f) return nullptr;
  }
  // The title is typed only after loading and saving are over, so that a load still under way
  // cannot overwrite it.
  EXPECT_TRUE(waitUntil([&] { return !f->loading() && !f->saving(); }));
  f->titleField()->setText(title);
  return f;
}

std::vector<WriteCase<Admin>> adminCases() {
  const QString branchName = QStringLiteral("Sinov filiali");
  // Builds the two cases that save step 12; they differ in the button pressed and in the title.
  // Both count as usable when the draft button is enabled again.
  auto stepCase = [](const char* name, bool publish) {
    // Gives "Sinov sarlavha 1" for the draft and "Sinov sarlavha 2" for publishing. As both cases
    // share one form, the check for a kept title cannot pass on what the other case typed.
    const QString title = QStringLiteral("Sinov sarlavha %1").arg(publish ? 2 : 1);
    return WriteCase<Admin>{
        name, "PUT", [](Admin&) { return kStepPath; }, "stepId",
        [publish, title](Admin& p) {
          StepForm* f = editedStep(p, title);
          ASSERT_NE(f, nullptr);
          press(publish ? f->publishButton() : f->draftButton());
        },
        [](Admin& p) { return p.form() && !p.form()->saving() && p.form()->draftButton()->isEnabled(); },
        [](Admin& p) { return p.form() ? p.form()->errorText().value_or(QString()) : QString(); }, {},
        [title](Admin& p) { return p.form() && p.form()->titleField()->text() == title; }, {kSteps}};
  };
  return {
      {"branch create", "POST", [](Admin&) { return QStringLiteral("/branches"); }, "id",
       [branchName](Admin& p) {
         // Fills all fields on every run, since a success is expected to empty the form while a
         // failure keeps it.
         BranchesSection* s = p.branches();
         s->nameField()->setText(branchName);
         s->districtField()->setText(QStringLiteral("Markaz"));
         s->regionField()->setText(QStringLiteral("Toshkent"));
         s->feeField()->setText(QStringLiteral("400000"));
         s->submit();
       },
       [](Admin& p) { return !p.branches()->busy() && p.branches()->submitButton()->isEnabled(); },
       [](Admin& p) { return p.branches()->errorText().value_or(p.branches()->successText().value_or(QString())); },
       kIncompleteText,
       [branchName](Admin& p) { return p.branches()->nameField()->text() == branchName; }, {"/branches"}, {},
       kDroppedText, [](Admin& p) { return p.branches()->nameField()->text().isEmpty(); }},
      {"branch edit", "PATCH", [](Admin&) { return QStringLiteral("/branches/b-chilonzor"); }, "id",
       [](Admin& p) {
         // Called for its switch and wait, so that the list read next is there.
         p.branches();
         const auto list = p.value(branchListProvider);
         ASSERT_TRUE(list.has_value());
         // Passes the whole row to the dialog. If the id is not in the list nothing opens, and the
         // wait below reports it.
         for (const BranchRow& b : *list)
           if (b.id == QStringLiteral("b-chilonzor")) p.branches()->openEdit(b);
         ASSERT_TRUE(waitUntil([&] { return p.dialog() != nullptr; }));
         p.dialog()->nameField()->setText(QStringLiteral("Chilonzor yangi"));
         p.dialog()->save();
       },
       // A success head is a save: the dialog closes as after one.
       [](Admin& p) { return !p.dialog() || (!p.dialog()->saving() && p.dialog()->cancelButton()->isEnabled()); },
       [](Admin& p) { return p.dialog() ? p.dialog()->errorText().value_or(QString()) : QStringLiteral("saved"); },
       QStringLiteral("saved"),
       [](Admin& p) { return p.dialog() && p.dialog()->nameField()->text() == QStringLiteral("Chilonzor yangi"); },
       {"/branches"},
       [](Admin& p) {
         // A failed save leaves the dialog open; it is closed here so that the next case finds no
         // overlay.
         if (p.dialog()) press(p.dialog()->cancelButton());
         EXPECT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));
       }},
      stepCase("step save", false),
      stepCase("step publish", true),
      // A question's add and delete read nothing from their answers.
      {"question add", "POST", [](Admin&) { return kQuestions; }, "",
       [](Admin& p) {
         // The form is filled again each time. The prompt is the field compared afterwards, so its
         // text must stay the same in both places.
         QuestionsSection* q = p.bank();
         q->stepField()->setText(QStringLiteral("40"));
         q->promptField()->setText(QStringLiteral("«forty» — o'zbekchasi?"));
         q->answerField()->setText(QStringLiteral("qirq"));
         q->add();
       },
       [](Admin& p) { return !p.bank()->busy() && p.bank()->addButton()->isEnabled(); },
       [](Admin& p) { return p.bank()->errorText().value_or(p.bank()->messageText().value_or(QString())); },
       QStringLiteral("Savol qo'shildi"),
       [](Admin& p) { return p.bank()->promptField()->text() == QStringLiteral("«forty» — o'zbekchasi?"); },
       {kQuestions}},
      {"question delete", "DELETE",
       [](Admin& p) {
         p.bank();
         const auto page = p.value(questionPageProvider);
         // Without a question the path is empty. The action below takes the first item again, so
         // both mean the same question while the page stays as it is.
         return page && !page->items.isEmpty() ? kQuestions + "/" + page->items.first().id : QString();
       },
       "",
       [](Admin& p) { p.bank()->remove(p.value(questionPageProvider)->items.first()); },
       [](Admin& p) { return !p.bank()->busy(); },
       [](Admin& p) { return p.bank()->errorText().value_or(p.bank()->messageText().value_or(QString())); },
       QStringLiteral("Savol o'chirildi"), {}, {kQuestions}},
      {"question regenerate", "POST", [](Admin&) { return QStringLiteral("/content/generate-questions"); }, "",
       [](Admin& p) { p.bank()->regenerate(); },
       [](Admin& p) { return !p.bank()->busy() && p.bank()->regenerateButton()->isEnabled(); },
       [](Admin& p) { return p.bank()->errorText().value_or(QString()); }, {}, {}, {kQuestions}},
  };
}

// Signs in and waits for the approve button of s-2 while being built, so a case can click at once.
struct Teacher : ProgramHarness {
  explicit Teacher(LocalServer& s) : ProgramHarness(s, QSize(1280, 800)) {
    signIn(QStringLiteral("900000003"), QStringLiteral("teacher123"), QStringLiteral("/teacher"));
    EXPECT_TRUE(waitUntil([&] { return find<AppButton>(QStringLiteral("approve:s-2")) != nullptr; }));
  }
  TeacherQueueSection* queue() { return window->findChild<TeacherQueueSection*>(); }
};

// Signs in like Teacher, but in a narrow window, and is ready once the talk button of s-2 is
// there. The two getters below move between sections 0 and 1.
struct Mentor : ProgramHarness {
  explicit Mentor(LocalServer& s) : ProgramHarness(s, QSize(480, 900)) {
    signIn(QStringLiteral("900000004"), QStringLiteral("mentor123"), QStringLiteral("/mentor"));
    EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("talk:s-2")) != nullptr; }));
  }
  MentorScreen* desk() { return pageAs<MentorScreen>(); }
  MentorRedListSection* redList() {
    // Changes the section only when needed and then waits for a widget that belongs to it; calls
    // made while polling thus stay where they are.
    if (desk()->current() != 0) {
      desk()->select(0);
      EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("talk:s-2")) != nullptr; }));
    }
    return window->findChild<MentorRedListSection*>();
  }
  MentorJournalsSection* journals() {
    // Same pattern for the journals, with the note button of s-2 as the sign that the section has
    // arrived.
    if (desk()->current() != 1) {
      desk()->select(1);
      EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("notePrimary:s-2")) != nullptr; }));
    }
    return window->findChild<MentorJournalsSection*>();
  }
};

// Typed into the editor and compared with it afterwards, so both sides share one constant.
const QString kNote = QStringLiteral("Bugun faol edingiz");

}  // namespace

class StaffWrites : public ServerSuite {
 protected:
  // Runs before each test: the reset keeps one test's writes and faults from reaching the next,
  // and gServer is set before the body builds an Admin, which is given no server, unlike Teacher
  // and Mentor.
  void SetUp() override {
    gServer = &server();
    server().reset();
  }
};

TEST_F(StaffWrites, EverySuperAdminWriteEndsUsableAndSaysWhy) {
  // One program serves all the cases, so each starts from the section and form state the one
  // before has left.
  Admin p(QSize(1280, 860));
  runCases(server(), p, adminCases());
}

TEST_F(StaffWrites, TheTeachersApprovalAndTheMentorsWritesEndUsableAndSayWhy) {
  {
    // Lives in a scope of its own, so the teacher's window is gone before the mentor signs in.
    Teacher t(server());
    runCases(server(), t,
             std::vector<WriteCase<Teacher>>{
                 {"approve", "POST", [](Teacher&) { return QStringLiteral("/progress/approve"); }, "",
                  [](Teacher& t) { click(t.find<AppButton>(QStringLiteral("approve:s-2"))); },
                  [](Teacher& t) {
                    // The button may be gone once the approval is through, so a missing one counts
                    // as usable; one that is still there must not be busy.
                    AppButton* b = t.find<AppButton>(QStringLiteral("approve:s-2"));
                    return !t.queue()->busyStudent() && (!b || !b->options().busy);
                  },
                  [](Teacher& t) { return snackText(t.window.get()); }, {}, {}, {"/progress/queue"}},
             });
  }
  Mentor m(server());
  runCases(server(), m,
           std::vector<WriteCase<Mentor>>{
               {"talk mark", "POST", [](Mentor&) { return QStringLiteral("/mentor/talk"); }, "",
                [](Mentor& m) {
                  // Called to bring the red list up; the button is then searched for in the whole
                  // window.
                  m.redList();
                  click(m.find(QStringLiteral("talk:s-2")));
                },
                [](Mentor& m) { return !m.redList()->busyId(); },
                [](Mentor& m) { return m.redList()->error().value_or(QString()); }, {}, {}, {"/mentor/red-list"}},
               {"mentor note", "PUT", [](Mentor&) { return QStringLiteral("/journal/note"); }, "",
                [](Mentor& m) {
                  MentorJournalsSection* j = m.journals();
                  // The same button opens the editor and, once it is open, sends the note. After a
                  // failed write the editor may still be open, and without this check the click
                  // would send the old text instead of opening anything.
                  if (!j->editor(QStringLiteral("s-2"))) click(m.find(QStringLiteral("notePrimary:s-2")));
                  NoteEditor* ed = j->editor(QStringLiteral("s-2"));
                  ASSERT_NE(ed, nullptr);
                  ed->setPlainText(kNote);
                  // With the editor open, this second use of the button sends the note.
                  click(m.find(QStringLiteral("notePrimary:s-2")));
                },
                [](Mentor& m) { return !m.journals()->sendingId(); },
                [](Mentor& m) { return m.journals()->error().value_or(QString()); }, {},
                [](Mentor& m) {
                  NoteEditor* ed = m.journals()->editor(QStringLiteral("s-2"));
                  // A closed editor counts as text not kept, and the null check comes before the
                  // comparison.
                  return ed && ed->toPlainText() == kNote;
                },
                {"/journal/students"}},
           });
}
