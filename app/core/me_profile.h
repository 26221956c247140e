// The signed-in user's profile, as GET /auth/me gives it.
#pragma once

#include "core/auth_state.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

struct BranchInfo {
    QString name;
    QString district;
    QString monthlyFee;  // decimal text as the server sends it

    static BranchInfo fromJson(const QJsonObject& o);
};

struct StudentInfo {
    std::optional<qint64> grade;
    QDateTime enrolledAt;
    bool isTeamLead = false;
    bool isBlocked = false;

    static StudentInfo fromJson(const QJsonObject& o);
};

struct MeProfile {
    QString phone;
    QString fullName;
    UserRole role = UserRole::student;
    std::optional<BranchInfo> branch;
    std::optional<StudentInfo> student;
    std::optional<qint64> assignedStudentCount;

    // Throws FormatError.
    static MeProfile fromJson(const QJsonObject& o);
};
