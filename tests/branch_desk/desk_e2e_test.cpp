// The branch-admin desk end to end as the demo branch admin: the badges and
// the jumps to payments, enrolment and the assignment dialog, staff accounts
// and a new password. The server's request log is the truth of what was sent.
#include <QtGui/QClipboard>
#include <QtWidgets/QComboBox>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include "core/finance_providers.h"
#include "core/formatting.h"
#include "core/org_providers.h"
#include "core/progress_repository.h"
#include "core/app_clock.h"
#include "desk_program.h"
#include "screens/branch_admin/desk_parts.h"
#include "screens/branch_admin/assign_dialog.h"
#include "screens/branch_admin/dashboard_section.h"
#include "screens/branch_admin/enroll_section.h"
#include "screens/branch_admin/payments_section.h"
#include "screens/branch_admin/period_switcher.h"
#include "screens/branch_admin/red_list_section.h"
#include "screens/branch_admin/staff_section.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"
#include "widgets/snack_bar.h"

using namespace desk_test;

namespace {

// Whether the phone and password sign in (a fresh connection, no session).
bool signsIn(const QString& phone, const QString& password) {
  // Uses a network manager of its own, so neither the app's token nor its open connections play a
  // part and the answer depends on the phone and password alone.
  QNetworkAccessManager nam;
  QNetworkRequest req(QUrl(server()->apiBase() + QStringLiteral("/auth/login")));
  req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  const QJsonObject body{{"phone", phone}, {"password", password}, {"device", "test"}};
  QNetworkReply* reply = nam.post(req, QJsonDocument(body).toJson());
  waitUntil([&] { return reply->isFinished(); });
  // Without an HTTP answer the attribute is empty and reads as 0, so a failed connection counts as
  // not signed in.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  return status == 200;
}

}  // namespace

using DeskE2E = DeskTest;

TEST_F(DeskE2E, BadgesAndJumpsToPayments) {
  Program p(QSize(1280, 860));
  ASSERT_NE(p.section<DashboardSection>(), nullptr) << "the desk opens on Boshqaruv";
  // The badges are made from these two lists, so both must have arrived; the turns after it let
  // the menu take them up.
  ASSERT_TRUE(waitUntil([&] { return p.held(unpaidProvider) && p.held(redListProvider); }));
  turns(5);
  // The badge shows the total the server reports, not the number of rows held, because the unpaid
  // list comes in pages.
  const qint64 unpaid = p.held(unpaidProvider)->total;
  const qint64 red = p.held(redListProvider)->size();
  ASSERT_GT(unpaid, 0) << "the demo month has unpaid students";
  ASSERT_GT(red, 0);
  EXPECT_EQ(p.badge(payments), QString::number(unpaid));
  EXPECT_EQ(p.badge(redList), QString::number(red));
  // A section without a count has no badge at all, which differs from a badge reading 0.
  for (Section s : {dashboard, expenses, enroll, staff}) EXPECT_FALSE(p.badge(s).has_value()) << int(s);
  ASSERT_TRUE(waitUntil([&] { return p.held(branchOverviewProvider).has_value(); }));
  p.save(QStringLiteral("dashboard_1280"));

  // A reminder opens payments, and again after going back to the dashboard.
  const QString first = p.held(unpaidProvider)->items.first().studentId;
  // The second round starts from a dashboard built anew, which shows that the jump works again and
  // not just for the section that was there at the start.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    p.desk()->select(dashboard);
    turns(10);
    DashboardSection* d = p.section<DashboardSection>();
    ASSERT_NE(d, nullptr);
    QWidget* row = findInList(d->list(), QStringLiteral("reminder:") + first);
    ASSERT_NE(row, nullptr);
    // Tells below whether the section was deleted. The deletion has to wait until the click has
    // been handled, as the clicked row belongs to the section being left; the turns after the
    // click give it time.
    QPointer<DashboardSection> left(d);
    click(row);  // the click inside the dashboard switches away from it
    turns(10);
    EXPECT_EQ(p.desk()->current(), int(payments));
    EXPECT_TRUE(left.isNull()) << "gone once the click was handled";
  }

  // The red list's link.
  RedListSection* r = p.open<RedListSection>(redList);
  ASSERT_NE(r, nullptr);
  turns(10);
  p.save(QStringLiteral("red_list_1280"));
  auto* link = findInList<PaymentsLink>(r->list(), QStringLiteral("paymentsLink"));
  ASSERT_NE(link, nullptr);
  // The click goes to the widget inside the focus ring, where the link takes its input.
  click(link->findChild<FocusRing*>()->child());
  EXPECT_EQ(p.desk()->current(), int(payments));

  // Another month on payments moves the unpaid badge to that month's total.
  PaymentsSection* pay = p.section<PaymentsSection>();
  ASSERT_NE(pay, nullptr);
  // Opened just now: the bar moves only once the overview has told it the month.
  ASSERT_TRUE(waitUntil([&] { return monthKnown(pay->switcher()); }));
  server()->clearLog();
  pay->switcher()->shift(-1);
  // Both conditions are needed: before the request goes out, the list of the old month may still
  // be held, and its presence alone would end the wait too early.
  ASSERT_TRUE(waitUntil([&] { return count("GET", "/payments/unpaid") > 0 && p.held(unpaidProvider).has_value(); }, 3000));
  const QJsonObject q = server()->lastQuery("GET", "/payments/unpaid");
  EXPECT_TRUE(q.contains("month")) << "the unpaid list follows the month";
  const qint64 earlier = p.held(unpaidProvider)->total;
  turns(5);
  // Goes through deskBadge because, unlike the counts above, this total was not checked to be more
  // than zero.
  EXPECT_EQ(p.badge(payments), deskBadge(earlier));
  // If both months had the same total, a badge that never moved would pass the check before this
  // one.
  EXPECT_NE(earlier, unpaid) << "the demo's previous month has another count";
  p.save(QStringLiteral("payments_badge_1280"));
}

