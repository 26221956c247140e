// The "Qadamlar" tab in the real program: ZarvekApp in process against the
// local zarvek-server with a real offline store, the demo student (s-1, step
// 12) signed in through the login page. The server's request log is the truth
// of what was sent; pages the server cannot tell (a missing step, no title)
// are served through its answer fault.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include "await_task.h"
#include "core/api_client_provider.h"
#include "core/audio_service.h"
#include "core/connectivity_service.h"
#include "core/force_offline.h"
#include "core/host_binding.h"
#include "core/kiosk_service.h"
#include "core/offline_service.h"
#include "core/offline_service_provider.h"
#include "core/offline_store.h"
#include "core/offline_store_provider.h"
#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "engine/binary_messenger.h"
#include "local_server.h"
#include "server_suite.h"
#include "program_harness.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "screens/student/practice_screen.h"
#include "screens/student/step_prep_cards.h"
#include "screens/student/steps_cards.h"
#include "screens/student/steps_section.h"
#include "screens/student/student_screen.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/form_fields.h"
#include "widgets/page_states.h"
#include "widgets/refreshable.h"
#include "widgets/snack_bar.h"
#include "zarvek_app.h"

#ifdef ZARVEK_HOST_AUDIO
#include "host_channels.h"
#include "host_channels_testing.h"
#include "speech/audio_sink.h"
#endif

namespace {

// Set by StepsProgram::SetUp from the suite's server. Program's constructor and servePage
// dereference it without a check, so neither can be used before SetUp has run.
LocalServer* gServer = nullptr;

// While one lives, the program starts as on a host without its channels: the
// module is bound to no messenger, so every channel answers as unavailable.
bool gNoHostChannels = false;
// A plain flag, not a counter: two of these alive at once would have the first one destroyed
// switch the channels back on for both. It must exist before the Program it is meant for, whose
// start callback reads the flag.
struct WithoutHostChannels {
  WithoutHostChannels() { gNoHostChannels = true; }
  ~WithoutHostChannels() { gNoHostChannels = false; }
};

// The signed-in program as these tests drive it. The accessors look the page up afresh on each
// call, because leaving a tab or reloading replaces widgets, and a pointer kept from before may be
// dead.
struct Program : ProgramHarness {
  QStringList opened;  // what the kiosk handed to the default program

  // The opener only records the address and answers true, so the page takes the video as opened
  // while no outside program is started. It holds a pointer to the member list, which ties it to
  // this object's lifetime.
  explicit Program(QSize size)
      : ProgramHarness(*gServer, size, Options{true, true, 3'600'000, [] {
                         if (gNoHostChannels) host_binding::setMessenger(nullptr);
                       }}) {
    QStringList* log = &opened;
    container().read(kioskServiceProvider)->setOpener([log](const QUrl& u) {
      log->append(u.toString());
      return true;
    });
  }
  // The kiosk service may outlive the list, so the recording opener is swapped for one that
  // captures nothing before the members are destroyed.
  ~Program() override { container().read(kioskServiceProvider)->setOpener([](const QUrl&) { return true; }); }
  StudentScreen* student() { return pageAs<StudentScreen>(); }
  // Null while another page is on top or another tab is shown. Waits therefore test steps() first
  // and only then ask it for anything.
  StepsSection* steps() { return student() ? findVisible<StepsSection>(student()) : nullptr; }

