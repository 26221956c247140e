/*
 * Builds the student's percent page from two separately watched states. FoizSection follows the
 * progress and shows one of four forms: an error, a placeholder, a single column or two panes; it
 * swaps the whole content when data arrives or the form changes. The rating card inside it follows
 * the scope, the connectivity and the rating by itself, so it rebuilds without the rest. The plain
 * functions near the end turn models into ready texts and choices, and the widgets only lay these
 * out.
 */
#include "screens/student/foiz_section.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "core/connectivity_service.h"
#include "core/progress_repository.h"
#include "screens/student/student_notifications.h"
#include "screens/student/tab_parts.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_responsive.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/kit_accessible.h"
#include "widgets/layout_rows.h"
#include "widgets/lazy_list.h"
#include "widgets/learner.h"
#include "widgets/money_widgets.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/refreshable.h"

namespace {

constexpr int kGap = 18;

QColor rgba(QRgb c) { return QColor::fromRgba(c); }


// Gives the owner, or a new widget, an empty vertical layout without margins or spacing. The gaps
// are added by hand, so each can differ.
QWidget* column(QWidget* owner = nullptr) {
  auto* w = owner ? owner : new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return w;
}

// The cast is unchecked: pass only widgets whose layout is a QVBoxLayout, such as those from
// column().
QVBoxLayout* vbox(QWidget* w) { return static_cast<QVBoxLayout*>(w->layout()); }

// The violet hero: the percent display, or "Hisob hali boshlanmagan".
class FoizCard : public BrandHeroCard {
 public:
  explicit FoizCard(const std::optional<ProgressStats>& stats) {
    setObjectName(QStringLiteral("foizCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(22, 26, 22, 26);
    col->setSpacing(0);
    // Missing stats are not the same as 0 percent: without them a sentence takes the place of the
    // figure.
    if (stats) {
      auto* d = new FoizDisplay(stats->percent, int(stats->approvedSteps), int(stats->daysSinceEnroll));
      d->setObjectName(QStringLiteral("foizDisplay"));
      col->addWidget(d, 0, Qt::AlignHCenter);
    } else {
      // The first byte is the alpha: 0xD9 is 217 of 255, so the heading is white at about 85
      // percent.
      auto* head = new AppText(QStringLiteral("MENING FOIZIM"), tabText(12, 800, 0xD9FFFFFF));
      head->setAlignment(Qt::AlignHCenter);
      KitAccessible::heading(head);  // as the display's own heading reads
      col->addWidget(head);
      col->addSpacing(14);
      auto* none = new AppText(QStringLiteral("Hisob hali boshlanmagan"), tabText(16, 800, AppColors::white).display());
      none->setObjectName(QStringLiteral("foizNone"));
      none->setAlignment(Qt::AlignHCenter);
      col->addWidget(none);
    }
  }
};

QWidget* examGateCard(const ExamGateLook& look) {
  auto* body = column();
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new StatusChip(look.chip), 0, Qt::AlignVCenter);
  // The stretch takes up the free width and pushes the step text to the right edge.
  row->addStretch(1);
  auto* step = new AppText(look.stepText, tabText(12.5, 800, AppColors::faintText, true));
  step->setObjectName(QStringLiteral("gateStep"));
  row->addWidget(step, 0, Qt::AlignVCenter);
  vbox(body)->addLayout(row);
  vbox(body)->addSpacing(10);
  auto* title = new AppText(look.title, tabText(17, 800, AppColors::ink).display());
  title->setObjectName(QStringLiteral("gateTitle"));
  vbox(body)->addWidget(title);
  // examGateLook fills this in only for a locked exam, so for one that is merely due the card ends
  // with the title.
  if (look.retake) {
    vbox(body)->addSpacing(6);
    auto* r = new AppText(*look.retake, tabText(13, 700, AppColors::mutedText));
    r->setObjectName(QStringLiteral("gateRetake"));
    vbox(body)->addWidget(r);
  }
  PanelCard::Options o;
  o.child = body;
  auto* card = new PanelCard(o);
  card->setObjectName(QStringLiteral("examGateCard"));
  return card;
}

// An 8-px rounded bar filled to a share.
class PhaseBar : public QWidget {
 public:
  explicit PhaseBar(double fill) : fill_(fill) {
    setObjectName(QStringLiteral("phaseBar"));
    setFixedHeight(8);
  }
  double fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(AppColors::brandTint));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    // At zero only the track is drawn.
    if (fill_ <= 0) return;
    p.setBrush(rgba(AppColors::brand));
    // The fill is a share from 0 to 1: 0.4 of a 300 px bar is 120 px. Above 1 the bar would run
    // past the widget and lose its rounded end.
    p.drawRoundedRect(QRectF(0, 0, width() * fill_, height()), 4, 4);
  }

