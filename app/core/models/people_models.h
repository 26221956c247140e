// Records of the network's people and places: staff accounts, student rows,
// assignable people and branches, and the generic first page of a list.
#pragma once

#include "core/models/parse_util.h"
#include "core/user_role.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One page of a server-side list; rows come from "items" through the parser
// the caller gives.
template <class T>
struct Paged {
    QList<T> items;
    qint64 total = 0;

    template <class Parse>
    static Paged fromJson(const QJsonObject& o, Parse parse) {
        Paged p;
        p.items = json::listOf<T>(o, "items", parse);
        p.total = json::optInt(o, "total", 0);
        json::checkInt(o, "page");
        json::checkInt(o, "pageSize");
        return p;
    }
    static Paged fromJson(const QJsonObject& o) { return fromJson(o, &T::fromJson); }

    bool operator==(const Paged&) const = default;
};

// A created account; its one-time password is checked and dropped, never handed on.
template <class T>
struct CreatedAccount {
    T account;

    static CreatedAccount fromJson(const QJsonObject& o) {
        CreatedAccount c{T::fromJson(o)};
        json::checkString(o, "temporaryPassword");
        return c;
    }
};

struct NamedRef {
    QString id;
    QString fullName;

    // Anything but an object gives no reference; an object needs both texts.
    static std::optional<NamedRef> fromValue(const QJsonValue& v);
    static NamedRef fromJson(const QJsonObject& o);

    bool operator==(const NamedRef&) const = default;
};

struct StaffUser {
    QString id;
    QString phone;
    QString fullName;
    UserRole role = UserRole::student;
    bool isActive = true;
    std::optional<qint64> assignedStudentCount;

    static StaffUser fromJson(const QJsonObject& o);

    bool operator==(const StaffUser&) const = default;
};

struct StudentStatsRow {
    qint64 currentStep = 1;
    QString percent = QStringLiteral("0");
    qint64 daysSinceEnroll = 1;
    QString status = QStringLiteral("OCHIQ");
    bool isRedList = false;

    static StudentStatsRow fromJson(const QJsonObject& o);

    bool operator==(const StudentStatsRow&) const = default;
};

struct StudentRow {
    QString id;
    QString fullName;
    QString phone;
    std::optional<QString> login;
    std::optional<qint64> grade;
    QString enrolledOn;
    bool isTeamLead = false;
    std::optional<NamedRef> teacher;
    std::optional<NamedRef> mentor;
    std::optional<NamedRef> teamLead;
    std::optional<StudentStatsRow> stats;

    static StudentRow fromJson(const QJsonObject& o);

    bool operator==(const StudentRow&) const = default;
};

struct AssignableOptions {
    QList<NamedRef> teachers;
    QList<NamedRef> mentors;
    QList<NamedRef> teamLeads;

    static AssignableOptions fromJson(const QJsonObject& o);
};

struct BranchRow {
    QString id;
    QString name;
    QString district;
    std::optional<QString> region;
    QString monthlyFee = QStringLiteral("0");
    bool isActive = true;
    qint64 studentCount = 0;
    qint64 staffCount = 0;

    static BranchRow fromJson(const QJsonObject& o);
    // The branch list comes as a bare array; every element must be an object.
    static QList<BranchRow> listFromJson(const QJsonArray& a);
};
