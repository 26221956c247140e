/*
 * Builds the body of the teacher's approval queue in a form that follows the window class and the
 * section width, and sends approvals to the server. Data comes in through build(), which watches
 * the queue provider and hands over to relayout(); that either refills the widgets on show or
 * builds a new body and swaps it in. A tap goes through select() or closeDetail(), which change
 * selected_ and lay out again. An approval runs as a detached coroutine that marks the row's
 * button through busy_, shows a toast and invalidates the provider, so the new queue arrives
 * through build() again.
 */
#include "screens/teacher/queue_section.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/offline_service.h"
#include "core/progress_repository.h"
#include "state/same_result.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_haptics.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/focus_handover.h"
#include "widgets/focus_ring.h"
#include "widgets/kit_accessible.h"
#include "widgets/lazy_list.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"
#include "widgets/retire.h"
#include "widgets/snack_bar.h"

namespace {

constexpr char16_t kChecklistIcon = 0xe6b1;  // Material "checklist"
// Section width from which the table form, and with it the detail pane, is used: 840 gives the
// table, 839 the grid.
constexpr int kTwoPaneWidth = 840;

AppTextStyle mono(QRgb colour) {
  AppTextStyle s;
  s.family = AppFamily::manrope;
  s.size = 13.5;
  s.weight = 700;
  s.lineHeight = 1.3;
  s.color = QColor::fromRgba(colour);
  s.tabular = true;
  return s;
}

// The new widget takes over the layout and the children. Margins are zeroed here, so a caller that
// wants its own sets them afterwards, as spaced() does. An empty child list lets the caller add
// widgets with their own stretch and alignment.
QWidget* box(QBoxLayout* lay, std::vector<QWidget*> children, int gap) {
  auto* w = new QWidget;
  w->setLayout(lay);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(gap);
  for (QWidget* c : children) lay->addWidget(c);
  return w;
}

// Fully rounded team-lead pill.
class TeamLeadCell : public QWidget {
 public:
  TeamLeadCell(bool ready, const QString& label) : ready_(ready), label_(label) {
    // The label is only painted, never held by a text widget, so this name is what assistive tools
    // get to read.
    setAccessibleName(ready ? QStringLiteral("Team lead: tayyor") : QStringLiteral("Team lead: —"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // Measures with the same 12 px bold font that paintEvent() draws with; change both together or
  // the label gets clipped. The 24 extra pixels leave 12 at each end.
  QSize sizeHint() const override {
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    return {QFontMetrics(f).horizontalAdvance(label_) + 24, 26};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(ready_ ? 0xFFE5F6EE : 0xFFF1EFF6));
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius gives full round ends: a 26 high cell, inset by half a pixel on
    // each side, is 25 high and gets 12.5.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor::fromRgba(ready_ ? AppColors::success : AppColors::mutedText));
    p.drawText(rect(), Qt::AlignCenter, label_);
  }

 private:
  bool ready_;
  QString label_;
};

// A finished row gets a soft, disabled button without a handler; an open one gets the primary
// button that runs approve. Stacked puts the chip above a full-width button, otherwise both sit at
// the right end of one line.
QWidget* actionCell(const QueueRow& row, bool busy, std::function<void()> approve, bool stacked) {
  AppButton::Options o;
  o.label = row.doneLabel();
  o.kind = row.done ? AppButtonKind::soft : AppButtonKind::primary;
  o.onPressed = row.done ? std::function<void()>() : std::move(approve);
  o.compact = !stacked;
  o.expand = stacked;
  o.busy = busy;
  auto* button = new AppButton(o);
  // showBusy() and approveStep() find the button by this exact name, so the prefix must stay the
  // same in all three places.
  button->setObjectName(QStringLiteral("approve:") + row.studentId);
  // The rows' buttons read alike: each says whose row it acts on.
  button->setAccessibleDescription(row.fullName);
  if (row.done) button->setEnabled(false);
  StatusChip* chip = row.done && row.examTalab ? new StatusChip(StatusChipKind::examTalab) : nullptr;
  QBoxLayout* lay = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
  auto* w = box(lay, {}, 10);
  if (stacked) {
    if (chip) lay->addWidget(chip, 0, Qt::AlignLeft);
    lay->addWidget(button);
  } else {
    lay->addStretch(1);
    if (chip) lay->addWidget(chip, 0, Qt::AlignVCenter);
    lay->addWidget(button, 0, Qt::AlignVCenter);
  }
  return w;
}

// The order is a contract with queueRow(), which pushes its five cells in the same sequence.
std::vector<AppColumn> queueColumns() {
  return {
      {QStringLiteral("O'QUVCHI"), 3, Qt::AlignLeft, false, false},
      {QStringLiteral("QADAM"), 2, Qt::AlignLeft, false, false},
      {QStringLiteral("VIDEO (UYDA)"), 2, Qt::AlignLeft, false, false},
      {QStringLiteral("TEAM LEAD"), 2, Qt::AlignLeft, false, false},
      {QStringLiteral("SAVOL-JAVOB"), 3, Qt::AlignRight, true, false},
  };
}

// Without a close handler this is the plain person cell; with one, the cell takes the spare width
// and a close button stands at its top right.
QWidget* closablePerson(const QString& name, std::function<void()> onClose) {
  auto* person = new PersonCell(name);
  if (!onClose) return person;
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("detailClose"));
  close->setText(QString(QChar(AppIcons::close)));
  close->setFont(AppIcons::font(18));
  close->setToolTip(QStringLiteral("Yopish"));
  close->setAccessibleName(QStringLiteral("Yopish"));
  close->setAutoRaise(true);
  QObject::connect(close, &QToolButton::clicked, close, [onClose] { onClose(); });
  auto* lay = new QHBoxLayout;
  auto* w = box(lay, {person}, 8);
  lay->setStretch(0, 1);
  lay->addWidget(close, 0, Qt::AlignTop);
  return w;
}

// `busy` is asked when the cell is built: a row that comes into view later
// shows the mark as it stands then.
AppDataRow queueRow(const QueueRow& row, std::function<bool()> busy, std::function<void()> approve, bool card = false,
                    std::function<void()> onClose = {}, std::function<void()> onTap = {}) {
  // The cells are builders that run later, so each captures copies of the values it shows and does
  // not depend on the row passed in.
  AppDataRow dr;
  dr.cells.push_back([name = row.fullName, onClose](const CellContext&) { return closablePerson(name, onClose); });
  dr.cells.push_back([label = row.stepLabel](const CellContext&) { return new AppText(label, mono(AppColors::ink)); });
  dr.cells.push_back([v = row.video](const CellContext&) {
    return new AppText(v.label, mono(v.isReady ? AppColors::success : AppColors::danger));
  });
  dr.cells.push_back([ready = row.teamLeadReady, label = row.teamLeadLabel](const CellContext&) {
    auto* lay = new QHBoxLayout;
    auto* w = box(lay, {new TeamLeadCell(ready, label)}, 0);
    lay->addStretch(1);
    return w;
  });
  // An empty busy function counts as not busy. The button is stacked inside a card and also in a
  // compact window.
  dr.cells.push_back([row, busy, approve, card](const CellContext& ctx) {
    return actionCell(row, busy && busy(), approve, card || ctx.windowClass == AppWindowClass::compact);
  });
  dr.onTap = std::move(onTap);
  dr.dimmed = row.dimmed;
  // closeDetail() hands the focus to a row by this name.
  dr.name = QStringLiteral("queueRow:") + row.studentId;
  return dr;
}

QWidget* kpiRow(const QueueKpi& k) {
  auto n = [](qint64 v) { return QString::number(v); };
  return new KpiGrid({new KpiCard(QStringLiteral("NAVBATDA"), n(k.navbatda)),
                      new KpiCard(QStringLiteral("BUGUN TASDIQLANDI"), n(k.bugunTasdiqlandi), std::nullopt,
                                  QColor::fromRgba(AppColors::success)),
                      new KpiCard(QStringLiteral("EXAM TALAB"), n(k.examTalab), std::nullopt,
                                  QColor::fromRgba(AppColors::ink)),
                      new KpiCard(QStringLiteral("QIZIL RO'YXATDA"), n(k.qizilRoyxatda), std::nullopt,
                                  QColor::fromRgba(AppColors::danger))},
                     14, 2);
}

QWidget* spaced(QWidget* child, int below) {
  auto* lay = new QVBoxLayout;
  auto* w = box(lay, {child}, 0);
  lay->setContentsMargins(0, 0, 0, below);
  return w;
}

// The counts of a reload go into the holder shown; its entrance is over.
void refill(QWidget* holder, QWidget* child) {
  // The old counts leave before the new ones are added, so the holder has one set at a time. The
  // holder must have a layout, which spaced() gives it.
  AppRetire::clear(holder->layout());
  holder->layout()->addWidget(child);
}

// Blends each channel, alpha included, in a straight line: t = 0 gives a, t = 1 gives b, and a
// channel going from 100 to 200 at t = 0.25 becomes 125. Keep t within 0..1, since results are not
// clamped.
QColor mix(QRgb a, QRgb b, double t) {
  const QColor x = QColor::fromRgba(a), y = QColor::fromRgba(b);
  auto m = [t](int p, int q) { return int(std::lround(p + (q - p) * t)); };
  return QColor(m(x.red(), y.red()), m(x.green(), y.green()), m(x.blue(), y.blue()), m(x.alpha(), y.alpha()));
}

// A rounded tile of the two-pane list: name, step and the exam chip. A tile
// whose selection just changed fades to its new look once it is shown.
class QueueTile : public QWidget {
 public:
  // The animation starts at the old selection's look, so a tile that replaces another one first
  // appears as its predecessor did. If both selections agree no fade is pending and the tile rests
  // at its look.
  QueueTile(const QueueRow& row, bool selected, bool wasSelected, std::function<void()> onTap)
      : selected_(selected), fadePending_(selected != wasSelected), onTap_(std::move(onTap)),
        look_(new AppAnimation(this, wasSelected ? 1 : 0)) {
    setObjectName(QStringLiteral("tile:") + row.studentId);
    setMinimumHeight(48);
    look_->onFrame = [this] { update(); };
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(14, 10, 14, 10);
    lay->setSpacing(10);
    lay->addWidget(new PersonCell(row.fullName, row.stepLabel), 1);
    if (row.done && row.examTalab) lay->addWidget(new StatusChip(StatusChipKind::examTalab), 0, Qt::AlignVCenter);
    if (row.dimmed) {
      // The effect sits on the tile itself, so its text, chip and border dim together.
      auto* fx = new QGraphicsOpacityEffect(this);
      fx->setOpacity(0.5);
      setGraphicsEffect(fx);
    }
  }
  bool selected() const { return selected_; }
  // 0 at rest unselected, 1 selected.
  double look() const { return look_->value(); }

