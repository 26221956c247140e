/*
 * Turns each finance operation into one HTTP request and, where there is something to return, its
 * JSON answer into a model. Reads await the request inside guardNetwork and parse afterwards, so a
 * parsing failure does not pass through that guard. Most writes go through anyShape and drop its
 * result; createPayment is the write whose answer is parsed. Arguments are taken by value because
 * a coroutine may still need them after the caller's own strings are gone.
 */
#include "core/finance_repository.h"

#include "core/answer_shape.h"
#include "core/off_thread.h"

using data_detail::anyShape;

QString cleanSum(const QString& typed) {
    QString out;
    out.reserve(typed.size());
    // Example: "1 250 000,50 so'm" becomes "1250000.50". A minus sign is dropped like a letter,
    // and digits outside ASCII are dropped too.
    for (const QChar c : typed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
        else if (c == QLatin1Char('.') || c == QLatin1Char(','))
            out.append(QLatin1Char('.'));
    }
    return out;
}

QueryParams FinanceRepository::periodQuery(const std::optional<FinancePeriod>& period) {
    if (!period) return {};
    return {{QStringLiteral("year"), QString::number(period->year)},
            {QStringLiteral("month"), QString::number(period->month)}};
}

QCoro::Task<BranchOverview> FinanceRepository::overview(std::optional<FinancePeriod> period) const {
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/stats/overview"), periodQuery(period)));
    co_return BranchOverview::fromJson(o);
}

QCoro::Task<PaymentsPage> FinanceRepository::payments(std::optional<FinancePeriod> period) const {
    QueryParams q = periodQuery(period);
    q.append({QStringLiteral("pageSize"), QStringLiteral("100")});
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/payments"), std::move(q)));
    co_return PaymentsPage::fromJson(o);
}

QCoro::Task<UnpaidList> FinanceRepository::unpaid(std::optional<FinancePeriod> period) const {
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/payments/unpaid"), periodQuery(period)));
    // The reading is started from o and awaited separately; o stays in this frame until it has
    // finished.
    auto reading = readAnswer<UnpaidList>(o, "items", &UnpaidList::fromJson);
    co_return co_await std::move(reading);
}

QCoro::Task<PaymentCreated> FinanceRepository::createPayment(NewPayment p) const {
    // The optional fields are tested one by one, so with no amount and no note the body holds just
    // studentId, periodYear, periodMonth and method.
    JsonBody body{{"studentId", p.studentId}, {"periodYear", p.year}, {"periodMonth", p.month}};
    if (!p.amount.isEmpty()) body.insert("amount", p.amount);
    body.insert("method", p.method);
    if (!p.note.isEmpty()) body.insert("note", p.note);
    const QJsonObject o = co_await guardNetwork(client_->post(QStringLiteral("/payments"), std::move(body)));
    co_return PaymentCreated::fromJson(o);
}

QCoro::Task<void> FinanceRepository::updatePayment(QString paymentId, QString amount, QString method) const {
    JsonBody body;
    // With an empty amount the request changes the method alone; method itself goes out even when
    // empty.
    if (!amount.isEmpty()) body.insert("amount", amount);
    body.insert("method", method);
    co_await anyShape(client_->patch(QStringLiteral("/payments/") + ApiClient::segment(paymentId), std::move(body)));
}

QCoro::Task<MyPaymentState> FinanceRepository::myPayment() const {
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/payments/my")));
    co_return MyPaymentState::fromJson(o);
}

QCoro::Task<void> FinanceRepository::block(QString studentId, QString reason) const {
    // Without a reason the request still carries a body object, with no fields in it.
    JsonBody body;
    if (!reason.isEmpty()) body.insert("reason", reason);
    co_await anyShape(
        client_->patch(QStringLiteral("/students/") + ApiClient::segment(studentId) + QStringLiteral("/block"), std::move(body)));
}

QCoro::Task<void> FinanceRepository::unblock(QString studentId) const {
    co_await anyShape(client_->patch(
        QStringLiteral("/students/") + ApiClient::segment(studentId) + QStringLiteral("/unblock"), JsonBody{}));
}

QCoro::Task<ExpensesPage> FinanceRepository::expenses(std::optional<FinancePeriod> period) const {
    QueryParams q = periodQuery(period);
    q.append({QStringLiteral("pageSize"), QStringLiteral("100")});
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/expenses"), std::move(q)));
    co_return ExpensesPage::fromJson(o);
}

QCoro::Task<void> FinanceRepository::createExpense(NewExpense e) const {
    JsonBody body{{"category", e.category}, {"amount", e.amount}};
    // The test is for presence, not content: an employeeId that is set but empty is still sent.
    if (e.employeeId) body.insert("employeeId", *e.employeeId);
    if (!e.note.isEmpty()) body.insert("note", e.note);
    body.insert("spentAt", e.spentAt);
    co_await anyShape(client_->post(QStringLiteral("/expenses"), std::move(body)));
}

QCoro::Task<void> FinanceRepository::updateExpense(QString id, ExpenseChange c) const {
    JsonBody body{{"category", c.category}};
    if (!c.amount.isEmpty()) body.insert("amount", c.amount);
    // Unlike amount, these two go out even when empty, so an employee or a note can be cleared. A
    // caller that changes only the category must still fill both in with their current values.
    body.insert("employeeId", c.employeeId);
    body.insert("note", c.note);
    co_await anyShape(client_->patch(QStringLiteral("/expenses/") + ApiClient::segment(id), std::move(body)));
}

QCoro::Task<void> FinanceRepository::deleteExpense(QString id) const {
    co_await anyShape(client_->del(QStringLiteral("/expenses/") + ApiClient::segment(id)));
}
