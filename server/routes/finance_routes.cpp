// One branch's money: the month's overview, payments (receive, correct,
// block), the unpaid list, expenses, and a student's own payment card. The
// branch is always the signed-in admin's; a month comes as "year" and
// "month" in the query, else it is the current Tashkent month.
#include "demo_org.h"
#include "routes/staff_common.h"

#include <algorithm>
#include <cmath>

using namespace staff;

namespace {

// Method codes accepted in requests, mapped to the labels shown to users. The keys double as the
// validation list for POST and PATCH of payments, so a new method becomes valid once it is added
// here.
const QHash<QString, QString> kMethods{{"CASH", "Naqd"}, {"CARD", "Karta"}, {"TRANSFER", "O'tkazma"}};
const QHash<QString, QString> kCategories{
    {"SALARY", "Oylik"}, {"RENT", "Ijara"}, {"EQUIPMENT", "Jihoz"}, {"UTILITY", "Kommunal"}, {"OTHER", "Boshqa"}};
// QHash has no dependable iteration order, so the display order of the groups in GET /expenses is
// kept separately. A code present in kCategories but absent here would pass validation and count
// in the month's total, yet get no group of its own.
const QStringList kCategoryOrder{"SALARY", "RENT", "EQUIPMENT", "UTILITY", "OTHER"};
// The codes are spelled out by hand in this message and the next one, so they have to be edited
// together with the keys of the two tables above.
const QString kMethodCodes = QStringLiteral("To'lov usuli noto'g'ri: CASH, CARD yoki TRANSFER bo'lishi kerak");
const QString kCategoryCodes =
    QStringLiteral("Xarajat turi noto'g'ri: SALARY, RENT, EQUIPMENT, UTILITY yoki OTHER bo'lishi kerak");
// Day of the month by which a payment is due. The due date, the labels and the lateness count all
// derive from it. It must be a day that exists in February too, because QDate(year, month,
// kDueDay) would otherwise be invalid for some months.
constexpr int kDueDay = 10;

// Checks an amount that arrives as text. Empty or non-numeric text fails the parse, "1e5" parses
// but is refused for its exponent, and "-0" needs the explicit sign test because minus zero still
// satisfies v >= 0. Plain "0" passes, so callers that need a positive sum must test for that
// themselves.
bool isMoney(const QString& m) {
    bool ok = false;
    const double v = m.toDouble(&ok);
    return ok && v >= 0 && !m.contains('e', Qt::CaseInsensitive) && !m.startsWith('+') && !m.startsWith('-');
}

// The fee is kept as text. An unknown branch, or a monthlyFee that is not a JSON string, gives
// "0", so callers can always go on to use the result.
QString branchFee(const ServerState& state, const QString& branchId) {
    const auto b = find(state, "branches", branchId);
    return b ? b->value("monthlyFee").toString(QStringLiteral("0")) : QStringLiteral("0");
}

// Builds the index key for one student and one period. Year 2025 and month 3 become 202503, so two
// different periods cannot share a number while the month stays within 1 to 12.
QString paymentKey(const QString& studentId, int year, int month) {
    return studentId + QLatin1Char('|') + QString::number(year * 100 + month);
}

// A branch page asks this for every student; the index lives until the data changes.
std::optional<QJsonObject> paymentOf(const ServerState& state, const QString& studentId, const Month& m) {
    // Both statics are shared by all calls, and the index notices a change solely through
    // state.revision(). A write to payments that left the revision unchanged would keep old
    // answers in use.
    static quint64 builtAt = 0;
    static QHash<QString, QJsonObject> byKey;
    if (builtAt != state.revision()) {
        byKey.clear();
        for (const QJsonValue& v : state.list(QStringLiteral("payments"))) {
            const QJsonObject p = v.toObject();
            // insert replaces an existing entry, so if two payments share a student and a period,
            // the later one in the list is the one found. POST /payments refuses such a second
            // payment before storing it.
            byKey.insert(paymentKey(p.value("studentId").toString(), p.value("periodYear").toInt(),
                                    p.value("periodMonth").toInt()),
                         p);
        }
        // Recorded after the loop, so the index is marked current once it has been filled.
        builtAt = state.revision();
    }
    const auto it = byKey.constFind(paymentKey(studentId, m.year, m.month));
    if (it == byKey.cend()) return std::nullopt;
    return *it;
}

// Going one month forward from the 1st and one day back gives the right length for each month,
// leap years and December included: 2024-02-01 becomes 2024-03-01, then 2024-02-29.
QDate monthEnd(const Month& m) { return QDate(m.year, m.month, 1).addMonths(1).addDays(-1); }

// Students of the branch already enrolled by the end of the month.
QList<QJsonObject> branchStudents(const ServerState& state, const QString& branch, const Month& m) {
    // ISO dates of the form yyyy-MM-dd sort as text in calendar order, so the filter below
    // compares strings without parsing them. A student with no enrolledOn reads as an empty
    // string, which sorts before any date, and is therefore included.
    const QString last = monthEnd(m).toString(Qt::ISODate);
    return rows(state, "students", [&](const QJsonObject& s) {
        return branchOf(s) == branch && s.value("enrolledOn").toString() <= last;
    });
}

// Counts days past the due day, stopping at the first day of the next month so that an old unpaid
// month does not grow forever. For March 2025, 15 March gives 5, while 20 April is capped at 1
// April and gives 22. The due day itself and months still to come give 0.
qint64 overdueDays(const Month& m, bool paid) {
    if (paid) return 0;
    const QDate due(m.year, m.month, kDueDay);
    const QDate today = tashkentToday();
    return today > due ? due.daysTo(std::min(today, monthEnd(m).addDays(1))) : 0;
}

// Builds the row shared by the payment list, the unpaid list and the student's own card, so a
// status has the same meaning in all three. The payment fields exist in the row just when a
// payment was found; readers must check isPaid before using them.
QJsonObject paymentRow(const ServerState& state, const QJsonObject& s, const Month& m) {
    const auto p = paymentOf(state, s.value("id").toString(), m);
    const bool blocked = s.value("isBlocked").toBool(false);
    const bool paid = p.has_value();
    // A blocked student is given no overdue days, so neither the reminder text nor the overdue
    // counters of the lists include them.
    const qint64 overdue = blocked ? 0 : overdueDays(m, paid);
    // The order of the tests sets the priority: blocked wins over paid, and paid over late. A
    // blocked student who has paid thus shows BLOKLANGAN while isPaid is still true.
    QString kind = blocked ? "BLOKLANGAN" : paid ? "FAOL" : overdue > 0 ? "KECHIKKAN" : "MUDDAT";
    static const QHash<QString, QString> kLabels{
        {"BLOKLANGAN", "Bloklangan"}, {"FAOL", "To'langan"}, {"KECHIKKAN", "Kechikkan"}, {"MUDDAT", "Muddati bor"}};
    QJsonObject row{{"studentId", s.value("id")},
                    {"fullName", s.value("fullName")},
                    {"phone", s.value("phone")},
                    {"enrolledOn", s.value("enrolledOn")},
                    {"isBlocked", blocked},
                    {"isPaid", paid},
                    {"dueOn", QDate(m.year, m.month, kDueDay).toString(Qt::ISODate)},
                    {"dueLabel", QStringLiteral("%1-%2 gacha").arg(kDueDay).arg(monthName(m.month))},
                    {"overdueDays", overdue},
                    {"statusKind", kind},
                    {"statusLabel", kLabels.value(kind)},
                    {"reminderLabel", overdue > 0 ? QStringLiteral("%1 kun kechikdi").arg(overdue) : QString()}};
    if (blocked) row.insert("blockReason", s.value("blockReason").toString());
    if (p) {
        row.insert("paymentId", p->value("id"));
        row.insert("amount", p->value("amount"));
        row.insert("method", p->value("method"));
        row.insert("amountLabel", moneyLabel(p->value("amount").toString()));
        // An unrecognised method code falls back to a dash, so the row still has a label.
        row.insert("methodLabel", kMethods.value(p->value("method").toString(), QStringLiteral("—")));
        row.insert("acceptedBy", QJsonObject{{"fullName", nameOfUser(state, p->value("acceptedBy").toString())}});
    }
    return row;
}

// Gives the branch's expenses of the month, newest first. spentOn is compared as text, which works
// because ISO dates sort in calendar order.
QList<QJsonObject> expensesOf(const ServerState& state, const QString& branch, const Month& m) {
    auto list = rows(state, "expenses", [&](const QJsonObject& e) {
        return branchOf(e) == branch && m.holds(e.value("spentOn").toString());
    });
    // A stable sort keeps expenses of the same day in the order rows returned them, so paging does
    // not shuffle them between requests on unchanged data.
    std::stable_sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("spentOn").toString() > b.value("spentOn").toString();
    });
    return list;
}

