// The four create forms (enrolment, staff, expenses, branches) in the real
// program against the local server, each answered three ways: a success
// status whose body lacks the record's key (the server holds the record), an
// error status, and a dropped connection. A success status is a creation:
// the form is cleared, its list shows the record and a second press sends
// nothing; a failure without such an answer keeps every typed value.
#include <QtCore/QJsonObject>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "../finance_ui/finance_program.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/finance_providers.h"
#include "core/org_providers.h"
#include "screens/branch_admin/payments_section.h"
#include "local_server.h"
#include "program_harness.h"
#include "screens/branch_admin/enroll_section.h"
#include "screens/branch_admin/expenses_section.h"
#include "screens/branch_admin/staff_section.h"
#include "screens/super_admin/branches_section.h"
#include "server_suite.h"
#include "widgets/app_button.h"
#include "widgets/create_form.h"
#include "widgets/focus_keeper.h"
#include "widgets/desk_shell.h"
#include "widgets/form_fields.h"

namespace {

// A write that went out and got no answer head may have been made.
const QString kDropped =
    QStringLiteral("Server javobi kelmadi — saqlangan bo'lishi mumkin, qayta urinishdan oldin ro'yxatni tekshiring");
const QString kIncomplete = QStringLiteral("Saqlandi, lekin server javobi to'liq kelmadi — ro'yxatni tekshiring");
const QString kFound = QStringLiteral("Saqlangan ekan — ro'yxatda bor, qayta yuborilmadi");
const QString kServerError = QStringLiteral("Serverda xatolik (HTTP 500)");

DeskShell* deskOf(ProgramHarness& p) { return p.page() ? p.page()->findChild<DeskShell*>() : nullptr; }

template <class S>
S* shown(ProgramHarness& p, int index) {
  DeskShell* desk = deskOf(p);
  if (!desk) return nullptr;
  if (desk->current() != index) {
    desk->select(index);
    turns(10);
  }
  QWidget* body = desk->currentBody();
  if (auto* s = dynamic_cast<S*>(body)) return s;
  return body ? body->findChild<S*>() : nullptr;
}

template <class T>
std::optional<T> held(ProgramHarness& p, const state::FutureProvider<T>& provider) {
  const state::AsyncValue<T> v = p.container().read(provider);
  if (const T* t = v.valueOrNull(); t && !v.isLoading()) return *t;
  return std::nullopt;
}

// One create form, as a user drives it.
struct FormCase {
  const char* name;
  const char* phone;     // who signs in
  const char* password;
  const char* location;
  QString path;          // the create's POST
  // The success status reads nothing from its body (the expense): it goes
  // through as a plain success.
  bool readsAnswer;
  std::function<bool(ProgramHarness&)> ready;            // the section shown, its list held
  std::function<void(ProgramHarness&, int n)> fill;      // types the n-th record
  std::function<QStringList(ProgramHarness&)> values;    // what the fields hold
  QStringList cleared;                                   // what they hold after a creation
  std::function<AppButton*(ProgramHarness&)> button;
  std::function<bool(ProgramHarness&)> busy;
  std::function<std::optional<QString>(ProgramHarness&)> error;
  std::function<std::optional<QString>(ProgramHarness&)> success;
  std::function<int(ProgramHarness&, int n)> listed;     // the n-th record's rows in the held list
};

QString nth(const char* stem, int n) { return QString::fromUtf8(stem) + QLatin1Char(char('A' + n)); }

std::vector<FormCase> cases() {
  auto enrol = [](ProgramHarness& p) { return shown<EnrollSection>(p, 3); };
  auto staff = [](ProgramHarness& p) { return shown<StaffSection>(p, 5); };
  auto expenses = [](ProgramHarness& p) { return shown<ExpensesSection>(p, 2); };
  auto branches = [](ProgramHarness& p) { return shown<BranchesSection>(p, 4); };
  return {
      {"enrolment", "900000002", "admin123", "/filial-admin", "/students", true,
       [enrol](ProgramHarness& p) {
         return enrol(p) && held(p, studentListProvider) && held(p, assignableProvider);
       },
       [enrol](ProgramHarness& p, int n) {
         EnrollSection* e = enrol(p);
         e->nameField()->setText(nth("Sinov O'quvchi ", n));
         e->phoneField()->setText(QStringLiteral("97700991") + QString::number(n));
         e->passwordField()->setText(QStringLiteral("parol1234"));
       },
       [enrol](ProgramHarness& p) {
         EnrollSection* e = enrol(p);
         return QStringList{e->nameField()->text(), e->phoneField()->text(), e->passwordField()->text()};
       },
       {"", "", ""}, [enrol](ProgramHarness& p) { return enrol(p)->submitButton(); },
       [enrol](ProgramHarness& p) { return enrol(p)->busy(); },
       [enrol](ProgramHarness& p) { return enrol(p)->errorText(); },
       [enrol](ProgramHarness& p) { return enrol(p)->createdText(); },
       [](ProgramHarness& p, int n) {
         int k = 0;
         if (const auto list = held(p, studentListProvider))
           for (const StudentRow& r : list->items) k += r.fullName == nth("Sinov O'quvchi ", n);
         return k;
       }},
      {"staff account", "900000002", "admin123", "/filial-admin", "/users", true,
       [staff](ProgramHarness& p) { return staff(p) && held(p, staffListProvider); },
       [staff](ProgramHarness& p, int n) {
         StaffSection* s = staff(p);
         s->nameField()->setText(nth("Sinov Ustoz ", n));
         s->phoneField()->setText(QStringLiteral("93555991") + QString::number(n));
         s->passwordField()->setText(QStringLiteral("ustoz-parol"));
       },
       [staff](ProgramHarness& p) {
         StaffSection* s = staff(p);
         return QStringList{s->nameField()->text(), s->phoneField()->text(), s->passwordField()->text()};
       },
       {"", "", ""}, [staff](ProgramHarness& p) { return staff(p)->submitButton(); },
       [staff](ProgramHarness& p) { return staff(p)->busy(); },
       [staff](ProgramHarness& p) { return staff(p)->errorText(); },
       [staff](ProgramHarness& p) { return staff(p)->createdText(); },
       [](ProgramHarness& p, int n) {
         int k = 0;
         if (const auto list = held(p, staffListProvider))
           for (const StaffUser& u : list->items) k += u.fullName == nth("Sinov Ustoz ", n);
         return k;
       }},
      {"expense", "900000002", "admin123", "/filial-admin", "/expenses", false,
       [expenses](ProgramHarness& p) {
         return expenses(p) && held(p, expensesPageProvider) && held(p, staffListProvider);
       },
       [expenses](ProgramHarness& p, int n) {
         ExpensesSection* e = expenses(p);
         e->setCategory(QStringLiteral("RENT"));
         e->amountField()->setText(QStringLiteral("123 00") + QString::number(n));
         e->noteField()->setText(nth("Sinov ijara ", n));
       },
       [expenses](ProgramHarness& p) {
         ExpensesSection* e = expenses(p);
         return QStringList{e->amountField()->text(), e->noteField()->text()};
       },
       {"", ""}, [expenses](ProgramHarness& p) { return expenses(p)->addButton(); },
       [expenses](ProgramHarness& p) { return expenses(p)->busy(); },
       [expenses](ProgramHarness& p) { return expenses(p)->errorText(); },
       [expenses](ProgramHarness& p) { return expenses(p)->successText(); },
       [](ProgramHarness& p, int n) {
         int k = 0;
         if (const auto page = held(p, expensesPageProvider))
           for (const ExpenseRow& r : page->items) k += r.note == nth("Sinov ijara ", n);
         return k;
       }},
      {"branch", "900000001", "super123", "/super-admin", "/branches", true,
       [branches](ProgramHarness& p) { return branches(p) && held(p, branchListProvider); },
       [branches](ProgramHarness& p, int n) {
         BranchesSection* s = branches(p);
         s->nameField()->setText(nth("Sinov filiali ", n));
         s->districtField()->setText(QStringLiteral("Sinov"));
         s->regionField()->setText(QStringLiteral("Toshkent"));
         s->feeField()->setText(QStringLiteral("450 000"));
       },
       [branches](ProgramHarness& p) {
         BranchesSection* s = branches(p);
         return QStringList{s->nameField()->text(), s->districtField()->text(), s->regionField()->text(),
                            s->feeField()->text()};
       },
       {"", "", "", "500000"}, [branches](ProgramHarness& p) { return branches(p)->submitButton(); },
       [branches](ProgramHarness& p) { return branches(p)->busy(); },
       [branches](ProgramHarness& p) { return branches(p)->errorText(); },
       [branches](ProgramHarness& p) { return branches(p)->successText(); },
       [](ProgramHarness& p, int n) {
         int k = 0;
         if (const auto list = held(p, branchListProvider))
           for (const BranchRow& b : *list) k += b.name == nth("Sinov filiali ", n);
         return k;
       }},
  };
}

std::string shownValues(const FormCase& c, ProgramHarness& p) { return c.values(p).join(" | ").toStdString(); }

// How the server answers the create.
struct AnswerCase {
  const char* name;
  QJsonObject fault;     // method and path are added
  QString shown;         // the danger notice
};

class CreateForms : public ServerSuite {
 protected:
  void SetUp() override { server().reset(); }
};

}  // namespace