// Takes the form through three submissions: one stopped by its own checks, one accepted and one
// refused by the server. After each it checks what was sent and what the form keeps.
TEST_F(DeskE2E, EnrolAStudent) {
  Program p(QSize(1280, 860));
  EnrollSection* e = p.open<EnrollSection>(enroll);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.held(studentListProvider) && p.held(assignableProvider); }));
  turns(10);
  p.save(QStringLiteral("enroll_1280"));
  // A copy of the options, because the provider fetches them again after the save while the checks
  // below still need the ids chosen here.
  const AssignableOptions options = *p.held(assignableProvider);
  // The form below picks the first of each list, so none of them may be empty.
  ASSERT_FALSE(options.teachers.isEmpty());
  ASSERT_FALSE(options.mentors.isEmpty());
  ASSERT_FALSE(options.teamLeads.isEmpty());

  // Bad input: the field messages, nothing sent, nothing lost.
  e->nameField()->setText(QStringLiteral("ab"));
  // Ten characters with the blanks but seven without, and it is refused: the length is judged
  // without the outer blanks. The good form below sends its blanks all the same.
  e->passwordField()->setText(QStringLiteral(" 1234567  "));
  server()->clearLog();
  e->submit();
  turns(5);
  EXPECT_EQ(e->nameField()->errorText(), QStringLiteral("F.I.Sh to'liq yozilsin"));
  EXPECT_EQ(e->passwordField()->errorText(), QStringLiteral("Parol kamida 8 belgi"));
  EXPECT_EQ(e->phoneField()->errorText(), QStringLiteral("Telefon raqamini kiriting"));
  // Counted after the turns, so a request sent by mistake would have had time to show up in the
  // log.
  EXPECT_EQ(count("POST", "/students"), 0);
  EXPECT_EQ(e->nameField()->text(), QStringLiteral("ab"));

  // A good form: every field as typed or chosen.
  e->nameField()->setText(QStringLiteral("Yangi O'quvchi Test"));
  // Nine digits without the country code; the form adds +998, so +998977001122 is sent and shown
  // as the login.
  e->phoneField()->setText(QStringLiteral("977001122"));
  e->passwordField()->setText(QStringLiteral(" parol123 "));
  // Unlike the 5 the form goes back to, so a grade that was not passed on would show in the body.
  e->setGrade(7);
  e->teacherField()->choose(options.teachers.first().id);
  e->mentorField()->choose(options.mentors.first().id);
  e->teamLeadField()->choose(options.teamLeads.first().id);
  // Yesterday differs from the preset date, today in Tashkent, so the body proves that the choice
  // was used.
  e->dateField()->pickYesterday();
  turns();
  EXPECT_EQ(e->arrival(), tashkentToday().date().addDays(-1));
  server()->clearLog();
  e->submit();
  // Waiting for the end of busy as well makes sure that the save is complete before the form is
  // examined.
  ASSERT_TRUE(waitUntil([&] { return e->createdText().has_value() && !e->busy(); }))
      << e->errorText().value_or("no error").toStdString() << " " << e->phoneField()->errorText().value_or("").toStdString();
  const QJsonObject body = server()->lastBody("POST", "/students");
  EXPECT_EQ(body.value("fullName").toString(), QStringLiteral("Yangi O'quvchi Test"));
  EXPECT_EQ(body.value("phone").toString(), QStringLiteral("+998977001122"));
  EXPECT_EQ(body.value("password").toString(), QStringLiteral(" parol123 ")) << "sent as typed";
  EXPECT_EQ(body.value("grade").toInt(), 7);
  EXPECT_EQ(body.value("enrolledAt").toString(), toCalendarString(tashkentToday().date().addDays(-1)));
  EXPECT_EQ(body.value("teacherId").toString(), options.teachers.first().id);
  EXPECT_EQ(body.value("mentorId").toString(), options.mentors.first().id);
  EXPECT_EQ(body.value("teamLeadId").toString(), options.teamLeads.first().id);
  EXPECT_FALSE(body.contains("isTeamLead")) << "the mode switched off is not sent";
  EXPECT_EQ(*e->createdText(), QStringLiteral("Yangi O'quvchi Test qabul qilindi · login: +998977001122"));
  ASSERT_TRUE(waitUntil([&] { return count("GET", "/students") > 0 && count("GET", "/students/assignable") > 0; }))
      << "the table and the options are fetched again";

  // The form is reset, except for the teacher and the mentor.
  EXPECT_EQ(e->nameField()->text(), QString());
  EXPECT_EQ(e->phoneField()->text(), QString());
  EXPECT_EQ(e->passwordField()->text(), QString());
  EXPECT_EQ(e->grade(), 5);
  EXPECT_EQ(e->arrival(), tashkentToday().date());
  // These two stay chosen after a save, so several students of one teacher and mentor can be
  // entered in a row.
  EXPECT_EQ(e->teacherId(), options.teachers.first().id);
  EXPECT_EQ(e->mentorId(), options.mentors.first().id);
  EXPECT_FALSE(e->teamLeadId().has_value());
  EXPECT_FALSE(e->teamLeadMode());
  ASSERT_TRUE(waitUntil([&] { return p.held(studentListProvider).has_value(); }));
  turns(10);
  p.save(QStringLiteral("enroll_done_1280"));

  // The mode switched on goes as true; a refusal keeps what was typed.
  e->nameField()->setText(QStringLiteral("Ikkinchi Test"));
  // The same number as the student just created, so the refusal comes from the server's own check
  // and needs no injected fault.
  e->phoneField()->setText(QStringLiteral("977001122"));
  e->passwordField()->setText(QStringLiteral("parol1234"));
  e->modeField()->toggle();
  server()->clearLog();
  e->submit();
  ASSERT_TRUE(waitUntil([&] { return e->errorText().has_value() && !e->busy(); }));
  EXPECT_EQ(*e->errorText(), QStringLiteral("Bu telefon raqami band"));
  // A missing key would read as false here, so this also proves that the field was sent.
  EXPECT_TRUE(server()->lastBody("POST", "/students").value("isTeamLead").toBool());
  EXPECT_EQ(e->nameField()->text(), QStringLiteral("Ikkinchi Test"));
  EXPECT_TRUE(e->teamLeadMode());
  // The success text of the first student must go, or the form would show a success and an error
  // together.
  EXPECT_FALSE(e->createdText().has_value());
}