double sumOf(const QList<QJsonObject>& list, const char* key) {
    double total = 0;
    for (const QJsonObject& o : list) total += amountOf(o.value(key));
    return total;
}

// Adds up payments made for this period, whatever day they were received. It goes through the
// students now in the branch and enrolled by the month's end, so a payment counts under the
// student's present branch; the payment's own branchId is not consulted.
double incomeOf(const ServerState& state, const QString& branch, const Month& m) {
    double total = 0;
    for (const QJsonObject& s : branchStudents(state, branch, m))
        if (const auto p = paymentOf(state, s.value("id").toString(), m)) total += amountOf(p->value("amount"));
    return total;
}

// Turns a stored expense into its answer form. An unknown category shows its raw code, an empty
// note is replaced by the category label in noteLabel, and a date that cannot be parsed gives an
// empty dateLabel.
QJsonObject expenseRow(const ServerState& state, const QJsonObject& e) {
    const QString category = e.value("category").toString();
    const QDate spent = QDate::fromString(e.value("spentOn").toString(), Qt::ISODate);
    const QString employeeId = e.value("employeeId").toString();
    QJsonObject row{{"id", e.value("id")},
                    {"category", category},
                    {"categoryLabel", kCategories.value(category, category)},
                    {"amount", e.value("amount")},
                    {"noteLabel", e.value("note").toString().isEmpty() ? kCategories.value(category, category)
                                                                        : e.value("note").toString()},
                    {"dateLabel", spent.isValid() ? QStringLiteral("%1-%2").arg(spent.day()).arg(monthName(spent.month()))
                                                  : QString()},
                    {"spentOn", e.value("spentOn")}};
    // The employee key is present either way, as an object or as an explicit null, whereas note is
    // left out altogether when it is empty.
    if (!employeeId.isEmpty())
        row.insert("employee", QJsonObject{{"id", employeeId}, {"fullName", nameOfUser(state, employeeId)}});
    else
        row.insert("employee", QJsonValue::Null);
    if (!e.value("note").toString().isEmpty()) row.insert("note", e.value("note"));
    return row;
}