 private:
  double fill_;
};

QWidget* phaseCard(const MyProgress& progress) {
  auto* body = column();
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  auto* t = new AppText(progress.phase.title, tabText(14, 800, AppColors::ink));
  t->setObjectName(QStringLiteral("phaseTitle"));
  row->addWidget(t, 1);
  auto* l = new AppText(progress.phase.label, tabText(13, 700, AppColors::brand, true));
  l->setObjectName(QStringLiteral("phaseLabel"));
  row->addWidget(l, 0, Qt::AlignVCenter);
  vbox(body)->addLayout(row);
  vbox(body)->addSpacing(10);
  vbox(body)->addWidget(new PhaseBar(phaseFill(progress.phase.percent)));
  // An empty path adds nothing, and the card ends with the bar.
  for (const QString& line : phasePathLines(progress.phasePath)) {
    vbox(body)->addSpacing(8);
    auto* a = new AppText(line, tabText(12.5, 600, AppColors::mutedText));
    a->setObjectName(QStringLiteral("phaseLine"));
    vbox(body)->addWidget(a);
  }
  PanelCard::Options o;
  o.title = QStringLiteral("Bosqich yo'li");
  o.child = body;
  auto* card = new PanelCard(o);
  card->setObjectName(QStringLiteral("phaseCard"));
  return card;
}

// One rating row; the own row on a lilac fill, the others over a thin line.
class RatingRowView : public QWidget {
 public:
  explicit RatingRowView(const RatingRow& r) : me_(r.isMe) {
    setObjectName(r.isMe ? QStringLiteral("ratingMe") : QStringLiteral("ratingRow"));
    auto* l = new QHBoxLayout(this);
    // The own row gets 10 px at the sides so its text stands inside the lilac fill; the others run
    // to the card's content edge.
    l->setContentsMargins(me_ ? 10 : 0, 8, me_ ? 10 : 0, 8);
    l->setSpacing(10);
    auto* pos = new AppText(r.positionLabel, tabText(13, 800, r.position == 1 ? AppColors::accent : AppColors::faintText, true));
    pos->setObjectName(QStringLiteral("ratingPosition"));
    pos->setMaxLines(1);
    // A minimum rather than a fixed width: short positions line up, and a longer label may still
    // widen the column.
    pos->setMinimumWidth(22);
    l->addWidget(pos, 0, Qt::AlignVCenter);
    l->addWidget(new InitialsAvatar(r.fullName, 32), 0, Qt::AlignVCenter);
    auto* names = column();
    auto* n = new AppText(r.displayName, tabText(13.5, 800, AppColors::ink));
    n->setObjectName(QStringLiteral("ratingName"));
    n->setMaxLines(1);
    vbox(names)->addWidget(n);
    auto* sub = new AppText(r.subLabel, tabText(11.5, 600, AppColors::mutedText));
    sub->setMaxLines(1);
    vbox(names)->addWidget(sub);
    l->addWidget(names, 1);
    // The colour follows the red-list flag, not the size of the percent.
    auto* pct = new AppText(r.percentLabel, tabText(13.5, 800, r.isRedList ? AppColors::danger : AppColors::success, true));
    pct->setObjectName(QStringLiteral("ratingPercent"));
    l->addWidget(pct, 0, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (me_) {
      p.setPen(Qt::NoPen);
      p.setBrush(rgba(AppColors::brandTint));
      p.drawRoundedRect(QRectF(rect()), 12, 12);
    } else {
      p.fillRect(QRectF(0, height() - 1, width(), 1), rgba(AppColors::line));
    }
  }

 private:
  bool me_;
};

class Divider : public QWidget {
 public:
  Divider() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), rgba(AppColors::line)); }
};

