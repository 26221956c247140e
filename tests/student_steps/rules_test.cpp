// The step page's pure rules as tables: the strip window by width, the strip
// box states, initials, the percent, the next-card walk, the view message,
// the video caption and note.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "screens/student/step_prep_cards.h"
#include "screens/student/steps_section.h"

namespace {

// The limits are 600 and 840, each belonging to the wider class. Comparisons such as less-than are
// false for NaN, so a chain of "width < limit" checks falls through to the widest window; turning
// them round to "width >= limit" would change that row.
TEST(StepsRules, StripWindowByWindowWidth) {
  struct Row {
    const char* name;
    double width;
    int back, ahead;
  };
  const Row rows[] = {
      {"599 is compact", 599, 3, 2},
      {"600 is medium", 600, 6, 3},
      {"839 is still medium", 839, 6, 3},
      {"840 is expanded", 840, 10, 4},
      {"not a number counts as expanded", std::numeric_limits<double>::quiet_NaN(), 10, 4},
  };
  for (const Row& r : rows) {
    const StepStripWindow w = stepStripWindowFor(r.width);
    EXPECT_EQ(w.back, r.back) << r.name;
    EXPECT_EQ(w.ahead, r.ahead) << r.name;
  }
}

// The window runs by step number from current - back to current + ahead, both ends included. At
// width 1280 with step 12 that is 2 to 16, so 1 and 17 drop out. Step 9 is sent after 12 and must
// stay there, so the entries must not be sorted.
TEST(StepsRules, StripEntriesKeepTheServerOrderInsideTheWindow) {
  MyCurrentStep page;
  page.currentStep = 12;
  for (qint64 s : {1, 2, 5, 12, 9, 13, 16, 17, 20})
    page.strip.items.push_back({s, s < 12 ? QadamLentaHolati::teacherTasdiqladi : QadamLentaHolati::qulf});
  // Captures page by reference, so the later clear() is seen by the next call.
  auto steps = [&](double width) {
    std::vector<int> out;
    for (const StepStripEntry& e : stepStripEntries(page, width)) out.push_back(e.step);
    return out;
  };
  EXPECT_EQ(steps(1280), (std::vector<int>{2, 5, 12, 9, 13, 16})) << "10 back, 4 ahead, as sent";
  EXPECT_EQ(steps(700), (std::vector<int>{12, 9, 13})) << "6 back, 3 ahead";
  EXPECT_EQ(steps(480), (std::vector<int>{12, 9, 13})) << "3 back, 2 ahead";
  page.strip.items.clear();
  EXPECT_TRUE(steps(1280).empty()) << "no items: an empty strip";
}

// Each word passes through two functions, first the parser and then the mapping to a box state. An
// unknown word, here "YANGI_SOZ", ends as locked just like a missing one, so a state the client
// does not know never shows a step as open.
TEST(StepsRules, StripStateOfEachWireWord) {
  struct Row {
    const char* word;
    StepStripState state;
  };
  const Row rows[] = {
      {"TEACHER_TASDIQLADI", StepStripState::done},
      {"OCHIQ", StepStripState::current},
      {"EXAM_TALAB", StepStripState::examTalab},
      {"EXAM_QULFI", StepStripState::examQulfi},
      {"QULF", StepStripState::locked},
      {"YANGI_SOZ", StepStripState::locked},
  };
  for (const Row& r : rows)
    EXPECT_EQ(stepStripStateOf(qadamLentaHolatiFrom(QString::fromLatin1(r.word))), r.state) << r.word;
  EXPECT_EQ(stepStripStateOf(qadamLentaHolatiFrom(std::nullopt)), StepStripState::locked) << "no state";
}

TEST(StepsRules, InitialsByGrapheme) {
  struct Row {
    const char* name;
    std::optional<QString> in;
    QString out;
  };
  const Row rows[] = {
      {"empty", QString(), "?"},
      {"blanks only", QStringLiteral("   "), "?"},
      {"absent", std::nullopt, "?"},
      {"one word", QStringLiteral("ali"), "A"},
      {"three words, runs of blanks", QStringLiteral("ali  vali  g'ani"), "AV"},
      {"a combining mark stays with its letter", QStringLiteral("e\u0301lif bek"), QStringLiteral("E\u0301B")},
      {"a leading combining mark is a grapheme of its own", QStringLiteral("\u0301ali"), QStringLiteral("\u0301")},
  };
  for (const Row& r : rows) EXPECT_EQ(stepsInitials(r.in), r.out) << r.name;
}

// Halves round away from zero, as std::round does: 42.5 gives 43 and -0.5 gives -1. Text that is
// no number comes back as it was. "inf" needs a finite check of its own, since a parser may accept
// it as a double.
TEST(StepsRules, TrimPercent) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"42.5", "43"}, {"7", "7"}, {"-0.5", "-1"}, {"abc", "abc"}, {"inf", "inf"}, {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(trimPercent(QString::fromLatin1(r.in)), QString::fromLatin1(r.out)) << r.in;
}

