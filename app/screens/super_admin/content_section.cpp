/*
 * Lets an administrator look through the learning steps and fill them in: phase cards on top, tabs
 * for the state, then a table of steps with a pager. build() stores the watched summary, filter
 * and page, and relist() turns them into list items. Cards, tabs and pager do not change the list
 * themselves; they write to stepFilterProvider, and the change comes back through build(). Opening
 * a step hides the list and puts a StepForm in its place, and closeForm() brings the list back, so
 * one of the two is on show at a time.
 */
#include "screens/super_admin/content_section.h"

#include <QtGui/QPainter>
#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/admin_providers.h"
#include "screens/super_admin/admin_shared.h"
#include "screens/super_admin/step_form.h"
#include "theme/app_colors.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_responsive.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/focus_handover.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"

namespace {

using namespace content_rules;

constexpr char16_t kBookIcon = 0xea19;  // Material "menu_book"
// The upper bound for nextEmptyStep() when no summary gives a usable total.
constexpr qint64 kLastStep = 2000;

// With tabular set the digits share one width, so numbers keep their place when their value
// changes.
AppTextStyle textStyle(double size, int weight, QColor color, bool tabular = false) {
  AppTextStyle s;
  s.family = AppFamily::manrope;
  s.size = size;
  s.weight = weight;
  s.lineHeight = 1.3;
  s.color = color;
  s.tabular = tabular;
  return s;
}

QWidget* gap(int h) {
  auto* w = new QWidget;
  w->setFixedHeight(h);
  return w;
}

// One phase: title and range in the phase colour, the label at its right,
// the progress bar and the drafts line.
class PhaseCardFace : public PlacedBox {
 public:
  // The texts are children of the card and go with it. draft_ stays null when there are no drafts,
  // and place() then leaves out both the line and its gap.
  PhaseCardFace(const PhaseCard& phase, bool selected) : phase_(phase), selected_(selected) {
    setObjectName(QStringLiteral("phase:") + phase.code);
    const QColor colour = phaseColor(phase.code);
    // A title "Sat" with the range 1 to 50 reads "SAT · 1–50". The arg() calls bind to the literal
    // before the title is joined on, so a percent sign in the title is not taken for a
    // placeholder.
    head_ = new AppText(phase.title.toUpper() + QStringLiteral(" · %1–%2").arg(phase.from).arg(phase.to),
                        textStyle(12, 800, colour), this);
    head_->setMaxLines(1);
    label_ = new AppText(phase.label, textStyle(11.5, 600, QColor::fromRgba(AppColors::mutedText), true), this);
    label_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    if (phase.draft > 0)
      draft_ = new AppText(QStringLiteral("%1 ta qoralama").arg(phase.draft),
                           textStyle(11.5, 600, QColor::fromRgba(AppColors::faintText)), this);
    setCursor(Qt::PointingHandCursor);
  }
  bool selected() const { return selected_; }
  // The height comes from the same place() arithmetic as the real layout, so the hint cannot drift
  // from it.
  QSize sizeHint() const override { return {300, heightForWidth(300)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = phaseColor(phase_.code);
    const double bw = selected_ ? 2 : 1;
    // The pen is centred on the outline, so the rectangle is drawn in by half its width: 1 px for
    // the selected card's 2-px border. Otherwise the outer half would be clipped at the widget's
    // edge.
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(selected_ ? colour : QColor::fromRgba(AppColors::line), bw));
    p.setBrush(QColor::fromRgba(AppColors::white));
    p.drawRoundedRect(r, 14, 14);
    // bar_ is the top that the last applied place() worked out; the track spans the same 16-px
    // margins as the texts.
    const QRectF track(16, bar_, width() - 32, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFF1EDFA));
    p.drawRoundedRect(track, 4, 4);
    const double fill = phaseFill(phase_.percent);
    if (fill > 0) {
      p.setBrush(colour);
      // Started progress is at least 8 px wide, which is the bar's height and leaves room for both
      // rounded ends. On a track of 268 a fill of 0.01 would be under 3 px. A fill of zero draws
      // nothing.
      p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(8.0, track.width() * fill), 8), 4, 4);
    }
  }

 private:
  // Returns the height for the width w, and moves the children only when apply is true. With texts
  // 16 high the card is 16 + 16 + 10 + 8 + 16 = 66, and a drafts line of 15 adds 8 + 15 for 89.
  int place(int w, bool apply) const override {
    const int inner = std::max(0, w - 32);
    // The label gets its measured width, rounded up with 2 px to spare, but no more than half the
    // inner width, so the title keeps room. At w = 300 the inner width is 268 and the label stops
    // at 134.
    const int labelW = std::min(inner / 2, int(std::ceil(AppText::measure(phase_.label, label_->style(),
                                                                         AppContext::of(this).textScale))) + 2);
    const int headW = std::max(0, inner - labelW - 10);
    const int hh = std::max(head_->heightForWidth(headW), label_->heightForWidth(labelW));
    int y = 16;
    if (apply) {
      head_->setGeometry(16, y, headW, head_->heightForWidth(headW));
      label_->setGeometry(w - 16 - labelW, y, labelW, label_->heightForWidth(labelW));
    }
    y += hh + 10;
    // place() is const, but painting needs this position. It is stored only when applying, so
    // measuring for another width does not move the bar on screen.
    if (apply) const_cast<PhaseCardFace*>(this)->bar_ = y;
    y += 8;
    if (draft_) {
      y += 8;
      const int dh = draft_->heightForWidth(inner);
      if (apply) draft_->setGeometry(16, y, inner, dh);
      y += dh;
    }
    // The 16 is the bottom margin, matching the top.
    return y + 16;
  }

  PhaseCard phase_;
  bool selected_;
  AppText* head_;
  AppText* label_;
  AppText* draft_ = nullptr;
  int bar_ = 0;
};