 protected:
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    if (!fadePending_) return;
    // Cleared before the animation starts, so hiding and showing the tile again does not replay
    // the fade.
    fadePending_ = false;
    const double target = selected_ ? 1 : 0;
    if (AppContext::of(this).reduceMotion) look_->jumpTo(target);
    else look_->animateTo(target, AppMotion::stateMs);
  }
  // The press has to be accepted: QWidget ignores it by default, and the release would then go to
  // a parent and the tap would be lost.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release outside the tile cancels the tap. The handler runs last because it can make the
    // section replace its tiles, this one included.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }
  void paintEvent(QPaintEvent*) override {
    const double t = look_->value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border grows from 1 to 1.5 pixels with the selection; the one-pixel inset below keeps
    // the thicker line inside the tile.
    p.setPen(QPen(mix(0xFFE7E2F2, AppColors::brand, t), 1 + 0.5 * t));
    p.setBrush(mix(0xFFFFFFFF, AppColors::brandWash, t));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
  }

 private:
  bool selected_;
  bool fadePending_;
  std::function<void()> onTap_;
  AppAnimation* look_;
};

// Uses the same grid gap and the same 22 below the counts as page(), so that block keeps its place
// when the data arrives.
QWidget* queueSkeleton() {
  auto* list = new LazyListView;
  std::vector<QWidget*> boxes;
  for (int i = 0; i < 4; ++i) {
    Skeleton::Options o;
    o.height = 74;
    o.radius = 14;
    boxes.push_back(new Skeleton(o));
  }
  PanelCard::Options po;
  po.child = new SkeletonParagraph(6);
  list->setChildren({LazyItem::adopt(spaced(new KpiGrid(boxes, 14, 2), 22)), LazyItem::adopt(new PanelCard(po))});
  return list;
}

}  // namespace