TEST_F(CreateForms, ASuccessStatusCreatesWhateverItsBodyAndFailuresKeepTheTyping) {
  const AnswerCase failures[] = {
      {"error status", {{"status", 500}, {"body", QJsonObject{{"statusCode", 500}, {"message", "Ichki xato"}}}}, kServerError},
      {"dropped", {{"kind", "close"}}, kDropped},
  };
  for (const FormCase& c : cases()) {
    SCOPED_TRACE(c.name);
    server().reset();
    ProgramHarness p(server(), QSize(1280, 860));
    p.signIn(QString::fromLatin1(c.phone), QString::fromLatin1(c.password), QString::fromLatin1(c.location));
    ASSERT_TRUE(waitUntil([&] { return c.ready(p); })) << "the form and its list never came";
    turns(10);
    auto posts = [&] { return int(server().logOf(QStringLiteral("POST"), c.path).size()); };
    int sent = 0;

    // Failures without a success head: the typing stays.
    for (int n = 0; n < int(std::size(failures)); ++n) {
      const AnswerCase& a = failures[n];
      SCOPED_TRACE(a.name);
      QJsonObject fault = a.fault;
      fault.insert("method", "POST");
      fault.insert("path", c.path);
      fault.insert("times", 1);
      server().fault(fault);
      c.fill(p, n);
      const std::string typed = shownValues(c, p);
      press(c.button(p));
      ++sent;
      ASSERT_TRUE(waitUntil([&] { return posts() == sent && !c.busy(p) && c.error(p) == a.shown; }))
          << "shows \"" << c.error(p).value_or(QString()).toStdString() << "\"";
      EXPECT_EQ(shownValues(c, p), typed) << "every typed value is kept";
      EXPECT_EQ(c.success(p), std::nullopt);
      EXPECT_EQ(c.listed(p, n), 0);
      server().control("DELETE", "/faults");
    }

    // The record made, its answer without "id".
    const int n = 2;
    server().fault({{"method", "POST"}, {"path", c.path}, {"kind", "withoutKey"}, {"key", "id"}, {"times", 1}});
    c.fill(p, n);
    ASSERT_NE(c.values(p), c.cleared);
    press(c.button(p));
    ++sent;
    ASSERT_TRUE(waitUntil([&] { return posts() == sent && !c.busy(p); }));
    if (c.readsAnswer) {
      EXPECT_TRUE(waitUntil([&] { return c.success(p) == kIncomplete; }))
          << "a success notice says the answer was incomplete; seen \""
          << c.success(p).value_or(QString()).toStdString() << "\"";
      EXPECT_EQ(c.error(p), std::nullopt);
    } else {
      EXPECT_EQ(c.error(p), std::nullopt);
      EXPECT_TRUE(c.success(p).has_value()) << "a body the create does not read is a plain success";
    }
    EXPECT_EQ(shownValues(c, p), c.cleared.join(" | ").toStdString()) << "cleared as after a success";
    EXPECT_TRUE(waitUntil([&] { return c.listed(p, n) == 1; })) << "the list is reloaded and shows the record";
    server().control("DELETE", "/faults");

    // A second press finds an empty form: nothing goes out.
    if (!c.button(p)->isDisabled()) press(c.button(p));
    EXPECT_FALSE(c.busy(p)) << "a second press sends nothing";
    turns(10);
    EXPECT_EQ(posts(), sent);
    EXPECT_EQ(c.listed(p, n), 1) << "one record, not two";
  }
}