// Title and pills spread apart on one line; the pills go under the title,
// 10 below it, when the line has no room for both.
class SpreadWrap : public QWidget {
 public:
  // There is no layout inside: this widget takes over both children and places them itself in
  // resizeEvent.
  SpreadWrap(QWidget* start, QWidget* end) : start_(start), end_(end) {
    setObjectName(QStringLiteral("ratingHeader"));
    start_->setParent(this);
    end_->setParent(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  bool wrapped() const { return wrapsAt(width()); }
  bool hasHeightForWidth() const override { return true; }
  // Uses the same test as resizeEvent, so the height asked for fits the placing. With a title of
  // 80 by 22 and pills of 200 by 48 the line needs 290: at a width of 300 the height is 48, at 280
  // it is 22 + 10 + 48 = 80.
  int heightForWidth(int w) const override {
    const int a = start_->sizeHint().height(), b = end_->sizeHint().height();
    return wrapsAt(w) ? a + kGap + b : std::max(a, b);
  }
  QSize sizeHint() const override {
    const QSize a = start_->sizeHint(), b = end_->sizeHint();
    return {a.width() + kGap + b.width(), std::max(a.height(), b.height())};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize a = start_->sizeHint(), b = end_->sizeHint();
    if (wrapsAt(width())) {
      // On lines of their own the two start at the left, and one wider than the widget is cut down
      // to its width.
      start_->setGeometry(0, 0, std::min(width(), a.width()), a.height());
      end_->setGeometry(0, a.height() + kGap, std::min(width(), b.width()), b.height());
    } else {
      const int h = std::max(a.height(), b.height());
      // On one line both are centred in the taller height: a title 22 high beside pills 48 high
      // starts at 13.
      start_->setGeometry(0, (h - a.height()) / 2, a.width(), a.height());
      end_->setGeometry(width() - b.width(), (h - b.height()) / 2, b.width(), b.height());
    }
  }

 private:
  // Hides the page-wide kGap of 18 inside this class.
  static constexpr int kGap = 10;
  // An exact fit still counts as one line.
  bool wrapsAt(int w) const { return start_->sizeHint().width() + kGap + end_->sizeHint().width() > w; }
  QWidget* start_;
  QWidget* end_;
};

// The rating card: its scope pills and the rating of that scope. Only this
// card follows the rating, so a scope change leaves the other cards be.
class RatingCard : public state::ConsumerWidget {
 public:
  RatingCard() {
    setObjectName(QStringLiteral("ratingCard"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
  }

 protected:
  void build() override {
    const RatingScope scope = watch(ratingScopeProvider);
    const NetState net = watch(connectivityProvider);
    const state::AsyncValue<RatingBoard> v = watch(ratingProvider);
    // A pull keeps what is shown until it answers; a new scope or a change of
    // connectivity (both watched by the rating) shows the placeholder.
    const bool same = scope == shownScope_ && net == shownNet_;
    // While a pull reloads the same scope under the same connectivity, the finished card stays.
    // After a scope change nothing settled is shown yet, so further loading builds draw the
    // placeholder again.
    if (v.isLoading() && card_ && same && shownSettled_) return;
    const bool loading = v.isLoading() && (!same || !shownSettled_);
    // Recorded only past the early return, so these fields describe the card on screen and not a
    // build that was skipped.
    shownScope_ = scope;
    shownNet_ = net;
    shownSettled_ = !loading;
    QPointer<RatingCard> self(this);
    auto* pills = new QWidget;
    pills->setObjectName(QStringLiteral("scopePills"));
    auto* pl = new QHBoxLayout(pills);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);  // the rings' margins keep the pills apart
    for (const auto& [s, label] : {std::pair{RatingScope::branch, QStringLiteral("Filialim")},
                                   std::pair{RatingScope::network, QStringLiteral("Butun tarmoq")}}) {
      const RatingScope pick = s;
      // A pill only sets the scope. The card watches it, so the rebuild that follows moves the
      // highlight and drops the old rating. The press area and the focus ring share this action,
      // so both ways of activating do the same.
      auto choose = [self, pick] {
        if (self) self->read(ratingScopeProvider.notifier()).setState(pick);
      };
      const bool on = s == scope;
      // The pill gives up the ring's margin on both sides, so pill and ring come to 48 together.
      auto* pill = new LabelPill(label, tabText(11.5, 800, on ? AppColors::white : AppColors::mutedText),
                                 on ? AppColors::brand : AppColors::brandWash, 48 - 2 * AppFocus::margin, 14);
      auto* press = new PressScale(pill, choose, 0.96);
      auto* ring = new FocusRing(press);
      ring->setObjectName(QStringLiteral("scopePill:") + label);
      ring->setBorderRadius(24);
      ring->setSemanticLabel(label);
      ring->setOnActivate(choose);
      AppA11y::markButton(ring, label);
      AppA11y::setSelected(ring, s == scope);
      pl->addWidget(ring);
    }

    auto* body = column();
    body->setObjectName(QStringLiteral("ratingBody"));
    // The error is tested before the value, so a state that carries both shows the error.
    if (loading || (!v.hasValue() && !v.hasError())) {
      vbox(body)->addWidget(new SkeletonParagraph(4));
    } else if (v.hasError()) {
      vbox(body)->addWidget(StateView::error(v.errorText(), [self] {
        if (self) self->container().invalidate(ratingProvider);
      }));
    } else if (!v.hasValue()) {
      vbox(body)->addWidget(new SkeletonParagraph(4));
    } else {
      const RatingListLook look = ratingListLook(v.value());
      if (look.empty) {
        vbox(body)->addWidget(StateView::empty(AppIcons::trophy, QStringLiteral("Reyting hali bo'sh")));
      } else {
        for (const RatingRow& r : look.rows) vbox(body)->addWidget(new RatingRowView(r));
        // Set only when the student is outside the listed rows; a student among them is already
        // highlighted there and is not repeated.
        if (look.meAfterDivider) {
          vbox(body)->addSpacing(6);
          auto* d = new Divider;
          d->setObjectName(QStringLiteral("ratingDivider"));
          vbox(body)->addWidget(d);
          vbox(body)->addSpacing(6);
          vbox(body)->addWidget(new RatingRowView(*look.meAfterDivider));
        }
        if (look.note) {
          vbox(body)->addSpacing(6);
          auto* n = new AppText(*look.note, tabText(11.5, 600, AppColors::faintText));
          n->setObjectName(QStringLiteral("ratingNote"));
          n->setAlignment(Qt::AlignRight);
          vbox(body)->addWidget(n);
        }
      }
    }
    auto* title = new AppText(QStringLiteral("Reyting"), tabText(16, 800, AppColors::ink).display());
    auto* inner = column();
    // Remembered so that resizeEvent can tell when the header needs its other form.
    shownCompact_ = AppContext::of(this).isCompact();
    if (shownCompact_) vbox(inner)->addWidget(new HeaderRow(title, pills));
    else vbox(inner)->addWidget(new SpreadWrap(title, pills));
    vbox(inner)->addSpacing(14);
    vbox(inner)->addWidget(body);
    PanelCard::Options o;
    o.child = inner;
    auto* card = new PanelCard(o);
    swapTabContent(static_cast<QVBoxLayout*>(layout()), card_, card);
    updateGeometry();
  }

 private:
  QPointer<QWidget> card_;
  // Asks for a rebuild only when the window class flips, not at each step of a resize, and not
  // before the first card exists.
  void resizeEvent(QResizeEvent* e) override {
    state::ConsumerWidget::resizeEvent(e);
    // The header's form follows the window class.
    if (card_ && AppContext::of(this).isCompact() != shownCompact_) markNeedsBuild();
  }

  RatingScope shownScope_ = RatingScope::branch;
  bool shownCompact_ = false;
  NetState shownNet_ = NetState::online;
  // Starts false because the initial scope and connectivity may equal the real ones; without it
  // the first load could pass for a pull of a card already shown.
  bool shownSettled_ = false;
};

// Repeats the outline of the data page, with the same padding, a violet hero and a card one gap
// below, so little moves when the progress arrives.
QWidget* foizSkeleton(const QWidget* page) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  const QMarginsF pad = appPadding(page, false);
  l->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), 0);
  l->setSpacing(0);
  auto* hero = new QWidget;
  hero->setObjectName(QStringLiteral("foizSkeletonHero"));
  hero->setFixedHeight(210);
  // A plain child widget does not paint its palette colour by itself; without this the hero would
  // stay transparent.
  hero->setAutoFillBackground(true);
  QPalette pal = hero->palette();
  pal.setColor(QPalette::Window, rgba(AppColors::brand));
  hero->setPalette(pal);
  auto* hl = new QVBoxLayout(hero);
  Skeleton::Options bar;
  bar.width = 120;
  bar.height = 40;
  bar.onDark = true;
  hl->addWidget(new Skeleton(bar), 0, Qt::AlignCenter);
  l->addWidget(hero);
  l->addSpacing(kGap);
  PanelCard::Options o;
  o.child = new SkeletonParagraph(4);
  l->addWidget(new PanelCard(o));
  l->addStretch(1);
  return w;
}

}  // namespace