// The compact window wins over any width: a section 900 wide in a compact window still gets cards.
QueueLayout queueLayoutFor(bool compactWindow, double sectionWidth) {
  if (compactWindow) return QueueLayout::cards;
  return sectionWidth >= kTwoPaneWidth ? QueueLayout::table : QueueLayout::grid;
}

// The percentage is left out when the server's answer brought no stats.
QString approvedToastText(const QueueRow& row, const std::optional<ProgressStats>& stats) {
  QString t = row.fullName + QStringLiteral(" · ") + row.stepLabel + QStringLiteral(" tasdiqlandi");
  if (stats) t += QStringLiteral(" · foiz ") + stats->percentLabel;
  return t;
}

TeacherQueueSection::TeacherQueueSection(QWidget* parent)
    : SwapSection(QStringLiteral("TeacherQueueSection"), parent) {}

// The result points into the given list and lasts only as long as that list is unchanged. It is
// null without an id and also when the student is no longer in the queue.
const QueueRow* TeacherQueueSection::rowById(const QList<QueueRow>& rows, const std::optional<QString>& id) {
  if (!id) return nullptr;
  for (const QueueRow& r : rows)
    if (r.studentId == *id) return &r;
  return nullptr;
}

void TeacherQueueSection::build() {
  queue_ = watch(teacherQueueProvider);
  // A refresh that brings the queue shown keeps its body (and its pull).
  // A refresh that brings the queue shown keeps the body and its entrance.
  if (state::sameResult(built_, queue_)) return;
  built_ = queue_;
  // Forced, because the key compared in relayout() covers the form and the selection but not the
  // rows' contents.
  relayout(true);
}

