/*
 * Checks the models behind the finance, overview, branch comparison and teacher quality answers,
 * along with trimNumber, which shortens decimal text. Answers pass through obj() into fromJson,
 * and the assertions cover values sent, defaults and the labels built from them. Money and shares
 * mostly stay text, so they keep the digits they were sent with, while counts are integers. The
 * closing table uses expectAllFail to check that wrong types and missing required keys throw
 * FormatError and name the key.
 */
#include "core/models/stats_models.h"

#include "model_cases.h"

TEST(StatsModels, TrimNumber) {
    struct Row { const char* in; const char* want; };
    // Trailing zeros go only when there is a decimal point, and the point goes with them if
    // nothing is left after it: "12.50" gives "12.5", "12.00" gives "12", but "100" stays. Zeros
    // before the point are kept, so "100.00" gives "100". The text is not checked as a number:
    // ".0" becomes empty, "5." has no zero to drop, and "1.0.0" loses just its last part.
    const Row rows[] = {
        {"12.50", "12.5"}, {"12.00", "12"}, {"0.0", "0"}, {"100", "100"}, {"1000", "1000"},
        {"100.5", "100.5"}, {"5.", "5."}, {".0", ""}, {"23.50", "23.5"}, {"10.0", "10"},
        {"100.00", "100"}, {"0.050", "0.05"}, {"", ""}, {"1.0.0", "1.0"}, {"-3.10", "-3.1"},
    };
    for (const Row& r : rows) EXPECT_EQ(trimNumber(QString(r.in)), QString(r.want)) << "trimNumber(\"" << r.in << "\")";
}

TEST(StatsModels, NetworkFinance) {
    const NetworkFinance f = NetworkFinance::fromJson(obj(R"({"period": {"title": "Mart 2025", "key": "2025-03"},
        "students": 480, "income": "240000000", "expense": "90000000", "profit": "150000000", "margin": "62.50",
        "branches": 4, "formula": "F",
        "items": [{"branchId": "b1", "name": "Chilonzor", "income": "1", "expense": "2", "profit": "3", "margin": "4"},
                  {"branchId": "b2", "name": "Yunusobod"}]})"));
    // The nested period object is flattened into two fields of the model.
    EXPECT_EQ(f.periodTitle, "Mart 2025");
    EXPECT_EQ(f.periodKey, "2025-03");
    EXPECT_EQ(f.students, 480);
    EXPECT_EQ(f.income, "240000000");
    EXPECT_EQ(f.expense, "90000000");
    EXPECT_EQ(f.profit, "150000000");
    EXPECT_EQ(f.formula, "F");
    // The label shows the margin without its trailing zero, 62.50 becoming 62.5, and the hint
    // below is built from the student count.
    EXPECT_EQ(f.marginLabel(), "Marja 62.5%");
    EXPECT_EQ(f.incomeHint(), "480 o'quvchi to'lovi");
    ASSERT_EQ(f.items.size(), 2);
    // The row sends income 1, profit 3 and margin 4; expecting 4 shows that the margin is taken
    // from the answer and not computed.
    EXPECT_EQ(f.items[0].margin, "4");
    // Missing amounts become the text "0", so they can be shown like any other amount. Only
    // branchId and name are required in a row.
    EXPECT_EQ(f.items[1].income, "0");
    EXPECT_EQ(f.items[1].margin, "0");

    const NetworkFinance e = NetworkFinance::fromJson(obj("{}"));
    EXPECT_EQ(e.periodTitle, "");
    EXPECT_EQ(e.periodKey, "");
    EXPECT_EQ(e.students, 0);
    EXPECT_EQ(e.income, "0");
    EXPECT_EQ(e.margin, "0");
    EXPECT_TRUE(e.items.isEmpty());
    // With no keys at all the labels must still be complete, built from the defaults "0" and 0.
    EXPECT_EQ(e.marginLabel(), "Marja 0%");
    EXPECT_EQ(e.incomeHint(), "0 o'quvchi to'lovi");
}

