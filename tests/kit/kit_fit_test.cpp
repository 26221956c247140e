// The kit's controls keep to their content on real pages: a dropdown keeps
// its value when the page scrolls over it, KPI cards wrap their label and
// hold their caption at large text, a field row and a dialog make room for a
// validation line or a notice that appears later, and a button that turns
// busy keeps its whole label wherever it stands.
#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <functional>
#include <memory>

#include "kit_support.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_icons.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"
#include "widgets/layout_rows.h"
#include "widgets/lazy_list.h"
#include "widgets/panels.h"
#include "widgets/scroll_surface.h"
#include "widgets/app_button.h"

namespace {

// The field is made without a parent, so the caller must put it in a layout or a container that
// takes it over. Left out, the validator is empty.
AppTextField* field(const QString& hint, FieldValidator v = {}) {
  AppTextField::Options o;
  o.hint = hint;
  o.validator = std::move(v);
  return new AppTextField(o);
}

// Several passes are needed because handling one event can post another: a layout request resizes
// a child, which then asks for its own layout. It takes what is pending and does not wait for
// timers that are not yet due.
void settle() {
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Wheel notches as the window system delivers them: spontaneous, so an
// ignored one goes on to the widget's parents.
void wheelOver(QWidget* w, int notches) {
  // The sign gives the direction and the size gives the number of events: -3 sends three separate
  // events of -120 each, with the queue run after every one, as a real wheel turned notch by notch
  // would.
  for (int i = 0; i < std::abs(notches); ++i) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // Qt passes an ignored wheel event up to the parents only when it is spontaneous. Without this
    // flag the event would stop at the widget itself, and the page would not scroll even if the
    // control behaved well.
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(w, &e);  // sendEvent would mark it synthetic again
    QApplication::processEvents();
  }
}

// A tall page in a scroll area, with the control under test in its middle.
struct ScrollPage {
  // The members are initialised in the order they stand here, and the layout needs the page to
  // exist first. The page has no parent until setWidget hands it to the area; from then on the
  // area owns the page, the layout and the control, and frees them together.
  std::unique_ptr<QScrollArea> area = std::make_unique<QScrollArea>();
  QWidget* page = new QWidget;
  QVBoxLayout* lay = new QVBoxLayout(page);
  explicit ScrollPage(QWidget* control) {
    area->setWidgetResizable(true);
    // The spacings of 500 and 900 make the page far taller than the 400 px area, so there is
    // always something to scroll.
    lay->addSpacing(500);
    lay->addWidget(control);
    lay->addSpacing(900);
    area->setWidget(page);
    area->resize(500, 400);
    area->show();
    settle();
    // The bar gets its range only once the page is laid out, so the value is set after the first
    // settle; set earlier, it would be clamped to the empty range. At 300 the control, which
    // starts about 500 down, is in view and the page can move both ways.
    area->verticalScrollBar()->setValue(300);
    settle();
  }
};

}  // namespace