// Gives a percentage as text with one decimal: 1 of 8 is "12.5". A whole of zero or less gives
// "0", which avoids dividing by zero in an empty branch or a month without income. A negative part
// stays negative, so income 100 with expense 150 yields a margin of "-50.0".
QString percentText(double part, double whole) { return whole > 0 ? QString::number(100.0 * part / whole, 'f', 1) : "0"; }

// The staff member an expense was paid to must work in the branch.
bool employeeOk(const ServerState& state, const QString& id, const QString& branch) {
    const auto u = state.userById(id);
    return u && branchOf(*u) == branch && roleOf(*u) != "STUDENT";
}

// Changes the flag in both places that hold it: the student record and the copy embedded in the
// user record. The student is taken by value, so the caller's object keeps its old flag, and
// nothing is saved until store is called.
void setBlocked(ServerState& state, QJsonObject student, bool blocked, const QString& reason) {
    student.insert("isBlocked", blocked);
    if (blocked)
        student.insert("blockReason", reason);
    else
        student.remove("blockReason");
    // Placed after the flag has changed and before store, so the refresh works on the new state
    // and the record is written once.
    demo_org::refreshStats(student, tashkentToday());
    store(state, "students", student);
    // The user record carries its own student object, which would go on showing the old flag if it
    // were not updated too. inner is a copy, so it has to be inserted back before the user is
    // stored. A student without a matching user skips this step.
    if (auto user = state.userById(student.value("userId").toString())) {
        QJsonObject inner = user->value("student").toObject();
        inner.insert("isBlocked", blocked);
        user->insert("student", inner);
        store(state, "users", *user);
    }
}

}  // namespace

