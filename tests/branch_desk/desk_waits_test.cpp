// The desk while the server holds a request (the "delay" fault): a new
// password still reaches the admin who asked for it, whatever happened to
// the table meanwhile, and never anyone else or any log; and leaving a
// section or closing the window during each held request, or with each
// dialog open, leaves nothing behind that could crash (run under ASan/UBSan).
#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>

#include "core/finance_providers.h"
#include "core/org_providers.h"
#include "core/progress_repository.h"
#include "desk_program.h"
#include "screens/branch_admin/assign_dialog.h"
#include "screens/branch_admin/dashboard_section.h"
#include "screens/branch_admin/enroll_section.h"
#include "screens/branch_admin/red_list_section.h"
#include "screens/branch_admin/staff_section.h"
#include "widgets/app_text.h"
#include "widgets/form_fields.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"

using namespace desk_test;

namespace {

// Every message of the process while it lives, with every zarvek category's
// debug output on (Qt's own categories keep their defaults).
class Captured {
 public:
  Captured() {
    self() = this;
    QLoggingCategory::setFilterRules(QStringLiteral("zarvek.*.debug=true"));
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
      if (self()) self()->lines_ << m;
    });
  }
  ~Captured() {
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QString());
    self() = nullptr;
  }
  bool mentions(const QString& s) const {
    for (const QString& l : lines_)
      if (l.contains(s)) {
        std::cerr << "seen in: " << l.toStdString() << "\n";
        return true;
      }
    return false;
  }
  int size() const { return int(lines_.size()); }

 private:
  static Captured*& self() {
    static Captured* c = nullptr;
    return c;
  }
  QtMessageHandler previous_ = nullptr;
  QStringList lines_;
};

TemporaryPasswordCard* passwordCard(Program& p) {
  AppModalOverlay* m = p.modal();
  return m ? m->findChild<TemporaryPasswordCard*>() : nullptr;
}

// Presses "Parol" on the account's row and confirms.
void askNewPassword(Program& p, StaffSection* s, const StaffUser& u) {
  QWidget* actions = findInList(s->list(), QStringLiteral("actions:") + u.id);
  ASSERT_NE(actions, nullptr);
  press(buttonIn(actions, QStringLiteral("Parol")));
  ASSERT_NE(p.modal(), nullptr);
  press(buttonIn(p.modal(), QStringLiteral("Yangi parol berish")));
}

}  // namespace

using DeskWaits = DeskTest;

TEST_F(DeskWaits, NewPasswordOutlivesTheTable) {
  Captured log;
  Program p(QSize(1280, 860));
  StaffSection* s = p.open<StaffSection>(staff);
  ASSERT_TRUE(waitUntil([&] { return p.held(staffListProvider).has_value(); }));
  turns(10);
  const StaffUser teacher = *p.staffNamed(QStringLiteral("Ustoz Ikkinchi"));
  const StaffUser mentor = *p.staffNamed(QStringLiteral("Mentor Demo"));
  hold("POST", "/users/" + teacher.id + "/reset-password", 30000);
  server()->clearLog();
  askNewPassword(p, s, teacher);
  ASSERT_TRUE(waitUntil([&] { return count("POST", "/users/" + teacher.id + "/reset-password") == 1; }));
  EXPECT_EQ(p.modal(), nullptr);

  // (a) the list is pulled: the rebuilt row stays disabled.
  awaitTask(s->refreshable()->refresh());
  turns(10);
  QWidget* row = findInList(s->list(), QStringLiteral("actions:") + teacher.id);
  ASSERT_NE(row, nullptr);
  for (AppButton* b : row->findChildren<AppButton*>()) EXPECT_TRUE(b->isDisabled()) << b->options().label.toStdString();
  EXPECT_TRUE(buttonIn(row, QStringLiteral("Parol"))->options().busy);

  // (b) another row is closed meanwhile.
  QWidget* other = findInList(s->list(), QStringLiteral("actions:") + mentor.id);
  ASSERT_NE(other, nullptr);
  press(buttonIn(other, QStringLiteral("Yopish")));
  press(buttonIn(p.modal(), QStringLiteral("Yopish")));
  ASSERT_TRUE(waitUntil([&] { return count("PATCH", "/users/" + mentor.id) == 1; }));

  // (c) and the admin goes to another section.
  p.desk()->select(dashboard);
  turns(10);
  server()->control("POST", "/faults/release");
  ASSERT_TRUE(waitUntil([&] { return passwordCard(p) != nullptr; }, 5000)) << "the dialog comes anyway";
  const QString password = passwordCard(p)->passwordText()->text();
  EXPECT_GE(password.size(), 8);
  EXPECT_NE(p.section<DashboardSection>(), nullptr);
  press(buttonIn(p.modal(), QStringLiteral("Yopish")));
  ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));
  turns(10);
  EXPECT_GT(log.size(), 0) << "the handler saw the program's output";
  EXPECT_FALSE(log.mentions(password)) << "the password reached a log line";
}