// Two strings decide how much is redone. The key is the form plus the chosen student's id, and an
// unforced call with the same key does nothing, which makes plain resizes cheap. The shape is the
// form plus "pane" when a student is chosen: going from student A to B changes the key but not the
// shape, so the widgets on show are refilled.
void TeacherQueueSection::relayout(bool force) {
  const AppContextData ctx = AppContext::of(this);
  const bool compact = ctx.isCompact();
  const QueueLayout form = queueLayoutFor(compact, width());
  const TeacherQueue* queue = queue_.valueOrNull();
  // Outside the table form the selection is ignored but kept in selected_, so the pane comes back
  // when the section is wide enough again. A chosen student missing from the queue likewise brings
  // the plain page.
  const QueueRow* chosen = queue && form == QueueLayout::table ? rowById(queue->items, selected_) : nullptr;
  const QString key = QString::number(int(form)) + (chosen ? chosen->studentId : QString());
  if (!force && key == shownKey_) return;
  shownKey_ = key;
  const QString shape = QString::number(int(form)) + (chosen ? QStringLiteral("pane") : QString());
  // list_ and kpi_ are null after a skeleton or an error view, so the first data after either
  // builds a new body even though the shape is equal.
  if (queue && list_ && kpi_ && shape == shownShape_) {
    // The same form with new rows, counts or selection: the list shown takes
    // them, so its scroll and the entrances already played stay.
    refill(kpi_, kpiRow(queue->kpi));
    if (chosen) {
      list_->setChildren(tiles(*queue, *chosen));
      if (detail_) {
        AppRetire::replaceScrolled(detail_, detailCard(*chosen));
        detail_->widget()->setAutoFillBackground(false);  // setWidget turns it back on
      }
    } else {
      list_->setChildren(pageItems(*queue, form == QueueLayout::table));
    }
    twoPane_ = chosen != nullptr;
    return;
  }
  shownShape_ = shape;
  // Cleared before the new body is made: page() and twoPane() set what they create, while the
  // error view and the skeleton leave all three null, which blocks the refill path above.
  list_ = nullptr;
  kpi_ = nullptr;
  detail_ = nullptr;
  QWidget* next = nullptr;
  twoPane_ = false;
  QPointer<TeacherQueueSection> self(this);
  if (queue) {
    if (chosen) {
      next = twoPane(*queue, *chosen);
      twoPane_ = true;
    } else {
      next = page(*queue, form == QueueLayout::table);
    }
  } else if (queue_.hasError()) {
    next = StateView::error(queue_.errorText(), [self] {
      if (self) self->container().invalidate(teacherQueueProvider);
    });
  } else {
    next = queueSkeleton();
  }
  swapContent(next);
}

