// The learner components on the manual ticker: the flip card's turns and
// retargets, the video card's views, the microphone's pulse and heard text,
// the mistake slots, the step strip, the percent counter, what reduced motion
// changes, and a contact sheet of all of them on light and dark pages.
#include <QtCore/QDir>
#include <QtGui/QAccessible>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "widgets/app_text.h"
#include "widgets/learner.h"

namespace {

// Options for word 2 of 10. The counters are optional, and the callbacks keep the raw pointers, so
// the integers have to outlive the card.
WordCard::Options words(int* listens = nullptr, int* nexts = nullptr) {
  WordCard::Options o;
  o.word = "apple";
  o.translation = "olma";
  o.index = 2;
  o.total = 10;
  o.onListen = [listens] {
    if (listens) ++*listens;
  };
  o.onNext = [nexts] {
    if (nexts) ++*nexts;
  };
  return o;
}

// A component alone in a shown window, optionally with motion reduced.
template <class W>
struct Shown {
  // The window is a member and becomes the component's parent through the layout, so destroying
  // the Shown destroys the component as well. Nobody may delete w separately.
  QWidget window;
  W* w;
  Shown(W* widget, bool reduce = false, QSize size = QSize(420, 420)) : w(widget) {
    // Set before the component joins the window and is shown, so that an animation started on
    // first show already follows the setting.
    AppScope::of(&window)->setReduceMotion(reduce);
    auto* lay = new QVBoxLayout(&window);
    lay->addWidget(w);
    // The stretch takes up the spare height, which leaves the component near its natural size and
    // not pulled to the full 420 px.
    lay->addStretch(1);
    window.resize(size);
    window.show();
    QApplication::processEvents();
  }
};

}  // namespace

TEST(WordCard, SecondTapAimsAtTheOppositeFace) {
  struct Row {
    const char* name;
    int secondTapAt;
  };
  // Three moments of the second tap, meant to fall on both sides of the half turn. The expected
  // outcome isn't written in the rows because it depends on the turn value measured at that
  // moment.
  for (const Row& r : std::vector<Row>{{"second tap early in the turn", 15},
                                       {"second tap at 100 ms", 100},
                                       {"second tap at 200 ms", 200}}) {
    SCOPED_TRACE(r.name);
    Shown<WordCard> s(new WordCard(words()));
    QTest::mouseClick(s.w->card(), Qt::LeftButton);
    step(r.secondTapAt);
    const double v = s.w->turn();
    ASSERT_GT(v, 0);
    ASSERT_LT(v, 1);
    QTest::mouseClick(s.w->card(), Qt::LeftButton);
    // The card decides by the face it is showing. Up to 0.5 the front is still in view, so its
    // opposite is the back and the second tap confirms the turn under way. Past 0.5 the back is in
    // view and the tap sends the card to the front.
    if (v <= 0.5) {
      // Still on its way to the back: the turn keeps going.
      step(400);
      EXPECT_DOUBLE_EQ(s.w->turn(), 1);
    } else {
      // Back to the front from where it is, over the remaining share of 280 ms.
      const int rest = int(std::round(280 * v));
      step(rest - 20);
      EXPECT_GT(s.w->turn(), 0) << "not there before its share";
      step(40);
      EXPECT_DOUBLE_EQ(s.w->turn(), 0);
    }
  }
}