// What a create changes reloads also when its answer comes after the section
// was left: the staff list lives on in the expenses' employee choice.
TEST_F(CreateForms, AnAnswerAfterTheSectionWasLeftStillReloadsItsList) {
  const struct {
    const char* name;
    QJsonObject fault;  // held until released
  } answers[] = {
      {"success", {{"kind", "delay"}}},
      {"success status without \"id\"", {{"kind", "withoutKey"}, {"key", "id"}}},
  };
  ProgramHarness p(server(), QSize(1280, 860));
  p.signIn(QStringLiteral("900000002"), QStringLiteral("admin123"), QStringLiteral("/filial-admin"));
  for (int n = 0; n < int(std::size(answers)); ++n) {
    SCOPED_TRACE(answers[n].name);
    StaffSection* s = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (s = shown<StaffSection>(p, 5)) && held(p, staffListProvider); }));
    QJsonObject fault = answers[n].fault;
    fault.insert("method", "POST");
    fault.insert("path", "/users");
    fault.insert("delayMs", 30000);
    fault.insert("times", 1);
    server().fault(fault);
    const QString name = nth("Kutilgan Ustoz ", n);
    s->nameField()->setText(name);
    s->phoneField()->setText(QStringLiteral("93555992") + QString::number(n));
    s->passwordField()->setText(QStringLiteral("ustoz-parol"));
    press(s->submitButton());
    ASSERT_TRUE(waitUntil([&] { return server().logOf(QStringLiteral("POST"), QStringLiteral("/users")).size() == n + 1; }));
    ASSERT_TRUE(waitUntil([&] { return shown<ExpensesSection>(p, 2) && held(p, staffListProvider); }));
    server().control("POST", "/faults/release");
    EXPECT_TRUE(waitUntil([&] {
      const auto list = held(p, staffListProvider);
      return list && std::any_of(list->items.begin(), list->items.end(), [&](const StaffUser& u) { return u.fullName == name; });
    })) << "the employee choice offers the new account";
    server().control("DELETE", "/faults");
  }
}