// Opens the dialog for a student whose teacher is no longer among the options. The rule at stake
// is that saving must not remove an assignment the user did not touch.
TEST_F(DeskE2E, AssignmentDialog) {
  Program p(QSize(1280, 860));
  EnrollSection* e = p.open<EnrollSection>(enroll);
  ASSERT_TRUE(waitUntil([&] { return p.held(studentListProvider) && p.held(assignableProvider); }));
  turns(10);
  const AssignableOptions options = *p.held(assignableProvider);
  // A student with a teacher and a mentor, who is a team lead: offered in the list.
  std::optional<StudentRow> student;
  // Kept in a local so that the rows stay alive during the loop. When several students fit, the
  // last one is used.
  const Paged<StudentRow> listed = *p.held(studentListProvider);
  for (const StudentRow& s : listed.items)
    if (s.teacher && s.mentor && s.isTeamLead) student = s;
  ASSERT_TRUE(student.has_value()) << "the demo has a team lead with teacher and mentor";

  // The options lose the student's teacher (closed meanwhile, say).
  AssignableOptions without = options;
  QJsonArray teachers, mentors, leads;
  // Rebuilds the server's answer from the real options, with the student's teacher as the one
  // entry left out.
  for (const NamedRef& r : options.teachers)
    if (r.id != student->teacher->id) teachers.append(QJsonObject{{"id", r.id}, {"fullName", r.fullName}});
  for (const NamedRef& r : options.mentors) mentors.append(QJsonObject{{"id", r.id}, {"fullName", r.fullName}});
  for (const NamedRef& r : options.teamLeads) leads.append(QJsonObject{{"id", r.id}, {"fullName", r.fullName}});
  inject("GET", "/students/assignable", {{"teachers", teachers}, {"mentors", mentors}, {"teamLeads", leads}});
  // The options are already held, so without this the changed answer would not be asked for.
  p.container().invalidate(assignableProvider);
  // Waits for the shorter list; the old options may still be held for a moment and have one
  // teacher more.
  ASSERT_TRUE(waitUntil([&] { return p.held(assignableProvider) && p.held(assignableProvider)->teachers.size() == teachers.size(); }));
  turns(10);

  // Looks the button up anew on each call, because a reload of the table can replace it. A missing
  // button or dialog gives null, which the callers assert, so the test fails there and does not
  // crash.
  auto openDialog = [&]() -> AssignDialog* {
    AppButton* b = findInList<AppButton>(e->list(), QStringLiteral("assign:") + student->id);
    if (!b) return nullptr;
    press(b);
    turns(10);
    return p.modal() ? p.modal()->findChild<AssignDialog*>() : nullptr;
  };

  // Cancel: nothing sent, nothing reloaded.
  AssignDialog* d = openDialog();
  ASSERT_NE(d, nullptr);
  p.save(QStringLiteral("assign_dialog_1280"));
  EXPECT_FALSE(d->teacherField()->shown().has_value()) << "shows Biriktirilmagan";
  EXPECT_EQ(d->teacherId(), student->teacher->id) << "but keeps the id";
  EXPECT_EQ(d->teamLeadField()->dropdown()->combo()->findData(student->id), -1) << "never offers the student itself";
  // The sizes match although the student is missing, because the field also has an entry for
  // nobody. With three leads, one of them the student, two names and that entry again make three.
  EXPECT_EQ(d->teamLeadField()->dropdown()->combo()->count(), leads.size()) << "the others are offered";
  // Cleared with the dialog open, so the zeros below speak for the cancelling alone.
  server()->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Bekor qilish")));
  turns(10);
  EXPECT_EQ(p.modal(), nullptr);
  EXPECT_EQ(count("GET", "/students"), 0);
  EXPECT_EQ(count("PATCH", "/students/" + student->id + "/assign"), 0);

  // Save with the mentor removed: the untouched teacher goes back as it was.
  d = openDialog();
  ASSERT_NE(d, nullptr);
  // Choosing nobody must be sent as an explicit null. A key left out would not tell the server to
  // remove the mentor.
  d->mentorField()->choose(std::nullopt);
  server()->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Saqlash")));
  ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));
  const QJsonObject body = server()->lastBody("PATCH", "/students/" + student->id + "/assign");
  // The teacher could not be shown in the field, yet the id still goes back; otherwise this save
  // would take the teacher away unnoticed.
  EXPECT_EQ(body.value("teacherId").toString(), student->teacher->id);
  EXPECT_TRUE(body.contains("mentorId"));
  EXPECT_TRUE(body.value("mentorId").isNull());
  EXPECT_TRUE(body.contains("teamLeadId"));
  // The untouched team lead goes back as it was too: null if the student had none, otherwise not
  // null.
  EXPECT_EQ(body.value("teamLeadId").isNull(), !student->teamLead.has_value());
  EXPECT_EQ(body.value("isTeamLead").toBool(), true);
  ASSERT_TRUE(waitUntil([&] { return count("GET", "/students") > 0; })) << "the table is fetched after a save";
  // The request in the log does not mean that its answer has arrived, so this waits until the held
  // list shows the student without a mentor. While the list is loading the answer is no.
  ASSERT_TRUE(waitUntil([&] {
    const auto list = p.held(studentListProvider);
    if (!list) return false;
    for (const StudentRow& s : list->items)
      if (s.id == student->id) return !s.mentor.has_value();
    return false;
  }));

  // A refusal stays in the dialog until the next save.
  server()->fault({{"method", "PATCH"}, {"path", "/students/" + student->id + "/assign"}, {"status", 422},
                   {"body", QJsonObject{{"message", "Mentor topilmadi"}}}, {"times", 1}});
  turns(10);
  d = openDialog();
  ASSERT_NE(d, nullptr);
  press(buttonIn(p.modal(), QStringLiteral("Saqlash")));
  ASSERT_TRUE(waitUntil([&] { return d->errorText().has_value() && !d->saving(); }));
  EXPECT_EQ(*d->errorText(), QStringLiteral("Mentor topilmadi"));
  // The dialog must stay open after a refusal, so that the user can read the message and change
  // the choice.
  EXPECT_NE(p.modal(), nullptr);
  p.save(QStringLiteral("assign_refused_1280"));
  press(buttonIn(p.modal(), QStringLiteral("Bekor qilish")));
}

