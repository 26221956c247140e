// Records of spoken exams and practice, parsed from the server's answers and
// shared by the exam runner, the exam station, the practice page and the
// teacher's results. Every record is a plain value; the runner and the
// practice page also build them field by field.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// takror: review of earlier steps; chuqur: the steps since the last checkpoint.
enum class ExamSection { takror, chuqur };

// "CHUQUR" exactly gives chuqur; any other text, absent included, takror.
ExamSection sectionOf(const std::optional<QString>& text);

struct ExamOption {
    qint64 index = 0;
    QString letter;
    QString text;

    static ExamOption fromJson(const QJsonObject& o);
};

struct ExamQuestion {
    QString id;
    QString counterLabel;
    qint64 progressPercent = 0;
    ExamSection section = ExamSection::takror;
    QString sectionLabel;
    QString prompt;
    QString speakText;
    QString speakLang = QStringLiteral("en-US");
    std::optional<QString> audioUrl;
    qint64 checkpointEvery = 10;
    QList<ExamOption> options;
    std::optional<QString> order;
    std::optional<QString> rangeLabel;

    static ExamQuestion fromJson(const QJsonObject& o);
    // The range line under the question counter, e.g. "Chuqur · 21–30 qadamlar".
    QString sectionRangeLabel(qint64 checkpoint) const;
};

struct ExamResult {
    QString status;
    QString title;
    QString subtitle;
    QString mistakeLabel = QStringLiteral("0/3");
    qint64 totalQuestions = 0;
    QString note;
    QString buttonLabel = QStringLiteral("Yakunlash");

    static ExamResult fromJson(const QJsonObject& o);
    bool isPassed() const { return status == QLatin1String("OTDI"); }
};

struct ExamAttempt {
    QString attemptId;
    QString studentId;
    QString fullName;
    QString initials;
    qint64 checkpoint = 0;
    QString headerTitle;
    qint64 attemptNo = 1;
    bool isMock = false;
    qint64 mistakeCount = 0;
    qint64 maxMistakes = 3;
    std::optional<ExamQuestion> question;
    std::optional<ExamResult> result;

    static ExamAttempt fromJson(const QJsonObject& o);
};

struct ExamAnswerResult {
    bool recognized = true;
    bool isCorrect = false;
    qint64 chosenIndex = -1;
    qint64 mistakeCount = 0;
    qint64 maxMistakes = 3;
    qint64 answeredCount = 0;
    qint64 totalQuestions = 0;
    QString status = QStringLiteral("JARAYONDA");
    std::optional<QString> message;
    std::optional<ExamQuestion> question;
    std::optional<ExamResult> result;

    static ExamAnswerResult fromJson(const QJsonObject& o);
};

struct ExamWaitingRow {
    QString studentId;
    QString fullName;
    QString initials;
    std::optional<QString> teacherName;
    QString checkpointLabel;
    bool canStart = false;
    std::optional<QString> resumeAttemptId;
    std::optional<QString> blockedReason;

    static ExamWaitingRow fromJson(const QJsonObject& o);
};

struct ExamWaitingList {
    qint64 total = 0;
    qint64 ready = 0;
    QList<ExamWaitingRow> items;

    static ExamWaitingList fromJson(const QJsonObject& o);
};

struct ExamResultCard {
    QString fullName;
    QString initials;
    QString status;
    QString tone = QStringLiteral("muted");
    QString title;
    QList<QString> metrics;
    std::optional<QString> wrongStepsNote;

    static ExamResultCard fromJson(const QJsonObject& o);
};

struct PracticeSet {
    qint64 stepId = 0;
    QList<ExamQuestion> questions;

    static PracticeSet fromJson(const QJsonObject& o);
};

struct PracticeCheck {
    bool recognized = true;
    bool isCorrect = false;
    qint64 chosenIndex = -1;
    qint64 correctIndex = -1;
    std::optional<QString> message;

    static PracticeCheck fromJson(const QJsonObject& o);
};