// Each dropdown is put in the middle of a scrollable page and the wheel is turned over its combo
// box. The value, the index and the callback count must stay as they were while the page's scroll
// bar moves, which shows that the event was passed on and not just swallowed.
TEST(KitDropdown, TheWheelScrollsThePageAndLeavesTheValue) {
  struct Row {
    const char* name;
    // The callback keeps a reference to the counter, so the counter must outlive the dropdown. In
    // the loop it is declared before the page that owns the dropdown and is therefore destroyed
    // after it.
    std::function<AppDropdown*(int& changes)> make;
    QVariant start;
  };
  const Row rows[] = {
      {"team lead", [](int& n) {
         // The null QVariant is a real choice here, both an item's value and the starting value,
         // so the check also covers a dropdown that stands on its "none" item.
         return new AppDropdown({{QVariant(), "Biriktirilmagan"}, {"s1", "Aziz Karimov"}, {"s2", "Dilnoza Rahimova"}},
                                QVariant(), [&n](const QVariant&) { ++n; });
       }, QVariant()},
      {"grade, dense", [](int& n) {
         return new AppDropdown({{5, "5-sinf"}, {6, "6-sinf"}, {7, "7-sinf"}}, 6, [&n](const QVariant&) { ++n; },
                                true, true);
       }, 6},
  };
  for (const Row& r : rows) {
    int changes = 0;
    AppDropdown* d = r.make(changes);
    ScrollPage page(d);
    const int before = page.area->verticalScrollBar()->value();
    const int index = d->combo()->currentIndex();
    // Two notches up and three down leave the page one notch lower. Equal numbers would bring it
    // back to where it began, and the check that it scrolled would fail.
    wheelOver(d->combo(), 2);
    wheelOver(d->combo(), -3);
    settle();
    EXPECT_EQ(d->value(), r.start) << r.name;
    EXPECT_EQ(d->combo()->currentIndex(), index) << r.name;
    EXPECT_EQ(changes, 0) << r.name << ": no choice was made";
    EXPECT_NE(page.area->verticalScrollBar()->value(), before) << r.name << ": the page scrolled instead";
  }
}

// The wheel is turned over the day, month and year in turn. The callback records every date the
// field reports, so the empty list also rules out a change that was later undone, which the final
// value alone would not show.
TEST(KitDropdown, TheDateFieldsPartsIgnoreTheWheelToo) {
  std::vector<QDate> emitted;
  const QDate start = QDate::currentDate().addDays(-40);
  auto* f = new CalendarDateField(start, [&](const QDate& d) { emitted.push_back(d); });
  ScrollPage page(f);
  for (AppDropdown* part : {f->day(), f->month(), f->year()}) wheelOver(part->combo(), -2);
  settle();
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(f->value(), start);
}

TEST(KitDropdown, OneBorderThatTurnsBrandWithFocusAndItemStyles) {
  // The style starts as a copy of the dropdown's own and changes only the colour, so the first
  // item differs from the second in nothing else.
  AppTextStyle grey = AppDropdown::matnUslubi();
  grey.color = QColor::fromRgba(AppColors::faintText);
  QWidget root;
  auto* lay = new QVBoxLayout(&root);
  auto* d = new AppDropdown({{QVariant(), "Biriktirilmagan", grey}, {"t1", "Ustoz Demo"}}, QVariant(), {});
  // This second dropdown is there to hold the focus first, so that the border of the one under
  // test is measured while it is surely unfocused.
  auto* other = new AppDropdown({{1, "bir"}}, 1, {});
  lay->addWidget(d);
  lay->addWidget(other);
  root.resize(320, 200);
  root.show();
  // A widget gets the keyboard focus only in the active window, so the window is activated before
  // any setFocus call.
  QApplication::setActiveWindow(&root);
  settle();
  other->combo()->setFocus(Qt::TabFocusReason);
  settle();
  EXPECT_EQ(d->borderWidth(), 1);
  EXPECT_EQ(d->borderColor().rgba(), AppColors::line);
  d->combo()->setFocus(Qt::TabFocusReason);
  settle();
  ASSERT_TRUE(d->focused());
  EXPECT_EQ(d->borderWidth(), 2);
  const QImage img = root.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // The middle of the top edge is far from the corners, where the border would curve away. The
  // pixel rows at offsets 0 and 1 are the two rows of the 2 px border.
  const QPoint mid(d->x() + d->width() / 2, d->y());
  EXPECT_LE(distance(img.pixel(mid + QPoint(0, 0)), AppColors::brand), 40) << "brand border, 2 px";
  EXPECT_LE(distance(img.pixel(mid + QPoint(0, 1)), AppColors::brand), 40);
  // Inside the box the field is the surface: no bevelled native button.
  for (int x = d->x() + 8; x < d->x() + d->width() - 50; x += 7)
    for (int y : {d->y() + 6, d->y() + d->height() - 6})
      EXPECT_LE(distance(img.pixel(x, y), AppColors::surface), 6) << hex(img.pixel(x, y)) << " at " << x << "," << y;
  // The grey "none" label, in its own colour both shown and in the opened menu.
  bool grey_ = false, dark = false;
  // Text edges are blended with the background, so one pixel within 30 of the colour is enough to
  // count as seen. The same scan looks for ink, which would mean the item's own style was not used
  // in the closed field.
  for (int y = d->y() + 4; y < d->y() + d->height() - 4; ++y)
    for (int x = d->x() + 14; x < d->x() + 120; ++x) {
      const QRgb c = img.pixel(x, y);
      if (distance(c, AppColors::faintText) <= 30) grey_ = true;
      if (distance(c, AppColors::ink) <= 30) dark = true;
    }
  EXPECT_TRUE(grey_);
  EXPECT_FALSE(dark) << "the none item is not drawn in ink";
  // The opened menu takes an item's text colour from this role. An item without a style must leave
  // the role unset, so that the view's ordinary text colour applies to it.
  const QVariant fg = d->combo()->itemData(0, Qt::ForegroundRole);
  ASSERT_TRUE(fg.canConvert<QBrush>());
  EXPECT_EQ(fg.value<QBrush>().color().rgba(), AppColors::faintText);
  EXPECT_FALSE(d->combo()->itemData(1, Qt::ForegroundRole).isValid()) << "other items keep the text style";
}