namespace {

// Gives the text of the first host that is showing a message, or an empty string if none is. There
// can be several hosts in the window, and those not showing are passed over.
QString snack(Program& p) {
  for (SnackBarHost* host : p.window->findChildren<SnackBarHost*>())
    if (host->showing()) return host->text();
  return QString();
}

}  // namespace

TEST_F(DeskE2E, StaffAccounts) {
  Program p(QSize(1280, 860));
  StaffSection* s = p.open<StaffSection>(staff);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return p.held(staffListProvider).has_value(); }));
  turns(10);
  p.save(QStringLiteral("staff_1280"));

  // Create a mentor; the role stays, the texts are emptied.
  s->setRole(QStringLiteral("MENTOR"));
  s->nameField()->setText(QStringLiteral("Yangi Mentor"));
  s->phoneField()->setText(QStringLiteral("935551122"));
  s->passwordField()->setText(QStringLiteral("mentor-parol"));
  server()->clearLog();
  s->submit();
  ASSERT_TRUE(waitUntil([&] { return s->createdText().has_value() && !s->busy(); }));
  const QJsonObject body = server()->lastBody("POST", "/users");
  EXPECT_EQ(body.value("fullName").toString(), QStringLiteral("Yangi Mentor"));
  EXPECT_EQ(body.value("phone").toString(), QStringLiteral("+998935551122"));
  EXPECT_EQ(body.value("role").toString(), QStringLiteral("MENTOR"));
  EXPECT_EQ(body.value("password").toString(), QStringLiteral("mentor-parol"));
  EXPECT_EQ(*s->createdText(), QStringLiteral("Yangi Mentor qo'shildi"));
  // The role stays as chosen while the texts are emptied, which suits entering several people of
  // one role.
  EXPECT_EQ(s->role(), QStringLiteral("MENTOR"));
  EXPECT_EQ(s->nameField()->text(), QString());
  EXPECT_EQ(s->phoneField()->text(), QString());
  EXPECT_EQ(s->passwordField()->text(), QString());
  // The form's success text does not prove that the table knows the new person; this waits for the
  // list that was fetched afterwards.
  ASSERT_TRUE(waitUntil([&] { return p.staffNamed(QStringLiteral("Yangi Mentor")).has_value(); }));

  // And a teacher.
  s->setRole(QStringLiteral("TEACHER"));
  s->nameField()->setText(QStringLiteral("Yangi Ustoz"));
  s->phoneField()->setText(QStringLiteral("935551133"));
  s->passwordField()->setText(QStringLiteral("ustoz-parol"));
  server()->clearLog();
  s->submit();
  ASSERT_TRUE(waitUntil([&] { return s->createdText().has_value() && !s->busy(); }));
  EXPECT_EQ(server()->lastBody("POST", "/users").value("role").toString(), QStringLiteral("TEACHER"));
  ASSERT_TRUE(waitUntil([&] { return p.staffNamed(QStringLiteral("Yangi Ustoz")).has_value(); }));
  turns(10);

  // Close Mentor Demo: the question counts the students, the row dims.
  const std::optional<StaffUser> mentor = p.staffNamed(QStringLiteral("Mentor Demo"));
  ASSERT_TRUE(mentor.has_value());
  QWidget* actions = findInList(s->list(), QStringLiteral("actions:") + mentor->id);
  ASSERT_NE(actions, nullptr);
  press(buttonIn(actions, QStringLiteral("Yopish")));
  ASSERT_NE(p.modal(), nullptr);
  auto texts = p.modal()->findChildren<AppText*>();
  // Checked before the value is used, since the count is optional and reading an empty one would
  // be undefined.
  ASSERT_TRUE(mentor->assignedStudentCount.has_value());
  const QString question = QString::number(*mentor->assignedStudentCount) + QStringLiteral(" o'quvchi teacher'siz");
  // With a count of zero the question about students left alone would have nothing to warn of.
  EXPECT_GT(*mentor->assignedStudentCount, 0);
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](AppText* t) { return t->text() == question; }));
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](AppText* t) { return t->text() == "Hisobni yopish"; }));
  p.save(QStringLiteral("staff_close_question_1280"));
  // Cleared after the question has opened, so the one PATCH counted below comes from the
  // confirmation.
  server()->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Yopish")));
  ASSERT_TRUE(waitUntil([&] { return count("PATCH", "/users/" + mentor->id) == 1; }));
  // The whole body is compared: isActive must travel alone, so that closing an account cannot
  // overwrite its name or phone.
  EXPECT_EQ(server()->lastBody("PATCH", "/users/" + mentor->id), QJsonObject({{"isActive", false}}));
  ASSERT_TRUE(waitUntil([&] { return snack(p) == QStringLiteral("Mentor Demo: yopildi"); }));
  ASSERT_TRUE(waitUntil([&] {
    const auto u = p.staffNamed(QStringLiteral("Mentor Demo"));
    return u && !u->isActive;
  }));
  turns(10);
  // Looked up again because the row may have been rebuilt with the new list; the earlier pointer
  // must not be used after that.
  actions = findInList(s->list(), QStringLiteral("actions:") + mentor->id);
  ASSERT_NE(actions, nullptr);
  p.save(QStringLiteral("staff_closed_1280"));

  // Restore asks nothing.
  server()->clearLog();
  press(buttonIn(actions, QStringLiteral("Tiklash")));
  EXPECT_EQ(p.modal(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return snack(p) == QStringLiteral("Mentor Demo: tiklandi"); }));
  EXPECT_EQ(server()->lastBody("PATCH", "/users/" + mentor->id), QJsonObject({{"isActive", true}}));
}

