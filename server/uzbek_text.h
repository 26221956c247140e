// The server's own Uzbek texts: dates, day headings and money as the answers
// carry them. Kept apart from the client's formatting so a fault in one never
// shows up as agreement in the other.
#pragma once

#include <QDate>
#include <QString>

namespace uztext {

// 1..12 -> "yanvar".."dekabr"; out of range is clamped.
QString monthName(int month);
// 2026-12-07 -> "7-dekabr 2026".
QString calendarDate(const QDate& date);
// "2026-12-07" -> "7-dekabr 2026"; text that is not such a date comes back as it is.
QString calendarDate(const QString& isoDate);
// "Bugun", "Kecha", else the calendar date.
QString dayHeading(const QDate& date, const QDate& today);
// "450000.00" -> "450 000 so'm"; "1250.5" -> "1 250 so'm": the whole so'm of
// a decimal text, the fraction dropped.
QString moneyLabel(const QString& decimalText);
// The same of the amount's two-decimal text: 1250.5 -> "1 250 so'm".
QString moneyLabel(double amount);

}  // namespace uztext
