/*
 * Formats texts by picking out their ASCII digits or dash-separated parts and putting them
 * together again. The date functions share monthName(), and wholeNumber() decides whether a part
 * counts as a number. No function keeps state between calls.
 */
#include "core/formatting.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A non-empty run of ASCII digits, as a number; nullopt otherwise (or on overflow).
std::optional<qint64> wholeNumber(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    qint64 v = 0;
    for (QChar c : s) {
        if (!isAsciiDigit(c)) return std::nullopt;
        // Checked before the multiplication and with room for the digit 9, so the next step cannot
        // overflow. The bound is slightly strict: the top eight qint64 values are refused as well.
        if (v > (std::numeric_limits<qint64>::max() - 9) / 10) return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

}  // namespace

QString formatMoney(const QString& text) {
    // Only a "-" in first place counts as the sign. Spaces already in the text are dropped and set
    // anew: "-12500.75" gives "-12 500". Text without digits gives an empty string.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    const bool negative = whole.startsWith(QLatin1Char('-'));
    QString digits;
    for (QChar c : whole)
        if (isAsciiDigit(c)) digits.append(c);

    QString out;
    if (negative) out.append(QLatin1Char('-'));
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A space goes in wherever a multiple of three digits is left: of seven digits, before
        // index 1 (six left) and index 4 (three left).
        if (i > 0 && (n - i) % 3 == 0) out.append(QLatin1Char(' '));
        out.append(digits.at(i));
    }
    return out;
}

QString moneySom(const QString& text) { return formatMoney(text) + QStringLiteral(" so'm"); }

QString formatPhone(const QString& text) {
    QString d;
    for (QChar c : text)
        if (isAsciiDigit(c)) d.append(c);
    // The prefix is written out by the pattern, so the pieces start at index 3: "998901234567"
    // yields 90, 123, 45 and 67.
    if (d.size() != 12) return text;
    return QStringLiteral("+998 %1 %2 %3 %4")
        .arg(d.mid(3, 2), d.mid(5, 3), d.mid(8, 2), d.mid(10, 2));
}

QString formatCalendarDate(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 3) return text;
    const auto year = wholeNumber(parts[0]);
    const auto month = wholeNumber(parts[1]);
    const auto day = wholeNumber(parts[2]);
    if (!year || !month || !day) return text;
    // Held to 12 before narrowing, since a huge month would not fit an int. Month 0 passes here
    // and monthName() reads it as January.
    const int m = *month > 12 ? 12 : int(*month);
    return QStringLiteral("%1-%2 %3").arg(*day).arg(monthName(m)).arg(*year);
}

QString toCalendarString(const QDate& date) {
    // The sign is set apart so that the padding applies to the digits: year -44 gives "-0044". An
    // invalid QDate reports zeros and gives "0000-00-00".
    const int y = date.year();
    QString year = QStringLiteral("%1").arg(y < 0 ? -y : y, 4, 10, QLatin1Char('0'));
    if (y < 0) year.prepend(QLatin1Char('-'));
    return QStringLiteral("%1-%2-%3")
        .arg(year)
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString toCalendarString(const QDateTime& date) { return toCalendarString(date.date()); }

QString monthName(int number) {
    static const std::array<const char*, 12> names = {
        "yanvar", "fevral", "mart",    "aprel",  "may",    "iyun",
        "iyul",   "avgust", "sentabr", "oktabr", "noyabr", "dekabr"};
    const int i = number < 1 ? 0 : number > 12 ? 11 : number - 1;
    return QString::fromLatin1(names[size_t(i)]);
}

QString roleTitle(const QString& text) {
    static const std::array<std::pair<const char*, const char*>, 6> titles = {{
        {"SUPER_ADMIN", "Super admin"},
        {"BRANCH_ADMIN", "Filial admini"},
        {"TEACHER", "Teacher"},
        {"MENTOR", "Mentor"},
        {"STUDENT", "O'quvchi"},
        {"EXAM_STATION", "EXAM stansiya"},
    }};
    // The comparison is exact and case-sensitive, so "mentor" comes back as it is.
    for (const auto& [wire, title] : titles)
        if (text == QLatin1String(wire)) return QString::fromLatin1(title);
    return text;
}

double phaseFill(double percent) {
    // Infinities count as empty too, rather than full. Finite values are clamped: 45 gives 0.45,
    // 150 gives 1.
    if (!std::isfinite(percent)) return 0;
    return std::clamp(percent / 100.0, 0.0, 1.0);
}
