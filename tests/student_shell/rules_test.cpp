// The pure rules of the student pages, as tables.
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include "screens/student/profile_tab.h"
#include "screens/student/student_notifications.h"
#include "screens/student/student_screen.h"

// Zero leaves the number out of the spoken label, while the badge text is still "0". Above 99 the
// badge is capped, yet the spoken label keeps the exact count: 100 gives "99+" and
// "Bildirishnomalar: 100". The rows 99 and 100 pin that edge. Each row runs under a trace, so a
// failed expectation names its row and the loop goes on.
TEST(StudentRules, BadgeAndSpokenLabel) {
  struct Row {
    qint64 count;
    const char* badge;
    const char* spoken;
  };
  for (const Row& r : {Row{0, "0", "Bildirishnomalar"}, Row{1, "1", "Bildirishnomalar: 1"},
                       Row{99, "99", "Bildirishnomalar: 99"}, Row{100, "99+", "Bildirishnomalar: 100"},
                       Row{120, "99+", "Bildirishnomalar: 120"}}) {
    SCOPED_TRACE(r.count);
    EXPECT_EQ(NotificationBell::badgeText(r.count), QString(r.badge));
    EXPECT_EQ(NotificationBell::spokenLabel(r.count), QString(r.spoken));
  }
}

// The sum is regrouped in threes with plain spaces, whatever grouping the label came with, and the
// unit is dropped. A fraction goes too and does not raise the sum: "1 200 000.50 so'm" gives "1
// 200 000". A label without digits comes back unchanged.
TEST(StudentRules, PaymentSumOfTheAmountLabel) {
  struct Row {
    const char* label;
    const char* sum;
  };
  for (const Row& r : {Row{"450000 so'm", "450 000"}, Row{"450 000 so'm", "450 000"},
                       Row{"450\u00a0000 so'm", "450 000"}, Row{"1 200 000.50 so'm", "1 200 000"},
                       Row{"Kiritilmagan", "Kiritilmagan"}}) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(paymentSumText(QString::fromUtf8(r.label)), QString::fromUtf8(r.sum));
  }
}

// Only a payment that is paid and not blocked gets the fixed chip text; the other rows show the
// server's statusLabel. The partial row needs isProrated and a sum, so 12 days without a sum add
// nothing. The notice depends on isBlocked alone, even for a paid month, and uses a default text
// when there is no reason.
TEST(StudentRules, PaymentRows) {
  struct Row {
    const char* name;
    bool isPaid, isBlocked, isProrated;
    std::optional<QString> expected;
    std::optional<qint64> days;
    std::optional<QString> reason;
    const char* chip;
    const char* first;
    std::optional<QString> partial;
    std::optional<QString> notice;
  };
  const std::vector<Row> rows{
      {"paid", true, false, false, {}, {}, {}, "Faol · to'langan", "450 000 so'm · naqd", {}, {}},
      {"paid but blocked", true, true, false, {}, {}, QString("Qarz"), "Server", "450 000 so'm · naqd", {},
       QString("Qarz · adminga murojaat qiling")},
      {"unpaid blocked, no reason", false, true, false, {}, {}, {}, "Server", "Kiritilmagan", {},
       QString("To'lov kiritilmagan · adminga murojaat qiling")},
      {"prorated without sum", false, false, true, {}, QString::number(12).toLongLong(), {}, "Server", "Kiritilmagan", {}, {}},
      {"prorated with days", false, false, true, QString("150000"), 10, {}, "Server", "Kiritilmagan",
       QString("150 000 so'm · 10 kun"), {}},
      {"prorated without days", false, false, true, QString("150000"), {}, {}, "Server", "Kiritilmagan",
       QString("150 000 so'm"), {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MyPaymentState s;
    s.period.monthTitle = "Dekabr";
    s.monthlyFee = "450000";
    s.isPaid = r.isPaid;
    s.isBlocked = r.isBlocked;
    s.isProrated = r.isProrated;
    s.expectedAmount = r.expected;
    s.proratedDays = r.days;
    s.blockReason = r.reason;
    // The amount and method are filled in for unpaid rows too, so "Kiritilmagan" there proves that
    // isPaid decides the first row and not an empty label. In paid rows the method appears in
    // lower case, "Naqd" becoming "naqd".
    s.amountLabel = "450 000 so'm";
    s.methodLabel = "Naqd";
    s.statusLabel = "Server";
    s.dueLabel = "10-dekabrgacha";
    EXPECT_EQ(paymentChipLabel(s), QString(r.chip));
    const auto out = paymentRows(s);
    // This must stop the test, not just record a failure, because the indexing and back() below
    // are undefined on a list that is too short.
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0].first, "Dekabr oyi (oldindan)");
    EXPECT_EQ(out[0].second, QString(r.first));
    EXPECT_EQ(out[1].second, "450 000 so'm");
    // Stays empty when no such row is found, so one comparison checks both the absence of the row
    // and its text.
    std::optional<QString> partial;
    for (const auto& [l, v] : out)
      if (l == "Birinchi oy (qisman)") partial = v;
    EXPECT_EQ(partial, r.partial);
    // The due row stays last even when the partial row is added, so it is looked up from the end
    // and not by a fixed index.
    EXPECT_EQ(out.back().first, "Muddat");
    EXPECT_EQ(paymentBlockNotice(s), r.notice);
  }
}