// The card is measured at narrow widths and large scales, first by its line counts and geometry
// and then by its pixels, since a label can report two lines and still be painted cut off.
TEST(KitKpi, ANarrowCardAtLargeTextWrapsItsLabelAndHoldsItsCaption) {
  struct Row {
    const char* name;
    double scale;
    int width;
  };
  const Row rows[] = {{"200 px at 1.3", 1.3, 200}, {"200 px at 2.0", 2.0, 200}, {"160 px at 1.0", 1.0, 160}};
  const QString caption = QStringLiteral("9.1% · foizi 100% dan past");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget root;
    root.setAutoFillBackground(true);
    // The scale is set on the root before the card is made as its child, so the card's texts are
    // measured at that scale from the start.
    AppScope::of(&root)->setTextScale(r.scale);
    AppScope::of(&root)->setWindowSize(QSizeF(1200, 800));
    auto* card = new KpiCard(QStringLiteral("TARMOQ O'RTACHA FOIZI"), QStringLiteral("71%"), caption, std::nullopt,
                             QColor::fromRgba(AppColors::danger), &root);
    // No layout holds the card, so the test does a layout's work: it asks for the height at this
    // width and then gives the card exactly that size. A height that is too small shows up as a
    // cut caption.
    const int h = card->heightForWidth(r.width);
    card->setGeometry(0, 0, r.width, h);
    root.resize(r.width + 20, h + 20);
    root.show();
    settle();
    EXPECT_GE(card->labelText()->lineCount(), 2) << "the label wraps";
    EXPECT_FALSE(card->labelText()->elided());
    ASSERT_NE(card->captionText(), nullptr);
    EXPECT_GE(card->captionText()->lineCount(), 2);
    // The card's last pixel row is h - 1, and 12 px of padding must stay above it: with a height
    // of 150 the caption may end at 137 at the latest.
    EXPECT_LE(card->captionText()->geometry().bottom(), h - 1 - 12) << "the bottom padding stays under the caption";
    // Pixel probes: red caption ink on its last line, and a clean band above the bottom border.
    const QImage img = card->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Rows are scanned from top to bottom and each hit overwrites the last, so this ends as the
    // lowest row with red in it. It stays -1 when no red is drawn, which the lower bound below
    // then catches.
    int lowestRed = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 16; x < r.width - 16; ++x)
        if (distance(img.pixel(x, y), AppColors::danger) <= 60) lowestRed = y;
    const QRect cap = card->captionText()->geometry();
    // The height taken for one caption line: 18 px at scale 1.0, 23.4 at 1.3 and 36 at 2.0. Red
    // must be found no higher than this distance from the caption's bottom, that is, within its
    // last line.
    const double lastLine = 12 * 1.5 * r.scale;
    EXPECT_GE(lowestRed, int(cap.bottom() - lastLine)) << "the caption's last line is drawn";
    EXPECT_LE(lowestRed, h - 10) << "and is not cut by the card's edge";
    for (int x = 20; x < r.width - 20; x += 5)
      EXPECT_LE(distance(img.pixel(x, h - 6), 0xFFFFFFFF), 4) << "nothing drawn over the bottom padding";
    // Label ink (grey) on two line bands.
    int bands = 0;
    // A band begins at a row with ink that follows a row without any, so the blank rows between
    // two lines of text split them into two bands. A label drawn on one line gives a count of 1.
    bool inBand = false;
    const QRect lab = card->labelText()->geometry();
    for (int y = lab.top(); y <= lab.bottom(); ++y) {
      bool ink = false;
      for (int x = 16; x < r.width - 16 && !ink; ++x) ink = distance(img.pixel(x, y), AppColors::faintText) <= 50;
      if (ink && !inBand) ++bands;
      inBand = ink;
    }
    EXPECT_GE(bands, 2) << "two lines of label drawn";
  }
}