// The phase cards in rows of phaseColumns, 14 apart.
class PhaseCards : public PlacedBox {
 public:
  PhaseCards(const ContentSummary& summary, const std::optional<QString>& selected,
             std::function<void(std::optional<QString>)> onPhase) {
    setObjectName(QStringLiteral("PhaseCards"));
    for (const PhaseCard& phase : summary.phases) {
      // The selection is fixed when the cards are built. relist() includes the phase in its
      // comparison, so choosing another phase builds new cards.
      const bool on = selected && *selected == phase.code;
      auto* face = new PhaseCardFace(phase, on);
      const QString code = phase.code;
      auto* press = new PressScale(face, [onPhase, on, code] {
        // A tap on the selected card sends nullopt and so lifts the phase filter; a tap on another
        // card sends its code. The code is copied because the loop's reference ends with the
        // constructor.
        onPhase(on ? std::nullopt : std::optional<QString>(code));
      }, 0.96, this);
      press->setCursor(Qt::PointingHandCursor);
      cards_.push_back(press);
    }
  }
  QSize sizeHint() const override { return {900, heightForWidth(900)}; }

 protected:
  int place(int width, bool apply) const override {
    // Without cards the return at the end would give -14.
    if (cards_.empty()) return 0;
    const int n = phaseColumns(AppContext::of(this), width);
    // The gaps are taken off before dividing: 900 in three columns leaves 872, or 290.67 each. The
    // fraction is kept for the left edges, which fall at 0, 305 and 609, so rounding does not add
    // up along the row.
    const double cw = (width - (n - 1) * 14.0) / n;
    int y = 0;
    for (size_t row = 0; row < cards_.size(); row += size_t(n)) {
      int rowH = 0;
      // The tallest card sets the height of its row, and the others are stretched to it, so a card
      // without a drafts line ends level with its neighbours.
      for (size_t i = row; i < std::min(cards_.size(), row + size_t(n)); ++i) rowH = std::max(rowH, heightOf(cards_[i], int(cw)));
      for (size_t i = row; i < std::min(cards_.size(), row + size_t(n)); ++i)
        if (apply) cards_[i]->setGeometry(int(std::lround((i - row) * (cw + 14))), y, int(cw), rowH);
      y += rowH + 14;
    }
    // The loop adds a gap after each row, and the one after the last is taken off again: rows of
    // 89 and 66 give 169.
    return y - 14;
  }

