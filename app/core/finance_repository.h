// Data access for the money of the signed-in admin's branch: the month's
// overview, payments (receive, correct, block), the unpaid list, expenses,
// and the signed-in student's own payment card. No call names the branch;
// the server takes it from the session. One HTTP call per operation.
#pragma once

#include "core/api_client.h"
#include "core/models/finance_models.h"

#include <QCoro/QCoroTask>
#include <optional>

// A sum as a user typed it, ready to send: everything but digits, "." and ","
// dropped, every "," turned into ".". A sum that cleans to "" is not sent.
QString cleanSum(const QString& typed);

struct NewPayment {
    QString studentId;
    qint64 year = 0;
    qint64 month = 0;
    QString amount;  // cleaned; "" leaves it out
    QString method;
    QString note;    // "" leaves it out
};

struct NewExpense {
    QString category;
    QString amount;                     // always sent, also when ""
    std::optional<QString> employeeId;  // none leaves it out
    QString note;                       // "" leaves it out
    QString spentAt;                    // YYYY-MM-DD
};

struct ExpenseChange {
    QString category;
    QString amount;      // "" leaves it out
    QString employeeId;  // always sent; "" stands for no employee
    QString note;        // always sent
};

class FinanceRepository {
public:
    explicit FinanceRepository(ApiClient& client) : client_(&client) {}

    // {"year", "month"} for a month, nothing for none (the current month).
    static QueryParams periodQuery(const std::optional<FinancePeriod>& period);

    QCoro::Task<BranchOverview> overview(std::optional<FinancePeriod> period) const;
    QCoro::Task<PaymentsPage> payments(std::optional<FinancePeriod> period) const;
    QCoro::Task<UnpaidList> unpaid(std::optional<FinancePeriod> period) const;
    QCoro::Task<PaymentCreated> createPayment(NewPayment payment) const;
    QCoro::Task<void> updatePayment(QString paymentId, QString amount, QString method) const;
    QCoro::Task<MyPaymentState> myPayment() const;
    QCoro::Task<void> block(QString studentId, QString reason) const;
    QCoro::Task<void> unblock(QString studentId) const;
    QCoro::Task<ExpensesPage> expenses(std::optional<FinancePeriod> period) const;
    QCoro::Task<void> createExpense(NewExpense expense) const;
    QCoro::Task<void> updateExpense(QString id, ExpenseChange change) const;
    QCoro::Task<void> deleteExpense(QString id) const;

    ApiClient& client() const { return *client_; }

private:
    ApiClient* const client_;
};