  // Hides the harness's own signIn and adds the wait for the first page. The ASSERT leaves only
  // this function, so after a failure the calling test still runs on. A test that wants the state
  // before the page has loaded calls ProgramHarness::signIn directly.
  void signIn() {
    ProgramHarness::signIn("900000005", "student123", "/oquvchi");
    ASSERT_TRUE(waitUntil([&] { return steps() && steps()->page(); })) << "the step page never loaded";
    turns(10);
  }
  // An empty string stands both for no snack bar host and for a host showing nothing, so comparing
  // with "" means that no message is visible.
  QString snack() {
    SnackBarHost* h = SnackBarHost::find(steps());
    return h && h->showing() ? h->text() : QString();
  }
  void hideSnack() {
    if (SnackBarHost* h = SnackBarHost::find(steps())) h->hideNotice();
  }
  AppModalOverlay* modal() { return AppModal::top(window.get()); }
  QString seenText() { return steps()->vocabSection() ? steps()->vocabSection()->seenText() : QString(); }
  // Goes through the real button, so a disabled button counts. It needs a video card, and a page
  // whose step is missing has none.
  void play() {
    QTest::mouseClick(steps()->videoCard()->playButton(), Qt::LeftButton);
  }
  // Needs a vocabulary section, which a step without words does not have.
  void next() {
    QTest::mouseClick(steps()->vocabSection()->wordCard()->nextAction(), Qt::LeftButton);
    turns(2);
  }
  // False when the page is gone, not only while a report runs. Tests pair it with a count, because
  // a request is in the server's log before the page has dealt with its answer.
  bool viewsSettled() { return steps() && !steps()->watching(); }
};

// A current-step page as the server writes it, around a step of our own.
QJsonObject pageWith(const QJsonValue& step, qint64 current = 12) {
  // The strip runs from ten steps back to four ahead and is cut at step 1. With current 12 that is
  // 2 to 16, fifteen items; with current 3 it would be 1 to 7. Steps before the current one are
  // approved, the current one is open and later ones are locked.
  QJsonArray items;
  for (qint64 s = std::max<qint64>(1, current - 10); s <= current + 4; ++s)
    items.append(QJsonObject{{"stepId", s}, {"state", s < current ? "TEACHER_TASDIQLADI" : s == current ? "OCHIQ" : "QULF"}});
  return QJsonObject{{"currentStep", current},
                     {"phase", QJsonObject{{"title", "Boshlang'ich"}}},
                     {"strip", QJsonObject{{"items", items}, {"nextExam", 20}, {"examLabel", "Keyingi imtihon: 20-qadam"}}},
                     {"stats", QJsonObject{{"percent", "42.5"}}},
                     {"step", step},
                     {"exam", QJsonObject{{"examTalab", false}}}};
}

// Takes at most five cards, since the word table has five rows and the loop does not check. Zero
// gives an empty vocabulary array. Turning off title or video leaves the key out altogether, which
// is a different case from a blank value.
QJsonObject stepJson(qint64 id, int cards, bool title = true, bool video = true) {
  QJsonArray vocab;
  const char* words[][3] = {{"apple", "olma", "[ˈæpl]"}, {"book", "kitob", "[bʊk]"}, {"cat", "mushuk", "[kæt]"},
                            {"dog", "it", "[dɒɡ]"}, {"egg", "tuxum", "[eɡ]"}};
  // Ids are built from the step and a position counted from 1, so the first card of step 12 is
  // w-12-1 and cards of different steps never share an id.
  for (int i = 0; i < cards; ++i)
    vocab.append(QJsonObject{{"id", QStringLiteral("w-%1-%2").arg(id).arg(i + 1)},
                             {"en", words[i][0]},
                             {"uz", words[i][1]},
                             {"pronunciation", QString::fromUtf8(words[i][2])}});
  QJsonObject s{{"id", id}, {"kind", "LESSON"}, {"kindLabel", "Dars"}, {"vocabulary", vocab}};
  if (title) s.insert("title", QStringLiteral("%1-qadam: so'zlar").arg(id));
  if (video)
    s.insert("videos", QJsonArray{QJsonObject{{"id", QStringLiteral("vid-%1").arg(id)},
                                              {"url", QStringLiteral("https://media.zarvek.uz/v/%1.mp4").arg(id)},
                                              {"durationLabel", "03:12"}}});
  return s;
}

// The step is taken by value, so the caller's object stays as it was and the result can be used
// directly in a table row.
QJsonObject withInstruction(QJsonObject step, const QString& text) {
  step.insert("instruction", text);
  return step;
}

// The fault names no "times", unlike the one-shot faults in the tests, so reloads of the page get
// this answer as well. It has to be set before signIn, which makes the first request.
void servePage(const QJsonObject& page) {
  gServer->fault({{"method", "GET"}, {"path", "/content/my-current"}, {"status", 200}, {"body", page}});
}

#ifdef ZARVEK_HOST_AUDIO
// The host window's audio channel with its sound going to a logging sink.
struct HostAudio {
  QTemporaryDir sinkDir;
  // Built from sinkDir, so it must stay declared after it: members are initialised in the order of
  // declaration.
  QString sinkLog = QDir(sinkDir.path()).filePath("events.log");
  // The variable is set before the reset here and cleared before the reset in the destructor, so
  // each reset runs under the environment that is to hold after it.
  HostAudio() {
    qputenv("ZARVEK_AUDIO_SINK", ("null:" + sinkLog).toUtf8());
    host_channels_testing::resetSpeechAndAudio();
  }
  ~HostAudio() {
    qunsetenv("ZARVEK_AUDIO_SINK");
    host_channels_testing::resetSpeechAndAudio();
  }
  // A file that cannot be opened reads as empty text, so a test can poll this before the first
  // sound has been logged.
  QString events() const {
    QFile f(sinkLog);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};
#endif

class StepsProgram : public ServerSuite {
 protected:
  // The reset comes first so that the offline window set after it stays in force. Steps up to 12
  // are unlocked, but the window ends at 5, which keeps step 12 out of the downloads.
  void SetUp() override {
    gServer = &server();
    gServer->reset();
    // No downloaded step 12 unless a test asks: the video goes to its address.
    gServer->control("POST", "/offline", QJsonObject{{"fromStep", 1}, {"toStep", 5}, {"unlockedThrough", 12}});
  }
};

// Keeps the boxes' own order, so comparing with range() catches a missing, doubled or misplaced
// step and not just a wrong count.
std::vector<int> stripSteps(StepsSection* s) {
  std::vector<int> out;
  for (StepBox* b : s->strip()->boxes()) out.push_back(b->entry().step);
  return out;
}

// Both ends are included: range(9, 14) gives six steps. It is empty when from is greater than to.
std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

}  // namespace

TEST_F(StepsProgram, HeaderStripByWidthAndTheLockedStep) {
  Program p(QSize(1280, 800));
  p.signIn();
  StepsSection* s = p.steps();
  ASSERT_NE(s, nullptr);
  StepsHeader* h = s->header();
  EXPECT_EQ(h->initials(), "OD");
  EXPECT_TRUE(h->phaseText().endsWith(" bosqichi")) << h->phaseText().toStdString();
  EXPECT_EQ(h->stepText(), "Qadam 12");
  ASSERT_TRUE(h->percentText().has_value());
  // The expected text is worked out from the percent the page received, so the check follows the
  // server's demo data and does not fix a number here.
  EXPECT_EQ(*h->percentText(), trimPercent(QString::number(s->page()->percent->toDouble())) + "%");
  EXPECT_FALSE(h->percentText()->contains('.')) << "trimmed";
  EXPECT_EQ(stripSteps(s), range(2, 16)) << "expanded: 10 back, 4 ahead";
  EXPECT_TRUE(s->twoPane());
  p.save("steps_1280.png");

  p.resize(700);
  // The same program is resized without signing in again, so the strip has to pick its steps anew
  // from the page it already holds: 12 - 6 = 6 and 12 + 3 = 15.
  EXPECT_EQ(stripSteps(p.steps()), range(6, 15)) << "medium: 6 back, 3 ahead";
  EXPECT_FALSE(p.steps()->twoPane());
  p.resize(480);
  EXPECT_EQ(stripSteps(p.steps()), range(9, 14)) << "compact: 3 back, 2 ahead";
  p.save("steps_480.png");

  // A later step is refused without a request; the current one does nothing.
  gServer->clearLog();
  // The window is 480 wide at this point and the strip holds 9 to 14, so both 12 and 13 have a box
  // to find.
  StepBox* later = nullptr;
  StepBox* current = nullptr;
  for (StepBox* b : p.steps()->strip()->boxes()) {
    if (b->entry().step == 13) later = b;
    if (b->entry().step == 12) current = b;
  }
  ASSERT_TRUE(later && current);
  QTest::mouseClick(current, Qt::LeftButton);
  turns();
  EXPECT_EQ(p.snack(), "");
  EXPECT_EQ(p.modal(), nullptr);
  QTest::mouseClick(later, Qt::LeftButton);
  turns();
  EXPECT_EQ(p.snack(), "13-qadam qulflangan");
  // Looks at the whole log since it was cleared, so a content request of any kind fails the test,
  // not only one for step 13.
  for (const QJsonValue& v : gServer->log())
    EXPECT_FALSE(v.toObject().value("path").toString().startsWith("/content")) << "nothing fetched for a locked step";
}

// The strip in the window's classes: the steps of its class, the list filling
// what the pill leaves, the current step in sight, and every gesture over the
// list scrolling it without moving the tab pager.
TEST_F(StepsProgram, TheStripScrollsUnderEveryGestureAndKeepsTheTab) {
  struct Size {
    int width;
    int from, to;
    bool overflows;
  };
  // The range depends on the width class, and whether it overflows depends on the room: 900 and
  // 1360 both show 2 to 16, but only 1360 has space for all fifteen boxes.
  const Size sizes[] = {{600, 6, 15, true}, {900, 2, 16, true}, {1360, 2, 16, false}};
  // Static, so the touch device is registered with Qt once and reused if the test is repeated in
  // the same process.
  static QPointingDevice* finger = QTest::createTouchDevice();
  using Gesture = std::function<void(StepStrip*, int towardsEnd)>;
  auto wheel = [](QPoint angle, Qt::KeyboardModifiers mods) -> Gesture {
    // Angle and modifiers are captured by value, because the returned gesture outlives the call
    // that made it.
    return [angle, mods](StepStrip* strip, int sign) {
      // The middle box is the target: index 7 of fifteen, or 5 of ten. The event is sent straight
      // to it, and what the box does not accept Qt passes on to its parents, as with a real wheel
      // over a box.
      StepBox* box = strip->boxes()[strip->boxes().size() / 2];
      const QPointF at = QRectF(box->rect()).center();
      // Three notches: what the pager takes for a swipe.
      for (int i = 0; i < 3; ++i) {
        // A notch is 120, and a negative angle scrolls towards the end. So sign +1 turns {0, 120}
        // into {0, -120}, and the three events add up to -360.
        QWheelEvent e(at, box->mapToGlobal(at), QPoint(), angle * -sign, Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &e);
      }
      turns();
    };
  };
  // The pointer pressed on a box and moved sideways by 240 px: the box under
  // the press keeps getting the moves, as the press grabbed the mouse.
  Gesture mouseDrag = [](StepStrip* strip, int sign) {
    StepBox* box = strip->boxes()[strip->boxes().size() / 2];
    // The start is kept in global coordinates because the box moves with the list while it is
    // dragged. Mapping back before each move makes the pointer travel 20 px a time on the screen;
    // offsets local to the box would drift by whatever the list had scrolled.
    const QPoint from = box->mapToGlobal(box->rect().center());
    QTest::mousePress(box, Qt::LeftButton, {}, box->mapFromGlobal(from));
    // Twelve moves of 20 px, not one jump, so the drag passes its start threshold and then goes on
    // as a scroll. With sign +1 the pointer goes left, which pulls the later steps into view.
    for (int dx = 20; dx <= 240; dx += 20) QTest::mouseMove(box, box->mapFromGlobal(from - QPoint(sign * dx, 0)));
    QTest::mouseRelease(box, Qt::LeftButton, {}, box->mapFromGlobal(from - QPoint(sign * 240, 0)));
    turns();
  };
  Gesture fingerDrag = [](StepStrip* strip, int sign) {
    QWidget* win = strip->window();
    QWindow* handle = win->windowHandle();
    StepBox* box = strip->boxes()[strip->boxes().size() / 2];
    // Touch points are given in the window's coordinates, and the window stays still, so nothing
    // has to be mapped again while the list scrolls.
    const QPoint from = box->mapTo(win, box->rect().center());
    // QTest's touch sequence sends its event when the temporary is destroyed. Press, moves and
    // release are separate statements so that they arrive as separate events.
    QTest::touchEvent(handle, finger).press(0, from, handle);
    for (int dx = 20; dx <= 240; dx += 20) QTest::touchEvent(handle, finger).move(0, from - QPoint(sign * dx, 0), handle);
    QTest::touchEvent(handle, finger).release(0, from - QPoint(sign * 240, 0), handle);
    turns();
  };
  // The first entry is used again further down as the plain way to scroll to either end, so a
  // gesture that scrolls by itself has to stay in that place.
  const std::pair<const char*, Gesture> gestures[] = {
      {"the wheel over the strip", wheel({0, 120}, Qt::NoModifier)},
      {"the horizontal wheel", wheel({120, 0}, Qt::NoModifier)},
      {"shift and the wheel", wheel({0, 120}, Qt::ShiftModifier)},
      {"a drag with the mouse", mouseDrag},
      {"a finger dragged along it", fingerDrag},
  };

  Program p(QSize(1360, 820));
  p.signIn();
  for (const Size& z : sizes) {
    SCOPED_TRACE(z.width);
    p.resize(z.width, 820);
    turns(5);
    // Fetched after the resize and the turns that settle it, once for each size, so that no strip
    // from the former width is measured.
    StepStrip* strip = p.steps()->strip();
    ASSERT_EQ(stripSteps(p.steps()), range(z.from, z.to));
    QWidget* list = strip->listViewport();
    QWidget* pill = strip->examBadge();
    // QRect::right() is the last pixel inside, one less than x plus width, hence the -1.
    EXPECT_EQ(pill->geometry().right(), strip->width() - 1) << "the pill ends the band";
    EXPECT_EQ(list->x(), 0);
    // For example, a list 400 wide starting at 0 has right() 399; adding 1 and the gap of 8 puts
    // the pill at x 408.
    EXPECT_EQ(list->geometry().right() + 1 + 8, pill->x()) << "the list fills the band up to 8 px before the pill";
    EXPECT_EQ(strip->maxScrollOffset() > 0, z.overflows);
    // The box's rectangle is mapped into the viewport and must lie wholly inside it, so a box cut
    // off at an edge does not count as in sight.
    auto inSight = [&](StepBox* b) {
      const QRect r(b->mapTo(list, QPoint()), b->size());
      return list->rect().contains(r);
    };
    StepBox* current = nullptr;
    for (StepBox* b : strip->boxes())
      if (b->entry().step == 12) current = b;
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(inSight(current)) << "the current step is in sight";
    if (!z.overflows) {
      for (StepBox* b : strip->boxes()) EXPECT_TRUE(inSight(b)) << b->entry().step << " fits without scrolling";
    }

    for (const auto& [name, gesture] : gestures) {
      SCOPED_TRACE(name);
      // Cleared before the gesture, so that an empty snack afterwards says something about this
      // gesture and not about an earlier one.
      p.hideSnack();
      const int before = strip->scrollOffset();
      gesture(strip, +1);
      EXPECT_EQ(p.student()->tab(), 0) << "the tab pager stays";
      ASSERT_NE(p.steps(), nullptr) << "the steps page still shown";
      EXPECT_EQ(p.snack(), "") << "a drag taps no box";
      // With all boxes fitting there is nowhere to scroll, so the offset must stay 0. The checks
      // on the tab and the snack above have already covered the rest for this size.
      if (!z.overflows) {
        EXPECT_EQ(strip->scrollOffset(), 0);
        continue;
      }
      // Each gesture starts from the offset the last one left, and the strip may already stand at
      // its end. Then a forward gesture can change nothing, so the pair is tested backwards first
      // and forwards after; otherwise it is forwards and then back.
      if (before == strip->maxScrollOffset()) {
        EXPECT_EQ(strip->scrollOffset(), before) << "at the end already";
        gesture(strip, -1);
        EXPECT_LT(strip->scrollOffset(), before) << "back towards the earlier steps";
        const int back = strip->scrollOffset();
        gesture(strip, +1);
        EXPECT_GT(strip->scrollOffset(), back) << "and on again";
      } else {
        EXPECT_GT(strip->scrollOffset(), before) << "towards the later steps";
        const int there = strip->scrollOffset();
        gesture(strip, -1);
        EXPECT_LT(strip->scrollOffset(), there) << "and back";
      }
      EXPECT_EQ(p.student()->tab(), 0);
    }
    if (z.overflows) {
      // Every box can be brought fully into sight: the last one at the end.
      for (int i = 0; i < 20; ++i) gestures[0].second(strip, +1);
      EXPECT_EQ(strip->scrollOffset(), strip->maxScrollOffset());
      EXPECT_TRUE(inSight(strip->boxes().back())) << "the last step reached";
      StepBox* last = strip->boxes().back();
      // The last step is 15 or 16, later than the current 12, so the tap gives the locked message.
      // That shows the box still takes clicks after all the scrolling.
      QTest::mouseClick(last, Qt::LeftButton);
      turns();
      EXPECT_EQ(p.snack(), QString::number(z.to) + "-qadam qulflangan");
      p.hideSnack();
      for (int i = 0; i < 20; ++i) gestures[0].second(strip, -1);
      EXPECT_EQ(strip->scrollOffset(), 0);
      EXPECT_TRUE(inSight(strip->boxes().front())) << "and the first one back";
    }
  }
}

// The placeholder of a slow first load: the band as high as the header that
// follows it, the two cards side by side only on a list at least 840 wide.
TEST_F(StepsProgram, TheSkeletonKeepsTheHeaderHeightAndItsCardsSideBySideWhenWide) {
  struct Row {
    int width;
    bool sideBySide;
  };
  // The widths are those of the window, while the limit of 840 is for the list inside it. That is
  // why 900 still expects stacked cards.
  for (const Row& r : {Row{1360, true}, Row{900, false}, Row{600, false}}) {
    SCOPED_TRACE(r.width);
    // A new program for each width, since the skeleton belongs to the first load and is replaced
    // once the page arrives.
    Program p(QSize(r.width, 820));
    // The delay is far longer than the test takes and serves as a hold: the skeleton stays up
    // until the answer is released below.
    gServer->fault({{"method", "GET"}, {"path", "/content/my-current"}, {"kind", "delay"}, {"delayMs", 60000}});
    // The harness's signIn, not Program's, which would wait for the very page being held back
    // here.
    p.ProgramHarness::signIn("900000005", "student123", "/oquvchi");
    StepsSkeleton* sk = nullptr;
    // The lambda assigns sk and tests it in one go, so after the wait sk is the skeleton that was
    // found.
    ASSERT_TRUE(waitUntil([&] { return (sk = p.student() ? findVisible<StepsSkeleton>(p.student()) : nullptr); }));
    turns(5);
    const auto cards = sk->findChildren<SkeletonCard*>();
    ASSERT_EQ(cards.size(), 2);
    const QRect a(cards[0]->mapTo(sk, QPoint()), cards[0]->size()), b(cards[1]->mapTo(sk, QPoint()), cards[1]->size());
    EXPECT_EQ(a.height(), 210);
    EXPECT_EQ(b.height(), 180);
    EXPECT_EQ(sk->sideBySide(), r.sideBySide);
    if (r.sideBySide) {
      EXPECT_EQ(a.top(), b.top()) << "side by side";
      // right() is inclusive, so the gap needs the -1: a card ending at pixel 399 and the next one
      // starting at 422 are 22 apart.
      EXPECT_EQ(b.left() - a.right() - 1, 22);
    } else {
      EXPECT_EQ(a.left(), b.left()) << "stacked";
      EXPECT_EQ(a.width(), b.width());
      EXPECT_EQ(b.top() - a.bottom() - 1, 14);
    }
    // Read while the skeleton is still there. Once the answer is released the widgets behind sk
    // may be deleted, so only this number is used later.
    const int band = sk->band()->height();
    p.save(QStringLiteral("steps_skeleton_%1.png").arg(r.width));
    // The fault goes first and the held answer second, so a request sent after the release does
    // not run into the same long delay.
    gServer->control("DELETE", "/faults");
    gServer->control("POST", "/faults/release");
    ASSERT_TRUE(waitUntil([&] { return p.steps() && p.steps()->page() && p.steps()->header(); }));
    turns(5);
    EXPECT_EQ(band, p.steps()->header()->height()) << "the band as high as the real header";
  }
}

TEST_F(StepsProgram, PastStepByWidthFetchedOnceAndItsRetryRefetchesOnlyIt) {
  Program p(QSize(1280, 800));
  p.signIn();
  // Refused (a downloaded copy would stand in for no answer at all).
  gServer->fault({{"method", "GET"}, {"path", "/content/steps/11"}, {"status", 404}, {"times", 1},
                  {"body", QJsonObject{{"message", "Qadam topilmadi"}}}});
  // Cleared after sign-in, so the counts below, two for the step and none for the current page,
  // cover only what the sheet sends.
  gServer->clearLog();
  p.steps()->openStep(11);
  ASSERT_TRUE(waitUntil([&] { return p.modal() != nullptr; }));
  AppModalOverlay* ov = p.modal();
  EXPECT_EQ(ov->form(), AppModalForm::sidePanel);
  EXPECT_EQ(ov->surfaceGeometry(), QRect(1280 - 480, 0, 480, 800)) << "480 wide at the right edge, full height";
  auto* sheet = qobject_cast<PastStepSheet*>(ov->content());
  ASSERT_NE(sheet, nullptr);
  StateView* error = nullptr;
  // The panel opens before its answer has come, so the error view has to be waited for separately
  // from the panel.
  ASSERT_TRUE(waitUntil([&] { return (error = findVisible<StateView>(sheet)) != nullptr; }));
  ASSERT_NE(error->message(), nullptr);
  EXPECT_EQ(error->message()->text(), "Qadam topilmadi") << "the repository's message";
  EXPECT_EQ(error->options().title, "Ma'lumot olinmadi");
  ASSERT_NE(error->button(), nullptr);
  QTest::mouseClick(error->button(), Qt::LeftButton);
  // The heading takes this form only when words have arrived, so it serves as the sign that the
  // retry succeeded.
  ASSERT_TRUE(waitUntil([&] { return sheet->vocabularyHeading().startsWith("Lug'at ("); }));
  EXPECT_EQ(sheet->vocabularyHeading(), QStringLiteral("Lug'at (%1)").arg(sheet->wordLines()));
  EXPECT_GT(sheet->wordLines(), 0);
  EXPECT_EQ(gServer->logOf("GET", "/content/steps/11").size(), 2) << "the first try and the retry";
  EXPECT_EQ(gServer->logOf("GET", "/content/my-current").size(), 0) << "the retry fetches only that step";
  p.save("steps_1280_side_panel.png");

  // A rightward drag closes the panel.
  const QPoint at = ov->surfaceGeometry().topLeft() + QPoint(200, 20);
  QWidget* target = ov;
  QTest::mousePress(target, Qt::LeftButton, {}, at);
  // The move is built by hand to carry the left button among the buttons held, with no button as
  // its cause, which is how Qt describes a move during a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(30, 0)), target->mapToGlobal(QPointF(at + QPoint(30, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QTest::mouseRelease(target, Qt::LeftButton, {}, at + QPoint(30, 0));
  ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; })) << "the drag closed the panel";

  // The second opening sends nothing.
  gServer->clearLog();
  p.steps()->openStep(11);
  ASSERT_TRUE(waitUntil([&] { return p.modal() != nullptr; }));
  // The first panel is closed, so the old sheet pointer must not be used again and is taken from
  // the new overlay.
  sheet = qobject_cast<PastStepSheet*>(p.modal()->content());
  ASSERT_TRUE(waitUntil([&] { return sheet->wordLines() > 0; }));
  EXPECT_EQ(gServer->logOf("GET", "/content/steps/11").size(), 0) << "fetched once for the program's life";
  // The panel covers x from 800 to 1279, so a click at x 100 lands outside it.
  QTest::mouseClick(p.modal(), Qt::LeftButton, {}, QPoint(100, 300));  // the barrier
  ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));

  // Medium: a dialog at most 480 wide and 80 % high, 22 from the edges.
  p.resize(700);
  p.steps()->openStep(10);
  ASSERT_TRUE(waitUntil([&] { return p.modal() != nullptr; }));
  EXPECT_EQ(p.modal()->form(), AppModalForm::dialog);
  turns(20);
  const QRect d = p.modal()->surfaceGeometry();
  EXPECT_LE(d.width(), 480);
  // 80 % of the window's height of 800 is 640.
  EXPECT_LE(d.height(), 640);
  EXPECT_GE(d.left(), 22);
  EXPECT_GE(d.top(), 22);
  p.modal()->dismiss();
  ASSERT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));

  // Compact: the sheet at 70 % of the height.
  p.resize(480);
  p.steps()->openStep(9);
  ASSERT_TRUE(waitUntil([&] { return p.modal() != nullptr; }));
  EXPECT_EQ(p.modal()->form(), AppModalForm::sheet);
  sheet = qobject_cast<PastStepSheet*>(p.modal()->content());
  ASSERT_TRUE(waitUntil([&] { return sheet->wordLines() > 0; }));
  // 70 % of 800 is 560. The bottom below is 799 because QRect::bottom() is the last row inside.
  EXPECT_EQ(p.modal()->surfaceGeometry().height(), 560);
  EXPECT_EQ(p.modal()->surfaceGeometry().bottom(), 799);
  p.save("steps_480_sheet.png");
}