 private:
  std::vector<QWidget*> cards_;
};

// Page and callback are captured by value because the block is built later, when the list asks for
// it.
std::shared_ptr<LazyBlock> stepTable(const StepPage& page, std::function<void(qint64)> onOpen) {
  return std::make_shared<LazyBlockBuilder>([page, onOpen]() -> std::shared_ptr<const LazyBlock> {
    // An empty page, for example under a filter that matches nothing, shows a message in the card
    // in place of the table.
    if (page.items.isEmpty())
      return std::make_shared<TableCard>(std::nullopt, LazyItem::widget([] {
        return static_cast<QWidget*>(StateView::empty(kBookIcon, QStringLiteral("Qadam topilmadi")));
      }));
    std::vector<AppColumn> columns{
        {QStringLiteral("QADAM"), 9},           {QStringLiteral("VIDEO"), 10},
        {QStringLiteral("LUG'AT"), 10},         {QStringLiteral("EXAM SAVOLLARI"), 12},
        {QStringLiteral("MAXSUS"), 11},         {QStringLiteral("HOLAT"), 10, Qt::AlignRight},
    };
    std::vector<AppDataRow> rows;
    for (const StepRow& r : page.items) {
      AppDataRow dr;
      dr.cells.push_back([r](const CellContext&) -> QWidget* {
        AppTextStyle s = textStyle(13.5, 700, QColor::fromRgba(AppColors::ink));
        s.family = AppFamily::sora;
        return new AppText(r.label, s);
      });
      dr.cells.push_back([r](const CellContext&) -> QWidget* {
        // A step without a video stands out in the danger colour; a count other than zero is shown
        // as success.
        return new AdminCell(r.videoLabel, QColor::fromRgba(r.videoCount != 0 ? AppColors::success : AppColors::danger), 700);
      });
      dr.cells.push_back([r](const CellContext&) -> QWidget* {
        return new AdminCell(r.vocabularyLabel, QColor::fromRgba(AppColors::mutedText), 600);
      });
      dr.cells.push_back([r](const CellContext&) -> QWidget* {
        return new AdminCell(r.questionsLabel, QColor::fromRgba(AppColors::mutedText), 600);
      });
      dr.cells.push_back([r](const CellContext&) -> QWidget* { return new SpecialChip(r.special); });
      dr.cells.push_back([r](const CellContext&) -> QWidget* {
        auto* holder = new QWidget;
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        // The stretch pushes the chip to the right under its heading and lets it keep its own
        // width instead of filling the cell.
        l->addStretch();
        l->addWidget(new ContentStateChip(r.state, r.stateLabel), 0, Qt::AlignRight | Qt::AlignVCenter);
        return holder;
      });
      const qint64 id = r.stepId;
      dr.onTap = [onOpen, id] { onOpen(id); };
      // A step that has not been entered yet is dimmed but can still be tapped, and the tap opens
      // the form for its id.
      dr.dimmed = !r.exists;
      dr.stillCells = true;
      rows.push_back(std::move(dr));
    }
    return std::make_shared<TableCard>(std::nullopt, LazyItem(std::make_shared<AppDataTable>(columns, rows, 760)),
                                       page.note, TableNoteTone::neutral);
  });
}

}  // namespace

namespace content_rules {

// Prefers a real gap: the first step on the loaded page that does not exist. If there is none, or
// no page, it estimates from the summary, and without a summary it answers 1. Both pointers may be
// null.
qint64 nextEmptyStep(const StepPage* page, const ContentSummary* summary) {
  if (page)
    for (const StepRow& r : page->items)
      if (!r.exists) return r.stepId;
  // A total below 1 is not used as the bound, since std::clamp needs its upper limit to be no less
  // than its lower one.
  const qint64 upper = summary && summary->totalSteps >= 1 ? summary->totalSteps : kLastStep;
  // Takes the entered steps to be numbered without gaps: 12 published and 3 drafts give step 16.
  // With a total of 15 the clamp brings that back to 15.
  const qint64 next = summary ? summary->published + summary->draft + 1 : 1;
  return std::clamp<qint64>(next, 1, upper);
}

QColor phaseColor(const QString& code) {
  if (code == QLatin1String("IELTS")) return QColor::fromRgba(0xFFD96D0A);
  if (code == QLatin1String("SAT")) return QColor::fromRgba(0xFF2E90FA);
  return QColor::fromRgba(0xFF5B0EC7);  // FOUNDATION and any other code
}


// Three columns or one, never two; the limit of 760 is scaled by the context before the width is
// compared with it.
int phaseColumns(const AppContextData& ctx, double width) { return width >= scaledWidth(ctx, 760) ? 3 : 1; }

}  // namespace content_rules