// Needs kpi_ to be set already: the counts' holder becomes the first item, both for a new page and
// when the list on show is refilled.
std::vector<LazyItem> TeacherQueueSection::pageItems(const TeacherQueue& queue, bool twoPaneCapable) {
  QPointer<TeacherQueueSection> self(this);
  const bool compact = AppContext::of(this).isCompact();
  std::vector<LazyItem> items;
  items.push_back(LazyItem::fadeUp(LazyItem::adopt(kpi_)));
  // Gives a question for later and not the present answer, so a row built during an approval reads
  // busy_ at that moment.
  auto busy = [self](const QString& id) {
    return [self, id] { return self && self->busy_ == id; };
  };
  if (queue.items.isEmpty()) {
    items.push_back(LazyItem::fadeUp(
        LazyItem::widget([] { return StateView::empty(kChecklistIcon, QStringLiteral("Bugun navbat bo'sh")); }),
        std::chrono::milliseconds(30)));
  } else if (compact || twoPaneCapable) {
    std::vector<AppDataRow> rows;
    for (const QueueRow& r : queue.items) {
      // Rows get a tap only where a detail pane can open; in the compact window it stays empty.
      std::function<void()> tap;
      if (twoPaneCapable)
        tap = [self, r] {
          if (self) self->select(r);
        };
      rows.push_back(queueRow(r, busy(r.studentId), [self, r] { if (self) self->approve(r); }, false, {}, tap));
    }
    items.push_back(LazyItem::fadeUp(LazyItem(std::make_shared<AppDataTable>(queueColumns(), rows, 780)),
                                     std::chrono::milliseconds(30)));
  } else {
    std::vector<std::function<QWidget*()>> cards;
    for (const QueueRow& r : queue.items) {
      // Each card is made on demand from its own copy of the row.
      cards.push_back([self, r, isBusy = busy(r.studentId)] {
        return new DataRowCard(queueColumns(), queueRow(r, isBusy, [self, r] { if (self) self->approve(r); }, true));
      });
    }
    items.push_back(
        LazyItem::fadeUp(LazyItem(std::make_shared<CardGrid>(cards, 300, 14)), std::chrono::milliseconds(30)));
  }
  return items;
}

QWidget* TeacherQueueSection::page(const TeacherQueue& queue, bool twoPaneCapable) {
  list_ = new LazyListView;
  // list_ and kpi_ must both exist before pageItems() runs, as it adopts kpi_.
  kpi_ = spaced(kpiRow(queue.kpi), 22);
  list_->setChildren(pageItems(queue, twoPaneCapable));
  Refreshable::Options ro;
  ro.providers = {RefreshProvider(teacherQueueProvider)};
  ro.child = list_;
  return new Refreshable(ro);
}