// No result means that no exam is required, and the page leaves the card out. The lock is looked
// at only after that, so it has no effect by itself.
std::optional<ExamGateLook> examGateLook(const ExamGateInfo& g) {
  if (!g.examTalab) return std::nullopt;
  ExamGateLook look;
  look.chip = g.examQulfi ? StatusChipKind::examQulfi : StatusChipKind::examTalab;
  // A checkpoint that is due comes before the next one. If 20 is due the step reads "20-qadam"; if
  // none is due and the next is 30, "30-qadam".
  look.checkpoint = g.checkpointDue.value_or(g.nextCheckpoint);
  look.stepText = QString::number(look.checkpoint) + QStringLiteral("-qadam");
  look.title = g.examQulfi ? QStringLiteral("EXAM dan yiqilgansiz") : look.stepText + QStringLiteral(" EXAM kerak");
  if (g.examQulfi) {
    // Today beats any label. Otherwise a label L gives "Qayta: ertaga (L)", and without one the
    // plain sentence for tomorrow is used.
    if (g.retakeAvailableToday) look.retake = QStringLiteral("Qayta topshirish: bugun");
    else if (g.retakeLabel) look.retake = QStringLiteral("Qayta: ertaga (") + *g.retakeLabel + QStringLiteral(")");
    else look.retake = QStringLiteral("Qayta topshirish: ertaga");
  }
  return look;
}

