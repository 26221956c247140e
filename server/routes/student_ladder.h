// The students' ladder, shared by the content and exam routes: steps 1 to
// 2000 with lessons, videos, vocabulary (with audio) and practice questions,
// generated from the model's seed unless the super admin has published the
// step (a draft changes nothing yet), phases of ten steps, checkpoints every
// ten steps. Each student's
// current step is the model's. Also the students' home-preparation counters
// and exam attempts, forgotten on reset.
#pragma once

#include "route_set.h"
#include "server_state.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct LadderWord {
    QString id;
    QString en;
    QString uz;
    QString pronunciation;
};

struct HomePrep {
    qint64 watchCount = 0;
    qint64 seenCards = 0;
    qint64 attempts = 0;
};

struct ExamItem {
    QString id;
    qint64 stepId = 0;
    bool deep = false;  // CHUQUR, else TAKROR
    bool toEnglish = false;  // an Uzbek prompt answered with an English option
    LadderWord word;
    QStringList options;
    int correct = 0;
    bool answered = false;
};

struct Attempt {
    QString id;
    QString studentId;
    qint64 checkpoint = 0;
    bool isMock = false;
    qint64 attemptNo = 1;
    qint64 mistakes = 0;
    QList<ExamItem> items;
    int next = 0;  // the question to ask now
    QString status = QStringLiteral("JARAYONDA");
    bool finished = false;
    QList<qint64> wrongSteps;
    QString cardStatus;  // the result card's status when not the one the outcome gives
};

class StudentLadder {
public:
    static constexpr qint64 kTotalSteps = 2000;
    static constexpr int kCards = 12;  // vocabulary cards of a generated step
    static constexpr qint64 kEvery = 10;
    static constexpr qint64 kMaxMistakes = 3;
    static constexpr qint64 kRequiredViews = 5;

    // The one ladder of this server, registered for reset on first use.
    static StudentLadder& of(ServerState& state);

    static QList<LadderWord> words(qint64 stepId);
    static bool hasContent(qint64 stepId);
    // The step as the server sends it, with the student's counters.
    QJsonObject step(const QString& studentId, qint64 stepId) const;
    // The step record an offline package stores (with practice questions, no counters).
    static QJsonObject packageStep(qint64 stepId);
    static QJsonArray practiceQuestions(qint64 stepId);
    static QJsonObject phaseOf(qint64 stepId);

    // The student record ("s-1") of a signed-in student user, or none.
    static std::optional<QString> studentIdOf(const ServerState& state, const QJsonObject& user);
    static QString fullNameOf(const ServerState& state, const QString& studentId);
    qint64 currentStep(const QString& studentId) const;

    HomePrep& prep(const QString& studentId, qint64 stepId) { return prep_[studentId + ':' + QString::number(stepId)]; }
    HomePrep prepOf(const QString& studentId, qint64 stepId) const {
        return prep_.value(studentId + ':' + QString::number(stepId));
    }

    QHash<QString, Attempt> attempts;
    QList<QString> attemptOrder;
    int nextAttempt = 1;

    void reset();

private:
    // The published step of the super admin, if any.
    static std::optional<QJsonObject> authored(qint64 stepId);
    static QJsonObject stepBody(qint64 stepId);

    QHash<QString, HomePrep> prep_;
    static const ServerState* model_;
};

// Body checks shared by the routes.
Reply badRequest(const QString& message);
// An integer body value: present and integral.
std::optional<qint64> intOf(const QJsonObject& body, const char* key);
QString normalizedSpeech(const QString& text);