// fadeFrom_ is set only while select() lays out. Going from A to B, A's tile fades out, B's fades
// in and the rest stand still; on a reload it is empty, so old and new selection agree and nothing
// fades.
std::vector<LazyItem> TeacherQueueSection::tiles(const TeacherQueue& queue, const QueueRow& selected) {
  QPointer<TeacherQueueSection> self(this);
  std::vector<LazyItem> tiles;
  for (const QueueRow& r : queue.items) {
    const bool isSelected = r.studentId == selected.studentId;
    // Worked out now and captured, since select() clears fadeFrom_ before a tile further down may
    // be built.
    const bool wasSelected = fadeFrom_ ? r.studentId == *fadeFrom_ : isSelected;
    tiles.push_back(LazyItem::widget([self, r, isSelected, wasSelected] {
      auto tap = [self, r] {
        if (self) self->select(r);
      };
      auto* ring = new FocusRing(new QueueTile(r, isSelected, wasSelected, tap));
      ring->setObjectName(QStringLiteral("tileRing:") + r.studentId);
      // Announced as a button that carries its selection.
      KitAccessible::mark(ring, QAccessible::Button);
      ring->setProperty("selected", isSelected);
      ring->setBorderRadius(16);
      ring->setSemanticLabel(r.fullName + (isSelected ? QStringLiteral(", tanlangan") : QString()));
      // The same action as the tile's own tap, here for activation through the focus ring.
      ring->setOnActivate(tap);
      return spaced(ring, 10);
    }));
  }
  return {LazyItem(std::make_shared<LazyColumn>(tiles))};
}

QString TeacherQueueSection::detailName(const QueueRow& row) {
  return QStringLiteral("teacher-queue-detail-") + row.studentId;
}

QWidget* TeacherQueueSection::detailCard(const QueueRow& selected) {
  QPointer<TeacherQueueSection> self(this);
  // The closures keep the id and a copy of the row, as the reference may not outlive this call.
  const QString id = selected.studentId;
  auto* card = new DataRowCard(queueColumns(),
                               queueRow(selected, [self, id] { return self && self->busy_ == id; },
                                        [self, selected] { if (self) self->approve(selected); }, true,
                                        [self] { if (self) self->closeDetail(); }));
  card->setObjectName(detailName(selected));
  auto* holder = new QWidget;
  auto* hl = new QVBoxLayout(holder);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->addWidget(card);
  // The stretch keeps the card at its own height at the top of a taller pane.
  hl->addStretch(1);
  return holder;
}

QWidget* TeacherQueueSection::twoPane(const TeacherQueue& queue, const QueueRow& selected) {
  list_ = new LazyListView;
  list_->setChildren(tiles(queue, selected));
  Refreshable::Options ro;
  ro.providers = {RefreshProvider(teacherQueueProvider)};
  ro.child = list_;
  auto* left = new Refreshable(ro);

  auto* scroll = new QScrollArea;
  detail_ = scroll;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(detailCard(selected));
  scroll->viewport()->setAutoFillBackground(false);
  scroll->widget()->setAutoFillBackground(false);  // after setWidget, which turns it on

  auto* panes = new QWidget;
  auto* pl = new QHBoxLayout(panes);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->setSpacing(22);
  // Shares of 3 to 2 after the gap: panes 1022 wide leave 1000, so about 600 for the list and 400
  // for the detail.
  pl->addWidget(left, 3);
  pl->addWidget(scroll, 2);

  auto* outer = new QWidget;
  auto* ol = new QVBoxLayout(outer);
  // Read before setPadding() below overwrites it. The list's side and top padding moves to the
  // outer widget, so that the counts and both panes line up; the list keeps only the bottom part,
  // which scrolls with its tiles.
  const QMarginsF pad = list_->padding();
  ol->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), 0);
  ol->setSpacing(22);
  // No space below here, because the outer layout's spacing of 22 already makes the gap that
  // page() puts into the holder.
  kpi_ = spaced(kpiRow(queue.kpi), 0);
  ol->addWidget(kpi_);
  ol->addWidget(panes, 1);
  list_->setPadding(QMarginsF(0, 0, 0, pad.bottom()));
  return outer;
}

// Without an open pane fadeFrom_ is the new row itself, so its tile appears selected at once. The
// row may belong to a closure of a tile that relayout() replaces, so it is read only before that
// call.
void TeacherQueueSection::select(const QueueRow& row) {
  // The list's tiles fade from the old selection to the new one.
  fadeFrom_ = twoPane_ ? selected_ : std::optional<QString>(row.studentId);
  selected_ = row.studentId;
  // A tile chosen by the keyboard: the tile of the new build keeps the focus.
  handOverTo(QStringLiteral("tileRing:") + row.studentId);
  relayout(true);
  fadeFrom_.reset();
}

