// Ids put into paths arrive at the server as one path segment, encoded the
// same way by every repository: "/" and "?" do not split the path or start a
// query, and non-ASCII letters travel as UTF-8. The server's request log shows
// the path as sent, whether or not a route answers it.
#include "staff_fixture.h"

#include "core/admin_repository.h"
#include "core/connectivity_service.h"
#include "core/exam_repository.h"
#include "core/finance_repository.h"
#include "core/journal_repository.h"
#include "core/org_repository.h"
#include "core/progress_repository.h"

#include <functional>
#include <memory>

namespace {

class PathSegments : public StaffDataTest {};

TEST_F(PathSegments, IdsReachTheServerAsOneSegmentInEveryRepository) {
    as(kBranchAdmin);
    // The repositories that take a shared client get one that shares this test's.
    std::shared_ptr<ApiClient> shared(client.get(), [](ApiClient*) {});
    ConnectivityService online;
    ExamRepository exams(shared, nullptr, online);
    JournalRepository journal(shared, nullptr, nullptr);
    ProgressRepository progress(shared, nullptr);
    AdminRepository admin(*client);
    FinanceRepository finance(*client);
    OrgRepository org(*client);

    struct Row {
        const char* name;
        QString method;
        QString path;  // %1 is the encoded id
        std::function<Outcome(QString)> call;
    };
    const std::vector<Row> rows{
        {"exam answer", "POST", "/exams/%1/answer", [&](QString id) { return outcomeOf(exams.answer(id, "q-1", 0)); }},
        {"exam finish", "POST", "/exams/%1/finish", [&](QString id) { return outcomeOf(exams.finish(id)); }},
        {"journal entry done", "PATCH", "/journal/%1", [&](QString id) { return outcomeOf(journal.toggleDone(id, true)); }},
        {"notification read", "PATCH", "/notifications/%1/read", [&](QString id) { return outcomeOf(progress.markRead(id)); }},
        {"question delete", "DELETE", "/content/questions/%1", [&](QString id) { return outcomeOf(admin.deleteQuestion(id)); }},
        {"payment change", "PATCH", "/payments/%1", [&](QString id) { return outcomeOf(finance.updatePayment(id, "1000", "NAQD")); }},
        {"student block", "PATCH", "/students/%1/block", [&](QString id) { return outcomeOf(finance.block(id, "qarz")); }},
        {"student unblock", "PATCH", "/students/%1/unblock", [&](QString id) { return outcomeOf(finance.unblock(id)); }},
        {"expense delete", "DELETE", "/expenses/%1", [&](QString id) { return outcomeOf(finance.deleteExpense(id)); }},
        {"staff password reset", "POST", "/users/%1/reset-password", [&](QString id) { return outcomeOf(org.resetPassword(id)); }},
        {"student assign", "PATCH", "/students/%1/assign", [&](QString id) { return outcomeOf(org.assign(id, Assignment{})); }},
        {"branch change", "PATCH", "/branches/%1", [&](QString id) { return outcomeOf(org.updateBranch(id, BranchChange{})); }},
    };
    const std::pair<QString, QString> ids[] = {
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
        {QStringLiteral("a?b"), QStringLiteral("a%3Fb")},
        {QString::fromUtf8("\xC3\xBC"), QStringLiteral("%C3%BC")},
    };
    for (const Row& row : rows) {
        for (const auto& [id, encoded] : ids) {
            SCOPED_TRACE(std::string(row.name) + " with id " + id.toStdString());
            server().clearLog();
            row.call(id);  // answered or refused: the path is what counts
            const QString want = row.path.arg(encoded);
            const QJsonArray log = server().log();
            ASSERT_EQ(log.size(), 1) << compact(QJsonObject{{"log", log}}).toStdString();
            const QJsonObject seen = log[0].toObject();
            EXPECT_EQ(seen["method"].toString().toStdString(), row.method.toStdString());
            EXPECT_EQ(seen["path"].toString().toStdString(), want.toStdString());
        }
    }
}

}  // namespace