TEST_F(DeskWaits, SignOutDropsTheNewPassword) {
  Program p(QSize(1280, 860));
  StaffSection* s = p.open<StaffSection>(staff);
  ASSERT_TRUE(waitUntil([&] { return p.held(staffListProvider).has_value(); }));
  turns(10);
  const StaffUser teacher = *p.staffNamed(QStringLiteral("Ustoz Ikkinchi"));
  hold("POST", "/users/" + teacher.id + "/reset-password", 30000);
  server()->clearLog();
  askNewPassword(p, s, teacher);
  ASSERT_TRUE(waitUntil([&] { return count("POST", "/users/" + teacher.id + "/reset-password") == 1; }));
  p.logout();
  p.signInAsAdmin();  // the next user of this window
  // The new password arrives for the one who signed out.
  server()->control("POST", "/faults/release");
  QTest::qWait(100);
  turns(20);
  EXPECT_EQ(passwordCard(p), nullptr);
  EXPECT_EQ(p.modal(), nullptr);
}

// Part 0 leaves each section in one window; parts 1-3 close the window on
// one group of held requests each. The parts run apart, so side by side.
class DeskWaitsLeaving : public DeskWaits, public ::testing::WithParamInterface<int> {};

TEST_P(DeskWaitsLeaving, DuringEachHeldRequest) {
  const int part = GetParam();
  struct Row {
    const char* name;
    QString method;
    QString path;  // "{teacher}" stands for the demo teacher's id, "{student}" for a listed student's
    Section section;
    std::function<void(Program&, const QString& teacherId, const StudentRow& student)> start;
    const char* account = "Ustoz Ikkinchi";  // the staff row acted on
  };
  auto invalidate = [](auto provider) {
    return [provider](Program& p, const QString&, const StudentRow&) { p.container().invalidate(provider); };
  };
  auto rowButton = [](Program& p, const QString& id, QStringList labels) -> AppButton* {
    QWidget* a = findInList(p.section<StaffSection>()->list(), QStringLiteral("actions:") + id);
    for (const QString& l : labels)
      if (AppButton* b = buttonIn(a, l)) return b;
    return nullptr;
  };
  const std::vector<Row> rows{
      {"overview", "GET", "/stats/overview", dashboard, invalidate(branchOverviewProvider)},
      {"unpaid", "GET", "/payments/unpaid", dashboard, invalidate(unpaidProvider)},
      {"red list", "GET", "/stats/red-list", redList, invalidate(redListProvider)},
      {"students", "GET", "/students", enroll, invalidate(studentListProvider)},
      {"options", "GET", "/students/assignable", enroll, invalidate(assignableProvider)},
      {"staff", "GET", "/users", staff, invalidate(staffListProvider)},
      {"enrol", "POST", "/students", enroll,
       [](Program& p, const QString&, const StudentRow&) {
         auto* e = p.section<EnrollSection>();
         e->nameField()->setText(QStringLiteral("Kutilgan O'quvchi"));
         e->phoneField()->setText(QStringLiteral("907778899"));
         e->passwordField()->setText(QStringLiteral("parol1234"));
         e->submit();
       }},
      {"assign", "PATCH", "/students/{student}/assign", enroll,
       [](Program& p, const QString&, const StudentRow& st) {
         p.section<EnrollSection>()->openAssign(st);
         turns(10);
         p.modal()->findChild<AssignDialog*>()->save();
       }},
      {"create staff", "POST", "/users", staff,
       [](Program& p, const QString&, const StudentRow&) {
         auto* s = p.section<StaffSection>();
         s->nameField()->setText(QStringLiteral("Kutilgan Xodim"));
         s->phoneField()->setText(QStringLiteral("907778800"));
         s->passwordField()->setText(QStringLiteral("parol1234"));
         s->submit();
       }},
      {"close or restore", "PATCH", "/users/{teacher}", staff,
       [rowButton](Program& p, const QString& id, const StudentRow&) {
         press(rowButton(p, id, {QStringLiteral("Yopish"), QStringLiteral("Tiklash")}));
         if (p.modal()) press(buttonIn(p.modal(), QStringLiteral("Yopish")));
       }},
      {"new password", "POST", "/users/{teacher}/reset-password", staff,
       [rowButton](Program& p, const QString& id, const StudentRow&) {
         press(rowButton(p, id, {QStringLiteral("Parol")}));
         press(buttonIn(p.modal(), QStringLiteral("Yangi parol berish")));
       },
       "Ustoz Demo"},
  };
  // Starts a row's request under a hold of ms and waits until the server has it.
  auto startHeld = [](Program& p, const Row& r, int ms) {
    p.open<QWidget>(r.section);
    EXPECT_TRUE(waitUntil([&] { return r.section != staff || p.held(staffListProvider).has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return r.section != enroll || p.held(studentListProvider).has_value(); }));
    turns(10);
    QString teacherId;
    if (r.section == staff) teacherId = p.staffNamed(QString::fromUtf8(r.account))->id;
    StudentRow student;
    if (r.section == enroll) student = p.held(studentListProvider)->items.first();
    QString path = r.path;
    path.replace(QStringLiteral("{teacher}"), teacherId).replace(QStringLiteral("{student}"), student.id);
    hold(r.method, path, ms);
    const int before = count(r.method, path);
    r.start(p, teacherId, student);
    EXPECT_TRUE(waitUntil([&] { return count(r.method, path) > before; })) << path.toStdString();
  };

  // Each request held while its section is left (one window for all).
  if (part == 0) {
    auto p = std::make_unique<Program>(QSize(1280, 860));
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + ": section left");
      startHeld(*p, r, 30000);
      if (AppModalOverlay* m = p->modal()) m->dismiss();
      p->desk()->select(r.section == expenses ? int(dashboard) : int(expenses));
      turns(5);
      // The answer arrives with its section gone.
      server()->control("POST", "/faults/release");
      QTest::qWait(100);
      turns(10);
      ASSERT_NE(p->screen(), nullptr);
      // A new password that came meanwhile is shown; it is closed here.
      if (AppModalOverlay* m = p->modal()) m->dismiss();
      turns(5);
    }
  }

  // The window closed while the requests of a group are all held.
  const std::vector<std::vector<size_t>> groups{{0, 1, 2, 3, 4, 5}, {6, 7}, {8, 9, 10}};
  if (part > 0) {
    const auto& group = groups[size_t(part - 1)];
    server()->reset();
    auto p = std::make_unique<Program>(QSize(1280, 860));
    for (size_t i : group) {
      SCOPED_TRACE(std::string(rows[i].name) + ": window closed");
      // Short enough that a later row of the group finds the list it needs.
      startHeld(*p, rows[i], 1500);
      if (i == 7) {
        // The assignment dialog stays open over the enrolment in flight.
        ASSERT_NE(p->modal(), nullptr);
      }
    }
    p.reset();
    // The held answers go out with the window gone.
    server()->control("POST", "/faults/release");
    QTest::qWait(100);
    turns(10);
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, DeskWaitsLeaving, ::testing::Range(0, 4));