// Each handler captures state by reference, so state has to outlive the router. Handlers start
// with caller, which checks the role and supplies the refusal to return; later lines may rely on a
// signed-in user of that role.
void registerFinanceRoutes(Router& router, ServerState& state) {
    router.add("GET", "/stats/overview", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto m = monthOf(req);
        if (!m) return badMonth();
        const QString branch = branchOf(*c);
        // A missing branch becomes an empty object, so the answer still goes out, with null names
        // and a fee of "0".
        const auto b = find(state, "branches", branch).value_or(QJsonObject{});
        const auto students = branchStudents(state, branch, *m);
        // active and blocked split the students between them, while fresh and red are independent
        // of that split and may overlap either group.
        qint64 active = 0, fresh = 0, red = 0, blocked = 0;
        double percentSum = 0;
        for (const QJsonObject& s : students) {
            if (s.value("isBlocked").toBool()) ++blocked; else ++active;
            if (m->holds(s.value("enrolledOn").toString())) ++fresh;
            // The red list flag and the percent come from the stats stored on the student now.
            // Choosing another month changes which students are counted, not the period these
            // figures describe.
            if (s.value("stats")["isRedList"].toBool()) ++red;
            // percent is stored as text; a missing or non-numeric value parses as 0 and still
            // counts in the average, which divides by all the students.
            percentSum += s.value("stats")["percent"].toString().toDouble();
        }
        const double income = incomeOf(state, branch, *m);
        const double expense = sumOf(expensesOf(state, branch, *m), "amount");
        // Profit is income minus expense and may be negative. With no students the average is "0",
        // which avoids a division by zero.
        return Reply::ok(QJsonObject{
            {"period", m->json()},
            {"branch", QJsonObject{{"name", b.value("name")}, {"district", b.value("district")},
                                   {"monthlyFee", b.value("monthlyFee").toString("0")}}},
            {"kpi", QJsonObject{{"activeStudents", active},
                                {"newStudents", fresh},
                                {"avgPercent", students.isEmpty() ? "0" : QString::number(percentSum / students.size(), 'f', 1)},
                                {"redListCount", red},
                                {"redListShare", percentText(red, students.size())},
                                {"blockedCount", blocked}}},
            {"finance", QJsonObject{{"title", m->json().value("title").toString() + " moliyasi"},
                                    {"income", money(income)},
                                    {"expense", money(expense)},
                                    {"profit", money(income - expense)},
                                    {"margin", percentText(income - expense, income)}}}});
    });

    router.add("GET", "/payments", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto m = monthOf(req);
        if (!m) return badMonth();
        const QString branch = branchOf(*c);
        // Keeps the page between 1 and 100 rows. No parameter gives 20, "500" gives 100, and text
        // that is not a number parses as 0 and so becomes 1.
        const qint64 pageSize = std::clamp<qint64>(req.queryValue("pageSize").value_or("20").toLongLong(), 1, 100);
        const auto students = branchStudents(state, branch, *m);
        QJsonArray items;
        qint64 paid = 0, unpaid = 0, blocked = 0, overdue = 0;
        // The loop runs over the whole branch even after the page is full, because the summary and
        // total describe all students and not just the rows sent.
        for (const QJsonObject& s : students) {
            const QJsonObject row = paymentRow(state, s, *m);
            // Paid and unpaid add up to the total. Blocked is counted on top of that, so a blocked
            // student appears in two of the summary figures.
            if (row.value("isPaid").toBool()) ++paid; else ++unpaid;
            if (row.value("isBlocked").toBool()) ++blocked;
            if (row.value("overdueDays").toInteger() > 0) ++overdue;
            if (items.size() < pageSize) items.append(row);
        }
        const auto b = find(state, "branches", branch).value_or(QJsonObject{});
        return Reply::ok(QJsonObject{
            {"period", m->json()},
            {"branch", QJsonObject{{"name", b.value("name")}, {"monthlyFee", b.value("monthlyFee").toString("0")}}},
            {"headline", m->json().value("title").toString() + " to'lovlari"},
            {"items", items},
            {"total", students.size()},
            {"summary", QJsonObject{{"paid", paid}, {"unpaid", unpaid}, {"blocked", blocked},
                                    {"overdueLabel", QStringLiteral("%1 nafar kechikkan").arg(overdue)}}},
            {"footnote", QStringLiteral("To'lov muddati — har oyning %1-sanasi").arg(kDueDay)}});
    });

    router.add("GET", "/payments/unpaid", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto m = monthOf(req);
        if (!m) return badMonth();
        QJsonArray items;
        qint64 overdue = 0;
        // Blocked students who have not paid are listed too, but their zero overdue days keep them
        // out of the overdue counter. This list is not paged, so total equals the number of items.
        for (const QJsonObject& s : branchStudents(state, branchOf(*c), *m)) {
            const QJsonObject row = paymentRow(state, s, *m);
            if (row.value("isPaid").toBool()) continue;
            if (row.value("overdueDays").toInteger() > 0) ++overdue;
            items.append(row);
        }
        return Reply::ok(QJsonObject{{"period", m->json()}, {"total", items.size()}, {"overdue", overdue}, {"items", items}});
    });

    router.add("POST", "/payments", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        if (!body) return badBody();
        const QString branch = branchOf(*c);
        // Problems are gathered rather than returned one at a time, so the form can show all of
        // them at once. Nothing is stored unless the list is empty.
        QJsonArray problems;
        const auto student = find(state, "students", body->value("studentId").toString());
        // A student of another branch gets the same message as an unknown one. The test for
        // !student must stay ahead of the dereference.
        if (!body->value("studentId").isString() || !student || branchOf(*student) != branch)
            problems.append("O'quvchi topilmadi");
        const QJsonValue y = body->value("periodYear");
        const QJsonValue mo = body->value("periodMonth");
        // toInteger gives 0 for a number with a fraction, so a month of 3.5 or a year of 2025.5
        // fails the range test instead of being cut down to a whole number.
        if (!y.isDouble() || !mo.isDouble() || mo.toInteger() < 1 || mo.toInteger() > 12 || y.toInteger() < 2000 ||
            y.toInteger() > 2100)
            problems.append("Oy noto'g'ri ko'rsatilgan");
        const QString method = body->value("method").toString();
        if (!kMethods.contains(method)) problems.append(kMethodCodes);
        const QJsonValue amount = body->value("amount");
        // Undefined means the key was left out, which is allowed here. An explicit null is not
        // undefined and is refused as a wrong amount.
        if (!amount.isUndefined() && (!amount.isString() || !isMoney(amount.toString())))
            problems.append("Summa noto'g'ri");
        const QJsonValue note = body->value("note");
        if (!note.isUndefined() && !note.isString()) problems.append("Izoh noto'g'ri");
        if (!problems.isEmpty()) return invalidFields(problems);
        const Month m{int(y.toInteger()), int(mo.toInteger())};
        // Allows one payment per student and period, the rule the index in paymentOf depends on.
        // The dereference is valid here because a missing student has already ended the request
        // with a problem.
        if (paymentOf(state, student->value("id").toString(), m))
            return Reply::error(409, QStringLiteral("Bu oy uchun to'lov allaqachon qabul qilingan"));
        // Without an amount the whole monthly fee of the branch is recorded. The fee is copied
        // into the payment, so a later change of the fee does not alter it.
        const QString sum = amount.isString() ? amount.toString() : branchFee(state, branch);
        const QJsonObject payment{{"id", newId("p-")},
                                  {"studentId", student->value("id")},
                                  {"branchId", branch},
                                  {"periodYear", m.year},
                                  {"periodMonth", m.month},
                                  {"amount", sum},
                                  {"method", method},
                                  {"note", note.toString()},
                                  {"acceptedBy", c->value("id")}};
        store(state, "payments", payment);
        QJsonObject answer{{"payment", QJsonObject{{"id", payment.value("id")},
                                                   {"amount", sum},
                                                   {"methodLabel", kMethods.value(method)},
                                                   {"period", QJsonObject{{"title", m.json().value("title")}}}}},
                           {"buttonLabel", "Yopish"}};
        // Taking a payment does not lift a block. The answer carries a question for the admin
        // instead, and the release itself goes through PATCH /students/{id}/unblock.
        if (student->value("isBlocked").toBool())
            answer.insert("blockRelease",
                          QJsonObject{{"studentId", student->value("id")},
                                      {"prompt", student->value("fullName").toString() +
                                                     " bloklangan. To'lov qabul qilindi — blokdan chiqarilsinmi?"}});
        return Reply::json(201, answer);
    });

    // Corrects the amount and method of a payment. The method must be sent each time, while a
    // missing amount keeps the stored one. Student, period and acceptedBy are not read from the
    // body, so the payment stays in its month.
    router.add("PATCH", "/payments/{id}", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        if (!body) return badBody();
        auto p = find(state, "payments", req.params.value("id"));
        // A payment of another branch is answered exactly like an unknown id, so the reply does
        // not reveal that it exists.
        if (!p || branchOf(*p) != branchOf(*c)) return notFound(QStringLiteral("To'lov"));
        const QJsonValue amount = body->value("amount");
        if (!amount.isUndefined() && (!amount.isString() || !isMoney(amount.toString())))
            return badRequest(QStringLiteral("Summa noto'g'ri"));
        if (!kMethods.contains(body->value("method").toString()))
            return badRequest(kMethodCodes);
        if (amount.isString()) p->insert("amount", amount);
        p->insert("method", body->value("method"));
        store(state, "payments", *p);
        return Reply::ok(QJsonObject{{"ok", true}, {"id", p->value("id")}});
    });

    router.add("GET", "/payments/my", [&state](const Request& req) {
        const auto c = caller(state, req, {"STUDENT"});
        if (!c) return c.refusal;
        // The student id is taken from the signed-in user's record and not from the request, so a
        // student can open no card but their own.
        const QString studentId = c->value("student")["id"].toString();
        const auto s = find(state, "students", studentId);
        if (!s) return notFound(QStringLiteral("O'quvchi"));
        const QDate today = tashkentToday();
        // The card is always for the current Tashkent month; a year or month in the query is not
        // read here.
        const Month m{today.year(), today.month()};
        const QJsonObject row = paymentRow(state, *s, m);
        const QString fee = branchFee(state, branchOf(*s));
        // The next payment month wraps round the year through month % 12 + 1: March (3) gives 4
        // and December (12) gives 1.
        QJsonObject answer{{"period", m.json()},
                           {"monthlyFee", fee},
                           {"isBlocked", row.value("isBlocked")},
                           {"isPaid", row.value("isPaid")},
                           {"statusKind", row.value("statusKind")},
                           {"statusLabel", row.value("statusLabel")},
                           {"dueLabel", row.value("dueLabel")},
                           {"overdueDays", row.value("overdueDays")},
                           {"nextPayment", QJsonObject{{"label", QStringLiteral("Keyingi to'lov: %1-%2")
                                                                     .arg(kDueDay)
                                                                     .arg(monthName(m.month % 12 + 1))}}},
                           {"note", "To'lovni filial ma'muriyatiga topshiring"}};
        if (s->value("isBlocked").toBool()) answer.insert("blockReason", s->value("blockReason").toString());
        // paymentRow sets these two labels just for a paid month, so they are copied under the
        // same condition.
        if (row.value("isPaid").toBool()) {
            answer.insert("amountLabel", row.value("amountLabel"));
            answer.insert("methodLabel", row.value("methodLabel"));
        }
        const QDate enrolled = QDate::fromString(s->value("enrolledOn").toString(), Qt::ISODate);
        // A student who joined this month after the 1st is shown a partial fee. Joining on the 1st
        // means a full month, so no proration fields are added.
        if (enrolled.isValid() && enrolled.year() == m.year && enrolled.month() == m.month && enrolled.day() > 1) {
            // The +1 counts the enrolment day itself. Enrolled on the 21st of a 30-day month gives
            // 9 + 1 = 10 days, and a fee of 300000 then becomes 300000 * 10 / 30 = 100000. The
            // figure is informative: POST /payments falls back to the full fee when no amount is
            // sent.
            const int days = enrolled.daysTo(monthEnd(m)) + 1;
            answer.insert("isProrated", true);
            answer.insert("proratedDays", days);
            answer.insert("expectedAmount", money(fee.toDouble() * days / monthEnd(m).day()));
        }
        QJsonArray history;
        // The history covers all periods, so it scans the payments directly; the index in
        // paymentOf can answer only for a known month. The order is the one rows returns.
        for (const QJsonObject& p : rows(state, "payments", [&](const QJsonObject& p) {
                 return p.value("studentId").toString() == studentId;
             }))
            history.append(QJsonObject{
                {"label", monthName(p.value("periodMonth").toInt()) + " " + QString::number(p.value("periodYear").toInt())},
                {"amount", p.value("amount")},
                {"methodLabel", kMethods.value(p.value("method").toString(), "—")}});
        answer.insert("history", history);
        return Reply::ok(answer);
    });

    // Blocks a student of the admin's own branch. A JSON body is required even though reason may
    // be left out, in which case an empty reason is stored. Repeating the call on a blocked
    // student replaces the reason.
    router.add("PATCH", "/students/{id}/block", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        if (!body) return badBody();
        const auto s = find(state, "students", req.params.value("id"));
        if (!s || branchOf(*s) != branchOf(*c)) return notFound(QStringLiteral("O'quvchi"));
        const QJsonValue reason = body->value("reason");
        if (!reason.isUndefined() && !reason.isString()) return badRequest(QStringLiteral("Sabab noto'g'ri"));
        setBlocked(state, *s, true, reason.toString());
        // s still holds the record as it was before the change, since setBlocked worked on a copy,
        // so the new flag is written out here and not read from s.
        return Reply::ok(QJsonObject{{"studentId", s->value("id")}, {"isBlocked", true}});
    });

    // Unlike blocking, this needs no body. setBlocked removes blockReason, so the old reason does
    // not linger on the student.
    router.add("PATCH", "/students/{id}/unblock", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto s = find(state, "students", req.params.value("id"));
        if (!s || branchOf(*s) != branchOf(*c)) return notFound(QStringLiteral("O'quvchi"));
        setBlocked(state, *s, false, {});
        return Reply::ok(QJsonObject{{"studentId", s->value("id")}, {"isBlocked", false}});
    });

    router.add("GET", "/expenses", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto m = monthOf(req);
        if (!m) return badMonth();
        const qint64 pageSize = std::clamp<qint64>(req.queryValue("pageSize").value_or("20").toLongLong(), 1, 100);
        const auto list = expensesOf(state, branchOf(*c), *m);
        // The total, the count and the categories are worked out from the full month, and pageSize
        // limits just the items.
        const double total = sumOf(list, "amount");
        QJsonArray items;
        for (qsizetype i = 0; i < list.size() && i < pageSize; ++i) items.append(expenseRow(state, list.at(i)));
        QJsonArray categories;
        for (const QString& key : kCategoryOrder) {
            QList<QJsonObject> of;
            for (const QJsonObject& e : list)
                if (e.value("category").toString() == key) of.append(e);
            // Categories without expenses in the month are left out of the answer instead of being
            // sent with a zero total.
            if (of.isEmpty()) continue;
            const double sum = sumOf(of, "amount");
            // The share is a number rounded to one decimal by scaling to thousandths first: 1 of 3
            // gives round(333.33) = 333, then 33.3. A total of zero gives 0.0 instead of a
            // division by zero. Rounded shares need not add up to exactly 100.
            categories.append(QJsonObject{{"key", key},
                                          {"label", kCategories.value(key)},
                                          {"total", money(sum)},
                                          {"count", of.size()},
                                          {"share", total > 0 ? std::round(1000.0 * sum / total) / 10.0 : 0.0}});
        }
        return Reply::ok(QJsonObject{{"period", m->json()},
                                     {"total", money(total)},
                                     {"totalLabel", moneyLabel(money(total))},
                                     {"count", list.size()},
                                     {"categories", categories},
                                     {"items", items},
                                     {"footnote", "Xarajatlar filial hisobidan"}});
    });

    router.add("POST", "/expenses", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        if (!body) return badBody();
        const QString branch = branchOf(*c);
        QJsonArray problems;
        const QString category = body->value("category").toString();
        if (!kCategories.contains(category)) problems.append(kCategoryCodes);
        const QString amount = body->value("amount").toString();
        // A missing, non-text or empty amount gets its own message, apart from a malformed one. An
        // expense must be above zero, whereas a payment may be "0".
        if (!body->value("amount").isString() || amount.isEmpty())
            problems.append("Summa kiritilmagan");
        else if (!isMoney(amount) || amount.toDouble() <= 0)
            problems.append("Summa noto'g'ri");
        const QJsonValue employee = body->value("employeeId");
        // Leaving employeeId out, sending null or sending an empty string all mean that no
        // employee is attached. Any other text has to name a staff member of this branch.
        if (!employee.isUndefined() && !employee.isNull() &&
            (!employee.isString() || (!employee.toString().isEmpty() && !employeeOk(state, employee.toString(), branch))))
            problems.append("Xodim topilmadi");
        const QJsonValue note = body->value("note");
        if (!note.isUndefined() && !note.isString()) problems.append("Izoh noto'g'ri");
        const QString spentAt = body->value("spentAt").toString();
        // The length test holds the value to the bare yyyy-MM-dd form. The text is stored as it
        // came and later sorted as a string, so a trailing time would upset the order within a
        // day.
        if (!QDate::fromString(spentAt, Qt::ISODate).isValid() || spentAt.size() != 10)
            problems.append("Sana noto'g'ri");
        if (!problems.isEmpty()) return invalidFields(problems);
        // The request calls the date spentAt, but it is stored and returned as spentOn. An absent
        // employee is stored as an empty string, which expenseRow turns into null.
        const QJsonObject e{{"id", newId("e-")},        {"branchId", branch},           {"category", category},
                            {"amount", amount},         {"employeeId", employee.toString()}, {"note", note.toString()},
                            {"spentOn", spentAt}};
        store(state, "expenses", e);
        return Reply::json(201, expenseRow(state, e));
    });

    // Corrects an expense. The category is required, while amount, employee and note keep their
    // stored values when left out. The date is not read from the body, so the expense stays in its
    // month.
    router.add("PATCH", "/expenses/{id}", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        if (!body) return badBody();
        const QString branch = branchOf(*c);
        auto e = find(state, "expenses", req.params.value("id"));
        if (!e || branchOf(*e) != branch) return notFound(QStringLiteral("Xarajat"));
        QJsonArray problems;
        const QString category = body->value("category").toString();
        if (!kCategories.contains(category)) problems.append(kCategoryCodes);
        const QJsonValue amount = body->value("amount");
        if (!amount.isUndefined() && (!amount.isString() || !isMoney(amount.toString()) || amount.toString().toDouble() <= 0))
            problems.append("Summa noto'g'ri");
        const QJsonValue employee = body->value("employeeId");
        if (!employee.isUndefined() && !employee.isNull() &&
            (!employee.isString() || (!employee.toString().isEmpty() && !employeeOk(state, employee.toString(), branch))))
            problems.append("Xodim topilmadi");
        const QJsonValue note = body->value("note");
        if (!note.isUndefined() && !note.isString()) problems.append("Izoh noto'g'ri");
        if (!problems.isEmpty()) return invalidFields(problems);
        e->insert("category", category);
        if (amount.isString()) e->insert("amount", amount);
        // Absent and null differ here: an absent key keeps the employee, while null or an empty
        // string clears it, because toString of null is empty. A note is cleared with an empty
        // string; null was already refused above.
        if (!employee.isUndefined()) e->insert("employeeId", employee.toString());
        if (!note.isUndefined()) e->insert("note", note.toString());
        store(state, "expenses", *e);
        return Reply::ok(expenseRow(state, *e));
    });

    router.add("DELETE", "/expenses/{id}", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        // The record is looked up before removal so that its branch can be checked; an expense of
        // another branch gets the same answer as an unknown id.
        const auto e = find(state, "expenses", req.params.value("id"));
        if (!e || branchOf(*e) != branchOf(*c)) return notFound(QStringLiteral("Xarajat"));
        remove(state, "expenses", e->value("id").toString());
        return Reply::ok(QJsonObject{{"ok", true}});
    });
}

// Used by the network statistics: one branch's money in a month.
QJsonObject branchMoney(const ServerState& state, const QString& branch, int year, int month) {
    const Month m{year, month};
    const double income = incomeOf(state, branch, m);
    const double expense = sumOf(expensesOf(state, branch, m), "amount");
    // The "students" figure counts those who paid for the month, not all who are enrolled: with 30
    // enrolled and 18 payments it is 18.
    qint64 payers = 0;
    for (const QJsonObject& s : branchStudents(state, branch, m))
        if (paymentOf(state, s.value("id").toString(), m)) ++payers;
    return QJsonObject{{"income", money(income)},
                       {"expense", money(expense)},
                       {"profit", money(income - expense)},
                       {"margin", percentText(income - expense, income)},
                       {"students", payers}};
}