// Follows a new password from the dialog through the clipboard to a real sign-in, which shows that
// the text on screen is the password the server now accepts.
TEST_F(DeskE2E, NewPasswordIsShownOnceAndCopied) {
  Program p(QSize(1280, 860));
  StaffSection* s = p.open<StaffSection>(staff);
  ASSERT_TRUE(waitUntil([&] { return p.held(staffListProvider).has_value(); }));
  turns(10);
  const std::optional<StaffUser> teacher = p.staffNamed(QStringLiteral("Ustoz Ikkinchi"));
  ASSERT_TRUE(teacher.has_value());
  QWidget* actions = findInList(s->list(), QStringLiteral("actions:") + teacher->id);
  ASSERT_NE(actions, nullptr);
  press(buttonIn(actions, QStringLiteral("Parol")));
  ASSERT_NE(p.modal(), nullptr);
  server()->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Yangi parol berish")));
  // Checks for the dialog first, as there may be none for a moment between the question and the
  // card.
  ASSERT_TRUE(waitUntil([&] { return p.modal() && p.modal()->findChild<TemporaryPasswordCard*>(); }));
  // The body is empty: the client sends no password, so the one shown has to come from the
  // server's answer.
  EXPECT_EQ(server()->lastBody("POST", "/users/" + teacher->id + "/reset-password"), QJsonObject());
  auto* card = p.modal()->findChild<TemporaryPasswordCard*>();
  const QString password = card->passwordText()->text();
  EXPECT_GE(password.size(), 8);
  EXPECT_EQ(card->loginText()->text(), QStringLiteral("Kirish: ") + formatPhone(teacher->phone));
  p.save(QStringLiteral("password_dialog_1280"));

  // While the dialog is open the row stays busy.
  EXPECT_EQ(p.screen()->staffActions()->running(teacher->id), StaffAction::reset);

  // Emptied first, so that the text found afterwards can only come from the copy button.
  QGuiApplication::clipboard()->clear();
  press(card->copyButton());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), password);
  EXPECT_EQ(snack(p), QStringLiteral("Parol nusxalandi"));
  for (SnackBarHost* host : p.window->findChildren<SnackBarHost*>())
    if (host->showing()) {
      EXPECT_EQ(host->durationMs(), 4000);
    }
  // Uses the clipboard's text and not the label's, so a copy with blanks or cut short would fail
  // here.
  EXPECT_TRUE(signsIn(teacher->phone, QGuiApplication::clipboard()->text())) << "the server's password";

  // The password is selectable text.
  card->passwordText()->selectAll();
  // The user can still copy the password by hand if the button is not used.
  EXPECT_EQ(card->passwordText()->selectedText(), password);

  press(buttonIn(p.modal(), QStringLiteral("Yopish")));
  ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));
  // Closing the dialog frees the row again; if the action stayed, the row's buttons would remain
  // busy.
  EXPECT_FALSE(p.screen()->staffActions()->running(teacher->id).has_value());
}

