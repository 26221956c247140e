// Modals as overlays: form by window class, results through co_await given
// exactly once, Tab kept inside, Escape and the back request closing them.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <memory>

#include "kit_support.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "widgets/action_row.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"

namespace {

// An empty value means either "not finished" or "closed without an answer"; the count tells the
// two apart and also shows a result delivered twice.
struct Outcome {
  int completions = 0;
  std::optional<bool> value;
};

// A page that asks a yes/no question and records what came back.
QCoro::Task<void> ask(QWidget* context, std::shared_ptr<Outcome> out, bool sheet = false) {
  // Both buttons capture a copy of the same closer. Their order in the shell's list matters:
  // clickAction(0) below means cancel, which gives false, and clickAction(1) means the main
  // button, which gives true.
  auto builder = [](AppModalCloser<bool> close) -> QWidget* {
    auto* cancel = new AppButton({.label = "Bekor qilish", .onPressed = [close] { close.close(false); },
                                  .kind = AppButtonKind::ghost, .compact = true});
    auto* ok = new AppButton({.label = "O'chirish", .onPressed = [close] { close.close(true); }, .compact = true});
    return new AppDialogShell("O'chirilsinmi?", "Bu amalni qaytarib bo'lmaydi", new QLabel("Yozuv o'chiriladi."),
                              {cancel, ok}, 420);
  };
  std::optional<bool> r;
  if (sheet)
    r = co_await showAppSheet<bool>(context, builder);
  else
    r = co_await showAppDialog<bool>(context, builder);
  // Reached only once the awaited modal has ended, so the count stays 0 while it is open.
  ++out->completions;
  out->value = r;
}

// A top-level window with a page that serves as the modal's context and a focusable button outside
// the modal, which Tab must not reach. Both children belong to the window through its layout.
struct Window {
  // Held by pointer so that a case can destroy the window while the modal is open; code running
  // after that must check w first.
  std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
  QWidget* page;
  AppButton* outside;
  explicit Window(int width, int height = 800) {
    w->resize(width, height);
    w->setAutoFillBackground(true);
    auto* lay = new QVBoxLayout(w.get());
    page = new QWidget;
    lay->addWidget(page);
    outside = new AppButton("Tashqarida", [] {});
    lay->addWidget(outside);
    w->show();
    // Key events in these tests go to QApplication::focusWidget(), which needs an active window.
    QApplication::setActiveWindow(w.get());
    QApplication::processEvents();
  }
};

// Handling one event can post another, so closing the modal and resuming the waiting coroutine get
// several passes.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

// The widths sit on both sides of the 600 limit, and the last case shows that a sheet asked for by
// name stays a sheet in a wide window.
TEST(Modal, FormFollowsWindowClass) {
  struct Row { const char* name; int width; bool sheetCall; AppModalForm want; };
  const Row rows[] = {
      {"599 wide: sheet", 599, false, AppModalForm::sheet},
      {"600 wide: dialog", 600, false, AppModalForm::dialog},
      {"expanded, sheet asked: sheet", 1000, true, AppModalForm::sheet},
  };
  for (const Row& r : rows) {
    Window win(r.width);
    auto out = std::make_shared<Outcome>();
    auto task = ask(win.page, out, r.sheetCall);
    // The coroutine runs up to its co_await inside the call to ask, so the overlay can be looked
    // up with no event processing in between.
    AppModalOverlay* ov = AppModal::top(win.w.get());
    ASSERT_NE(ov, nullptr) << r.name;
    step(300);  // a sheet rises into place
    EXPECT_EQ(ov->form(), r.want) << r.name;
    auto* shell = qobject_cast<AppDialogShell*>(ov->content());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->form(), r.want) << r.name << ": the shell follows the overlay";
    const QRect s = ov->surfaceGeometry();
    const QImage img = win.w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (r.want == AppModalForm::sheet) {
      // QRect::bottom() is y + height - 1; adding 1 gives the edge, which must equal the window
      // height of 800.
      EXPECT_EQ(s.bottom() + 1, 800) << r.name << ": sits on the bottom edge";
      EXPECT_EQ(s.width(), std::min(r.width, 640)) << r.name;
      // The limit is 800 * 9 / 16 = 450, so the sheet's top lies at 350 or lower and the pixel at
      // (5, 5) shows only the barrier.
      EXPECT_LE(s.height(), 800 * 9 / 16) << r.name;
      // Sheet barrier 0x731C1633 over the window background; top corners rounded.
      const QRgb bg = win.w->palette().color(QPalette::Window).rgb();
      // Source-over blending with alpha 0x73, that is 115 of 255. Over a white background the red
      // channel gives (28 * 115 + 255 * 140) / 255 = 152.
      auto blend = [&](int c, int b) { return (c * 0x73 + b * (255 - 0x73)) / 255; };
      const QRgb want = qRgb(blend(0x1C, qRed(bg)), blend(0x16, qGreen(bg)), blend(0x33, qBlue(bg)));
      EXPECT_LE(distance(img.pixel(5, 5), want), 3) << r.name << " barrier " << hex(img.pixel(5, 5));
      EXPECT_NE(img.pixel(s.left() + 1, s.top() + 1), 0xFFFFFFFF) << "rounded corner";
      EXPECT_EQ(img.pixel(s.right() - 4, s.top() + 30), 0xFFFFFFFF) << "white surface";
      EXPECT_LE(distance(img.pixel(s.center().x(), s.top() + 12), AppColors::line), 2) << "drag handle";
    } else {
      EXPECT_EQ(s.width(), 420) << r.name << ": max width";
      // QRect::center() rounds to whole pixels, hence the tolerance of 1.
      EXPECT_NEAR(s.center().x(), r.width / 2, 1) << r.name << ": centred";
      EXPECT_NEAR(s.center().y(), 400, 1) << r.name;
      EXPECT_LE(distance(img.pixel(s.left(), s.center().y()), AppColors::line), 2) << "1-px border";
      EXPECT_EQ(img.pixel(s.left() + 8, s.center().y()), 0xFFFFFFFF) << "white surface";
    }
    // Closing lets the coroutine finish while the window and its page still exist.
    ov->dismiss();
    settle();
    EXPECT_EQ(out->completions, 1) << r.name;
  }
}

