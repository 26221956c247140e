#include "uzbek_text.h"

#include <array>

namespace uztext {

QString monthName(int month) {
    static const std::array<const char*, 12> names = {"yanvar", "fevral", "mart",    "aprel",  "may",    "iyun",
                                                      "iyul",   "avgust", "sentabr", "oktabr", "noyabr", "dekabr"};
    const int i = month < 1 ? 0 : month > 12 ? 11 : month - 1;
    return QString::fromLatin1(names[size_t(i)]);
}

QString calendarDate(const QDate& date) {
    return QStringLiteral("%1-%2 %3").arg(date.day()).arg(monthName(date.month())).arg(date.year());
}

QString calendarDate(const QString& isoDate) {
    const QDate d = QDate::fromString(isoDate, Qt::ISODate);
    return d.isValid() && isoDate.size() == 10 ? calendarDate(d) : isoDate;
}

QString dayHeading(const QDate& date, const QDate& today) {
    if (date == today) return QStringLiteral("Bugun");
    if (date == today.addDays(-1)) return QStringLiteral("Kecha");
    return calendarDate(date);
}

QString moneyLabel(const QString& decimalText) {
    // The fraction is dropped, not rounded, so a label never disagrees with the
    // sum the client shows for the same text (1250.50 reads 1 250, not 1 251).
    QString digits = decimalText.left(decimalText.indexOf(QLatin1Char('.')));
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative) digits.remove(0, 1);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += QLatin1Char(' ');
        out += digits.at(i);
    }
    return (negative ? QStringLiteral("-") : QString()) + out + QStringLiteral(" so'm");
}

// Through the same two-decimal text the answers carry beside the label.
QString moneyLabel(double amount) { return moneyLabel(QString::number(amount, 'f', 2)); }

}  // namespace uztext