TEST_F(DeskWaits, WindowClosedWithEachDialogOpen) {
  struct Row {
    const char* name;
    Section section;
    std::function<void(Program&)> open;
  };
  const std::vector<Row> rows{
      {"assignment", enroll,
       [](Program& p) {
         p.section<EnrollSection>()->openAssign(p.held(studentListProvider)->items.first());
       }},
      {"close question", staff,
       [](Program& p) {
         const StaffUser u = *p.staffNamed(QStringLiteral("Mentor Demo"));
         press(buttonIn(findInList(p.section<StaffSection>()->list(), "actions:" + u.id), QStringLiteral("Yopish")));
       }},
      {"new password", staff,
       [](Program& p) {
         const StaffUser u = *p.staffNamed(QStringLiteral("Ustoz Ikkinchi"));
         press(buttonIn(findInList(p.section<StaffSection>()->list(), "actions:" + u.id), QStringLiteral("Parol")));
         press(buttonIn(p.modal(), QStringLiteral("Yangi parol berish")));
         waitUntil([&] { return passwordCard(p) != nullptr; });
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    server()->reset();
    auto p = std::make_unique<Program>(QSize(1280, 860));
    p->open<QWidget>(r.section);
    ASSERT_TRUE(waitUntil([&] {
      return r.section == staff ? p->held(staffListProvider).has_value() : p->held(studentListProvider).has_value();
    }));
    turns(10);
    r.open(*p);
    turns(10);
    ASSERT_NE(p->modal(), nullptr);
    p.reset();
    turns(10);
  }
}
