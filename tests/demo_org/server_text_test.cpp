// The local server's own Uzbek texts, against the texts as they are written,
// never against the client's formatting.
#include "uzbek_text.h"

#include <gtest/gtest.h>

TEST(ServerText, DatesDayHeadingsAndMoneyAsWritten) {
    struct DateRow {
        QDate date;
        const char* text;
    };
    // One row for each month, so a name shifted by one place fails somewhere. The one-digit days
    // also pin the missing zero padding: 5 March is "5-mart", not "05-mart".
    for (const DateRow& r : {DateRow{QDate(2026, 1, 1), "1-yanvar 2026"}, DateRow{QDate(2026, 2, 28), "28-fevral 2026"},
                             DateRow{QDate(2026, 3, 5), "5-mart 2026"}, DateRow{QDate(2026, 4, 30), "30-aprel 2026"},
                             DateRow{QDate(2026, 5, 9), "9-may 2026"}, DateRow{QDate(2026, 6, 12), "12-iyun 2026"},
                             DateRow{QDate(2026, 7, 7), "7-iyul 2026"}, DateRow{QDate(2026, 8, 31), "31-avgust 2026"},
                             DateRow{QDate(2026, 9, 1), "1-sentabr 2026"}, DateRow{QDate(2026, 10, 10), "10-oktabr 2026"},
                             DateRow{QDate(2026, 11, 11), "11-noyabr 2026"}, DateRow{QDate(2026, 12, 17), "17-dekabr 2026"}}) {
        EXPECT_EQ(uztext::calendarDate(r.date), QString::fromUtf8(r.text));
        EXPECT_EQ(uztext::calendarDate(r.date.toString(Qt::ISODate)), QString::fromUtf8(r.text));
    }
    // The string form parses only a full ISO date. With the one-digit day "2026-12-7" does not
    // qualify, so the input comes back unchanged instead of being guessed at.
    EXPECT_EQ(uztext::calendarDate(QStringLiteral("2026-12-7")), "2026-12-7") << "not a date: as it came";
    EXPECT_EQ(uztext::calendarDate(QStringLiteral("kecha")), "kecha");

    // Today is 1 January so that yesterday falls in another month and year. A heading that
    // compared day numbers within one year would miss "Kecha" here.
    const QDate today(2027, 1, 1);
    EXPECT_EQ(uztext::dayHeading(today, today), "Bugun");
    EXPECT_EQ(uztext::dayHeading(QDate(2026, 12, 31), today), "Kecha");
    EXPECT_EQ(uztext::dayHeading(QDate(2026, 12, 30), today), "30-dekabr 2026");

    // Two steps show in the rows: the double is first taken to two decimals, then the decimals are
    // cut. So 999.5 becomes "999.50" and gives 999, while 999.9999999 becomes "1000.00" and gives
    // 1 000.
    struct MoneyRow {
        double amount;
        const char* text;
    };
    // The fraction is dropped, never rounded up: the label agrees with the sum shown beside it.
    for (const MoneyRow& r : {MoneyRow{0, "0 so'm"}, MoneyRow{999.5, "999 so'm"}, MoneyRow{450000, "450 000 so'm"},
                              MoneyRow{1234567.4, "1 234 567 so'm"}, MoneyRow{-2500, "-2 500 so'm"},
                              MoneyRow{3000000, "3 000 000 so'm"}, MoneyRow{12571250.5, "12 571 250 so'm"},
                              MoneyRow{999.9999999, "1 000 so'm"} /* a sum carried in doubles: its "1000.00" */})
        EXPECT_EQ(uztext::moneyLabel(r.amount), QString::fromUtf8(r.text)) << r.amount;
    // Text amounts are cut at the point with no rounding to two decimals first, so "999.999" stays
    // 999.
    struct TextRow {
        const char* amount;
        const char* text;
    };
    for (const TextRow& r : {TextRow{"1250.5", "1 250 so'm"}, TextRow{"999.999", "999 so'm"}, TextRow{"8000000.00", "8 000 000 so'm"},
                             TextRow{"450000", "450 000 so'm"}, TextRow{"0.50", "0 so'm"}})
        EXPECT_EQ(uztext::moneyLabel(QString::fromLatin1(r.amount)), QString::fromUtf8(r.text)) << r.amount;
    // Month numbers outside 1 to 12 are clamped to the nearest end, so 0 gives the first name and
    // 13 the last.
    EXPECT_EQ(uztext::monthName(0), "yanvar");
    EXPECT_EQ(uztext::monthName(13), "dekabr");
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