TEST(WordCard, FacesTextsAndTheNextWord) {
  int listens = 0, nexts = 0;
  Shown<WordCard> s(new WordCard(words(&listens, &nexts)));
  // The argument asks for the back's text when true. With no hint set, the front's second line
  // falls back to an instruction to tap.
  EXPECT_EQ(s.w->secondLine(false), "tarjima uchun bosing");
  EXPECT_EQ(s.w->secondLine(true), "o'zbekcha — bosib qayting");
  EXPECT_EQ(s.w->nextLabel(), "Keyingi so'z (2/10)");
  EXPECT_EQ(s.w->card()->accessibleName(), "Lug'at kartochkasi. Old tomon apple. Aylantirish uchun bosing.");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(s.w->card())->role(), QAccessible::Button);
  QTest::mouseClick(s.w->card(), Qt::LeftButton);
  step(400);
  ASSERT_TRUE(s.w->flipped());
  // The next word while the back shows: its front at once.
  auto next = words(&listens, &nexts);
  next.word = "pear";
  next.translation = "nok";
  next.hint = QString("meva");
  next.index = 3;
  next.speaking = true;
  s.w->setOptions(next);
  // A new word resets the turn without animating it. Turning back gradually would show the new
  // translation before the learner has seen the new word.
  EXPECT_DOUBLE_EQ(s.w->turn(), 0);
  EXPECT_FALSE(s.w->turning());
  EXPECT_EQ(s.w->secondLine(false), "meva");
  EXPECT_EQ(s.w->listenLabel(), "Talaffuz...");
  EXPECT_EQ(s.w->listenAction()->accessibleName(), "Talaffuz...");
  QTest::mouseClick(s.w->listenAction(), Qt::LeftButton);
  QTest::mouseClick(s.w->nextAction(), Qt::LeftButton);
  EXPECT_EQ(listens, 1) << "listening still works while speaking";
  EXPECT_EQ(nexts, 1);
  // The same word again keeps the face.
  QTest::mouseClick(s.w->card(), Qt::LeftButton);
  // Turns the card to its back again, so that the next call changes nothing but the speaking flag.
  // setOptions() has to tell that update from a new word, or the card would flip over whenever the
  // sound stopped.
  step(400);
  next.speaking = false;
  s.w->setOptions(next);
  EXPECT_TRUE(s.w->flipped());
}

TEST(WordCard, TheTransformAndItsSingularPoint) {
  const QSizeF card(300, 150);
  // At exactly half a turn the face is a line of zero width and its transform can't be inverted.
  // Values as close as 0.49 and 0.51 must still paint, so only a narrow band around the middle is
  // skipped.
  EXPECT_FALSE(WordCard::facePaintable(0.5)) << "edge-on: skipped";
  for (double v : {0.0, 0.25, 0.49, 0.51, 0.75, 1.0}) EXPECT_TRUE(WordCard::facePaintable(v)) << v;
  // Front at rest and back at the end read the right way round.
  for (auto [v, back] : std::vector<std::pair<double, bool>>{{0.0, false}, {1.0, true}}) {
    // Checks that neither resting face is mirrored: the left corner has to stay near 0 and the
    // right one near 300. A back without its own half turn would swap the two at v = 1.
    const QTransform t = WordCard::faceTransform(v, card, back);
    EXPECT_NEAR(t.map(QPointF(0, 0)).x(), 0, 0.5);
    EXPECT_NEAR(t.map(QPointF(300, 150)).x(), 300, 0.5);
  }
  // A quarter turn narrows the face about its centre.
  const QTransform q = WordCard::faceTransform(0.25, card, false);
  // Takes the two ends of the middle row, y = 75 of 150, to compare how far each side has moved
  // in.
  const double left = q.map(QPointF(0, 75)).x(), right = q.map(QPointF(300, 75)).x();
  EXPECT_GT(left, 0);
  EXPECT_LT(right, 300);
  // The midpoint may be off by 15 px, so the two sides don't have to narrow by the same amount.
  EXPECT_NEAR((left + right) / 2, 150, 15);
}

TEST(WordCard, DestroyedMidTurn) {
  // On the heap, so the test can choose the moment of destruction. The assertion below confirms
  // the card is turning when it goes.
  auto* s = new Shown<WordCard>(new WordCard(words()));
  QTest::mouseClick(s->w->card(), Qt::LeftButton);
  step(100);
  ASSERT_TRUE(s->w->turning());
  delete s;
  step(400);  // the ticker must not reach the card any more
}

