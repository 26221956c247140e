/*
 * Checks the text formatters for money, phones, dates, months and roles through one table of calls
 * and expected strings. Each row holds a call as a function, which the single test runs and
 * compares, naming the row on failure. Beside normal values the rows pin down what comes back for
 * input that does not fit: for phones, dates and roles it is the input unchanged, while month
 * numbers are held to 1 to 12.
 */
#include "core/formatting.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

struct Row {
    const char* name;
    // Kept as a function so that the call happens in the loop, where a failure can be tied to the
    // row's name.
    std::function<QString()> run;
    QString expected;
};

TEST(Formatting, Table) {
    const QString iso = QStringLiteral("2025-03-07T10:15:00Z");
    // Money is cut at the first dot and grouped from the right: "12345.6.7" becomes "12345", then
    // "12 345". The zone row has 23:30 on 5 March at -36000 s, ten hours behind UTC; in UTC that
    // is 09:30 on 6 March, so a conversion would show the wrong day.
    const std::vector<Row> rows = {
        {"money: fraction dropped, groups of three", [] { return formatMoney("1234567.89"); }, "1 234 567"},
        {"money: thousand", [] { return formatMoney("1000"); }, "1 000"},
        {"money: below a thousand", [] { return formatMoney("999"); }, "999"},
        {"money: fraction not rounded", [] { return formatMoney("0.50"); }, "0"},
        {"money: negative, six digits", [] { return formatMoney("-150000"); }, "-150 000"},
        {"money: negative, four digits", [] { return formatMoney("-1234"); }, "-1 234"},
        {"money: empty", [] { return formatMoney(""); }, ""},
        {"money: only the first dot counts", [] { return formatMoney("12345.6.7"); }, "12 345"},
        {"phone: twelve digits", [] { return formatPhone("+998901234567"); }, "+998 90 123 45 67"},
        {"phone: blanks and dashes", [] { return formatPhone("998 90 123-45-67"); }, "+998 90 123 45 67"},
        {"phone: national number unchanged", [] { return formatPhone("901234567"); }, "901234567"},
        {"phone: empty unchanged", [] { return formatPhone(""); }, ""},
        {"date: zero-filled", [] { return formatCalendarDate("2025-03-07"); }, "7-mart 2025"},
        {"date: not zero-filled", [] { return formatCalendarDate("2025-3-7"); }, "7-mart 2025"},
        {"date: month 13 reads as December", [] { return formatCalendarDate("2025-13-01"); }, "1-dekabr 2025"},
        {"date: timestamp unchanged", [iso] { return formatCalendarDate(iso); }, iso},
        {"date: two pieces unchanged", [] { return formatCalendarDate("2025-03"); }, "2025-03"},
        {"date: empty piece unchanged", [] { return formatCalendarDate("2025--07"); }, "2025--07"},
        {"date: non-number unchanged", [] { return formatCalendarDate("2025-ab-07"); }, "2025-ab-07"},
        {"calendar string of a date", [] { return toCalendarString(QDate(2025, 3, 5)); }, "2025-03-05"},
        {"calendar string: year padded", [] { return toCalendarString(QDate(987, 12, 31)); }, "0987-12-31"},
        {"calendar string: own fields, no zone conversion",
         [] { return toCalendarString(QDateTime(QDate(2025, 3, 5), QTime(23, 30), Qt::OffsetFromUTC, -36000)); },
         "2025-03-05"},
        {"month 0", [] { return monthName(0); }, "yanvar"},
        {"month 1", [] { return monthName(1); }, "yanvar"},
        {"month 9", [] { return monthName(9); }, "sentabr"},
        {"month 12", [] { return monthName(12); }, "dekabr"},
        {"month 13", [] { return monthName(13); }, "dekabr"},
        {"role: super admin", [] { return roleTitle("SUPER_ADMIN"); }, "Super admin"},
        {"role: branch admin", [] { return roleTitle("BRANCH_ADMIN"); }, "Filial admini"},
        {"role: teacher", [] { return roleTitle("TEACHER"); }, "Teacher"},
        {"role: mentor", [] { return roleTitle("MENTOR"); }, "Mentor"},
        {"role: student", [] { return roleTitle("STUDENT"); }, "O'quvchi"},
        {"role: exam station", [] { return roleTitle("EXAM_STATION"); }, "EXAM stansiya"},
        {"role: lower case unchanged", [] { return roleTitle("mentor"); }, "mentor"},
    };
    for (const Row& row : rows) {
        // Both sides become std::string so that a failure prints readable text.
        EXPECT_EQ(row.run().toStdString(), row.expected.toStdString()) << "row: " << row.name;
    }
}

}  // namespace