// Two equal cards differ only in the scale of their parents. The larger card must be taller by at
// least the growth of its caption; a caption measured at scale 1 would leave the difference short.
TEST(KitKpi, TheHeightFollowsTheTextScaleInForce) {
  QWidget a, b;
  AppScope::of(&b)->setTextScale(1.3);
  const QString caption = QStringLiteral("70% o'tdi · 30% yiqildi, bugun 12 urinish");
  auto* small = new KpiCard("BUGUN EXAM URINISH", "12", caption, std::nullopt, std::nullopt, &a);
  auto* big = new KpiCard("BUGUN EXAM URINISH", "12", caption, std::nullopt, std::nullopt, &b);
  const int w = 200;
  // The probe measures the same caption in the same style under the scaled parent. It stands on
  // the stack and has a parent, so it must be declared after that parent: it is then destroyed
  // first and the parent does not try to delete it. The 32 px taken off the width are the card's
  // two 16 px sides.
  AppText probe(caption, big->captionText()->style(), &b);
  EXPECT_GE(big->heightForWidth(w) - small->heightForWidth(w),
            probe.heightForWidth(w - 32) - small->captionText()->heightForWidth(w - 32))
      << "the caption is measured at 1.3, not at 1";
}

// The same two required fields are laid out next to each other and one under the other. In both
// layouts their error lines appear after the page is shown, and the row has to grow so that the
// field below moves down.
TEST(KitFieldRow, AValidationLineMovesTheNextFieldDown) {
  struct Row {
    const char* name;
    int width;
    bool sideBySide;
  };
  const Row rows[] = {{"side by side", 900, true}, {"one under the other", 420, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget root;
    auto* lay = new QVBoxLayout(&root);
    lay->setSpacing(14);
    // The validator returns the message for bad text and nullopt for good text. The text is
    // trimmed first, so blanks alone count as empty; the fields start empty and both fail.
    auto required = [](const QString& t) -> std::optional<QString> {
      if (t.trimmed().isEmpty()) return QStringLiteral("Filial nomi kiritilmagan, iltimos to'ldiring");
      return std::nullopt;
    };
    auto* name = field("Nomi", required);
    auto* city = field("Shahar", required);
    auto* row = new FieldRow({new LabeledField("NOMI", name, true), new LabeledField("SHAHAR", city, true)}, {1, 1}, 2,
                             240, 18, 14);
    auto* next = field("Manzil");
    lay->addWidget(row);
    lay->addWidget(new LabeledField("MANZIL", next));
    lay->addStretch(1);
    root.resize(r.width, 700);
    root.show();
    settle();
    EXPECT_EQ(row->sideBySide(), r.sideBySide);
    // Taken before validation, as the position the next field must leave. The checks on the row's
    // bottom alone would not show that anything moved.
    const int nextTop = next->mapTo(&root, QPoint(0, 0)).y();
    EXPECT_FALSE(name->validate());
    EXPECT_FALSE(city->validate());
    settle();
    // The widgets have different parents, so their own geometries cannot be compared. Each
    // rectangle is mapped to the root's coordinates first.
    auto rectIn = [&](QWidget* w) { return QRect(w->mapTo(&root, QPoint(0, 0)), w->size()); };
    const QRect line = rectIn(name->errorLine());
    const QRect cityLine = rectIn(city->errorLine());
    ASSERT_TRUE(name->errorLine()->isVisible());
    // A line of no height would make the overlap checks below prove nothing, so its size is
    // checked before them.
    EXPECT_GT(line.height(), 0);
    EXPECT_FALSE(line.intersects(rectIn(next))) << "the line is not drawn across the next field";
    EXPECT_FALSE(line.intersects(rectIn(city)));
    EXPECT_LE(cityLine.bottom(), rectIn(row).bottom());
    EXPECT_LE(line.bottom(), rectIn(row).bottom()) << "the row holds its fields' lines";
    EXPECT_GE(rectIn(next).top(), rectIn(row).bottom()) << "the next field moved down";
    EXPECT_GT(next->mapTo(&root, QPoint(0, 0)).y(), nextTop);
  }
}

// The modal opens with its notice hidden and the notice is shown later. The shell must then grow
// enough to hold it, both as a dialog in a wide window and as a sheet in a narrow one.
TEST(KitModal, ADialogGrowsToShowANoticeThatAppears) {
  struct Row {
    const char* name;
    int width;
    AppModalForm form;
  };
  const Row rows[] = {{"dialog", 1000, AppModalForm::dialog}, {"sheet", 480, AppModalForm::sheet}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget win;
    win.resize(r.width, 900);
    auto* lay = new QVBoxLayout(&win);
    auto* page = new QWidget;
    lay->addWidget(page);
    win.show();
    QApplication::setActiveWindow(&win);
    settle();
    // Both pointers are filled in by the builder below, which captures them by reference. They may
    // be used only after the modal has been built, which the check for an open overlay stands for.
    NoticeBox* notice = nullptr;
    AppDialogShell* shell = nullptr;
    auto task = showAppDialog<bool>(page, [&](AppModalCloser<bool>) -> QWidget* {
      auto* body = new QWidget;
      auto* bl = new QVBoxLayout(body);
      bl->setContentsMargins(0, 0, 0, 0);
      bl->addWidget(new LabeledField("SUMMA (SO'M)", field("0")));
      notice = new NoticeBox(QStringLiteral("Xodim tanlanmagan"), NoticeTone::danger);
      // A hidden widget takes no room in its layout, so the height read before the notice is shown
      // does not include it.
      notice->hide();
      bl->addWidget(notice);
      shell = new AppDialogShell("To'lov", QString(), body, {}, 460);
      return shell;
    });
    step(400);
    settle();
    AppModalOverlay* ov = AppModal::top(&win);
    ASSERT_NE(ov, nullptr);
    EXPECT_EQ(ov->form(), r.form);
    const int before = shell->height();
    notice->show();
    settle();
    // The shell may grow by more than the notice's height, because the layout also adds its
    // spacing once the notice is visible.
    EXPECT_GE(shell->height(), before + notice->height()) << "the modal grew by the notice";
    const QRect n(notice->mapTo(shell, QPoint(0, 0)), notice->size());
    EXPECT_TRUE(shell->rect().contains(n)) << "the notice is in view without scrolling";
    ov->dismiss();
    settle();
  }
}

// An icon coloured through its palette is placed in a lazy list, and its pixels are searched for
// the wanted colour and for black, which would mean that the palette had been overridden on the
// way.
TEST(KitIcons, IconsPaintedThroughTheirPaletteKeepTheirColourInASectionList) {
  struct Row {
    const char* name;
    std::function<QWidget*(QLabel*&)> make;
    QRgb want;
  };
  auto noticeIcon = [](NoticeTone tone) {
    // The tone is captured by value because this lambda outlives the call that made it. The icon
    // comes back through the reference, since the widget returned is the whole notice and not its
    // label.
    return [tone](QLabel*& icon) {
      auto* nb = new NoticeBox(QStringLiteral("Hamma to'lov kiritilgan"), tone);
      icon = nb->findChild<QLabel*>();
      return nb;
    };
  };
  const Row rows[] = {
      {"success notice", noticeIcon(NoticeTone::success), AppColors::success},
      {"danger notice", noticeIcon(NoticeTone::danger), AppColors::danger},
      {"a page's own mark", [](QLabel*& icon) {
         // As the enrolment list draws its orange team-lead mark.
         icon = new QLabel(QString(QChar(AppIcons::checkCircle)));
         icon->setFont(AppIcons::font(20));
         QPalette pal = icon->palette();
         pal.setColor(QPalette::WindowText, QColor::fromRgba(0xFFD96D0A));
         icon->setPalette(pal);
         icon->setFixedSize(20, 20);
         return icon;
       }, 0xFFD96D0A},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget win;
    win.resize(600, 400);
    auto* lay = new QVBoxLayout(&win);
    QLabel* icon = nullptr;
    // The list runs the builder when it needs the item, so the icon is checked for null only after
    // the events have run. The row pointer is copied into the lambda and points into the table,
    // which outlasts the list.
    const Row* row = &r;
    auto* list = new LazyListView({LazyItem::fadeUp(LazyItem::widget([row, &icon] { return row->make(icon); }))});
    lay->addWidget(list);
    win.show();
    settle();
    step(600);
    settle();
    ASSERT_NE(icon, nullptr);
    const QImage img = win.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect box(icon->mapTo(&win, QPoint(0, 0)), icon->size());
    // Glyph edges are blended with the background, so only the closest pixel has to match the
    // wanted colour. Black is judged the other way round: a single pixel near it fails the row.
    int nearest = 1000, black = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        nearest = std::min(nearest, distance(img.pixel(x, y), r.want));
        if (distance(img.pixel(x, y), 0xFF000000) <= 40) ++black;
      }
    EXPECT_LE(nearest, 24) << "the icon is drawn in its colour";
    EXPECT_EQ(black, 0) << "not in the text role's black";
  }
}