TEST(VideoLesson, ViewsBadgeAndDots) {
  struct Row {
    int watched, required;
    const char* badge;
    bool green;
    int filled;
  };
  // The last row goes past the requirement. The badge keeps the true number, "4/3", while the
  // filled dots stop at the three that exist.
  for (const Row& r : std::vector<Row>{{2, 3, "2/3 ko'rildi", false, 2}, {3, 3, "3/3 ko'rildi", true, 3},
                                       {4, 3, "4/3 ko'rildi", true, 3}}) {
    SCOPED_TRACE(r.badge);
    int plays = 0;
    Shown<VideoLesson> s(new VideoLesson("1-dars", 0, 3, [&] { ++plays; }, false, QString("Uyda ikki marta")));
    // The card starts at 0 of 3 and reaches its numbers through setWatch(), so the row tests an
    // update and not just the constructor. The step that follows lets the colour fades end before
    // exact colours are compared.
    s.w->setWatch(r.watched, r.required);
    step(500);
    EXPECT_EQ(s.w->badgeText(), r.badge);
    EXPECT_EQ(s.w->badgeBackground().rgba(), r.green ? 0xFFE9F7F1 : 0xFFFDEEDC);
    EXPECT_EQ(s.w->badgeForeground().rgba(), r.green ? 0xFF1FA971 : 0xFFD96D0A);
    ASSERT_EQ(s.w->dotCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.w->dotColor(i).rgba(), i < r.filled ? 0xFF5B0EC7 : 0xFFE7E2F2) << i;
    EXPECT_EQ(s.w->dotsCaption(), "3 marta ko'rish");
    // Readers get the badge as an item of its own, at the badge's place.
    QAccessibleInterface* badge = QAccessible::queryAccessibleInterface(s.w->watchBadge());
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(QAccessible::Name), QString("%1 marta ko'rildi, kerak %2").arg(r.watched).arg(r.required));
    EXPECT_FALSE(s.w->watchBadge()->geometry().isEmpty());
  }
}

TEST(VideoLesson, PlayOnlyWhenNotLoading) {
  int plays = 0;
  Shown<VideoLesson> s(new VideoLesson("1-dars", 1, 2, [&] { ++plays; }, true));
  EXPECT_EQ(s.w->playButton()->accessibleName(), "Videoni ko'rish");
  EXPECT_FALSE(s.w->playEnabled());
  QTest::mouseClick(s.w->playButton(), Qt::LeftButton);
  // Checks the keyboard as well as the mouse, because blocking clicks alone would still let Return
  // start the video. After loading ends, one click and one key press add up to the 2 plays
  // expected.
  s.w->playButton()->setFocus();
  key(s.w->playButton(), Qt::Key_Return);
  EXPECT_EQ(plays, 0) << "a tap while loading does nothing";
  s.w->setLoading(false);
  QTest::mouseClick(s.w->playButton(), Qt::LeftButton);
  key(s.w->playButton(), Qt::Key_Space);
  EXPECT_EQ(plays, 2);
}