RatingListLook ratingListLook(const RatingBoard& board) {
  RatingListLook look;
  look.empty = board.items.isEmpty();
  // An empty board stops here, so neither the own row nor the note is passed on.
  if (look.empty) return look;
  look.rows = board.items;
  // The own row goes below the divider only when it is outside the top. With inTop set it is
  // expected among the items, and adding it would show it twice.
  if (board.me && !board.inTop) look.meAfterDivider = board.me;
  look.note = board.note;
  return look;
}


// The current phase is left out, as the card already shows a phase with its title and bar. The
// order of the path is kept.
QStringList phasePathLines(const QList<ProgressPhase>& path) {
  QStringList out;
  for (const ProgressPhase& ph : path)
    if (!ph.isCurrent) out << ph.title + QStringLiteral(": ") + ph.startsLabel.value_or(QString());
  return out;
}

// The limit belongs to two panes: 840 gives two, 839 one. It is the tab's width that counts, not
// the window's.
bool foizTwoPane(double tabWidth) { return tabWidth >= 840; }

FoizSection::FoizSection(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("FoizSection"));
  lay_ = new QVBoxLayout(this);
  lay_->setContentsMargins(0, 0, 0, 0);
}

FoizSection::~FoizSection() = default;

void FoizSection::build() {
  const state::AsyncValue<MyProgress> v = watch(myProgressProvider);
  // A reload keeps the shown cards until its answer comes.
  if (v.isRefreshing() && progress_.hasValue() && content_) return;
  // Forced, because new data can have the same form as the old and would otherwise not be drawn.
  progress_ = v;
  relayout(true);
}