namespace {

// Each way an answer is lost, with what the server did and whether a success
// head reached the client.
struct LostAnswer {
  const char* name;
  QJsonObject fault;  // method, path and times are added
  bool performed;     // the server holds the record
  bool headRead;      // a success head came: the client knows it was made
  bool toDeadline;    // only the client's own deadline ends it
};

const LostAnswer kLostAnswers[] = {
    {"truncate", {{"kind", "truncate"}}, true, true, false},
    {"withoutKey", {{"kind", "withoutKey"}, {"key", "id"}}, true, true, false},
    {"close", {{"kind", "close"}}, false, false, false},
    {"silent to the deadline", {{"kind", "silent"}}, false, false, true},
    {"performed, then the connection closed", {{"kind", "lost"}}, true, false, false},
    {"performed, then held past the deadline", {{"kind", "lost"}, {"hold", true}}, true, false, true},
};

// Short enough for a test, long for a loopback answer on a loaded machine.
constexpr int kTestDeadlineMs = 4000;

void setFault(LocalServer& server, const LostAnswer& a, const QString& path, const QString& key = {}) {
  QJsonObject fault = a.fault;
  if (!key.isEmpty() && fault.contains("key")) fault.insert("key", key);
  fault.insert("method", "POST");
  fault.insert("path", path);
  fault.insert("times", 1);
  server.fault(fault);
}

}  // namespace