TEST(PulseMic, PulseLabelsAndTheHeardBand) {
  int taps = 0;
  Shown<PulseMic> s(new PulseMic(MicState::listening, [&] { ++taps; }));
  EXPECT_TRUE(s.w->pulsing());
  step(550);
  // Half the pulse after 550 ms means a cycle of about 1100 ms. The next step ends at 1150 ms,
  // some 50 ms into the second cycle, where an even pace gives about 0.05 and so stays under the
  // 0.1 allowed.
  EXPECT_NEAR(s.w->pulseValue(), 0.5, 0.02);
  EXPECT_NEAR(s.w->haloSpread(), 7, 0.3);
  EXPECT_NEAR(s.w->haloOpacity(), 0.2, 0.01);
  step(600);
  EXPECT_LT(s.w->pulseValue(), 0.1) << "each cycle restarts at 0";
  EXPECT_EQ(s.w->disc()->accessibleName(), "Mikrofon. Tinglanmoqda...");
  EXPECT_EQ(micColor(s.w->state()).rgba(), 0xFFE5484D);
  // Done stops the pulse at once.
  s.w->setState(MicState::done);
  EXPECT_FALSE(s.w->pulsing());
  // The value has to drop to 0 along with the pulse. Otherwise the halo would stay frozen at
  // whatever size it had reached.
  EXPECT_DOUBLE_EQ(s.w->pulseValue(), 0);
  EXPECT_EQ(s.w->label()->text(), "Javob qabul qilindi");
  EXPECT_EQ(micColor(s.w->state()).rgba(), 0xFF2F9E6E);
  EXPECT_EQ(s.w->disc()->accessibleName(), "Mikrofon. Javob qabul qilindi");
  QTest::mouseClick(s.w->disc(), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  // Without onTap the disc does not react.
  s.w->setOnTap({});
  // An empty callback makes the disc inert, so the count stays at the one tap made earlier.
  QTest::mouseClick(s.w->disc(), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  // The heard band keeps its 36 px whether or not there is text.
  const QSize before = s.w->sizeHint();
  // The band's height is reserved before anything is heard. If it appeared only with the text,
  // everything below the microphone would jump when an answer came in. Only the height is
  // compared, so the width may change.
  EXPECT_EQ(s.w->heardBand()->height(), 36);
  EXPECT_DOUBLE_EQ(s.w->heardOpacity(), 0);
  s.w->setHeard("olma");
  step(160);
  EXPECT_DOUBLE_EQ(s.w->heardOpacity(), 1);
  EXPECT_EQ(s.w->heardBand()->height(), 36);
  EXPECT_EQ(s.w->sizeHint().height(), before.height());
  EXPECT_EQ(s.w->heardBand()->accessibleName(), "\"olma\"");
}

TEST(PulseMic, LabelColourFollowsTheSurface) {
  // The design's light label does not read on the light practice card.
  EXPECT_EQ(micLabelColor(true).rgba(), 0xFFF1EDFB);
  EXPECT_EQ(micLabelColor(false).rgba(), 0xFF1C1633);
  Shown<PulseMic> light(new PulseMic(MicState::idle));
  EXPECT_EQ(light.w->label()->style().color->rgba(), 0xFF1C1633);
  Shown<PulseMic> dark(new PulseMic(MicState::idle));
  // Set after the window is shown, so this also checks that a label already on screen takes up the
  // new surface. The light case above never changes its scope and keeps the dark text.
  AppScope::of(&dark.window)->setOnDark(true);
  QApplication::processEvents();
  EXPECT_EQ(dark.w->label()->style().color->rgba(), 0xFFF1EDFB);
}

TEST(XatoSlots, SlotsAgainstTheLimit) {
  struct Row {
    int mistakes, limit;
    std::vector<bool> used;
    const char* name;
  };
  // The limit alone decides the number of slots, and the spoken name keeps the real count: 4
  // mistakes against 3 give three full slots and "4 / 3". A limit of 0 gives no slots at all.
  for (const Row& r : std::vector<Row>{{2, 3, {true, true, false}, "Xatolar: 2 / 3"},
                                       {4, 3, {true, true, true}, "Xatolar: 4 / 3"},
                                       {0, 0, {}, "Xatolar: 0 / 0"}}) {
    SCOPED_TRACE(r.name);
    // Starts with no mistakes, so the slots fill through setMistakes() and its animation; the step
    // after it lets that animation finish.
    Shown<XatoSlots> s(new XatoSlots(0, r.limit, true));
    s.w->setMistakes(r.mistakes);
    step(200);
    EXPECT_EQ(s.w->slotCount(), int(r.used.size()));
    for (size_t i = 0; i < r.used.size(); ++i) EXPECT_DOUBLE_EQ(s.w->slotUsed(int(i)), r.used[i] ? 1 : 0) << i;
    EXPECT_EQ(s.w->accessibleName(), r.name);
    // The row with limit 0 has no slot to take a pixel from.
    if (!r.used.empty()) {
      const QRectF slot = s.w->slotRect(0);
      EXPECT_EQ(distance(pixel(s.w, slot.center().toPoint() + QPoint(0, 9)), 0xFFE5484D), 0) << "red when used";
    }
  }
}

TEST(StepStrip, BoxesTapsAndNames) {
  std::vector<int> taps;
  // The callback gets the step's number and not its place in the strip, which is why the taps
  // below are recorded as 1000 and 12 instead of 3 and 1.
  Shown<StepStrip> s(new StepStrip([&](int step) { taps.push_back(step); },
                                   {{11, StepStripState::done}, {12, StepStripState::current},
                                    {999, StepStripState::locked}, {1000, StepStripState::locked}},
                                   "EXAM 2"),
                     false, QSize(600, 80));
  const auto& boxes = s.w->boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[1]->accessibleName(), "12-qadam joriy");
  EXPECT_EQ(boxes[0]->accessibleName(), "11-qadam tasdiqlangan");
  EXPECT_EQ(boxes[3]->accessibleName(), "1000-qadam qulf");
  EXPECT_GT(boxes[1]->boxSize().height(), boxes[0]->boxSize().height()) << "the current box is taller";
  EXPECT_DOUBLE_EQ(boxes[0]->boxSize().width(), 30);
  // 30 px is the width of a short number's box. It grows only when the digits need more, so a
  // strip with four-digit steps can't be measured by multiplying the count by 30.
  EXPECT_GT(boxes[3]->boxSize().width(), 30) << "four digits: padded and wider";
  EXPECT_GT(boxes[3]->boxSize().width(), boxes[2]->boxSize().width() - 0.01);
  QTest::mouseClick(boxes[3], Qt::LeftButton);
  QTest::mouseClick(boxes[1], Qt::LeftButton);
  EXPECT_EQ(taps, std::vector<int>({1000, 12})) << "a locked box still calls onTap";
  // The current box: white with a purple number.
  const QPoint c = boxes[1]->geometry().center();
  // Read from the parent because geometry() is in the parent's coordinates. The point is 12 px
  // left of centre, still inside a box at least 30 px wide but clear of the number drawn in the
  // middle.
  EXPECT_EQ(distance(pixel(boxes[1]->parentWidget(), c + QPoint(-12, 0)), 0xFFFFFFFF), 0);
}

// A strip longer than its band: the current step in sight when it is laid
// out, a box reached with Tab brought into sight, the wheel over the pill
// moving the list too, and a narrower band keeping the current step in sight.
TEST(StepStrip, ALongStripKeepsWhatMattersInSight) {
  // Steps 1 to 20 with 14 as the current one: far enough along that a strip left at its start
  // would not show it.
  std::vector<StepStripEntry> entries;
  for (int i = 1; i <= 20; ++i)
    entries.push_back({i, i < 14 ? StepStripState::done : i == 14 ? StepStripState::current : StepStripState::locked});
  Shown<StepStrip> s(new StepStrip([](int) {}, entries, "Keyingi imtihon: 20-qadam"), false, QSize(420, 80));
  StepStrip* strip = s.w;
  QWidget* list = strip->listViewport();
  // Takes a step number, which is one more than the box's index here because the entries start at
  // 1. The whole box has to lie inside the viewport, so one that is partly cut off counts as out
  // of sight.
  auto inSight = [&](int step) {
    StepBox* b = strip->boxes()[size_t(step - 1)];
    return list->rect().contains(QRect(b->mapTo(list, QPoint()), b->size()));
  };
  // Without overflow every box would be in sight and the checks below would pass for nothing.
  ASSERT_GT(strip->maxScrollOffset(), 0);
  EXPECT_TRUE(inSight(14)) << "the current step";
  EXPECT_FALSE(inSight(1));

  // Focus given otherwise moves nothing; Shift+Tab from the second box does.
  strip->boxes()[1]->setFocus(Qt::OtherFocusReason);
  EXPECT_FALSE(inSight(1));
  // Shift+Tab sends a focus reason of its own, and that reason is what moves the list. Box 1 had
  // focus before without scrolling, so merely holding focus isn't enough.
  QTest::keyClick(strip->boxes()[1], Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_TRUE(strip->boxes()[0]->hasFocus());
  EXPECT_TRUE(inSight(1)) << "a box reached with the keyboard";
  EXPECT_EQ(strip->scrollOffset(), 0);

  QWidget* pill = strip->examBadge();
  const QPointF at = QRectF(pill->rect()).center();
  // An angle delta of -120 is one notch of an ordinary wheel, turned down. It goes straight to the
  // pill, which lies outside the list's viewport, so the strip has to pass it on for the offset to
  // change.
  QWheelEvent down(at, pill->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(pill, &down);
  EXPECT_GT(strip->scrollOffset(), 0) << "the wheel over the pill";

  s.window.resize(300, 80);
  QApplication::processEvents();
  // Scrolls far enough to push step 14 out of view, as a user might. The check that follows proves
  // it is gone, so the narrower width must be what brings it back.
  for (int i = 0; i < 10; ++i) QApplication::sendEvent(pill, &down);
  EXPECT_FALSE(inSight(14));
  s.window.resize(260, 80);
  QApplication::processEvents();
  EXPECT_TRUE(inSight(14)) << "a narrower band keeps the current step in sight";
}

TEST(FoizDisplay, CountsUpThenOnFromTheShownValue) {
  Shown<FoizDisplay> s(new FoizDisplay(37.5, 15, 40));
  // The counter starts at 0 even though its target is given to the constructor; the count-up
  // begins when the component is shown.
  EXPECT_EQ(s.w->counterText(), "0%");
  step(460);
  EXPECT_EQ(s.w->counterText(), "38%") << "37.5 rounds half away from zero";
  EXPECT_EQ(s.w->formulaText(), "15 qadam ÷ 40 kun × 100");
  s.w->setValues(40, 16, 40);
  // Only 40 ms into the second count. A value between 37.5 and 40 shows that it went on from the
  // number on display; a restart from 0 would still be far below 37.5.
  step(40);
  EXPECT_GT(s.w->shownValue(), 37.5);
  EXPECT_LT(s.w->shownValue(), 40);
  step(450);
  EXPECT_EQ(s.w->counterText(), "40%");
  EXPECT_EQ(roundPercent(-2.5), -3);
  FoizBanner red(true), green(false);
  EXPECT_EQ(red.text(), "Qizil ro'yxatdasiz");
  EXPECT_EQ(red.tone().rgba(), 0xFFE5484D);
  EXPECT_EQ(green.text(), "A'lo sur'at!");
  EXPECT_EQ(green.tone().rgba(), 0xFF1FA971);
}

TEST(Learner, WhatReducedMotionChanges) {
  struct Row {
    const char* name;
    // Each function returns 1 while the change is still under way and 0 once it has arrived, which
    // lets fades, turns and counters share one table.
    std::function<double(bool reduce)> midway;  // the value 50 ms after the change
  };
  const std::vector<Row> rows{
      {"watch badge still fades",
       [](bool reduce) {
         Shown<VideoLesson> s(new VideoLesson("d", 1, 2, {}, false), reduce);
         s.w->setWatch(2, 2);
         // 50 ms is early enough to catch each of these changes before its end. A shorter
         // animation would need a smaller step here, or the row would wrongly report that nothing
         // moved.
         step(50);
         return double(s.w->badgeBackground() != QColor::fromRgba(0xFFE9F7F1));
       }},
      {"dots still fade",
       [](bool reduce) {
         Shown<VideoLesson> s(new VideoLesson("d", 1, 2, {}, false), reduce);
         s.w->setWatch(2, 2);
         step(50);
         return double(s.w->dotColor(1) != QColor::fromRgba(0xFF5B0EC7));
       }},
      {"heard text still fades",
       [](bool reduce) {
         Shown<PulseMic> s(new PulseMic(MicState::done), reduce);
         s.w->setHeard("olma");
         step(50);
         return double(s.w->heardOpacity() < 1);
       }},
      {"the card turns at once",
       [](bool reduce) {
         Shown<WordCard> s(new WordCard(words()), reduce);
         QTest::mouseClick(s.w->card(), Qt::LeftButton);
         step(50);
         return double(s.w->turn() < 1);
       }},
      {"no pulse",
       [](bool reduce) {
         Shown<PulseMic> s(new PulseMic(MicState::listening), reduce);
         step(50);
         return double(s.w->pulsing());
       }},
      {"slots at once",
       [](bool reduce) {
         Shown<XatoSlots> s(new XatoSlots(0, 3), reduce);
         s.w->setMistakes(1);
         step(50);
         return double(s.w->slotUsed(0) < 1);
       }},
      {"the counter at once",
       [](bool reduce) {
         Shown<FoizDisplay> s(new FoizDisplay(37.5, 1, 1), reduce);
         step(50);
         return double(s.w->counterText() != "38%");
       }},
  };
  // Matched to the rows by index, so a row added above needs an entry at the same place here.
  // Fades stay under reduced motion, while turning, pulsing, filling and counting stop.
  const std::vector<bool> stillAnimatesWhenReduced{true, true, true, false, false, false, false};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    // The normal run comes first as a control. Without it, a 0 under reduced motion could just
    // mean that the change never animates.
    EXPECT_EQ(rows[i].midway(false), 1.0) << "animated normally";
    EXPECT_EQ(rows[i].midway(true), stillAnimatesWhenReduced[i] ? 1.0 : 0.0) << "with motion reduced";
  }
}

TEST(Learner, ContactSheet) {
  for (bool dark : {false, true}) {
    // Two backgrounds at two widths make four images. Nothing compares them with a reference: the
    // test fails only if an image can't be written, and judging the look is left to a person.
    for (int width : {1280, 480}) {
      QWidget sheet;
      AppScope::of(&sheet)->setOnDark(dark);
      // A plain QWidget shows its palette colour in the picture only when it fills its own
      // background.
      sheet.setAutoFillBackground(true);
      QPalette pal = sheet.palette();
      pal.setColor(QPalette::Window, QColor::fromRgba(dark ? AppColors::darkPage : AppColors::page));
      sheet.setPalette(pal);
      auto* outer = new QVBoxLayout(&sheet);
      outer->setContentsMargins(24, 24, 24, 24);
      auto* column = new QWidget;
      column->setMaximumWidth(620);  // as the step page's pane holds them
      outer->addWidget(column, 0, Qt::AlignHCenter);
      outer->addStretch(1);
      auto* col = new QVBoxLayout(column);
      col->setContentsMargins(0, 0, 0, 0);
      col->setSpacing(18);
      auto wc = words();
      wc.hint = QString("meva");
      col->addWidget(new WordCard(wc));
      col->addWidget(new VideoLesson("1-dars: salomlashish", 2, 3, [] {}, false, QString("Uyda kamida uch marta ko'ring")));
      auto* row = new QHBoxLayout;
      row->addWidget(new PulseMic(MicState::listening, [] {}, "olma"));
      row->addWidget(new PulseMic(MicState::done, [] {}));
      row->addWidget(new XatoSlots(2, 3), 0, Qt::AlignVCenter);
      col->addLayout(row);
      // The strip and the percent display sit on the brand colour in both themes, so their part of
      // the sheet has the same ground on light and dark pages.
      auto* purple = new QWidget;
      purple->setAutoFillBackground(true);
      QPalette pp = purple->palette();
      pp.setColor(QPalette::Window, QColor::fromRgba(AppColors::brand));
      purple->setPalette(pp);
      auto* pcol = new QVBoxLayout(purple);
      pcol->addWidget(new StepStrip([](int) {},
                                    {{11, StepStripState::done}, {12, StepStripState::current},
                                     {13, StepStripState::examTalab}, {14, StepStripState::locked},
                                     {1000, StepStripState::locked}},
                                    "EXAM"));
      pcol->addWidget(new FoizDisplay(37.5, 15, 40));
      col->addWidget(purple);
      col->addWidget(new FoizBanner(true));
      col->addWidget(new FoizBanner(false));
      sheet.resize(width, 1600);
      sheet.show();
      // Long enough for the count-up and the fades to end. The listening microphone never comes to
      // rest, so its halo is caught wherever the pulse happens to be.
      step(1200);
      const QString name = QStringLiteral(ZARVEK_BINARY_DIR "/screenshots/learner_%1_%2.png")
                               .arg(dark ? "dark" : "light")
                               .arg(width);
      // Saving doesn't create directories, so the folder has to exist first. mkpath() also
      // succeeds when it is already there.
      QDir().mkpath(QStringLiteral(ZARVEK_BINARY_DIR "/screenshots"));
      EXPECT_TRUE(sheet.grab().save(name)) << name.toStdString();
    }
  }
}