TEST_F(StepsProgram, ViewsCountUpToTheRequirementAndTheAddressIsOpened) {
  Program p(QSize(1280, 800));
  p.signIn();
  gServer->clearLog();
  for (int i = 1; i <= 6; ++i) {
    p.hideSnack();
    p.play();
    // The log shows that the report went out and viewsSettled that its answer was handled. Both
    // are needed, because a press made while the report is still running would be ignored.
    ASSERT_TRUE(waitUntil([&] { return gServer->logOf("POST", "/home/video-watch").size() == i && p.viewsSettled(); }));
    turns();
    EXPECT_EQ(p.steps()->shownWatchCount(), i);
    EXPECT_EQ(p.steps()->videoCard()->badgeText(), p.steps()->videoCard()->badgeText());
    // The message belongs to the view that reaches five. The sixth is still counted, reported and
    // opened, but stays silent.
    if (i == 5) EXPECT_EQ(p.snack(), "Zo'r! 5 marta ko'rildi") << "view " << i;
    else EXPECT_EQ(p.snack(), "") << "view " << i;
  }
  ASSERT_EQ(p.opened.size(), 6);
  EXPECT_EQ(p.opened.first(), "https://media.zarvek.uz/v/12.mp4") << "no downloaded file: the address";
  EXPECT_EQ(gServer->lastBody("POST", "/home/video-watch").value("videoId").toString(), "vid-12");
}

