// Data access for the people and places of the network: staff accounts,
// students (lists, enrolment, assigning teacher, mentor and team lead) and
// branches. Stateless; one HTTP call per operation, every failure reaches the
// caller. Lists are scoped by the server to the signed-in user.
#pragma once

#include "core/api_client.h"
#include "core/models/patch.h"
#include "core/models/people_models.h"

#include <QCoro/QCoroTask>
#include <optional>

struct NewStaff {
    QString fullName;
    QString password;  // "" leaves it out (the server makes a temporary one)
    QString phone;
    QString role;      // wire string: "TEACHER", "MENTOR", "EXAM_STATION"
};

struct Enrolment {
    QString enrolledAt;  // YYYY-MM-DD
    QString fullName;
    qint64 grade = 0;
    bool isTeamLead = false;  // sent only when true
    std::optional<QString> mentorId;
    QString password;  // "" leaves it out
    QString phone;
    std::optional<QString> teacherId;
    std::optional<QString> teamLeadId;
};

// Each id: left out (unchanged, the default), cleared (std::nullopt, sent as
// null) or set (sent as the id).
struct Assignment {
    bool isTeamLead = false;
    Patch<QString> teacherId = unchanged;
    Patch<QString> mentorId = unchanged;
    Patch<QString> teamLeadId = unchanged;
};

struct NewBranch {
    QString district;
    QString monthlyFee;  // "" leaves it out
    QString name;
    QString region;      // "" leaves it out
};

struct BranchChange {
    QString district;
    bool isActive = true;
    QString monthlyFee;  // always sent, also ""
    QString name;
    QString region;      // always sent, also ""
};

class OrgRepository {
public:
    explicit OrgRepository(ApiClient& client) : client_(&client) {}

    QCoro::Task<Paged<StaffUser>> staff() const;
    QCoro::Task<CreatedAccount<StaffUser>> createStaff(NewStaff staff) const;
    QCoro::Task<StaffUser> setStaffActive(QString id, bool isActive) const;
    // The answer's temporary password, none when it has none.
    QCoro::Task<std::optional<QString>> resetPassword(QString id) const;
    QCoro::Task<Paged<StudentRow>> students(QString sort = QStringLiteral("recent")) const;
    QCoro::Task<CreatedAccount<StudentRow>> enroll(Enrolment enrolment) const;
    QCoro::Task<AssignableOptions> assignable() const;
    QCoro::Task<StudentRow> assign(QString studentId, Assignment assignment) const;
    QCoro::Task<QList<BranchRow>> branches() const;
    QCoro::Task<BranchRow> createBranch(NewBranch branch) const;
    QCoro::Task<BranchRow> updateBranch(QString id, BranchChange change) const;

    // The body assign() sends (pure; shown here so the three states are plain).
    static JsonBody assignBody(const Assignment& a);

private:
    ApiClient* const client_;
};
