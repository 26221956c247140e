// Records of content authoring: the catalogue summary, step pages and the
// editable step draft with its save answer, the question bank, and the two
// list filters.
#pragma once

#include "core/json_body.h"
#include "core/models/patch.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Pages of a list of total rows, pageSize a page: 1 for a page size of 0,
// else rounded up and held to 1..9999. Never overflows, whatever the inputs.
qint64 pageCount(qint64 total, qint64 pageSize);

struct PhaseCard {
    QString code;
    QString title;
    qint64 from = 0;
    qint64 to = 0;
    qint64 draft = 0;
    QString label;
    double percent = 0;

    static PhaseCard fromJson(const QJsonObject& o);
    bool operator==(const PhaseCard&) const = default;
};

struct ContentSummary {
    QList<PhaseCard> phases;
    qint64 totalSteps = 0;
    qint64 published = 0;
    qint64 draft = 0;

    static ContentSummary fromJson(const QJsonObject& o);
    bool operator==(const ContentSummary&) const = default;
};

struct StepRow {
    qint64 stepId = 0;
    QString label;
    bool exists = false;
    QString state = QStringLiteral("KIRITILMAGAN");
    QString stateLabel;
    QString videoLabel;
    qint64 videoCount = 0;
    QString vocabularyLabel;
    QString questionsLabel;
    QString special = QStringLiteral("—");

    static StepRow fromJson(const QJsonObject& o);
    bool operator==(const StepRow&) const = default;
};

struct StepPage {
    qint64 page = 1;
    qint64 pageSize = 50;
    qint64 total = 0;
    QList<StepRow> items;
    QString note;

    static StepPage fromJson(const QJsonObject& o);
    bool operator==(const StepPage&) const = default;
    qint64 pageCount() const { return ::pageCount(total, pageSize); }
};

struct VocabDraft {
    std::optional<QString> id;  // none for a row added in the editor
    QString kind;
    QString en;
    QString uz;
    std::optional<QString> pronunciation;

    static VocabDraft fromJson(const QJsonObject& o);
    JsonBody toJson() const;
};

struct VideoDraft {
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> url;
    std::optional<qint64> durationSec;

    static VideoDraft fromJson(const QJsonObject& o);
    JsonBody toJson() const;
};

struct StepDraft {
    qint64 stepId = 0;
    QString phaseLabel;
    qint64 checkpoint = 0;
    bool isCheckpoint = false;
    QString kind = QStringLiteral("LESSON");
    QString title;
    QString instruction;
    QString developmentText;
    QString monologueText;
    std::optional<qint64> reviewFrom;
    std::optional<qint64> reviewTo;
    QList<VocabDraft> vocabulary;
    QList<VideoDraft> videos;

    static StepDraft fromJson(const QJsonObject& o);
};

struct StepSaved {
    qint64 stepId = 0;
    qint64 questionsCreated = 0;

    static StepSaved fromJson(const QJsonObject& o);
};

struct QuestionRow {
    QString id;
    qint64 stepId = 0;
    QString typeLabel;
    QString source = QStringLiteral("AVTO");
    QString sourceLabel;
    QString prompt;
    QString correctAnswer;
    bool isActive = true;
    bool editable = false;
    std::optional<QString> vocab;

    static QuestionRow fromJson(const QJsonObject& o);
    bool operator==(const QuestionRow&) const = default;
};

struct QuestionPage {
    qint64 fromStep = 1;
    qint64 toStep = 2000;
    qint64 page = 1;
    qint64 pageSize = 50;
    qint64 total = 0;
    qint64 countTotal = 0;
    qint64 countAvto = 0;
    qint64 countMaxsus = 0;
    QList<QuestionRow> items;

    static QuestionPage fromJson(const QJsonObject& o);
    bool operator==(const QuestionPage&) const = default;
    qint64 pageCount() const { return ::pageCount(total, pageSize); }
};

// The selection of the step list. A copy keeps an omitted phase or state and
// clears one given as std::nullopt.
struct StepFilter {
    std::optional<QString> phase;
    std::optional<QString> state;
    qint64 page = 1;

    StepFilter copyWith(qint64 newPage, Patch<QString> newPhase = unchanged,
                        Patch<QString> newState = unchanged) const {
        return StepFilter{newPhase.apply(phase), newState.apply(state), newPage};
    }
};

struct QuestionFilter {
    std::optional<QString> source;
    qint64 page = 1;

    QuestionFilter copyWith(qint64 newPage, Patch<QString> newSource = unchanged) const {
        return QuestionFilter{newSource.apply(source), newPage};
    }
};
