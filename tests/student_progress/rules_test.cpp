// The pure rules of the Foizim, Team Lead and Jurnal tabs, one table each.
#include <gtest/gtest.h>

#include "screens/student/foiz_section.h"
#include "screens/student/journal_section.h"
#include "screens/student/team_lead_section.h"
#include "widgets/data_table.h"

namespace {

// The defaults describe a gate with no due checkpoint, the next one at 40 and no retake
// information, so each table row spells out just the arguments its case depends on.
ExamGateInfo gate(bool talab, bool qulfi, std::optional<qint64> due = std::nullopt, qint64 next = 40,
                  bool today = false, std::optional<QString> label = std::nullopt) {
  ExamGateInfo g;
  g.examTalab = talab;
  g.examQulfi = qulfi;
  g.checkpointDue = due;
  g.nextCheckpoint = next;
  g.retakeAvailableToday = today;
  g.retakeLabel = label;
  return g;
}

// Both names get the same text, so these tests don't tell which of the two a rule reads.
RatingRow row(const QString& name, bool me = false) {
  RatingRow r;
  r.fullName = name;
  r.displayName = name;
  r.isMe = me;
  return r;
}

}  // namespace

TEST(FoizRules, ExamGateCard) {
  // With shown false the remaining expectations are placeholders: the loop moves on before reading
  // them. An empty retake means the card must carry no retake line at all.
  struct Row {
    const char* name;
    ExamGateInfo gate;
    bool shown;
    StatusChipKind chip;
    QString step, title;
    std::optional<QString> retake;
  };
  // The exam must be required before the lock counts. The step is the due checkpoint if there is
  // one, else the next: 30 with 40 gives "30-qadam", no due gives "40-qadam". For a locked gate,
  // "today" wins over a label, and the label over the plain "ertaga".
  const Row rows[] = {
      {"locked without talab shows no card", gate(false, true), false, {}, {}, {}, {}},
      {"due 30 before next 40 names 30", gate(true, false, 30, 40), true, StatusChipKind::examTalab, "30-qadam",
       "30-qadam EXAM kerak", std::nullopt},
      {"without due the next checkpoint", gate(true, false, std::nullopt, 40), true, StatusChipKind::examTalab,
       "40-qadam", "40-qadam EXAM kerak", std::nullopt},
      {"locked, retake today", gate(true, true, 30, 40, true, "ertaga 09:00"), true, StatusChipKind::examQulfi,
       "30-qadam", "EXAM dan yiqilgansiz", "Qayta topshirish: bugun"},
      {"locked, with a retake label", gate(true, true, std::nullopt, 40, false, "17-dekabr"), true,
       StatusChipKind::examQulfi, "40-qadam", "EXAM dan yiqilgansiz", "Qayta: ertaga (17-dekabr)"},
      {"locked, neither", gate(true, true, std::nullopt, 40, false), true, StatusChipKind::examQulfi, "40-qadam",
       "EXAM dan yiqilgansiz", "Qayta topshirish: ertaga"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto look = examGateLook(r.gate);
    // A wrong presence has to end the test here, since the checks below dereference the optional.
    ASSERT_EQ(look.has_value(), r.shown);
    if (!look) continue;
    EXPECT_EQ(look->chip, r.chip);
    EXPECT_EQ(look->stepText, r.step);
    EXPECT_EQ(look->title, r.title);
    EXPECT_EQ(look->retake, r.retake);
  }
}

TEST(FoizRules, RatingRows) {
  RatingBoard inTop;
  inTop.items = {row("A"), row("Men", true)};
  inTop.me = row("Men", true);
  inTop.inTop = true;
  // Copied from the first board, so the own row in me stays set while the items no longer contain
  // it; that combination is what calls for the divider.
  RatingBoard below = inTop;
  below.items = {row("A"), row("B")};
  below.inTop = false;
  below.note = "Top 2 ko'rsatilgan";
  RatingBoard empty;
  empty.me = row("Men", true);
  // The rows number covers the listed items alone. The own row after the divider is held
  // separately, so the board with two items still expects 2.
  struct Row {
    const char* name;
    RatingBoard board;
    bool empty;
    int rows;
    bool divider;
    bool note;
  };
  const Row rows[] = {
      {"own row among the items: no extra row, no divider", inTop, false, 2, false, false},
      {"own row below the top: after a divider, then the note", below, false, 2, true, true},
      {"no items: the empty view", empty, true, 0, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const RatingListLook look = ratingListLook(r.board);
    EXPECT_EQ(look.empty, r.empty);
    EXPECT_EQ(int(look.rows.size()), r.rows);
    EXPECT_EQ(look.meAfterDivider.has_value(), r.divider);
    EXPECT_EQ(look.note.has_value(), r.note);
  }
}

TEST(FoizRules, PhasesAndLayout) {
  EXPECT_DOUBLE_EQ(phaseFill(120), 1.0) << "over 100 fills the bar";
  EXPECT_DOUBLE_EQ(phaseFill(-5), 0.0) << "negative leaves it empty";
  EXPECT_DOUBLE_EQ(phaseFill(50), 0.5);
  ProgressPhase a, b, c;
  a.title = "Boshlang'ich";
  a.startsLabel = "1-qadam";
  b.title = "O'rta";
  b.isCurrent = true;
  c.title = "Yuqori";
  // Of three phases two lines remain: b is current and is skipped, while c has no start label and
  // keeps its colon and trailing space.
  EXPECT_EQ(phasePathLines({a, b, c}), (QStringList{"Boshlang'ich: 1-qadam", "Yuqori: "}))
      << "the current phase has no line; an absent start is empty";
  // Both tabs switch at the same width, and 840 itself already belongs to the two-pane side.
  EXPECT_FALSE(foizTwoPane(839));
  EXPECT_TRUE(foizTwoPane(840));
  EXPECT_FALSE(journalTwoPane(839));
  EXPECT_TRUE(journalTwoPane(840));
}

TEST(TeamLeadRules, ReadyPillSubtitleNarrowAndDelay) {
  struct Pill {
    const char* name;
    qint64 total, ready;
    bool green;
  };
  // Ready equal to total is not enough: 0 of 0 must not turn green.
  for (const Pill p : {Pill{"0/0 stays violet", 0, 0, false}, Pill{"5/5 is green", 5, 5, true},
                       Pill{"4 of 5 is violet", 5, 4, false}}) {
    TeamLeadBoard b;
    b.total = p.total;
    b.ready = p.ready;
    EXPECT_EQ(teamLeadAllReady(b), p.green) << p.name;
  }

  // One row serves both checks, so the order matters: the journal label is still unset at the
  // first and takes over from the video label at the second.
  TeamLeadRow r;
  r.stepLabel = "12-qadam";
  r.videoLabel = "5/5";
  EXPECT_EQ(teamLeadSubtitle(r), "12-qadam · 5/5") << "no journal label: the video label";
  r.journalLabel = "3/16";
  EXPECT_EQ(teamLeadSubtitle(r), "12-qadam · 3/16");

  struct Narrow {
    const char* name;
    bool compact;
    double window, card;
    bool narrow;
  };
  // Compact mode decides by the window width with 380 as the limit, otherwise the card width
  // decides with 352. The compact 380 row has a card of 300, which would be narrow by the other
  // limit, so it shows that the card is ignored there.
  const Narrow narrows[] = {
      {"compact 379: under the name", true, 379, 500, true},
      {"compact 380: beside", true, 380, 300, false},
      {"wide, card 351: under", false, 1280, 351, true},
      {"wide, card 352: beside", false, 1280, 352, false},
  };
  for (const Narrow& n : narrows) EXPECT_EQ(teamLeadRowNarrow(n.compact, n.window, n.card), n.narrow) << n.name;

  // Each position adds 30 ms up to the eighth: 7 × 30 = 210, 8 × 30 = 240, and position 20 stays
  // at 240 rather than 600.
  EXPECT_EQ(teamLeadRowDelay(1).count(), 30);
  EXPECT_EQ(teamLeadRowDelay(7).count(), 210);
  EXPECT_EQ(teamLeadRowDelay(8).count(), 240);
  EXPECT_EQ(teamLeadRowDelay(20).count(), 240) << "from the eighth card on, the same delay";
}

TEST(JournalRules, Composer) {
  struct Row {
    const char* name;
    bool canWrite, filled, sending;
    bool open, field, button, grey, busy;
    QString prompt;
  };
  // Filled and sending both disable the field and the button, but only filled turns the button
  // grey and only sending marks it busy.
  const Row rows[] = {
      {"closed: the notice only", false, false, false, false, false, false, false, false, "Jurnal soatlari 06:00–21:00"},
      {"open", true, false, false, true, true, true, false, false, "Nima qilyapsiz?"},
      {"filled: disabled and grey", true, true, false, true, false, false, true, false, "10:00 uchun yozuv qo'shildi ✓"},
      {"sending: disabled and busy", true, false, true, true, false, false, false, true, "Nima qilyapsiz?"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The filled row passes the ordinary question too, yet expects the text built from "10:00": a
    // filled hour replaces the caller's prompt.
    const QString prompt = r.canWrite ? QStringLiteral("Nima qilyapsiz?") : QStringLiteral("Jurnal soatlari 06:00–21:00");
    const ComposerLook look = composerLook(r.canWrite, r.filled, r.sending, "10:00", prompt);
    EXPECT_EQ(look.open, r.open);
    EXPECT_EQ(look.fieldEnabled, r.field);
    EXPECT_EQ(look.buttonEnabled, r.button);
    EXPECT_EQ(look.buttonGrey, r.grey);
    EXPECT_EQ(look.busy, r.busy);
    EXPECT_EQ(look.prompt, r.prompt);
  }
}

TEST(JournalRules, CounterDaysDelaysAndInitials) {
  const JournalCount split = journalCount("3/16", 16);
  EXPECT_EQ(split.written, "3");
  EXPECT_EQ(split.of, "16");
  // The count differs from anything in the label, so 12 can come only from the second argument.
  const JournalCount whole = journalCount("3", 12);
  EXPECT_EQ(whole.written, "3") << "no slash: the whole label";
  EXPECT_EQ(whole.of, "12") << "then the hours' count";

  struct Shift {
    const char* date;
    int n;
    std::optional<QString> out;
  };
  // The steps cross a leap-year February and a year end. Text that is no date, empty included,
  // gives no result instead of a guessed day.
  for (const Shift& s : {Shift{"2024-03-01", -1, "2024-02-29"}, Shift{"2023-12-31", 1, "2024-01-01"},
                        Shift{"x", 1, std::nullopt}, Shift{"", -1, std::nullopt}})
    EXPECT_EQ(shiftedJournalDate(s.date, s.n), s.out) << s.date << " " << s.n;

  EXPECT_EQ(journalEntryDelay(1).count(), 30);
  EXPECT_EQ(journalEntryDelay(8).count(), 240);
  EXPECT_EQ(journalEntryDelay(12).count(), 240) << "at most 240 ms";

  EXPECT_EQ(PersonCell::initials("Dilnoza"), "D") << "one word, one initial";
  EXPECT_EQ(PersonCell::initials("  "), "?") << "an empty name";
  // Lower case is raised, the double space makes no empty word, and the third word is dropped.
  EXPECT_EQ(PersonCell::initials("aziz  rahimov karim"), "AR");
}