void TeacherQueueSection::closeDetail() {
  // Closed by its own button: the focus goes back to the row it was opened from.
  if (selected_) handOverTo(QStringLiteral("queueRow:") + *selected_);
  // Only after the hand-over above, which still needs the id.
  selected_.reset();
  relayout(true);
}

// Reaches the buttons that exist now; those built later ask busy_ themselves through queueRow().
void TeacherQueueSection::showBusy() {
  // Only the pass buttons change: the page, its scroll and its entrances stay.
  if (!content()) return;
  for (AppButton* b : content()->findChildren<AppButton*>()) {
    const QString name = b->objectName();
    if (!name.startsWith(QStringLiteral("approve:"))) continue;
    // 8 is the length of "approve:", so "approve:s1" is compared as "s1". With busy_ empty the
    // mark is cleared on each of these buttons.
    b->setBusy(busy_ && name.mid(8) == *busy_);
  }
}

void TeacherQueueSection::approve(const QueueRow& row) { runDetached(approveStep(row), "step approve"); }

void TeacherQueueSection::toast(const QString& text, QRgb colour) {
  SnackBarHost* host = SnackBarHost::find(this);
  // A window without a host gets one here; with neither a host nor a window the text is dropped.
  if (!host && window()) host = SnackBarHost::install(window());
  if (!host) return;
  // The notice on show goes first, so the newest result does not wait behind an older one.
  host->hideNotice();
  host->showNotice(text, QColor::fromRgba(colour), Qt::white, 4000);
}

// Takes the row by value: the coroutine goes on after the caller has returned, and the closure
// that held the row may be gone by then. After the co_await the section may be gone too, so its
// members are touched only once self has been checked.
QCoro::Task<void> TeacherQueueSection::approveStep(QueueRow row) {
  QPointer<TeacherQueueSection> self(this);
  // The queue is reloaded also when the teacher has left it meanwhile.
  const state::KeptContainer kept = keepContainer();
  // Fetched before the wait and held by shared pointer, so the repository lives until the answer
  // is in.
  const std::shared_ptr<ProgressRepository> repo = container().read(progressRepositoryProvider);
  // A busy pass button lets the focus go; it is given back once the mark clears, and when the reload shows the
  // row done (its button no stop any more) the row itself takes it.
  const AppFocus::Mark pressed = AppFocus::current();
  // Focus is given back only if it was on this row's button at the start; otherwise it is left
  // where it is.
  const bool fromButton = pressed.widget && pressed.widget->objectName() == QStringLiteral("approve:") + row.studentId;
  auto giveBack = [self, pressed, fromButton] {
    if (self && fromButton) FocusHandover::restoreOnceBuilt(self, pressed);
  };
  // The callback writes busy_ before showBusy() reads it, both when the mark is set and when it is
  // cleared.
  BusyGuard busy(this, [id = row.studentId](TeacherQueueSection* page, bool on) {
    if (on) {
      page->busy_ = id;
    } else {
      page->busy_.reset();
    }
    page->showBusy();
  });
  try {
    QCoro::Task<std::optional<ProgressStats>> call = repo->approve(row.stepId, row.studentId);
    const std::optional<ProgressStats> stats = co_await std::move(call);
    if (self) {
      AppHaptics::lightImpact();
      toast(approvedToastText(row, stats), AppColors::success);
      // Released before giveBack(), because a button that is still busy does not hold the focus.
      busy.release();
      giveBack();
    }
    // Outside the check on self and through the kept container, so it also works once the section
    // is gone.
    kept.invalidate(teacherQueueProvider);
  } catch (...) {
    // Has to run inside this handler: catch (...) gives the exception no name, so it can be
    // examined only while it is being handled.
    const ActionFailure f = actionFailure();
    // Approved but unreadable: the queue shows what the server holds.
    if (f.mayBeDone()) kept.invalidate(teacherQueueProvider);
    // What follows needs the widget; the reload above does not, so it comes first.
    if (!self) co_return;
    AppHaptics::heavyImpact();
    toast(f.text, AppColors::danger);
    busy.release();
    giveBack();
  }
}