void FoizSection::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  // Before the first build progress_ holds nothing worth laying out. Later resizes are not forced
  // and mostly end at the form comparison.
  if (buildCount() > 0) relayout(false);
}

void FoizSection::relayout(bool force) {
  QString form;
  // An error is tested first, so it replaces the cards even if an older value came with it.
  if (progress_.hasError()) form = QStringLiteral("error");
  else if (!progress_.hasValue()) form = QStringLiteral("skeleton");
  else form = foizTwoPane(width()) ? QStringLiteral("twoPane") : QStringLiteral("column");
  // Keeps the widgets while the form stays: going from 900 to 950 changes nothing, from 900 to 700
  // swaps two panes for the column.
  if (!force && form == shown_) return;
  shown_ = form;
  QPointer<FoizSection> self(this);
  QWidget* next = nullptr;
  if (form == QLatin1String("error")) {
    next = StateView::error(progress_.errorText(), [self] {
      if (self) self->container().invalidate(myProgressProvider);
    });
  } else if (form == QLatin1String("skeleton")) {
    next = foizSkeleton(this);
  } else {
    next = dataPage(progress_.value(), form == QLatin1String("twoPane"));
  }
  swapTabContent(lay_, content_, next);
}

// Builds the whole page anew from one progress value. The order is hero, banner, exam gate, phases
// and rating; the banner needs stats and the gate an exam requirement.
QWidget* FoizSection::dataPage(const MyProgress& p, bool twoPane) {
  auto fade = [](QWidget* w, int i) {
    // The first card rises 10 without delay, the later ones 8 with a growing delay. The numbers
    // belong to the places, so a missing banner or gate does not change the timing of the cards
    // below.
    return new FadeUp(w, i == 0 ? std::chrono::milliseconds(0) : FadeUp::stagger(i), i == 0 ? 10 : 8);
  };
  auto* primary = column();
  primary->setObjectName(QStringLiteral("foizPrimary"));
  auto* hero = new HeroWithNotificationBell(new FoizCard(p.stats));
  vbox(primary)->addWidget(fade(hero, 0));
  vbox(primary)->addSpacing(kGap);
  if (p.stats) {
    auto* banner = new FoizBanner(p.stats->isRedList);
    banner->setObjectName(QStringLiteral("foizBanner"));
    vbox(primary)->addWidget(fade(banner, 1));
  }
  vbox(primary)->addSpacing(kGap);
  if (const auto gate = examGateLook(p.exam)) {
    vbox(primary)->addWidget(fade(examGateCard(*gate), 2));
    vbox(primary)->addSpacing(kGap);
  }
  vbox(primary)->addWidget(fade(phaseCard(p), 3));
  // Made before the form is chosen, as it goes either beside the other cards or below them. The
  // chosen scope lives in its provider and not in this card, so a rebuilt page reads it again.
  QWidget* rating = fade(new RatingCard, 4);
  QWidget* whole = nullptr;
  if (twoPane) {
    whole = new AppTwoPane(primary, rating, 22);
  } else {
    vbox(primary)->addSpacing(kGap);
    vbox(primary)->addWidget(rating);
    whole = primary;
  }
  // The page is handed to the list as a single item, so all its cards scroll together.
  auto* list = new LazyListView({LazyItem::adopt(whole)}, appPadding(this, false));
  list->setObjectName(QStringLiteral("foizList"));
  Refreshable::Options ro;
  // A pull reloads both states, although only the progress is watched here; the rating card picks
  // up its own answer.
  ro.providers = {RefreshProvider(myProgressProvider), RefreshProvider(ratingProvider)};
  ro.child = list;
  return new Refreshable(ro);
}