TEST(KitScrollSurface, ScrollBarsOfANightPageAreDark) {
  struct Row {
    const char* name;
    std::function<void(QWidget&)> night;
    bool dark;
  };
  const Row rows[] = {
      {"light page", [](QWidget&) {}, false},
      {"exam theme", [](QWidget& w) { AppScope::of(&w)->setTheme(AppTheme::exam()); }, true},
      {"dark surface", [](QWidget& w) { AppScope::of(&w)->setOnDark(true); }, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget win;
    win.resize(400, 300);
    auto* lay = new QVBoxLayout(&win);
    std::vector<LazyItem> items;
    // Thirty items of 60 px make 1800 px of content in a window 300 px high, so the vertical bar
    // is sure to be needed.
    for (int i = 0; i < 30; ++i) items.push_back(LazyItem::widget([] {
      auto* w = new QWidget;
      w->setFixedHeight(60);
      return w;
    }));
    auto* list = new LazyListView(items);
    lay->addWidget(list);
    // The page turns dark after the list has been created and added, so the bar has to follow the
    // scope's later state and not the one it was built under.
    r.night(win);
    win.show();
    settle();
    EXPECT_EQ(AppScrollSurface::dark(list), r.dark);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const QImage img = bar->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    long sum = 0;
    for (int y = 0; y < img.height(); y += 3) {
      const QRgb c = img.pixel(img.width() / 2, y);
      sum += qRed(c) + qGreen(c) + qBlue(c);
    }
    // Every third row is sampled, so the number of samples is the height divided by 3 and rounded
    // up: a height of 100 gives rows 0 to 99, which is 34. The other factor of 3 is for the colour
    // channels, which puts the mean between 0 and 255.
    const double mean = double(sum) / (3.0 * ((img.height() + 2) / 3));
    if (r.dark) EXPECT_LT(mean, 110) << "a dark bar on the night page";
    else EXPECT_GT(mean, 150) << "the desktop's light bar";
  }
}

TEST(KitPasswordCard, OnACompactWindowTheCopyButtonIsFullWidthAtNormalSize) {
  struct Row {
    const char* name;
    double window;
    bool fullWidth;
  };
  const Row rows[] = {{"compact", 480, true}, {"expanded", 1200, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget root;
    // The root is 440 px wide in both rows; only the window size told to the scope differs. The
    // card must therefore choose its layout by that size and not by its own width.
    AppScope::of(&root)->setWindowSize(QSizeF(r.window, 800));
    auto* lay = new QVBoxLayout(&root);
    auto* card = new TemporaryPasswordCard("900000005", "Zk7-41qp", "Yangi parol tayyor");
    lay->addWidget(card);
    root.resize(440, 400);
    root.show();
    settle();
    AppButton* copy = card->copyButton();
    EXPECT_EQ(copy->options().compact, !r.fullWidth);
    if (r.fullWidth) {
      EXPECT_EQ(copy->height(), 44 + 2 * AppFocus::margin) << "the normal button height, in its ring's margin";
      // Two insets of 14 px are allowed on each side, and 1 px for rounding: in a card 400 px wide
      // the button must be at least 343.
      EXPECT_GE(copy->width(), card->width() - 2 * 14 - 2 * 14 - 1);
      EXPECT_GE(copy->y(), card->passwordText()->geometry().bottom() + 10);
    } else {
      EXPECT_EQ(copy->height(), 38 + 2 * AppFocus::margin);
      EXPECT_GT(copy->x(), card->passwordText()->geometry().right());
    }
    EXPECT_EQ(card->passwordText()->style().color->rgba(), AppColors::mutedText)
        << "the surface's own text colour";
  }
}

// A busy button is wider by its spinner; every container that can hold one
// gives it that width, so its label is never cut. The table row stands at the
// narrowest width of a staff table, where even the idle buttons reach past
// their column's share.
TEST(KitBusy, AButtonThatTurnsBusyKeepsItsWholeLabel) {
  auto button = [](const QString& label, AppButtonKind kind, bool compact, char16_t icon = 0) {
    // The designated initialisers must stay in the order in which the options are declared, or
    // this does not compile. An icon of 0 stands for a button without one.
    return new AppButton({.label = label, .onPressed = [] {}, .kind = kind, .compact = compact, .icon = icon});
  };
  auto staffRow = [button](QWidget* page) {
    // The flex values add up to 14, so at 882 px a flex of 3 is worth about 189 px and a flex of 2
    // about 126, before any padding. The two buttons of the last column have to fit into the first
    // of these or take room from their neighbour.
    auto cols = std::make_shared<const std::vector<AppColumn>>(std::vector<AppColumn>{
        {.label = "XODIM", .flex = 3}, {.label = "ROL", .flex = 2}, {.label = "TELEFON", .flex = 2},
        {.label = "O'QUVCHILARI", .flex = 2}, {.label = "HOLAT", .flex = 2},
        {.label = "", .flex = 3, .alignment = Qt::AlignRight, .action = true}});
    auto text = [](const QString& s) -> AppCell {
      return [s](const CellContext&) { return new AppText(s, AppTheme::light().text.bodyMedium.ui()); };
    };
    // The cells stand in the order of the columns, one for each. The checks at the end rely on
    // this: cell 4 is the status and cell 5 holds the buttons.
    AppDataRow row{.cells = {[](const CellContext&) { return new PersonCell("Imtihon stansiyasi Demo"); },
                             text("EXAM stansiya"), text("+998 90 000 00 07"), text("12 o'quvchi"), text("Faol"),
                             [button](const CellContext&) {
                               auto* w = new QWidget;
                               auto* l = new QHBoxLayout(w);
                               l->setContentsMargins(0, 0, 0, 0);
                               l->setSpacing(6);
                               // The stretch comes first and takes up the spare width, so the
                               // buttons stand at the right end, as the column's alignment asks.
                               l->addStretch();
                               l->addWidget(button("Parol", AppButtonKind::soft, true, AppIcons::add));
                               l->addWidget(button("Yopish", AppButtonKind::ghost, true));
                               return w;
                             }}};
    page->layout()->addWidget(new DataTableRowView(cols, row, false, false));
  };
  struct Row {
    const char* name;
    double window;
    std::function<void(QWidget*)> build;  // puts the container on the shown page
    QString turnsBusy;
  };
  const Row rows[] = {
      {"a form footer, an icon-less button", 1000,
       [button](QWidget* page) {
         page->layout()->addWidget(new FormFooter(button("Savol qo'shish", AppButtonKind::primary, false)));
       },
       "Savol qo'shish"},
      {"a form footer on a compact window", 480,
       [button](QWidget* page) {
         page->layout()->addWidget(new FormFooter(button("Savol qo'shish", AppButtonKind::primary, false)));
       },
       "Savol qo'shish"},
      {"a staff table row, the second button", 882, staffRow, "Yopish"},
      {"a staff table row, the first button", 882, staffRow, "Parol"},
      {"a dialog's action row", 1000,
       [button](QWidget* page) {
         (void)showAppDialog<bool>(page, [button](AppModalCloser<bool>) -> QWidget* {
           return new AppDialogShell("Filialni tahrirlash", "Chilonzor", new QWidget,
                                     {button("Bekor qilish", AppButtonKind::ghost, true),
                                      button("Saqlash", AppButtonKind::primary, true)},
                                     420);
         });
         step(400);
       },
       "Saqlash"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget win;
    AppScope::of(&win)->setWindowSize(QSizeF(r.window, 800));
    AppScope::of(&win)->setReduceMotion(true);
    win.resize(int(r.window), 800);
    auto* lay = new QVBoxLayout(&win);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget;
    auto* pl = new QVBoxLayout(page);
    pl->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(page);
    win.show();
    settle();
    // The container is built only once the window is shown and laid out, so the button turns busy
    // in a finished layout and has to win its extra width from it.
    r.build(page);
    settle();
    AppButton* busy = nullptr;
    // The search covers the whole window, so it finds the dialog's buttons as well as the page's.
    // Within a row of the table each label is used by one button only, so the match is not in
    // doubt.
    for (AppButton* b : win.findChildren<AppButton*>())
      if (b->options().label == r.turnsBusy) busy = b;
    ASSERT_NE(busy, nullptr);
    busy->setBusy(true);
    settle();
    // All the buttons are checked, not just the busy one, because the width it gains could be
    // taken from the button beside it.
    for (AppButton* b : win.findChildren<AppButton*>()) {
      const std::string label = b->options().label.toStdString();
      EXPECT_GE(b->width(), b->sizeHint().width()) << label;
      EXPECT_EQ(b->shownLabel().toStdString(), label) << "painted whole";
    }
    // Only the staff table cases have such a row; the footers and the dialog skip this check. The
    // extra width must come out of the status cell, without the buttons being drawn over it.
    if (auto* row = win.findChild<DataTableRowView*>()) {
      const QRect status = row->cellWidget(4)->geometry(), actions = row->cellWidget(5)->geometry();
      EXPECT_LE(status.right() + 10, actions.left()) << "the status cell gave way";
    }
    // Only the dialog case leaves an overlay open. It is closed, and its events are run, while the
    // window still exists.
    if (AppModalOverlay* ov = AppModal::top(&win)) ov->dismiss();
    settle();
  }
}