TEST(StatsModels, OverviewCompareQuality) {
    const NetworkOverview o = NetworkOverview::fromJson(obj(R"({"branches": 4, "headline": "H", "note": "N",
        "kpi": {"students": 480, "newStudents": 30, "avgPercent": "61.2", "formula": "f", "redList": 40,
                "redListShare": "8.3", "examToday": 12, "examPassShare": "75", "examFailShare": "25"}})"));
    // These figures lie inside the kpi object but are read as direct fields of the overview.
    EXPECT_EQ(o.students, 480);
    EXPECT_EQ(o.newStudents, 30);
    EXPECT_EQ(o.avgPercent, "61.2");
    EXPECT_EQ(o.formula, "f");
    EXPECT_EQ(o.redList, 40);
    EXPECT_EQ(o.redListShare, "8.3");
    EXPECT_EQ(o.examToday, 12);
    EXPECT_EQ(o.examPassShare, "75");
    EXPECT_EQ(o.examFailShare, "25");
    // A missing kpi object gives zeros, while a kpi that is a list fails in the table below.
    const NetworkOverview none = NetworkOverview::fromJson(obj("{}"));
    EXPECT_EQ(none.students, 0);
    EXPECT_EQ(none.avgPercent, "0");
    EXPECT_EQ(none.examFailShare, "0");

    const BranchCompare c = BranchCompare::fromJson(obj(R"({"alert": {"message": "Past"},
        "items": [{"branchId": "b1", "name": "A", "students": 100, "avgPercentLabel": "55%", "isBelowNorm": true,
                   "redListLabel": "9%", "profit": "1000", "district": "D", "redListCount": 9,
                   "income": "1", "expense": "2", "margin": "3"},
                  {"branchId": "b2", "name": "B"}]})"));
    EXPECT_EQ(c.alertMessage, QString("Past"));
    ASSERT_EQ(c.items.size(), 2);
    EXPECT_TRUE(c.items[0].isBelowNorm);
    EXPECT_EQ(c.items[0].students, 100);
    // Label defaults carry the percent sign, since they are shown as they are; the profit is a
    // bare amount and defaults to "0".
    EXPECT_EQ(c.items[1].avgPercentLabel, "0%");
    EXPECT_EQ(c.items[1].redListLabel, "0%");
    EXPECT_EQ(c.items[1].profit, "0");
    EXPECT_FALSE(c.items[1].isBelowNorm);
    // An alert that is null and one without a message both mean no alert, so the message stays
    // absent. An alert that is text fails instead.
    EXPECT_FALSE(BranchCompare::fromJson(obj(R"({"alert": null})")).alertMessage);
    EXPECT_FALSE(BranchCompare::fromJson(obj(R"({"alert": {}})")).alertMessage);

    const TeacherQualityBoard q = TeacherQualityBoard::fromJson(obj(R"({"note": "n",
        "thresholds": {"goodMax": 10, "watchMax": 20}, "alert": {"message": "M"},
        "items": [{"teacherId": "t1", "fullName": "T", "branch": "B", "approvedLabel": "40 ta", "failLabel": "12%",
                   "barPercent": 12, "verdict": "KUZATUVDA", "verdictLabel": "Kuzatuvda", "examAnswers": 100,
                   "wrongAnswers": 12},
                  {"teacherId": "t2"}]})"));
    EXPECT_EQ(q.alertMessage, QString("M"));
    ASSERT_EQ(q.items.size(), 2);
    EXPECT_EQ(q.items[0].verdict, "KUZATUVDA");
    EXPECT_EQ(q.items[0].barPercent, 12);
    EXPECT_EQ(q.items[0].approvedLabel, "40 ta");
    // A row with nothing but teacherId gets the verdict SIFATLI, so a missing verdict reads as
    // that one and not as unknown. The verdict is plain text, not an enum.
    EXPECT_EQ(q.items[1].verdict, "SIFATLI");
    EXPECT_EQ(q.items[1].failLabel, "0%");
    EXPECT_EQ(q.items[1].barPercent, 0);
}

TEST(StatsModels, BadAnswersFail) {
    // Finance margins must be text, so the number 62.5 fails, while barPercent must be a whole
    // number, so 12.5 fails there too. The thresholds are checked for type although no assertion
    // reads them. Some rows parse a row model directly and others go through the board; the key
    // named is the inner one either way.
    expectAllFail({
        {"finance row without branchId", parserOf<NetworkFinance>(), R"({"items": [{"name": "A"}]})", "branchId"},
        {"finance row without name", parserOf<NetworkFinance>(), R"({"items": [{"branchId": "b"}]})", "name"},
        {"finance margin a number", parserOf<NetworkFinance>(), R"({"margin": 62.5})", "margin"},
        {"finance period is text", parserOf<NetworkFinance>(), R"({"period": "2025-03"})", "period"},
        {"finance branches type-tested", parserOf<NetworkFinance>(), R"({"branches": "4"})", "branches"},
        {"overview kpi is a list", parserOf<NetworkOverview>(), R"({"kpi": []})", "kpi"},
        {"overview students is text", parserOf<NetworkOverview>(), R"({"kpi": {"students": "480"}})", "students"},
        {"overview headline type-tested", parserOf<NetworkOverview>(), R"({"headline": 1})", "headline"},
        {"compare row without branchId", parserOf<BranchCompare>(), R"({"items": [{"name": "A"}]})", "branchId"},
        {"compare row district type-tested", parserOf<BranchCompareRow>(), R"({"branchId": "b", "name": "A", "district": 1})", "district"},
        {"compare alert is text", parserOf<BranchCompare>(), R"({"alert": "x"})", "alert"},
        {"compare alert message a number", parserOf<BranchCompare>(), R"({"alert": {"message": 1}})", "message"},
        {"quality row without teacherId", parserOf<TeacherQualityBoard>(), R"({"items": [{"fullName": "T"}]})", "teacherId"},
        {"quality thresholds goodMax is text", parserOf<TeacherQualityBoard>(), R"({"thresholds": {"goodMax": "10"}})", "goodMax"},
        {"quality alert is a list", parserOf<TeacherQualityBoard>(), R"({"alert": []})", "alert"},
        {"quality barPercent is real", parserOf<TeacherQualityRow>(), R"({"teacherId": "t", "barPercent": 12.5})", "barPercent"},
        {"quality wrongAnswers type-tested", parserOf<TeacherQualityRow>(), R"({"teacherId": "t", "wrongAnswers": "3"})", "wrongAnswers"},
    });
}
