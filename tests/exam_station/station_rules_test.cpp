// The station's pure rules as tables: what a waiting card shows for its row,
// the heading's count and the subtitle.
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "screens/exam/exam_station_parts.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"

namespace {

// The id, the label and the unset teacherName are what the tests below read back: "s-9" ends the
// card's object name, and the label alone makes up the checkpoint line. Only the three values that
// decide a card's look are passed in.
ExamWaitingRow rowOf(bool canStart, std::optional<QString> resume, std::optional<QString> blocked) {
  ExamWaitingRow r;
  r.studentId = QStringLiteral("s-9");
  r.fullName = QStringLiteral("Ali Valiyev");
  r.initials = QStringLiteral("AV");
  r.checkpointLabel = QStringLiteral("20-qadam imtihoni");
  r.canStart = canStart;
  r.resumeAttemptId = std::move(resume);
  r.blockedReason = std::move(blocked);
  return r;
}

}  // namespace

TEST(StationRules, WaitingCardFollowsItsRow) {
  using Pill = WaitingCardLook::Pill;
  struct Row {
    const char* name;
    ExamWaitingRow row;
    WaitingCardLook look;
    const char* pillText;  // nullptr: no pill
  };
  // A resume id wins over canStart: false with "att-7" still gives an enabled button. Without one,
  // canStart false disables the button and brings the "Ertaga" pill. A blocked reason changes
  // neither pill nor button, so the last row expects the same look as the one before it.
  const Row rows[] = {
      {"resumable though it may not start", rowOf(false, "att-7", std::nullopt),
       {Pill::resume, "Davom ettirish", true}, "Yarim qolgan"},
      {"resumable and may start", rowOf(true, "att-7", std::nullopt), {Pill::resume, "Davom ettirish", true}, "Yarim qolgan"},
      {"may not start today", rowOf(false, std::nullopt, std::nullopt), {Pill::tomorrow, "Imtihonni boshlash", false}, "Ertaga"},
      {"may start", rowOf(true, std::nullopt, std::nullopt), {Pill::none, "Imtihonni boshlash", true}, nullptr},
      {"a reason shows whatever else says", rowOf(true, std::nullopt, QStringLiteral("Ustoz tasdig'i kutilmoqda")),
       {Pill::none, "Imtihonni boshlash", true}, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rule's result is compared whole first, then a card is built from the same row, so a card
    // that stops following the rule fails here too.
    EXPECT_EQ(waitingCardLook(r.row), r.look);
    WaitingCard card(r.row, [](const ExamWaitingRow&) {}, false);
    EXPECT_EQ(card.objectName(), "exam-waiting-s-9");
    EXPECT_EQ(card.button()->options().label, r.look.buttonLabel);
    EXPECT_EQ(card.button()->isDisabled(), !r.look.enabled);
    if (r.pillText) {
      ASSERT_NE(card.pill(), nullptr);
      EXPECT_EQ(card.pill()->text(), r.pillText);
    } else {
      EXPECT_EQ(card.pill(), nullptr);
    }
    EXPECT_EQ(card.blockedLine() != nullptr, r.row.blockedReason.has_value());
    if (card.blockedLine()) {
      EXPECT_EQ(card.blockedLine()->text(), *r.row.blockedReason);
    }
    // The same row is built with the last argument true, which must disable the button even where
    // the look says enabled.
    WaitingCard busy(r.row, [](const ExamWaitingRow&) {}, true);
    EXPECT_TRUE(busy.button()->isDisabled()) << "a start in flight takes no taps";
  }
}

TEST(StationRules, HeadingAndSubtitle) {
  ExamWaitingList list;
  list.total = 12;
  list.ready = 3;
  EXPECT_EQ(waitingReadyLine(list), "3/12 tayyor");
  // With no branch name the separator goes too; the title does not end in " · ".
  EXPECT_EQ(stationSubtitle("Stansiya 1", ""), "Stansiya 1");
  EXPECT_EQ(stationSubtitle("Stansiya 1", "Chilonzor"), QString::fromUtf8("Stansiya 1 · Chilonzor"));
  ExamWaitingRow teacherless = rowOf(true, std::nullopt, std::nullopt);
  WaitingCard a(teacherless, {}, false);
  EXPECT_EQ(a.findChild<AppText*>("checkpointLine")->text(), "20-qadam imtihoni");
  teacherless.teacherName = QStringLiteral("Ustoz Demo");
  WaitingCard b(teacherless, {}, false);
  EXPECT_EQ(b.findChild<AppText*>("checkpointLine")->text(), QString::fromUtf8("20-qadam imtihoni · Ustoz Demo"));
}