TEST_F(StepsProgram, TheDownloadedFileIsOpenedBeforeTheAddress) {
  // Replaces the narrow window from SetUp with 1 to 20, so that step 12 falls inside it. It has to
  // come before Program, whose start does the downloading.
  gServer->control("POST", "/offline", QJsonObject{{"fromStep", 1}, {"toStep", 20}, {"unlockedThrough", 12}});
  Program p(QSize(1280, 800));
  p.signIn();
  auto service = p.container().read(offlineServiceProvider);
  std::optional<QString> local;
  // The path is asked for only once no refresh is running. An empty answer means the file is not
  // there yet, and the wait asks again.
  ASSERT_TRUE(waitUntil([&] {
    if (service->refreshing()) return false;
    local = awaitTask(service->localVideoPath(12));
    return local.has_value();
  }, 1500)) << "step 12's video was never downloaded";
  p.play();
  ASSERT_TRUE(waitUntil([&] { return p.opened.size() == 1 && p.viewsSettled(); }));
  // The opener recorded the address as text, so it is turned back into a local path and compared
  // in absolute form with the one from the store.
  EXPECT_EQ(QUrl(p.opened.first()).toLocalFile(), QFileInfo(*local).absoluteFilePath());
}

TEST_F(StepsProgram, EdgePagesFromTheServer) {
  struct Row {
    const char* name;
    QJsonValue step;
    std::function<void(Program&)> check;
    bool noDownloads = false;  // a downloaded copy of the video would be playable after all
  };
  const Row rows[] = {
      {"a missing step: its notice under a working strip", QJsonValue::Null,
       [](Program& p) {
         auto* missing = findVisible<StateView>(p.steps(), "missingContent");
         ASSERT_NE(missing, nullptr);
         EXPECT_EQ(missing->options().title, "12-qadam kontenti tayyorlanmoqda");
         EXPECT_EQ(p.steps()->videoCard(), nullptr);
         // Opening a locked step still gives its message, which shows that the strip works
         // although the page has no content.
         p.steps()->openStep(13);
         turns();
         EXPECT_EQ(p.snack(), "13-qadam qulflangan");
       }},
      {"no title: the step id", stepJson(12, 3, false),
       [](Program& p) {
         auto* head = findVisible<StepHeadCard>(p.steps());
         ASSERT_NE(head, nullptr);
         EXPECT_EQ(head->titleText(), "12-qadam");
       }},
      {"a blank instruction: no instruction line under the pills", withInstruction(stepJson(12, 3), ""),
       [](Program& p) {
         auto* head = findVisible<StepHeadCard>(p.steps());
         ASSERT_NE(head, nullptr);
         EXPECT_EQ(findVisible<AppText>(head, "stepInstruction"), nullptr);
       }},
      {"an instruction: its line under the pills", withInstruction(stepJson(12, 3), "Videoni ko'ring"),
       [](Program& p) {
         auto* head = findVisible<StepHeadCard>(p.steps());
         ASSERT_NE(head, nullptr);
         auto* line = findVisible<AppText>(head, "stepInstruction");
         ASSERT_NE(line, nullptr);
         EXPECT_EQ(line->text(), "Videoni ko'ring");
       }},
      {"no vocabulary: the practice row heads the second pane", stepJson(12, 0),
       [](Program& p) {
         EXPECT_EQ(p.steps()->vocabSection(), nullptr);
         ASSERT_TRUE(p.steps()->twoPane());
         EXPECT_NE(qobject_cast<PracticeRow*>(p.steps()->secondPaneHead()), nullptr);
       }},
      {"nothing playable: the view is still reported", stepJson(12, 3, true, false),
       [](Program& p) {
         EXPECT_EQ(p.steps()->videoCard()->findChild<AppText*>() != nullptr, true);
         gServer->clearLog();
         p.play();
         ASSERT_TRUE(waitUntil([&] { return gServer->logOf("POST", "/home/video-watch").size() == 1 && p.viewsSettled(); }));
         EXPECT_TRUE(p.opened.isEmpty()) << "nothing was opened";
         // The key must be absent altogether: a report for a step without a video does not send an
         // empty id.
         EXPECT_FALSE(gServer->lastBody("POST", "/home/video-watch").contains("videoId"));
       },
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // This reset is not followed by SetUp's narrow offline window, which is why the row about
    // nothing playable has to refuse step 12's file itself.
    gServer->reset();
    servePage(pageWith(r.step));
    // The start downloads the window's videos; step 12's is refused here.
    if (r.noDownloads)
      gServer->fault({{"method", "GET"}, {"path", "/offline/media/lesson-12.mp4"}, {"status", 404},
                      {"body", QJsonObject{{"message", "Topilmadi"}}}});
    // Built after the page and the faults are in place, because both the downloads and the first
    // page load happen during its start and sign-in.
    Program p(QSize(1280, 800));
    p.signIn();
    r.check(p);
  }
}

TEST_F(StepsProgram, ViewAnswersWithoutReadyAndASecondPressWhileWatching) {
  Program p(QSize(1280, 800));
  p.signIn();
  // An answer at 5 of 5 without isReady shows nothing.
  gServer->fault({{"method", "POST"}, {"path", "/home/video-watch"}, {"status", 200}, {"times", 1},
                  {"body", QJsonObject{{"watchCount", 5}, {"requiredViews", 5}}}});
  p.play();
  // One press gives a local count of 5: the number is taken from the server's answer, not added up
  // on the page.
  ASSERT_TRUE(waitUntil([&] { return p.steps()->localWatchCount() == 5 && p.viewsSettled(); }));
  turns();
  EXPECT_EQ(p.snack(), "");

  // A second press while the first is reported is ignored.
  gServer->clearLog();
  gServer->fault({{"method", "POST"}, {"path", "/home/video-watch"}, {"kind", "delay"}, {"delayMs", 300}, {"times", 1}});
  p.play();
  // A few turns start the report while its answer is held for 300 ms, which leaves time to look at
  // the page in the middle of it.
  turns(3);
  EXPECT_TRUE(p.steps()->watching());
  EXPECT_FALSE(p.steps()->videoCard()->playEnabled());
  // Called directly because the button is disabled and a click would not get through. This tests
  // the guard inside watchVideo itself.
  p.steps()->watchVideo();
  ASSERT_TRUE(waitUntil([&] { return p.viewsSettled(); }));
  turns(10);
  EXPECT_EQ(gServer->logOf("POST", "/home/video-watch").size(), 1);
  // The list was never cleared, so it holds the press answered with 5 of 5 and the delayed one.
  // The ignored call added nothing.
  EXPECT_EQ(p.opened.size(), 2) << "one opening per accepted press";

  // A refused report: red snack, the count stays.
  const qint64 before = p.steps()->shownWatchCount();
  gServer->fault({{"method", "POST"}, {"path", "/home/video-watch"}, {"status", 422}, {"times", 1},
                  {"body", QJsonObject{{"message", "Qadam topilmadi"}}}});
  p.play();
  ASSERT_TRUE(waitUntil([&] { return p.snack() == "Qadam topilmadi" && p.viewsSettled(); }));
  EXPECT_EQ(SnackBarHost::find(p.steps())->background(), QColor::fromRgba(0xFFE5484D));
  EXPECT_EQ(p.steps()->shownWatchCount(), before);
}

TEST_F(StepsProgram, VocabularyWalkSeenCountsAndTheUnheardWord) {
  servePage(pageWith(stepJson(12, 3)));
  // Declared before the program, so the flag is up when the program starts and, as locals are
  // destroyed in reverse, goes down only after the program has ended.
  WithoutHostChannels noAudio;
  Program p(QSize(1280, 800));
  p.signIn();
  ASSERT_NE(p.steps()->vocabSection(), nullptr);
  EXPECT_EQ(p.seenText(), "Ko'rilgan: 0/3");
  EXPECT_EQ(p.steps()->vocabSection()->wordCard()->options().word, "apple");
  p.next();
  // The count jumps from 0 to 2: leaving the first card marks it as seen, and the second one
  // counts as soon as it is shown. The next press makes 3, and wrapping round leaves it there.
  EXPECT_EQ(p.seenText(), "Ko'rilgan: 2/3");
  EXPECT_EQ(p.steps()->vocabSection()->wordCard()->nextLabel(), "Keyingi so'z (2/3)");
  p.next();
  EXPECT_EQ(p.seenText(), "Ko'rilgan: 3/3");
  p.next();
  EXPECT_EQ(p.seenText(), "Ko'rilgan: 3/3");
  EXPECT_EQ(p.steps()->vocabSection()->wordCard()->options().word, "apple") << "wrapped to the first card";
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("POST", "/home/vocab-card").size() == 3; }));
  QList<qint64> sent;
  // The log keeps each request's body as text, so it is parsed again to reach the number that was
  // sent.
  for (const QJsonValue& v : gServer->logOf("POST", "/home/vocab-card"))
    sent << QJsonDocument::fromJson(v.toObject().value("body").toString().toUtf8()).object().value("seenCards").toInteger();
  // The wrapping press adds no newly seen card but still sends its report, hence the second 3.
  EXPECT_EQ(sent, (QList<qint64>{2, 3, 3})) << "every press, in order";

  // No host audio here: the pronunciation stands in.
  QTest::mouseClick(p.steps()->vocabSection()->wordCard()->listenAction(), Qt::LeftButton);
  // An unavailable channel is also answered through the event loop, so the test waits for
  // listening to end and for the message to appear.
  ASSERT_TRUE(waitUntil([&] { return !p.steps()->listening() && !p.snack().isEmpty(); }));
  EXPECT_EQ(p.snack(), QStringLiteral("Talaffuz: [ˈæpl]"));
  EXPECT_EQ(SnackBarHost::find(p.steps())->background(), QColor::fromRgba(0xFF1C1633));
}