ContentSection::ContentSection(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("ContentSection"));
  AppButton::Options o;
  o.label = QStringLiteral("Qadam kiritish");
  o.icon = AppIcons::add;
  o.onPressed = [this] { openNextEmpty(); };
  // The button row and the tabs are made once here and adopted by the list in relist(), so they
  // are the same widgets after the items around them are replaced.
  add_ = new AppButton(o);
  addRow_ = new FormFooter(add_);
  tabs_ = new SegmentedTabs(
      {{QVariant(), QStringLiteral("Hammasi")},
       {QStringLiteral("TAYYOR"), QStringLiteral("Tayyor")},
       {QStringLiteral("KUTILMOQDA"), QStringLiteral("Kutilmoqda")},
       {QStringLiteral("KIRITILMAGAN"), QStringLiteral("Kiritilmagan")}},
      QVariant(), [this](const QVariant& v) {
        // The "Hammasi" tab carries an invalid QVariant, which becomes nullopt, meaning no filter
        // by state.
        container().read(stepFilterProvider.notifier())
            .stateFilter(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
      });
  list_ = new LazyListView;
  Refreshable::Options ro;
  // A refresh reloads the cards and the table together, as both change when a step is saved.
  ro.providers = {RefreshProvider(contentSummaryProvider), RefreshProvider(stepPageProvider)};
  ro.child = list_;
  refresh_ = new Refreshable(ro, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
}

void ContentSection::build() {
  summary_ = watch(contentSummaryProvider);
  filter_ = watch(stepFilterProvider);
  page_ = watch(stepPageProvider);
  // The tabs follow the stored filter, so they also show a change that was not made by tapping
  // them. No state maps back to the invalid QVariant of "Hammasi".
  tabs_->setValue(filter_.state ? QVariant(*filter_.state) : QVariant());
  relist();
}

void ContentSection::openForm(qint64 stepId) {
  openStep_ = stepId;
  // Remembered only when the list is showing. If one form replaces another, the focus may be
  // inside the old form, which is about to go, so the first opener is kept.
  if (!form_) opener_ = AppFocus::current();
  if (form_) {
    form_->hide();
    // Deleted later and not at once, because the call may come from a handler of that same form.
    form_->deleteLater();
  }
  QPointer<ContentSection> self(this);
  form_ = new StepForm(
      stepId,
      [self] {
        if (self) self->closeForm();
      },
      [self] {
        if (self) invalidateContent(self->container());
      });
  layout()->addWidget(form_);
  // The list is hidden and not destroyed, so closeForm() only has to show it again.
  refresh_->hide();
}

void ContentSection::closeForm() {
  if (!form_) return;
  openStep_.reset();
  // The focus leaves with the form and goes back to where it was opened from (or that row's successor).
  const bool focused = FocusHandover::release(form_);
  // Hiding comes after the focus has been released, because Qt moves the focus elsewhere by itself
  // when a focused widget is hidden.
  form_->hide();
  form_->deleteLater();
  // A null form_ marks the list as showing: a second closeForm() returns at once, and the next
  // openForm() records a new opener.
  form_ = nullptr;
  refresh_->show();
  // Skipped when the form did not hold the focus, so that it is not pulled away from where the
  // user is now.
  if (focused) FocusHandover::restoreOnceBuilt(this, opener_);
}

// Uses the values as they stand at the press. The two locals must live through the call, since
// valueOrNull() hands out pointers to what they hold; a value that is not there arrives as null.
void ContentSection::openNextEmpty() {
  const state::AsyncValue<StepPage> page = container().read(stepPageProvider);
  const state::AsyncValue<ContentSummary> summary = container().read(contentSummaryProvider);
  openForm(content_rules::nextEmptyStep(page.valueOrNull(), summary.valueOrNull()));
}

void ContentSection::relist() {
  Listed now;
  // An error wins over a value that is still held, here and in the blocks below. Neither of them
  // means loading, and a skeleton is shown.
  if (summary_.hasError()) now.summaryError = summary_.errorText();
  else if (const ContentSummary* s = summary_.valueOrNull()) now.summary = *s;
  if (page_.hasError()) now.pageError = page_.errorText();
  else if (const StepPage* p = page_.valueOrNull()) now.page = *p;
  now.phase = filter_.phase;
  // With the same content as last time the list is left alone, so its items are not replaced for
  // nothing. Anything new that the items show has to be part of Listed, or its change will not
  // appear.
  if (listed_ == now) return;
  listed_ = std::move(now);
  QPointer<ContentSection> self(this);
  std::vector<LazyItem> items;
  items.push_back(LazyItem::adopt(addRow_));
  items.push_back(LazyItem::widget([] { return gap(14); }));

  LazyItem summaryBlock;
  if (const ContentSummary* s = summary_.valueOrNull(); s && !summary_.hasError()) {
    const ContentSummary data = *s;
    const std::optional<QString> phase = filter_.phase;
    summaryBlock = LazyItem::widget([self, data, phase]() -> QWidget* {
      return new PhaseCards(data, phase, [self](std::optional<QString> code) {
        if (self) self->container().read(stepFilterProvider.notifier()).phase(std::move(code));
      });
    });
  } else if (summary_.hasError()) {
    const QString message = summary_.errorText();
    summaryBlock = LazyItem::widget([self, message]() -> QWidget* {
      return StateView::error(message, [self] {
        // Retrying reloads the summary only; the table has its own error view and its own retry.
        if (self) self->container().invalidate(contentSummaryProvider);
      });
    });
  } else {
    summaryBlock = LazyItem::widget([] { return static_cast<QWidget*>(new SkeletonCard(110)); });
  }
  // The stagger numbers 1 to 3 run from top to bottom, so the cards, the tabs and the table appear
  // one after another.
  items.push_back(LazyItem::fadeUp(summaryBlock, FadeUp::stagger(1), 8));
  items.push_back(LazyItem::widget([] { return gap(18); }));
  items.push_back(LazyItem::fadeUp(LazyItem::adopt(tabs_), FadeUp::stagger(2), 8));
  items.push_back(LazyItem::widget([] { return gap(14); }));

  LazyItem stepBlock;
  if (const StepPage* p = page_.valueOrNull(); p && !page_.hasError()) {
    // Copied because the table and the pager are built after this function has returned.
    const StepPage data = *p;
    auto onOpen = [self](qint64 id) {
      if (self) self->openForm(id);
    };
    auto onPage = [self](qint64 n) {
      if (self) self->container().read(stepFilterProvider.notifier()).page(n);
    };
    // Table, gap and pager form one column, so they fade in together as the third block.
    stepBlock = LazyItem(std::make_shared<LazyColumn>(std::vector<LazyItem>{
        LazyItem(stepTable(data, onOpen)),
        LazyItem::widget([] { return gap(14); }),
        LazyItem::widget([data, onPage]() -> QWidget* {
          return new Pager(data.page, data.pageCount(), data.total, onPage, QStringLiteral("qadam"));
        }),
    }));
  } else if (page_.hasError()) {
    const QString message = page_.errorText();
    stepBlock = LazyItem::widget([self, message]() -> QWidget* {
      return StateView::error(message, [self] {
        if (self) self->container().invalidate(stepPageProvider);
      });
    });
  } else {
    stepBlock = LazyItem::widget([] { return static_cast<QWidget*>(new SkeletonCard(300)); });
  }
  items.push_back(LazyItem::fadeUp(stepBlock, FadeUp::stagger(3), 8));
  list_->setChildren(std::move(items));
}
