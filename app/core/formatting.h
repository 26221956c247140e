// Turns the server's texts (money amounts, phone numbers, calendar dates, role
// codes) into the forms shown to users. Pure functions; text they cannot read
// is answered unchanged (or, for money, reduced to what it has).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// "1234567.89" -> "1 234 567"; the fraction is dropped, not rounded.
QString formatMoney(const QString& text);
// formatMoney followed by " so'm": "8000000.00" -> "8 000 000 so'm".
QString moneySom(const QString& text);
// Twelve digits -> "+998 90 123 45 67"; any other count of digits: unchanged.
QString formatPhone(const QString& text);
// "2025-03-07" -> "7-mart 2025"; anything but three whole numbers: unchanged.
QString formatCalendarDate(const QString& text);
// The date's own fields as "YYYY-MM-DD" (no time-zone conversion).
QString toCalendarString(const QDate& date);
QString toCalendarString(const QDateTime& date);
// Uzbek month name; below 1 reads as January, above 12 as December.
QString monthName(int number);
// The title of a role wire text ("MENTOR" -> "Mentor"); other texts unchanged.
QString roleTitle(const QString& text);
// A phase bar's fill: percent / 100 held to 0..1; not a number is empty.
double phaseFill(double percent);