TEST(Modal, ResultsComeBackExactlyOnce) {
  struct Row {
    const char* name;
    int width;
    // The window is passed along with the overlay because some cases close the modal by destroying
    // the page or the whole window.
    std::function<void(Window&, AppModalOverlay*)> act;
    std::optional<bool> want;
  };
  // Returns an action that finds its button only when run, since the shell does not exist yet when
  // the table is built.
  auto clickAction = [](int index) {
    return [index](Window&, AppModalOverlay* ov) {
      auto* shell = qobject_cast<AppDialogShell*>(ov->content());
      QWidget* b = shell->actionRow()->actions().at(index);
      QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    };
  };
  // Only the two buttons give a value. The other ways out give nullopt, so a caller can tell a
  // "no" from a modal that was just left.
  const Row rows[] = {
      {"main button", 700, clickAction(1), true},
      {"cancel button", 700, clickAction(0), false},
      {"main button in a sheet", 500, clickAction(1), true},
      {"barrier tap", 700, [](Window&, AppModalOverlay* ov) { QTest::mouseClick(ov, Qt::LeftButton, {}, QPoint(3, 3)); }, std::nullopt},
      {"escape", 500, [](Window&, AppModalOverlay*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, std::nullopt},
      {"back request", 700, [](Window& w, AppModalOverlay*) { EXPECT_TRUE(AppModal::dismissTop(w.w.get())); }, std::nullopt},
      {"dismissed twice", 700, [](Window& w, AppModalOverlay* ov) { ov->dismiss(); AppModal::dismissTop(w.w.get()); }, std::nullopt},
      {"page goes away", 700, [](Window& w, AppModalOverlay*) { delete w.page; }, std::nullopt},
      {"sheet dragged down", 500, [](Window&, AppModalOverlay* ov) {
         // The sheet must have finished rising, or the geometry read next would be out of date by
         // the time of the press.
         step(300);
         const QRect s = ov->surfaceGeometry();
         const QPoint from(s.center().x(), s.top() + 12);
         QTest::mousePress(ov, Qt::LeftButton, {}, from);
         // Built by hand so that the move carries the left button as held. It goes half the
         // sheet's height down, and the release comes at the same point.
         QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), from.y() + s.height() / 2), ov->mapToGlobal(QPointF(from.x(), from.y() + s.height() / 2)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(ov, &move);
         QTest::mouseRelease(ov, Qt::LeftButton, {}, QPoint(from.x(), from.y() + s.height() / 2));
       }, std::nullopt},
      {"window goes away", 500, [](Window& w, AppModalOverlay*) { w.w.reset(); }, std::nullopt},
  };
  for (const Row& r : rows) {
    Window win(r.width);
    auto out = std::make_shared<Outcome>();
    auto task = ask(win.page, out);
    AppModalOverlay* ov = AppModal::top(win.w.get());
    ASSERT_NE(ov, nullptr) << r.name;
    EXPECT_TRUE(AppModal::isOpen(win.w.get()));
    // The action may destroy the overlay, so ov is not used past this call.
    r.act(win, ov);
    settle();
    EXPECT_EQ(out->completions, 1) << r.name;
    EXPECT_EQ(out->value, r.want) << r.name;
    // Null after the "window goes away" case, where nothing is left to query; the count is still
    // checked below.
    if (win.w) {
      EXPECT_FALSE(AppModal::isOpen(win.w.get())) << r.name;
      EXPECT_FALSE(AppModal::dismissTop(win.w.get())) << r.name << ": nothing left to close";
    }
    // A second round gives a late duplicate completion the chance to show up.
    settle();
    EXPECT_EQ(out->completions, 1) << r.name << ": still once";
  }
}