TEST(StudentRules, OfflineCardLook) {
  OfflinePackageRow ready;
  ready.status = "TAYYOR";
  struct Row {
    const char* name;
    bool loading, failed;
    QList<OfflinePackageRow> rows;
    std::optional<DownloadProgress> progress;
    int pending;
    std::optional<QString> message;
    bool indeterminate;
    std::optional<QString> progressText;
    std::optional<QString> pendingText;
  };
  // A failure wins over the empty-list message, and a running download suppresses that message as
  // well. A total of 0 makes the bar indeterminate and must not divide by zero; its text still
  // reads 100%. With 1 of 2 the text is 50%. A pending count of 0 gives no pending text.
  const std::vector<Row> rows{
      {"failed", false, true, {}, {}, 0, QString("Paket holati noma'lum"), false, {}, {}},
      {"empty", false, false, {}, {}, 0, QString("Hali yuklanmagan"), false, {}, {}},
      {"empty while downloading {0, 0}", false, false, {}, DownloadProgress{"Video", 0, 0}, 0, {}, true,
       QString("Video · 100%"), {}},
      {"half way", false, false, {ready}, DownloadProgress{"Video", 1, 2}, 0, {}, false, QString("Video · 50%"), {}},
      {"pending 2", false, false, {ready}, {}, 2, {}, false, {}, QString("2 yozuv kutmoqda")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const OfflineCardLook l = offlineCardLook(r.loading, r.failed, r.rows, r.progress, r.pending);
    EXPECT_EQ(l.message, r.message);
    EXPECT_EQ(l.indeterminate, r.indeterminate);
    EXPECT_EQ(l.progressText, r.progressText);
    EXPECT_EQ(l.pendingText, r.pendingText);
  }
}

TEST(StudentRules, ProfileDatesRowsAndOrder) {
  // The UTC instant is shifted to a zone ahead of UTC before the day is taken. At UTC+5, 20:00 on
  // 31 January is 01:00 on 1 February, so both day and month change; 05:00 on 16 December stays on
  // the same day.
  EXPECT_EQ(profileDate(QDateTime(QDate(2026, 1, 31), QTime(20, 0), Qt::UTC)), "1-fevral 2026");
  EXPECT_EQ(profileDate(QDateTime(QDate(2026, 12, 16), QTime(5, 0), Qt::UTC)), "16-dekabr 2026");

  MeProfile none;
  none.fullName = "Yolg'iz";
  none.role = UserRole::student;
  none.student = StudentInfo{};
  EXPECT_EQ(profileSubtitle(none), "O'quvchi") << "no branch: the role's title";
  QStringList labels;
  for (const auto& [l, v] : profileInfoRows(none)) labels << l;
  // Without a branch, the "Tuman" and "Oylik to'lov" rows are left out, whereas a missing phone
  // keeps its row and shows a dash.
  EXPECT_EQ(labels, (QStringList{"Telefon", "Sinf", "Kelgan sana", "Holat"}));
  EXPECT_EQ(profileInfoRows(none)[0].second, "—");

  MeProfile full = none;
  full.branch = BranchInfo{"Chilonzor", "Chilonzor tumani", "450000"};
  full.student->grade = 9;
  labels.clear();
  for (const auto& [l, v] : profileInfoRows(full)) labels << l;
  // The two branch rows go in before "Holat", so the status stays last.
  EXPECT_EQ(labels, (QStringList{"Telefon", "Sinf", "Kelgan sana", "Tuman", "Oylik to'lov", "Holat"}));
  EXPECT_EQ(profileInfoRows(full)[1].second, "9-sinf");
  EXPECT_EQ(profileSubtitle(full), "Chilonzor");

  struct Order {
    bool compact;
    double width;
    const char* form;
    std::vector<std::vector<QString>> groups;
  };
  // All three forms must hold the same eight sections, so a new section has to be added to each.
  // The grid joins notifications and gemini into one cell. The column puts offline before info;
  // the other two forms put info first.
  const std::vector<Order> orders{
      {true, 599, "column", {{"header", "tiles", "payment", "offline", "info", "notifications", "gemini", "signOut"}}},
      {false, 700, "grid", {{"header", "tiles"}, {"payment", "info", "offline", "notifications+gemini"}, {"signOut"}}},
      {false, 840, "twoPane", {{"header", "tiles", "notifications", "gemini", "signOut"}, {"payment", "info", "offline"}}},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.width);
    const ProfileArrangement a = profileArrangement(o.compact, o.width);
    EXPECT_EQ(a.form, QString(o.form));
    EXPECT_EQ(a.groups, o.groups);
  }
}

// When the profile has a student part, its flag overrides the session in both directions. The
// session is asked only when that part is absent, and with neither source the answer is false.
TEST(StudentRules, TabsFollowTheTeamLeadFlag) {
  SessionUser lead;
  lead.isTeamLead = true;
  MeProfile withFlag;
  withFlag.student = StudentInfo{};
  withFlag.student->isTeamLead = true;
  MeProfile withoutFlag;
  withoutFlag.student = StudentInfo{};
  MeProfile noStudent;
  struct Row {
    const char* name;
    const MeProfile* profile;
    std::optional<SessionUser> user;
    bool lead;
  };
  for (const Row& r : {Row{"profile says yes, session no", &withFlag, SessionUser{}, true},
                       Row{"profile says no, session yes", &withoutFlag, lead, false},
                       Row{"no student part: the session", &noStudent, lead, true},
                       Row{"no profile, no session", nullptr, std::nullopt, false}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(studentIsTeamLead(r.profile, r.user), r.lead);
    // The tabs are built from the expected flag, not from the computed one, so a wrong flag does
    // not also fail the tab count.
    EXPECT_EQ(studentTabs(r.lead).size(), r.lead ? 5u : 4u);
  }
  // The extra tab takes index 3, where "Profil" stands without it, so a tab index kept from before
  // a flag change can point at another page.
  EXPECT_EQ(studentTabs(true)[3].label, "Team Lead");
  EXPECT_EQ(studentTabs(false)[3].label, "Profil");
}