// The shared create road, each create and each answer that is lost: a second
// press never makes a second record. The form is cleared only when a success
// head came; otherwise every typed value stays, and the list shows the record
// at once whenever the server made it.
TEST_F(CreateForms, ALostAnswerNeverMakesTheRecordTwice) {
  for (const FormCase& c : cases()) {
    SCOPED_TRACE(c.name);
    server().reset();
    ProgramHarness p(server(), QSize(1280, 860));
    p.signIn(QString::fromLatin1(c.phone), QString::fromLatin1(c.password), QString::fromLatin1(c.location));
    ASSERT_TRUE(waitUntil([&] { return c.ready(p); })) << "the form and its list never came";
    turns(10);
    const std::shared_ptr<ApiClient> api = p.container().read(apiClientProvider);
    auto posts = [&] { return int(server().logOf(QStringLiteral("POST"), c.path).size()); };
    int sent = 0;
    for (int n = 0; n < int(std::size(kLostAnswers)); ++n) {
      const LostAnswer& a = kLostAnswers[n];
      SCOPED_TRACE(a.name);
      setFault(server(), a, c.path);
      c.fill(p, n);
      const std::string typed = shownValues(c, p);
      api->setDeadline(a.toDeadline ? kTestDeadlineMs : ApiClient::kDeadlineMs);
      press(c.button(p));
      ++sent;
      ASSERT_TRUE(waitUntil([&] { return posts() == sent && !c.busy(p); }, 3000));
      api->setDeadline(ApiClient::kDeadlineMs);
      server().control("DELETE", "/faults");
      if (a.headRead) {
        EXPECT_EQ(shownValues(c, p), c.cleared.join(" | ").toStdString()) << "a success head: cleared";
        EXPECT_EQ(c.error(p), std::nullopt);
        EXPECT_TRUE(c.success(p).has_value()) << "a success notice";
        if (c.readsAnswer) {
          EXPECT_EQ(c.success(p).value_or(QString()), kIncomplete);
        }
      } else {
        EXPECT_EQ(shownValues(c, p), typed) << "no head: every typed value stays";
        EXPECT_EQ(c.error(p).value_or(QString()), kDropped);
        EXPECT_EQ(c.success(p), std::nullopt);
      }
      // The lists reload at once, so a record the server made shows.
      EXPECT_TRUE(waitUntil([&] { return c.listed(p, n) == (a.performed ? 1 : 0); }))
          << "listed " << c.listed(p, n) << " time(s)";

      // The second press, as the notice invites.
      if (!c.button(p)->isDisabled()) press(c.button(p));
      ASSERT_TRUE(waitUntil([&] { return !c.busy(p); }));
      turns(10);
      if (a.headRead) {
        EXPECT_EQ(posts(), sent) << "an empty form sends nothing";
      } else if (a.performed) {
        EXPECT_EQ(posts(), sent) << "the record is found in the reloaded list: nothing is sent";
        EXPECT_EQ(c.success(p).value_or(QString()), kFound);
        EXPECT_EQ(shownValues(c, p), c.cleared.join(" | ").toStdString()) << "found: cleared as after a success";
      } else {
        ASSERT_TRUE(waitUntil([&] { return posts() == sent + 1 && !c.busy(p) && c.success(p).has_value(); }))
            << "not there: sent again; shows \"" << c.error(p).value_or(QString()).toStdString() << "\"";
        ++sent;
        EXPECT_EQ(shownValues(c, p), c.cleared.join(" | ").toStdString());
      }
      EXPECT_TRUE(waitUntil([&] { return c.listed(p, n) == 1; })) << "the server holds exactly one record, listed "
                                                                   << c.listed(p, n) << " time(s)";
    }
  }
}