TEST(Modal, TabStaysInside) {
  for (int width : {500, 700}) {
    Window win(width);
    auto out = std::make_shared<Outcome>();
    auto task = ask(win.page, out);
    AppModalOverlay* ov = AppModal::top(win.w.get());
    ASSERT_NE(ov, nullptr);
    // Focus moves into the modal through events, so they are processed before the first check.
    settle();
    ASSERT_TRUE(ov->isAncestorOf(QApplication::focusWidget())) << "focus moves into the modal";
    QSet<QWidget*> seen;
    for (int i = 0; i < 6; ++i) {
      // The keys run Tab, Tab, Backtab, twice over. With two buttons to stop at, this wraps around
      // in both directions.
      QTest::keyClick(QApplication::focusWidget(), i % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
      QWidget* f = QApplication::focusWidget();
      EXPECT_TRUE(ov->isAncestorOf(f)) << "width " << width << " tab " << i;
      EXPECT_NE(f, win.outside);
      seen.insert(f);
    }
    EXPECT_EQ(seen.size(), 2) << "both buttons of the modal take focus in turn";
    // Keys do not leak to the page below; Enter presses the focused button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(out->completions, 1);
    // Which button holds the focus is left open, so true and false both pass; an empty value would
    // mean that Enter closed the modal without pressing a button.
    EXPECT_TRUE(out->value.has_value());
  }
}

TEST(ActionRowLayout, ReverseStackOnCompact) {
  struct Row { const char* name; int window; bool stacked; };
  const Row rows[] = {{"compact stacks, main on top", 599, true}, {"medium one line", 700, false}};
  for (const Row& r : rows) {
    QWidget w;
    w.resize(r.window, 400);
    auto* cancel = new AppButton({.label = "Bekor qilish", .onPressed = [] {}, .kind = AppButtonKind::ghost});
    auto* ok = new AppButton({.label = "Saqlash", .onPressed = [] {}});
    auto* row = new ActionRow({cancel, ok}, 10, &w);
    // The row is 560 wide in both cases, so the arrangement can differ only through the window's
    // width.
    row->setGeometry(0, 0, 560, row->heightForWidth(560));
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(row->stacked(), r.stacked) << r.name;
    if (r.stacked) {
      // The list runs from cancel to main action; stacking turns it round, so the last one given
      // comes first from the top.
      EXPECT_LT(ok->y(), cancel->y()) << r.name;
      EXPECT_EQ(ok->width(), 560) << r.name << ": full width";
      EXPECT_EQ(cancel->y(), ok->height() + 10) << r.name;
    } else {
      EXPECT_EQ(ok->geometry().right(), 559) << r.name << ": main action rightmost";
      // right() + 1 is the first pixel past the cancel button; the gap of 10 then leads to the
      // main one.
      EXPECT_EQ(cancel->geometry().right() + 1 + 10, ok->x()) << r.name;
    }
  }
}

TEST(DialogShell, EmptyActionsAndLongBody) {
  Window win(700, 400);
  auto builder = [](AppModalCloser<int>) -> QWidget* {
    // Eighty lines cannot fit a window 400 high, so the height limit of 352 is really put to work.
    auto* body = new QLabel(QString("Uzun matn\n").repeated(80));
    return new AppDialogShell("Ma'lumot", "", body, {}, 460);
  };
  auto task = showAppDialog<int>(win.page, builder);
  AppModalOverlay* ov = AppModal::top(win.w.get());
  ASSERT_NE(ov, nullptr);
  EXPECT_LE(ov->surfaceGeometry().height(), int(400 * 0.88)) << "never over 88 % of the window";
  auto* shell = qobject_cast<AppDialogShell*>(ov->content());
  // With an empty list the row object still exists and can be asked; it is just not shown.
  EXPECT_FALSE(shell->actionRow()->isVisible()) << "no button row without actions";
  ov->dismiss();
  settle();
}
