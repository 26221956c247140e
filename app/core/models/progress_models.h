// Records of students' progress: the own progress page, the teacher's
// approval queue, the red list, the team-lead board and the notifications.
#pragma once

#include "core/models/holat.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Reads a step status word; any other word, absent included, is qulf.
QadamHolati qadamHolatiFrom(const std::optional<QString>& word);

// The defaults describe a student at the very start: nothing approved yet, with currentStep and
// daysSinceEnroll counted from 1 and not from 0.
struct ProgressStats {
    qint64 approvedSteps = 0;
    qint64 currentStep = 1;
    qint64 daysSinceEnroll = 1;
    double percent = 0;
    // A text of its own, not computed from percent: code that sets one by hand must set the other
    // as well.
    QString percentLabel = QStringLiteral("0%");
    bool isRedList = false;
    QString examLabel = QStringLiteral("0/0");

    static ProgressStats fromJson(const QJsonObject& o);
};

// By default the two exam flags are off and the retake flag is on, so an answer without this
// object raises no exam flag.
struct ExamGateInfo {
    qint64 nextCheckpoint = 10;
    // Empty is a state apart from any step number, so test it before reading the value.
    std::optional<qint64> checkpointDue;
    bool examTalab = false;
    bool examQulfi = false;
    bool retakeAvailableToday = true;
    std::optional<QString> retakeLabel;

    // A missing or null object gives the defaults.
    static ExamGateInfo fromJson(const std::optional<QJsonObject>& o);
};

struct ProgressPhase {
    QString title;
    double percent = 0;
    QString label;
    bool isCurrent = false;
    std::optional<QString> startsLabel;

    static ProgressPhase fromJson(const QJsonObject& o);
};

// Only stats can be absent and needs a check before use; exam and phase are always there, at worst
// with their defaults.
struct MyProgress {
    std::optional<ProgressStats> stats;
    ExamGateInfo exam;
    ProgressPhase phase;
    QList<ProgressPhase> phasePath;

    static MyProgress fromJson(const QJsonObject& o);
};

struct QueueKpi {
    qint64 navbatda = 0;
    qint64 bugunTasdiqlandi = 0;
    qint64 examTalab = 0;
    qint64 qizilRoyxatda = 0;

    static QueueKpi fromJson(const std::optional<QJsonObject>& o);
    bool operator==(const QueueKpi&) const = default;
};

// Readiness is told by isReady alone: the default "0/0" has equal numbers on both sides and still
// is not ready.
struct VideoReadiness {
    QString label = QStringLiteral("0/0");
    bool isReady = false;

    static VideoReadiness fromJson(const std::optional<QJsonObject>& o);
    bool operator==(const VideoReadiness&) const = default;
};

struct QueueRow {
    QString studentId;
    QString fullName;
    qint64 stepId = 1;
    QString stepLabel;
    VideoReadiness video;
    bool teamLeadReady = false;
    QString teamLeadLabel = QStringLiteral("—");
    bool examTalab = false;
    bool done = false;
    bool dimmed = false;

    static QueueRow fromJson(const QJsonObject& o);
    // Both states show the same word and the tick alone tells them apart; dimmed plays no part in
    // it.
    QString doneLabel() const { return done ? QStringLiteral("O'tdi ✓") : QStringLiteral("O'tdi"); }
    bool operator==(const QueueRow&) const = default;
};

struct TeacherQueue {
    QueueKpi kpi;
    QList<QueueRow> items;

    static TeacherQueue fromJson(const QJsonObject& o);
    // Compares the counters and then the rows in order, through the operators of QueueKpi,
    // QueueRow and VideoReadiness. The same rows in another order count as a change, and a field
    // added to one of those structs joins the comparison by itself.
    bool operator==(const TeacherQueue&) const = default;
};

struct RedListRow {
    QString studentId;
    QString fullName;
    // Text without a percent sign, unlike the double in ProgressStats: convert it before comparing
    // it as a number, since "9" sorts after "10".
    QString percent = QStringLiteral("0");
    QString summaryLabel;
    QString formulaLabel;
    OquvchiHolati status = OquvchiHolati::ochiq;

    static RedListRow fromJson(const QJsonObject& o);
    // The steps part of the formula: the text before the first " × ".
    QString stepsLabel() const;

    bool operator==(const RedListRow&) const = default;
};

struct TeamLeadRow {
    QString studentId;
    QString fullName;
    qint64 stepId = 1;
    QString stepLabel;
    QString videoLabel;
    // Absent and empty text are two different states here.
    std::optional<QString> journalLabel;
    bool isReady = false;

    static TeamLeadRow fromJson(const QJsonObject& o);
    // Follows isReady only; videoLabel and journalLabel are not consulted.
    QString readyLabel() const { return isReady ? QStringLiteral("Tayyor ✓") : QStringLiteral("Tayyor"); }
};

struct TeamLeadBoard {
    qint64 total = 0;
    qint64 ready = 0;
    // Stored beside total and ready and not rebuilt from them, so changing a count leaves this
    // text as it was.
    QString readyLabel = QStringLiteral("0/0 tayyor");
    QList<TeamLeadRow> items;

    static TeamLeadBoard fromJson(const QJsonObject& o);
};

enum class NotifyTone { pass, fail, accent, primary };

NotifyTone notifyToneFrom(const std::optional<QString>& word);

struct NotificationRow {
    QString id;
    QString title;
    std::optional<QString> body;
    QString timeLabel;
    bool isRead = false;
    NotifyTone tone = NotifyTone::primary;
    QString icon = QStringLiteral("•");

    static NotificationRow fromJson(const QJsonObject& o);
};

struct NotificationGroup {
    QString day;
    QList<NotificationRow> items;

    static NotificationGroup fromJson(const QJsonObject& o);
};

// The counts and the groups are separate fields: emptying groups while total stays 3 leaves
// isEmpty() false, so code that edits the rows must adjust total and unread too.
struct NotificationFeed {
    QList<NotificationGroup> groups;
    qint64 unread = 0;
    QString unreadLabel;
    qint64 total = 0;

    static NotificationFeed fromJson(const QJsonObject& o);
    // Decided by the count alone, whatever the groups hold.
    bool isEmpty() const { return total == 0; }
};
