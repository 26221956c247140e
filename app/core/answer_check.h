// Offline answer checking: compares a student's answer with the expected text
// after a normalisation that forgives case, typographic apostrophes,
// punctuation, extra blanks and a leading English article. An expected text
// may hold several accepted answers separated by ";". Pure functions.
#pragma once

#include <QString>
#include <QStringList>

QString normalizeAnswer(const QString& text);
// The non-empty normalised variants of an expected text, in order.
QStringList answerVariants(const QString& expected);
bool answerMatches(const QString& given, const QString& expected);
// The index of the option the spoken text names, or -1 when none or several do.
int matchOptionIndex(const QString& spoken, const QStringList& options);