namespace {

std::optional<PaymentsPage> paymentsHeld(ProgramHarness& p) { return held(p, paymentsPageProvider); }
std::optional<PaymentRow> paymentOf(ProgramHarness& p, const QString& studentId) {
  if (const auto page = paymentsHeld(p))
    for (const PaymentRow& r : page->items)
      if (r.studentId == studentId) return r;
  return std::nullopt;
}

}  // namespace

// The payment's create road: the sum goes out from its dialog, so no typed
// value is held by the page; the student's payment for the month is made once.
TEST_F(CreateForms, ALostPaymentAnswerNeverRecordsItTwice) {
  server().reset();
  ProgramHarness p(server(), QSize(1280, 860));
  p.signIn(QStringLiteral("900000002"), QStringLiteral("admin123"), QStringLiteral("/filial-admin"));
  PaymentsSection* s = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (s = shown<PaymentsSection>(p, desk_test::payments)) && paymentsHeld(p); }));
  const std::shared_ptr<ApiClient> api = p.container().read(apiClientProvider);
  auto posts = [&] { return int(server().logOf(QStringLiteral("POST"), QStringLiteral("/payments")).size()); };
  auto modal = [&] { return AppModal::top(p.window.get()); };
  auto receive = [&](const QString& studentId, const QString& amount) {
    QWidget* actions = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      s = shown<PaymentsSection>(p, desk_test::payments);
      return s && (actions = finance_test::rowActions(s, studentId)) && buttonIn(actions, QStringLiteral("To'lov kiritish"));
    })) << "the row offers a payment";
    press(buttonIn(actions, QStringLiteral("To'lov kiritish")));
    ASSERT_TRUE(waitUntil([&] { return modal() && buttonIn(modal(), QStringLiteral("Qabul qilish")); }));
    auto* field = modal()->findChild<AppInput*>(QStringLiteral("amount"));
    ASSERT_NE(field, nullptr);
    field->setText(amount);
    press(buttonIn(modal(), QStringLiteral("Qabul qilish")));
  };
  int sent = 0;
  for (const LostAnswer& a : kLostAnswers) {
    SCOPED_TRACE(a.name);
    // A student unpaid this month, free of a block.
    QString studentId, fullName;
    if (const auto page = paymentsHeld(p))
      for (const PaymentRow& r : page->items)
        if (!r.isPaid && !r.isBlocked) {
          studentId = r.studentId;
          fullName = r.fullName;
          break;
        }
    ASSERT_FALSE(studentId.isEmpty()) << "the demo month has an unpaid student";
    setFault(server(), a, QStringLiteral("/payments"), QStringLiteral("payment"));
    api->setDeadline(a.toDeadline ? kTestDeadlineMs : ApiClient::kDeadlineMs);
    receive(studentId, QStringLiteral("450 000"));
    ++sent;
    ASSERT_TRUE(waitUntil([&] { return posts() == sent && s && !s->busyStudent(); }, 3000));
    api->setDeadline(ApiClient::kDeadlineMs);
    server().control("DELETE", "/faults");
    if (a.headRead) {
      EXPECT_EQ(s->errorText(), std::nullopt);
      EXPECT_EQ(s->successText().value_or(QString()),
                fullName + QStringLiteral(" — 450 000 so'm · ") + kIncomplete)
          << "the notice shows the sum that was sent, never 0";
    } else {
      EXPECT_EQ(s->errorText().value_or(QString()), kDropped);
    }
    EXPECT_TRUE(waitUntil([&] {
      const auto r = paymentOf(p, studentId);
      return r && r->isPaid == a.performed;
    })) << "the list shows what the server holds";

    // The second press: only a payment the server does not hold goes out.
    if (!a.performed) {
      receive(studentId, QStringLiteral("450 000"));
      ASSERT_TRUE(waitUntil([&] { return posts() == sent + 1 && !s->busyStudent() && s->successText(); }));
      ++sent;
      EXPECT_EQ(s->errorText(), std::nullopt) << "never refused as paid twice";
    } else {
      turns(10);
      EXPECT_EQ(posts(), sent);
    }
    EXPECT_TRUE(waitUntil([&] {
      const auto r = paymentOf(p, studentId);
      return r && r->isPaid;
    })) << "the month's payment is held once";
  }
}