#ifdef ZARVEK_HOST_AUDIO
TEST_F(StepsProgram, ListenSpeaksTheEnglishWord) {
  // Set up before the inner block and torn down after it, so the program is gone before the sink
  // is reset.
  HostAudio audio;
  {
    servePage(pageWith(stepJson(12, 3)));
    Program p(QSize(1280, 800));
    p.signIn();
    QTest::mouseClick(p.steps()->vocabSection()->wordCard()->listenAction(), Qt::LeftButton);
    // Checked straight after the click with no turns between, so the state must be set within the
    // click and not when the voice answers.
    EXPECT_TRUE(p.steps()->listening());
    EXPECT_EQ(p.steps()->vocabSection()->wordCard()->listenLabel(), "Talaffuz...");
    ASSERT_TRUE(waitUntil([&] { return !p.steps()->listening(); }, 2000));
    // The voice answers at once and prepares the sound on a worker: it plays a little later.
    EXPECT_TRUE(waitUntil([&] { return audio.events().contains("apple"); }, 5000)) << audio.events().toStdString();
    EXPECT_EQ(p.snack(), "");
  }
}
#endif

TEST_F(StepsProgram, PracticeReturnRefetchesAndTheStepChangeProbe) {
  Program p(QSize(1280, 800));
  p.signIn();
  p.play();
  // Each view must settle before the next press, or the second would be ignored and the count
  // would stay at 1.
  ASSERT_TRUE(waitUntil([&] { return p.steps()->localWatchCount() == 1 && p.viewsSettled(); }));
  p.play();
  ASSERT_TRUE(waitUntil([&] { return p.steps()->localWatchCount() == 2 && p.viewsSettled(); }));
  p.next();
  EXPECT_EQ(p.steps()->cardIndex(), 1);

  // Practice and back: the step is fetched again, the local counts stay.
  gServer->clearLog();
  auto* practice = findVisible<PracticeRow>(p.steps());
  ASSERT_NE(practice, nullptr);
  QTest::mouseClick(practice->startButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p.router()->pushedCount() == 1; }));
  turns();
  EXPECT_NE(dynamic_cast<PracticeScreen*>(p.router()->stack().back().page.data()), nullptr);
  p.router()->pop();
  // The return from practice must send one request. The wait after it makes sure that no skeleton
  // remains before the counts are read.
  ASSERT_TRUE(waitUntil([&] { return gServer->logOf("GET", "/content/my-current").size() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return p.steps() && !p.steps()->findChild<StepsSkeleton*>(); }));
  turns(10);
  EXPECT_EQ(p.steps()->localWatchCount(), 2);
  EXPECT_EQ(p.steps()->cardIndex(), 1);

  // The student moves on to 13: its own counts and its first card.
  gServer->control("POST", "/ladder", QJsonObject{{"studentId", "s-1"}, {"currentStep", 13}});
  QTest::mouseClick(findVisible<PracticeRow>(p.steps())->startButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p.router()->pushedCount() == 1; }));
  p.router()->pop();
  ASSERT_TRUE(waitUntil([&] { return p.steps() && p.steps()->page() && p.steps()->page()->currentStep == 13; }));
  turns(10);
  EXPECT_EQ(p.steps()->shownWatchCount(), 0);
  // No local count at all, which differs from a local count of 0: the 0 shown above then comes
  // from the page of step 13.
  EXPECT_EQ(p.steps()->localWatchCount(), std::nullopt);
  EXPECT_EQ(p.steps()->cardIndex(), 0);
  // cardIndex counts from 0 and the card's own index from 1, so both lines describe the first
  // card.
  EXPECT_EQ(p.steps()->vocabSection()->wordCard()->options().index, 1);

  // Offline, a view on 13 queues from 13's count, not 12's.
  auto service = p.container().read(offlineServiceProvider);
  p.forceOffline.setValue(true);
  ASSERT_TRUE(waitUntil([&] { return p.steps() && p.steps()->page() && p.steps()->videoCard(); }));
  turns(10);
  p.play();
  ASSERT_TRUE(waitUntil([&] { return p.steps()->localWatchCount().has_value() && p.viewsSettled(); }));
  // Step 12 had reached 2, so a count carried over to 13 would give 3 here.
  EXPECT_EQ(p.steps()->localWatchCount(), 1);
  EXPECT_EQ(awaitTask(service->pendingVideoCount(13)), 1);
  p.forceOffline.setValue(false);
}