// Goes through the same sections and dialogs in a window 480 wide, mainly for the pictures. The
// assertions just make sure that the data and dialogs are there before a picture is taken.
TEST_F(DeskE2E, NarrowWindowScreenshots) {
  Program p(QSize(480, 900));
  ASSERT_TRUE(waitUntil([&] { return p.held(branchOverviewProvider) && p.held(unpaidProvider); }));
  p.save(QStringLiteral("dashboard_480"));
  p.open<RedListSection>(redList);
  ASSERT_TRUE(waitUntil([&] { return p.held(redListProvider).has_value(); }));
  p.save(QStringLiteral("red_list_480"));
  p.open<EnrollSection>(enroll);
  ASSERT_TRUE(waitUntil([&] { return p.held(studentListProvider).has_value(); }));
  p.save(QStringLiteral("enroll_480"));
  StaffSection* s = p.open<StaffSection>(staff);
  ASSERT_TRUE(waitUntil([&] { return p.held(staffListProvider).has_value(); }));
  p.save(QStringLiteral("staff_480"));
  const std::optional<StaffUser> teacher = p.staffNamed(QStringLiteral("Ustoz Ikkinchi"));
  ASSERT_TRUE(teacher.has_value());
  QWidget* actions = findInList(s->list(), QStringLiteral("actions:") + teacher->id);
  ASSERT_NE(actions, nullptr);
  press(buttonIn(actions, QStringLiteral("Parol")));
  press(buttonIn(p.modal(), QStringLiteral("Yangi parol berish")));
  ASSERT_TRUE(waitUntil([&] { return p.modal() && p.modal()->findChild<TemporaryPasswordCard*>(); }));
  p.save(QStringLiteral("password_dialog_480"));
  // The password dialog has to be closed before the next section is opened, or the later wait for
  // a dialog could be met by this one.
  press(buttonIn(p.modal(), QStringLiteral("Yopish")));
  EnrollSection* e = p.open<EnrollSection>(enroll);
  ASSERT_TRUE(waitUntil([&] { return p.held(studentListProvider).has_value(); }));
  turns(10);
  // Takes the first student held, so the demo data must have at least one.
  AppButton* b = findInList<AppButton>(e->list(), QStringLiteral("assign:") + p.held(studentListProvider)->items.first().id);
  ASSERT_NE(b, nullptr);
  press(b);
  ASSERT_TRUE(waitUntil([&] { return p.modal() != nullptr; }));
  p.save(QStringLiteral("assign_dialog_480"));
}