// A form sent by the keyboard keeps the focus: on its button, its ring
// showing, when the send fails (the typing is kept for another try); on its
// first field (its box drawn focused) once a creation cleared it.
TEST_F(CreateForms, AFormSentByKeysKeepsTheFocus) {
  for (const FormCase& c : cases()) {
    SCOPED_TRACE(c.name);
    server().reset();
    ProgramHarness p(server(), QSize(1280, 860));
    p.signIn(QString::fromLatin1(c.phone), QString::fromLatin1(c.password), QString::fromLatin1(c.location));
    ASSERT_TRUE(waitUntil([&] { return c.ready(p); })) << "the form and its list never came";
    turns(10);
    for (const bool fails : {true, false}) {
      SCOPED_TRACE(fails ? "the send fails" : "the record is made");
      if (fails) {
        server().fault({{"method", "POST"}, {"path", c.path}, {"status", 500}, {"times", 1},
                        {"body", QJsonObject{{"statusCode", 500}, {"message", "Ichki xato"}}}});
      }
      c.fill(p, fails ? 0 : 1);
      AppButton* button = c.button(p);
      CreateForm* form = nullptr;
      for (QWidget* w = button; w && !form; w = w->parentWidget()) form = qobject_cast<CreateForm*>(w);
      ASSERT_NE(form, nullptr);
      AppFocus::give(button, true);
      QTest::keyClick(button, Qt::Key_Return);
      ASSERT_TRUE(waitUntil([&] { return c.busy(p); }) || fails) << "the press went out";
      ASSERT_TRUE(waitUntil([&] { return !c.busy(p) && (fails ? c.error(p).has_value() : c.success(p).has_value()); }));
      // The form gives the focus back once its rebuild stands: a few turns on a busy machine.
      waitUntil([&] {
        QWidget* now = QApplication::focusWidget();
        return now && (fails ? now == c.button(p) : qobject_cast<QLineEdit*>(now) != nullptr);
      });
      QWidget* f = QApplication::focusWidget();
      ASSERT_NE(f, nullptr) << "the focus has a place";
      if (fails) {
        EXPECT_EQ(f, c.button(p)) << "back on the button, not on " << f->metaObject()->className() << " " << f->accessibleName().toStdString();
        EXPECT_TRUE(c.button(p)->focusRing().focused());
      } else {
        QWidget* first = nullptr;
        for (QWidget* w : AppFocus::readingOrder(form))
          if (!first && qobject_cast<QLineEdit*>(w)) first = w;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(f, first) << "on the first field of the cleared form, not on " << f->metaObject()->className() << " "
                            << f->accessibleName().toStdString();
        EXPECT_TRUE(qobject_cast<QLineEdit*>(f) && qobject_cast<QLineEdit*>(f)->text().isEmpty());
      }
      server().control("DELETE", "/faults");
    }
  }
}
