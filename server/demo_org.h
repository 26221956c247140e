// The demo organisation every route reads and changes: two branches, their
// staff, students at different steps and stages, journals, mentor notes and
// talks, notifications, the teacher's queue, finished exams, payments and
// expenses of the current and the two previous months. Built once at start
// from the accounts file and a seed; reset brings the built model back.
#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace demo_org {

struct Options {
    int students = 0;    // 0: the standard demo (40 + 15); else this many over the branches
    quint32 seed = 16;
    QDate today;         // Tashkent date the dates are counted from
};

// base holds the demo accounts and branches of the data files; the rest is added.
QJsonObject build(QJsonObject base, const Options& options);

// A student's stats follow from its step, its days since enrolment, the block
// and its exam state; every change of those calls this.
void refreshStats(QJsonObject& student, const QDate& today);

// The student with its stats at the top level (the progress routes' shape).
QJsonObject flat(const QJsonObject& student);

// The ladder's phase holding step, from the organisation's "phases" list:
// code, title, from, to, the step's position in it of total, percent done,
// label and isCurrent. Past the last phase, the last one.
QJsonObject phaseOf(const QJsonArray& phases, qint64 step);
// Every phase in ladder order; the one holding step is current, later ones
// say where they start.
QJsonArray phasePath(const QJsonArray& phases, qint64 step);

// Salt and hash as ServerState::passwordMatches reads them.
void setPassword(QJsonObject& user, const QString& salt, const QString& password);

// Real English words with Uzbek meanings, for the generated step vocabulary.
struct Word {
    const char* en;
    const char* uz;
};
const Word* wordBank(int* count);

}  // namespace demo_org
