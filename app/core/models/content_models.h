// Records of a student's step content: the current-step page, a step's
// lesson, vocabulary and home-preparation counters, the step strip.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// A step's state in the strip; any unknown word is qulf.
enum class QadamLentaHolati { teacherTasdiqladi, ochiq, examTalab, examQulfi, qulf };

// Takes an optional so that a caller can pass the result of maybeString straight in.
QadamLentaHolati qadamLentaHolatiFrom(const std::optional<QString>& word);

// Gathers counters from three nested JSON objects into one flat record.
struct HomePrepState {
    qint64 watchCount = 0;
    qint64 requiredViews = 5;
    qint64 seenCards = 0;
    qint64 attempts = 0;

    // A missing or null object gives the defaults.
    static HomePrepState fromJson(const std::optional<QJsonObject>& o);
};

struct VocabCard {
    QString id;
    QString en;
    QString uz;
    // Unset means the card came without this text, which differs from an empty string.
    std::optional<QString> pronunciation;
    std::optional<QString> audioUrl;

    static VocabCard fromJson(const QJsonObject& o);
};

struct StepVideoInfo {
    QString id;
    std::optional<QString> url;
    std::optional<QString> durationLabel;

    static StepVideoInfo fromJson(const QJsonObject& o);
    // An unset url and an empty one both count as not playable; the first test also guards the
    // dereference in the second.
    bool isPlayable() const { return url && !url->isEmpty(); }
};

struct StepContent {
    qint64 id = 0;
    QString kind = QStringLiteral("LESSON");
    std::optional<QString> kindLabel;
    std::optional<QString> title;
    std::optional<QString> instruction;
    std::optional<QString> developmentText;
    std::optional<QString> monologueText;
    std::optional<QString> reviewLabel;
    QList<StepVideoInfo> videos;
    QList<VocabCard> vocabulary;
    // Not optional: a step without home preparation carries the default counters, 0 views of 5.
    HomePrepState homePrep;

    static StepContent fromJson(const QJsonObject& o);
    // Returns a copy of the first video in list order. The empty test must come first, because
    // first() may not be called on an empty list.
    std::optional<StepVideoInfo> video() const {
        if (videos.isEmpty()) return std::nullopt;
        return videos.first();
    }
    // An exact match on the kind word, so the default "LESSON" gives false.
    bool isDevelopment() const { return kind == QLatin1String("DEVELOPMENT"); }
};

// Keeps just the title, though the parser looks at more fields of the phase.
struct PhaseInfo {
    QString title;

    static PhaseInfo fromJson(const QJsonObject& o);
};

struct StripItem {
    qint64 stepId = 0;
    // The same value that an unknown state word gives, so an item built by hand and left unset
    // behaves like one.
    QadamLentaHolati state = QadamLentaHolati::qulf;

    static StripItem fromJson(const QJsonObject& o);
};

struct StepStripData {
    QList<StripItem> items;
    qint64 nextExam = 10;
    QString examLabel;

    static StepStripData fromJson(const QJsonObject& o);
};

struct MyCurrentStep {
    qint64 currentStep = 1;
    PhaseInfo phase;
    StepStripData strip;
    std::optional<StepContent> step;
    std::optional<QString> percent;
    // Read from the nextStep object together with nextStepKindLabel, yet each is optional by
    // itself: test the one you use.
    std::optional<qint64> nextStepId;
    std::optional<QString> nextStepKindLabel;
    bool examTalab = false;

    static MyCurrentStep fromJson(const QJsonObject& o);
};

// The answer to reporting seen vocabulary cards: nothing but its arrival.
struct HomePrepVocabResult {
    static HomePrepVocabResult fromJson(const QJsonObject& o);
};

struct HomePrepVideoResult {
    qint64 watchCount = 0;
    qint64 requiredViews = 5;
    // Independent of the two counters above; nothing here keeps them in agreement.
    bool isReady = false;

    static HomePrepVideoResult fromJson(const QJsonObject& o);
};