TEST_F(StepsProgram, OfflineViewsAndSeenCardsQueueAndTheReconnectSyncsThem) {
  Program p(QSize(1280, 800));
  p.signIn();
  auto service = p.container().read(offlineServiceProvider);
  // The first refresh must end before the network is cut, so that it does not disturb the number
  // of pending entries taken as a base below.
  ASSERT_TRUE(waitUntil([&] { return !service->refreshing(); }, 2000));
  p.forceOffline.setValue(true);
  ASSERT_TRUE(waitUntil([&] { return p.steps() && p.steps()->page() && p.steps()->videoCard(); }));
  turns(10);
  const int pendingBefore = service->pendingCount();
  gServer->clearLog();
  p.play();
  ASSERT_TRUE(waitUntil([&] { return p.steps()->localWatchCount() == 1 && p.viewsSettled(); }));
  p.next();
  // Two more entries are expected, one for the view and one for the card. The comparison is with
  // the count from before, so entries already queued do no harm.
  ASSERT_TRUE(waitUntil([&] { return service->pendingCount() >= pendingBefore + 2; }));
  EXPECT_EQ(p.seenText(), QStringLiteral("Ko'rilgan: 2/%1").arg(p.steps()->page()->step->vocabulary.size()));
  EXPECT_EQ(gServer->logOf("POST", "/home/video-watch").size(), 0) << "nothing sent while offline";
  EXPECT_EQ(p.snack(), "") << "no message offline";

  p.forceOffline.setValue(false);
  ASSERT_TRUE(waitUntil([&] { return service->pendingCount() == 0; }, 2000)) << "the reconnect synced them";
  bool synced = false;
  // The log was cleared while offline, and no direct view report was seen after that, so a POST to
  // a sync path found here comes from the reconnect.
  for (const QJsonValue& v : gServer->log())
    if (v.toObject().value("method").toString() == "POST" && v.toObject().value("path").toString().contains("sync"))
      synced = true;
  EXPECT_TRUE(synced);
}

