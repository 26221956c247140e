// The teacher desk's pure rules: percent text, status chips, the queue's
// layout by width, the results grid's columns and density, the tone bars.
#include <gtest/gtest.h>

#include "screens/teacher/exam_results_section.h"
#include "screens/teacher/queue_section.h"
#include "screens/teacher/students_section.h"
#include "theme/app_colors.h"

// Pins how zeros are trimmed from a decimal string: they go only from the end of the fraction, and
// a point left bare goes with them. So "90.00" gives "90%", while the zeros of "100" and the inner
// one of "10.05" stay.
TEST(TeacherTables, PercentText) {
  const struct {
    const char* name;
    const char* in;
    const char* out;
  } rows[] = {{"one zero decimal", "75.0", "75%"},   {"whole", "75", "75%"},       {"trailing zero", "7.50", "7.5%"},
              {"hundred stays", "100", "100%"},      {"two zeros", "90.00", "90%"}, {"no stats", "0", "0%"},
              {"inner zero kept", "10.05", "10.05%"}};
  for (const auto& r : rows) EXPECT_EQ(studentPercentText(r.in), QString::fromUtf8(r.out)) << r.name;
}

// The two mappings have different defaults: an unknown or empty student status becomes ochiq, an
// unknown result status becomes qulf. Sharing one fallback between them would break one half of
// this test.
TEST(TeacherTables, StatusWordsToChips) {
  const struct {
    const char* word;
    StatusChipKind kind;
  } rows[] = {{"EXAM_TALAB", StatusChipKind::examTalab},     {"EXAM_QULFI", StatusChipKind::examQulfi},
              {"QIZIL_ROYXAT", StatusChipKind::qizilRoyxat}, {"BLOKLANGAN", StatusChipKind::bloklangan},
              {"OCHIQ", StatusChipKind::ochiq},              {"NIMADIR", StatusChipKind::ochiq},
              {"", StatusChipKind::ochiq}};
  for (const auto& r : rows) EXPECT_EQ(studentStatusChip(r.word), r.kind) << r.word;
  EXPECT_EQ(chipFromName("NOMA'LUM"), StatusChipKind::qulf) << "an unknown result status";
  EXPECT_EQ(chipFromName("YIQILDI"), StatusChipKind::yiqildi);
}

TEST(TeacherTables, RedListCountsReturnedRowsOnly) {
  QList<StudentRow> rows(3);
  rows[0].stats = StudentStatsRow{};
  rows[0].stats->isRedList = true;
  // Stats are present but the flag keeps its default, so having stats is not enough to be counted.
  rows[1].stats = StudentStatsRow{};
  // rows[2] has no stats: red percent, but not on the red list
  EXPECT_EQ(redListCount(rows), 1);
  EXPECT_EQ(redListCount({}), 0);
}

// The compact flag wins over the width: 1000 is wide enough for the table, yet a compact window
// still gets cards. Without the flag, 840 is the first width that gives the table.
TEST(TeacherTables, QueueLayoutByWidth) {
  const struct {
    const char* name;
    bool compact;
    double width;
    QueueLayout form;
  } rows[] = {{"compact window", true, 1000, QueueLayout::cards},
              {"839 not compact", false, 839, QueueLayout::grid},
              {"840 not compact", false, 840, QueueLayout::table}};
  for (const auto& r : rows) EXPECT_EQ(queueLayoutFor(r.compact, r.width), r.form) << r.name;
}

TEST(TeacherTables, ToastNamesTheOutcome) {
  QueueRow row;
  row.fullName = "Aziz Karimov";
  row.stepLabel = "14-qadam";
  ProgressStats st;
  st.percentLabel = "52%";
  EXPECT_EQ(approvedToastText(row, st), QString("Aziz Karimov · 14-qadam tasdiqlandi · foiz 52%"));
  // Without stats the percent goes together with its separator, so no dangling dot is left.
  EXPECT_EQ(approvedToastText(row, std::nullopt), QString("Aziz Karimov · 14-qadam tasdiqlandi"));
}

// Both the room and the number of cards bound the columns. At 1400 the room is 1400 - 2 * 28 =
// 1344, and floor(1344 / 380) allows 3, but four cards take only 2. At 700 the target of 314 fits
// twice into 644, where 380 would fit once.
TEST(TeacherTables, ResultsGrid) {
  // Width 1000, not compact: g 28, target 380 → max floor(944 / 380) = 2; 1400 → 3.
  const struct {
    const char* name;
    bool compact;
    double width;
    int cards;
    // Never below 1: at width 200 the room of 144 fits no card, yet one column is still expected.
    int columns;
    bool dense;
  } rows[] = {
      {"seven cards, max 3", false, 1400, 7, 3, false},
      {"four cards, max 3", false, 1400, 4, 2, false},
      {"one card never dense", false, 1400, 1, 1, false},
      {"width giving max 0", false, 200, 5, 1, false},
      {"medium target 314", false, 700, 2, 2, true},
      {"compact gutter 14", true, 420, 3, 1, false},
  };
  for (const auto& r : rows) {
    const ExamResultsGrid g = examResultsGrid(r.compact, r.width, r.cards);
    EXPECT_EQ(g.columns, r.columns) << r.name;
    EXPECT_EQ(g.dense, r.dense) << r.name;
  }
  QList<ExamResultCard> seven(7);
  const auto chunks = TeacherExamResultsSection::chunks(seven, 3);
  // Stops the test on a wrong count, because last() must not be called on an empty list.
  ASSERT_EQ(chunks.size(), 3);
  EXPECT_EQ(chunks.last().size(), 1) << "the seventh card alone";
}

// A tone the function does not know gets the same colour as "muted".
TEST(TeacherTables, ToneBars) {
  EXPECT_EQ(examToneColour("pass"), AppColors::success);
  EXPECT_EQ(examToneColour("fail"), AppColors::danger);
  EXPECT_EQ(examToneColour("muted"), QRgb(0xFFE7E2F2));
  EXPECT_EQ(examToneColour("boshqa"), QRgb(0xFFE7E2F2));
}