// The index advances by one modulo the count, and seen becomes the larger of its old value and the
// new card's one-based position. From index 0 with 3 seen of 5, the next position is 2, so seen
// stays 3. It therefore never falls on a wrap.
TEST(StepsRules, NextCardWalkAndSeenCount) {
  struct Row {
    const char* name;
    int index, count;
    qint64 seen;
    int nextIndex;
    qint64 nextSeen;
  };
  const Row rows[] = {
      {"3 cards from 0: card 2, seen 2", 0, 3, 0, 1, 2},
      {"then card 3, seen 3", 1, 3, 2, 2, 3},
      {"then wraps to card 1, stays 3", 2, 3, 3, 0, 3},
      {"server 3 of 5: card 2 keeps 3", 0, 5, 3, 1, 3},
      {"one card wraps at once: 1", 0, 1, 0, 0, 1},
      {"a kept index beyond a smaller count", 4, 3, 0, 2, 3},
  };
  for (const Row& r : rows) {
    // The reduction happens here, before the call: index 4 with 3 cards becomes 1, and the step
    // then gives 2. The count must not be 0, or the remainder is undefined.
    const NextCardStep n = nextCardStep(r.index % r.count, r.count, r.seen);
    EXPECT_EQ(n.index, r.nextIndex) << r.name;
    EXPECT_EQ(n.seen, r.nextSeen) << r.name;
  }
}

// The message needs the count to equal the requirement and the ready flag to be set. Testing for
// "at least" would repeat it on the sixth view.
TEST(StepsRules, ViewMessageOnlyForTheViewThatReachesTheRequirement) {
  struct Row {
    const char* name;
    HomePrepVideoResult answer;
    std::optional<QString> message;
  };
  const Row rows[] = {
      {"4 to 5 of 5", {5, 5, true}, QStringLiteral("Zo'r! 5 marta ko'rildi")},
      {"the sixth view", {6, 5, true}, std::nullopt},
      {"no isReady", {5, 5, false}, std::nullopt},
      {"below the requirement", {3, 5, false}, std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(viewsMessage(r.answer), r.message) << r.name;
}

TEST(StepsRules, VideoCaptionNoteAndUnheardWord) {
  StepContent s;
  s.id = 12;
  EXPECT_EQ(videoCaption(s), "12-qadam video dars");
  EXPECT_EQ(videoNote(s), QStringLiteral("Video hali yuklanmagan")) << "no video";
  // The middle field is the url, left empty here. The caption already switches to the duration,
  // while the note goes away only once the url is filled.
  s.videos.push_back({QStringLiteral("v"), QString(), QStringLiteral("03:12")});
  EXPECT_EQ(videoCaption(s), "12-qadam · 03:12");
  EXPECT_EQ(videoNote(s), QStringLiteral("Video hali yuklanmagan")) << "an empty url";
  s.videos[0].url = QStringLiteral("https://media.zarvek.uz/v/12.mp4");
  EXPECT_EQ(videoNote(s), std::nullopt);
  EXPECT_EQ(stepTitle(s), "12-qadam") << "no title";

  VocabCard c;
  EXPECT_EQ(unheardMessage(c), "Ovoz chiqmadi");
  // A pronunciation set to an empty string must behave like one never set, or the message would
  // end after "Talaffuz: ".
  c.pronunciation = QString();
  EXPECT_EQ(unheardMessage(c), "Ovoz chiqmadi") << "an empty pronunciation";
  c.pronunciation = QStringLiteral("[ˈæpl]");
  EXPECT_EQ(unheardMessage(c), QStringLiteral("Talaffuz: [ˈæpl]"));
}

}  // namespace