// Each wait of the page with the page gone in the middle (run under ASan/UBSan).
TEST_F(StepsProgram, LeavingTheTabMidWait) {
  // An empty path means that there is no request to hold, as with speaking; the loop then sets no
  // fault.
  struct Row {
    const char* name;
    const char* path;
    std::function<void(Program&)> start;
  };
  const Row rows[] = {
      {"during a report", "/home/video-watch", [](Program& p) { p.play(); }},
      {"during a card report", "/home/vocab-card", [](Program& p) { p.next(); }},
      {"during speaking", "", [](Program& p) {
         QTest::mouseClick(p.steps()->vocabSection()->wordCard()->listenAction(), Qt::LeftButton);
       }},
      {"while a past step loads", "/content/steps/11", [](Program& p) { p.steps()->openStep(11); }},
  };
#ifdef ZARVEK_HOST_AUDIO
  HostAudio audio;  // so that a word is still being spoken when the tab goes
#endif
  Program p(QSize(1280, 800));
  p.signIn();
  // One program serves all the rows, so each has to return to the first tab and get a new page,
  // since the row before destroyed it.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    p.student()->selectTab(0);
    ASSERT_TRUE(waitUntil([&] { return p.steps() && p.steps()->videoCard(); }));
    turns(5);
    if (*r.path) gServer->fault({{"path", r.path}, {"kind", "delay"}, {"delayMs", 60000}, {"times", 1}});
    r.start(p);
    turns(2);
    // QPointer turns null when the widget is really deleted. Waiting for that, and not just for
    // the tab to change, makes sure the held answer comes back to a page that no longer exists.
    QPointer<StepsSection> gone = p.steps();
    p.student()->selectTab(4);
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    // The held answer arrives with its tab gone.
    gServer->control("POST", "/faults/release");
    // There is no check after the release: the row passes if the late answer, given time to arrive
    // here, touches nothing that was deleted.
    QTest::qWait(100);
    turns(10);
    // The row that opens a past step can leave its overlay up, which would cover the page for the
    // next row.
    if (p.modal()) p.modal()->dismiss();
    turns(5);
  }
}

TEST_F(StepsProgram, APullDuringAReportClearsTheCountersAndTheAnswerSetsThemAgain) {
  Program p(QSize(1280, 800));
  p.signIn();
  // Moves off the first card, so that the pull has something to clear.
  p.next();
  ASSERT_EQ(p.steps()->cardIndex(), 1);
  gServer->fault({{"path", "/home/video-watch"}, {"kind", "delay"}, {"delayMs", 300}, {"times", 1}});
  p.play();
  turns(3);
  ASSERT_TRUE(p.steps()->watching());
  // The task is kept and not awaited yet, so the next two checks see the page before any answer.
  // The counters must therefore be cleared as the pull begins and not when it ends.
  auto refresh = p.steps()->refreshable()->refresh();
  EXPECT_EQ(p.steps()->cardIndex(), 0) << "the first card again at once";
  EXPECT_EQ(p.steps()->localSeenCards(), std::nullopt);
  awaitTask(std::move(refresh));
  ASSERT_TRUE(waitUntil([&] { return p.viewsSettled(); }));
  // The view was accepted by the server before the pull cleared the page, so its answer is still
  // applied and not dropped as out of date.
  EXPECT_EQ(p.steps()->localWatchCount(), 1) << "the late answer sets the count again";
}
