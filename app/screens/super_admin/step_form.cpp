/*
 * Lets an admin edit one lesson step and save it as a draft or publish it. The cards are built
 * once and parked in a hidden stash; showState moves them into a fresh column when a draft is held
 * and no load runs, and otherwise shows a skeleton or an error view. load fetches a step, fill
 * spreads it over the fields, and a snapshot taken right after becomes the baseline that dirty
 * compares with. save validates, gathers the fields and sends them. Serial numbers and guarded
 * pointers keep late answers from touching a newer load or a deleted form.
 */
#include "screens/super_admin/step_form.h"

#include <QFocusEvent>

#include <QtCore/QEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/action_guard.h"
#include "core/admin_providers.h"
#include "core/failure_text.h"
#include "core/offline_service.h"
#include "theme/app_colors.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_responsive.h"
#include "widgets/action_row.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/focus_handover.h"
#include "widgets/focus_keeper.h"
#include "widgets/form_fields.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"

namespace {

using namespace step_form_rules;

constexpr char16_t kTranslateIcon = 0xe8e2;  // Material "translate"
// The range is applied in two places, the step field's validator and onStepIdChanged. The texts "1
// dan 2000 gacha" and "1–2000" repeat it as literals, so they have to change together with these
// constants.
constexpr qint64 kFirstStep = 1;
constexpr qint64 kLastStep = 2000;
const QString kLesson = QStringLiteral("LESSON");
const QString kDevelopment = QStringLiteral("DEVELOPMENT");
const QString kMonologue = QStringLiteral("MONOLOGUE");

QWidget* vGap(int h, QWidget* parent = nullptr) {
  auto* w = new QWidget(parent);
  w->setFixedHeight(h);
  return w;
}

// The field is made without a parent; the layout or labelled field it is put into takes it over.
// Nothing here relies on the keyboard kind to keep letters out: numbers are read through
// wholeNumber, which rejects them.
AppTextField* textField(const QString& hint, bool number = false, FieldValidator validator = {}) {
  AppTextField::Options o;
  o.hint = hint;
  o.keyboardType = number ? AppKeyboard::number : AppKeyboard::text;
  o.validator = std::move(validator);
  return new AppTextField(o);
}

// Widgets side by side with small texts between them ("—", "daq", "son").
QWidget* inlineRow(std::vector<std::pair<QWidget*, int>> parts) {
  auto* row = new QWidget;
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  for (auto& [w, stretch] : parts) l->addWidget(w, stretch, Qt::AlignVCenter);
  return row;
}

AppText* smallText(const QString& text) {
  auto* t = new AppText(text, adminText(13, 700, AppColors::mutedText));
  t->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  // The text is measured unscaled, rounded up and given two spare pixels. With the fixed
  // horizontal policy this keeps the stretching inputs beside it from squeezing the text in a
  // narrow row.
  t->setMinimumWidth(int(std::ceil(AppText::measure(text, t->style(), 1.0))) + 2);
  return t;
}

QWidget* column(std::vector<QWidget*> items, int spacing) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  for (QWidget* i : items) l->addWidget(i);
  return w;
}

// Holds a widget that outlives it: the widget goes back to its home before
// this holder is deleted, whoever deletes it.
class Keeper : public QWidget {
 public:
  // Adding the kept widget to this layout also takes it out of its previous parent, so a new
  // Keeper can be made while the old one still waits for deletion.
  Keeper(QWidget* kept, QWidget* home, QMargins margins) : kept_(kept), home_(home) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(margins);
    l->addWidget(kept);
    kept->show();
  }
  // The body runs before QWidget's destructor deletes the children, which is the last moment to
  // move the kept widget out. Both pointers are guarded because the widget or its home may already
  // be gone when the whole form is torn down.
  ~Keeper() override {
    // Only while it is still here: a newer holder may have taken it already.
    if (kept_ && home_ && kept_->parentWidget() == this) {
      kept_->hide();
      kept_->setParent(home_);
    }
  }

 private:
  QPointer<QWidget> kept_;
  QPointer<QWidget> home_;
};

// A card's action cell as wide as the card: the card lays its actions out
// left-aligned at their preferred width, so this one prefers any width.
class FullWidthCell : public QWidget {
 public:
  explicit FullWidthCell(QWidget* child) : child_(child) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child);
  }
  // The height stays the child's own; only the width is inflated. The minimum width is still the
  // child's, so a narrow card can shrink the cell.
  QSize sizeHint() const override { return {QWIDGETSIZE_MAX / 2, child_->sizeHint().height()}; }
  QSize minimumSizeHint() const override { return {child_->minimumSizeHint().width(), child_->sizeHint().height()}; }

 private:
  QWidget* child_;
};

// The vocabulary-kind chip of a row.
class VocabKindChip : public AdminPill {
 public:
  explicit VocabKindChip(const QString& kind) : AdminPill(vocabKindLabel(kind), palette(kind), 11.5) {}
  // Kinds other than LETTER and PHRASE fall through to the brand colours, just as vocabKindLabel
  // falls through to "So'z", so a chip's colour and its text agree for an unknown kind.
  static ChipPalette palette(const QString& kind) {
    if (kind == QLatin1String("LETTER")) return {QColor::fromRgba(0xFFF0EEF5), QColor::fromRgba(AppColors::mutedText)};
    if (kind == QLatin1String("PHRASE")) return {QColor::fromRgba(0xFFFDEFE2), QColor::fromRgba(AppColors::accentHover)};
    return {QColor::fromRgba(AppColors::brandTint), QColor::fromRgba(AppColors::brand)};
  }
};

// The three vocabulary inputs and "Qo'shish": one row from the text-scaled
// 700 (button at its end, bottom-aligned), else stacked 10 apart.
class VocabInputs : public PlacedBox {
 public:
  VocabInputs(std::vector<QWidget*> fields, AppButton* add) : fields_(std::move(fields)), add_(add) {
    for (QWidget* f : fields_) f->setParent(this);
    add_->setParent(this);
  }

 protected:
  // With apply false this only measures: the arithmetic is the same but no geometry is set, so the
  // height returned has to come out equal in both modes.
  int place(int width, bool apply) const override {
    const AppContextData ctx = AppContext::of(this);
    // Expansion is settled before the size hint is read, so the hint belongs to the button as it
    // will be shown. It is set only on a change, because measuring passes come through here too.
    if (add_->options().expand != ctx.isCompact()) add_->setExpand(ctx.isCompact());
    const QSize b = add_->sizeHint();
    if (width >= scaledWidth(ctx, 700)) {
      // The 30 is three gaps of 10: two between the fields and one before the button. At width 800
      // with a 110 wide button each field gets 220, the fields start at 0, 230 and 460, and the
      // button at 690, ten past the last field's end.
      const int fw = std::max(0, (width - b.width() - 30) / 3);
      int h = 0;
      for (QWidget* f : fields_) h = std::max(h, heightOf(f, fw));
      h = std::max(h, b.height());
      if (apply) {
        // All fields get the tallest one's height, and the button is placed against the same
        // bottom edge, so it lines up with the inputs rather than with their labels.
        for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->setGeometry(int(i) * (fw + 10), 0, fw, h);
        add_->setGeometry(width - b.width(), h - b.height(), b.width(), b.height());
      }
      return h;
    }
    int y = 0;
    for (QWidget* f : fields_) {
      const int h = heightOf(f, width);
      if (apply) f->setGeometry(0, y, width, h);
      y += h + 10;
    }
    // Outside a compact window the stacked button keeps its natural width, capped by the box so
    // that a narrow one does not cut it off.
    const int bw = ctx.isCompact() ? width : std::min(width, b.width());
    if (apply) add_->setGeometry(0, y, bw, b.height());
    return y + b.height();
  }

 private:
  std::vector<QWidget*> fields_;
  AppButton* add_;
};

// The vocabulary card. Split (a panel of the controls, 10 px, the table or
// the empty view on its own) in a compact window or while the table would
// show cards; otherwise a TableCard holding the controls above the table.
class VocabCard : public QWidget {
 public:
  // The controls are only borrowed by the views built later. Until the first view takes them they
  // are a hidden child of this card, which is also the home a Keeper returns them to.
  explicit VocabCard(QWidget* controls) : controls_(controls) {
    setObjectName(QStringLiteral("VocabCard"));
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    controls_->setParent(this);
    controls_->hide();
  }
  // Takes the whole list anew on each change and rebuilds the view at once, even when the layout
  // mode stays the same. Callers therefore have to release the focus before calling, as the
  // focused widget may be in the view being replaced.
  void setItems(QList<VocabDraft> items, std::function<void(int)> onRemove) {
    items_ = std::move(items);
    onRemove_ = std::move(onRemove);
    rebuild();
  }
  bool split() const { return split_.value_or(true); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // split_ is empty until the first rebuild, and an empty optional differs from either bool, so
    // a resize that comes first builds the view. Later resizes rebuild only when the width crosses
    // the point where the layout changes.
    if (split_ != splitAt(width())) rebuild();
  }
  bool event(QEvent* e) override {
    // A change of context, such as the text scale or the window class, can move the switching
    // point without any resize. Before the first view exists there is nothing to correct.
    if (e->type() == AppContext::eventType() && split_ && *split_ != splitAt(width())) rebuild();
    return QWidget::event(e);
  }

 private:
  std::shared_ptr<AppDataTable> table() const {
    std::vector<AppColumn> columns{
        {QStringLiteral("TUR"), 7},       {QStringLiteral("INGLIZCHA"), 12}, {QStringLiteral("O'ZBEKCHA"), 12},
        {QStringLiteral("TALAFFUZ"), 10}, {QStringLiteral("AMAL"), 7, Qt::AlignRight, true},
    };
    std::vector<AppDataRow> rows;
    for (int i = 0; i < items_.size(); ++i) {
      // The row is copied into each cell's closure. The cells are made when the table asks for
      // them, so they must not refer to items_, which the next setItems replaces.
      const VocabDraft v = items_[i];
      AppDataRow r;
      r.cells.push_back([v](const CellContext&) -> QWidget* { return leftCentred(new VocabKindChip(v.kind)); });
      r.cells.push_back([v](const CellContext&) -> QWidget* { return new AdminCell(v.en, std::nullopt, 800); });
      r.cells.push_back([v](const CellContext&) -> QWidget* {
        return new AdminCell(v.uz, QColor::fromRgba(AppColors::mutedText), 600);
      });
      r.cells.push_back([v](const CellContext&) -> QWidget* {
        const QString p = v.pronunciation.value_or(QString());
        return new AdminCell(p.isEmpty() ? QStringLiteral("—") : p, QColor::fromRgba(AppColors::faintText), 600);
      });
      const std::function<void(int)> remove = onRemove_;
      // The index is the row's place when this table was built. It stays valid because each change
      // of the vocabulary rebuilds the table, and removeVocab checks the range again for a press
      // that comes late.
      r.cells.push_back([remove, i](const CellContext& c) -> QWidget* {
        AppButton::Options o;
        o.label = QStringLiteral("O'chirish");
        o.kind = AppButtonKind::ghost;
        o.compact = true;
        o.expand = c.inCard;
        o.onPressed = [remove, i] {
          if (remove) remove(i);
        };
        auto* b = new AppButton(o);
        // removeVocab finds the button to focus by this name, so the format here and the lookup
        // there must stay the same.
        b->setObjectName(QStringLiteral("remove:%1").arg(i));
        if (c.inCard) return static_cast<QWidget*>(new FullWidthCell(b));
        auto* holder = new QWidget;
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        l->addStretch();
        l->addWidget(b);
        return holder;
      });
      rows.push_back(std::move(r));
    }
    return std::make_shared<AppDataTable>(columns, rows, 700);
  }
  bool splitAt(int width) const {
    const AppContextData ctx = AppContext::of(this);
    if (ctx.isCompact()) return true;
    // The table inside the card is narrower by the card's frame and padding.
    return table()->cardColumns(ctx, width - 2 * 18 - 2) >= 1;
  }
  QWidget* content(const AppContextData& ctx) const {
    if (items_.isEmpty()) return StateView::empty(kTranslateIcon, QStringLiteral("Lug'at bo'sh"));
    return table()->build(ctx);
  }
  // The mode is worked out and stored first, so that resizeEvent and event compare against the
  // view being built. The old view is hidden and left for deferred deletion, the controls move to
  // a Keeper in the new one, and the new view takes the only place in the layout.
  void rebuild() {
    const bool split = splitAt(width());
    split_ = split;
    if (shown_) {
      // A row's "O'chirish" may be the widget being pressed: never deleted here.
      shown_->hide();
      shown_->deleteLater();
      shown_ = nullptr;
    }
    const AppContextData ctx = AppContext::of(this);
    const QString heading = vocabHeading(items_);
    QPointer<QWidget> controls(controls_);
    QPointer<QWidget> home(this);
    // A card on its way out may still cut itself anew at the new width; only
    // the card shown now may take the controls.
    const int shownAs = ++shownAs_;
    // In the split layout the controls are moved right here, while the single card below makes its
    // body through a callback that may run later and again. That is why only the other branch
    // needs the view number.
    if (split) {
      PanelCard::Options o;
      o.eyebrow = heading.toUpper();
      o.child = new Keeper(controls_, this, QMargins());
      auto* panel = new PanelCard(o);
      panel->setObjectName(QStringLiteral("vocabPanel"));
      shown_ = column({panel, vGap(10), content(ctx)}, 0);
    } else {
      VocabCard* self = this;
      auto card = std::make_shared<TableCard>(heading, LazyItem::widget([self, controls, home, ctx, shownAs]() -> QWidget* {
        // home is tested first: it points to this card, so the raw self is read only while the
        // card exists. As an example, a view built as number 4 that is asked for its body after
        // number 5 came gets an empty widget, and the controls stay in number 5.
        if (!home || !controls || self->shownAs_ != shownAs) return new QWidget;
        auto* keeper = new Keeper(controls, home, QMargins(0, 16, 0, 0));
        auto* body = column({keeper, vGap(14), self->content(ctx)}, 0);
        body->layout()->setContentsMargins(18, 0, 18, 18);
        return body;
      }));
      shown_ = card->build(ctx);
    }
    shown_->setObjectName(split ? QStringLiteral("vocabSplit") : QStringLiteral("vocabTableCard"));
    lay_->addWidget(shown_);
    shown_->show();
  }

  QWidget* controls_;
  QVBoxLayout* lay_;
  QWidget* shown_ = nullptr;
  int shownAs_ = 0;
  std::optional<bool> split_;
  QList<VocabDraft> items_;
  std::function<void(int)> onRemove_;
};

// The two save buttons: the kit's ActionRow, stretched in a compact window;
// otherwise at its natural width, on the right once the card's inner width
// reaches 620 (not text-scaled).
class SaveRow : public PlacedBox {
 public:
  SaveRow(AppButton* draft, AppButton* publish) : row_(new ActionRow({draft, publish}, 10, this)) {}

 protected:
  // The natural width is the buttons' hints plus the gap of 10 between them, never more than the
  // box has. With hints of 150 and 120 that is 280, so in a card 700 wide the row starts at 420;
  // below 620 it starts at 0.
  int place(int width, bool apply) const override {
    const AppContextData ctx = AppContext::of(this);
    int w = width;
    if (!ctx.isCompact()) {
      int natural = 10;
      for (QWidget* a : row_->actions()) natural += a->sizeHint().width();
      w = std::min(width, natural);
    }
    const int h = row_->heightForWidth(w);
    if (apply) row_->setGeometry(width >= 620 && !ctx.isCompact() ? width - w : 0, 0, w, h);
    return h;
  }

 private:
  ActionRow* row_;
};

// A free coroutine with the guarded pointer as a parameter, since parameters are copied into the
// coroutine's frame. The captures of a lambda are not, and would be lost if the lambda went away
// while the question is open.
QCoro::Task<BackReply> formBack(QPointer<StepForm> form) {
  if (!form) co_return BackReply::none();
  QCoro::Task<BackReply> asking = form->handleBack();
  const BackReply reply = co_await std::move(asking);
  co_return reply;
}

}  // namespace

// ---------------------------------------------------------------- rules

namespace step_form_rules {

int fieldColumns(const AppContextData& ctx, double width) {
  if (width >= scaledWidth(ctx, 760)) return 3;
  if (width >= scaledWidth(ctx, 500)) return 2;
  return 1;
}

// Accepts plain ASCII digits with blanks around them: " 41 " gives 41 and "007" gives 7. Signs,
// decimals, digits of other scripts, an empty text and a number too large for 64 bits all give
// none.
std::optional<qint64> wholeNumber(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  for (QChar c : t)
    if (!c.isDigit() || c.unicode() > 0x7F) return std::nullopt;
  bool ok = false;
  const qint64 n = t.toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Text that is not a whole number counts as 0, so "3" and "40" give 220, while two empty fields
// give none instead of a zero length. Seconds above 59 are accepted: 0 and 90 give 90. Capping
// both parts at a thousand million keeps the sum near 61 thousand million, far from overflow.
std::optional<qint64> durationSec(const QString& minutes, const QString& seconds) {
  const qint64 m = std::min<qint64>(wholeNumber(minutes).value_or(0), 1'000'000'000);
  const qint64 s = std::min<qint64>(wholeNumber(seconds).value_or(0), 1'000'000'000);
  const qint64 total = m * 60 + s;
  return total >= 1 ? std::optional<qint64>(total) : std::nullopt;
}

// Each word or phrase counts for three questions and letters for none: five entries of which two
// are letters read as 5 units and 9 questions.
QString vocabHeading(const QList<VocabDraft>& vocabulary) {
  qint64 asked = 0;
  for (const VocabDraft& v : vocabulary)
    if (v.kind != QLatin1String("LETTER")) ++asked;
  return QStringLiteral("Lug'at — %1 birlik · %2 savol").arg(vocabulary.size()).arg(3 * asked);
}

QString vocabKindLabel(const QString& kind) {
  if (kind == QLatin1String("LETTER")) return QStringLiteral("Harf");
  if (kind == QLatin1String("PHRASE")) return QStringLiteral("Ibora");
  return QStringLiteral("So'z");
}

}  // namespace step_form_rules

// ---------------------------------------------------------------- grid

FieldGrid::FieldGrid(std::vector<QWidget*> fields, QWidget* parent) : PlacedBox(parent), fields_(std::move(fields)) {
  for (QWidget* f : fields_) f->setParent(this);
}

int FieldGrid::columnsAt(int width) const { return fieldColumns(AppContext::of(this), width); }

// Fills row by row, each row as tall as its tallest field, with 18 between columns and 14 between
// rows. The last row's 14 is taken back at the end, and the floor of zero covers a grid without
// fields.
int FieldGrid::place(int width, bool apply) const {
  const int n = columnsAt(width);
  const double fw = (width - (n - 1) * 18.0) / n;
  int y = 0;
  for (size_t row = 0; row < fields_.size(); row += size_t(n)) {
    const size_t end = std::min(fields_.size(), row + size_t(n));
    int h = 0;
    for (size_t i = row; i < end; ++i) h = std::max(h, heightOf(fields_[i], int(fw)));
    if (apply)
      for (size_t i = row; i < end; ++i) {
        // Both edges are rounded from the exact position instead of adding up rounded widths, so
        // no error gathers and the last field ends at the full width. At 800 in three columns the
        // fields span 0 to 255, 273 to 527 and 545 to 800.
        const int x = int(std::lround((i - row) * (fw + 18)));
        fields_[i]->setGeometry(x, y, int(std::lround((i - row + 1) * (fw + 18) - 18)) - x, heightOf(fields_[i], int(fw)));
      }
    y += h + 14;
  }
  return std::max(0, y - 14);
}

// ---------------------------------------------------------------- form

StepForm::StepForm(qint64 stepId, std::function<void()> onBack, std::function<void()> onSaved, QWidget* parent)
    : state::ConsumerWidget(parent), stepId_(stepId), onBack_(std::move(onBack)), onSaved_(std::move(onSaved)) {
  setObjectName(QStringLiteral("StepForm"));
  // The cards' parking place. They need a living parent while no column shows them, because the
  // column is deleted with each state change and would take its children along.
  stash_ = new QWidget(this);
  stash_->hide();
  QPointer<StepForm> self(this);

  // Back row.
  AppButton::Options bo;
  bo.label = QStringLiteral("Kontentga qaytish");
  bo.kind = AppButtonKind::ghost;
  bo.icon = AppIcons::arrowBack;
  bo.compact = true;
  bo.onPressed = [self] {
    if (self && self->onBack_) self->onBack_();
  };
  back_ = new AppButton(bo);
  backRow_ = new FormFooter(back_);

  // Step card.
  stepNo_ = textField(QStringLiteral("41"), true, [](const QString& t) -> std::optional<QString> {
    const std::optional<qint64> n = wholeNumber(t);
    if (!n || *n < kFirstStep || *n > kLastStep) return QStringLiteral("1 dan 2000 gacha");
    return std::nullopt;
  });
  stepNo_->setText(QString::number(stepId));
  // The filter sits on the inner line edit, which is the widget that receives the focus events.
  stepNo_->lineEdit()->installEventFilter(this);
  title_ = textField(QStringLiteral("Topic: Daily routine"), false, [](const QString& t) -> std::optional<QString> {
    if (t.trimmed().isEmpty()) return QStringLiteral("Sarlavha bo'sh bo'lmasin");
    return std::nullopt;
  });
  // The review bounds carry no validator: text that is not a whole number is sent as no bound and
  // does not stop the save.
  reviewFrom_ = textField(QStringLiteral("31"), true);
  reviewTo_ = textField(QStringLiteral("40"), true);
  auto* review = inlineRow({{reviewFrom_, 1}, {smallText(QStringLiteral("—")), 0}, {reviewTo_, 1}});
  stepGrid_ = new FieldGrid({
      new LabeledField(QStringLiteral("QADAM RAQAMI"), stepNo_, true, QStringLiteral("1–2000")),
      new LabeledField(QStringLiteral("SARLAVHA"), title_, true),
      new LabeledField(QStringLiteral("TAKRORLASH ORALIG'I"), review, false,
                       QStringLiteral("Kitobchadagi \"TAKRORLASH: 31–40 qadamlar\"")),
  });
  kindPills_ = new ChoicePills({{kLesson, QStringLiteral("Oddiy dars")},
                                {kDevelopment, QStringLiteral("Shaxsiy rivojlanish")},
                                {kMonologue, QStringLiteral("Monolog matni")}},
                               kind_, [self](const QVariant& v) {
                                 if (self) self->setKind(v.toString());
                               });
  AppTextArea::Options io;
  io.hint = QStringLiteral("Ko'rsatma matni");
  io.minLines = 2;
  io.maxLines = 5;
  instruction_ = new AppTextArea(io);
  AppTextArea::Options lo;
  lo.hint = QStringLiteral("To'liq matn");
  lo.minLines = 3;
  lo.maxLines = 8;
  lo.tinted = true;
  longText_ = new AppTextArea(lo);
  longTextField_ = new LabeledField(QStringLiteral("SHAXSIY RIVOJLANISH MATNI"), longText_);
  phasePill_ = new QWidget;
  new QHBoxLayout(phasePill_);
  phasePill_->layout()->setContentsMargins(0, 0, 0, 0);
  trailing_ = new QWidget;
  new QHBoxLayout(trailing_);
  trailing_->layout()->setContentsMargins(0, 0, 0, 0);
  {
    PanelCard::Options o;
    o.eyebrow = QStringLiteral("QADAM");
    o.trailing = trailing_;
    o.child = column({phasePill_, stepGrid_,
                      new LabeledField(QStringLiteral("QADAM TURI"), kindPills_),
                      new LabeledField(QStringLiteral("KO'RSATMA (o'quvchiga)"), instruction_), longTextField_},
                     14);
    stepCard_ = new PanelCard(o);
    stepCard_->setObjectName(QStringLiteral("stepCard"));
  }

  // Video card.
  videoTitle_ = textField(QStringLiteral("41-qadam · Daily routine"));
  link_ = textField(QStringLiteral("https://t.me/zarvek_darslar/41"));
  minutes_ = textField(QStringLiteral("3"), true);
  seconds_ = textField(QStringLiteral("40"), true);
  auto* duration = inlineRow({{minutes_, 1}, {smallText(QStringLiteral("daq")), 0}, {seconds_, 1},
                              {smallText(QStringLiteral("son")), 0}});
  {
    PanelCard::Options o;
    o.eyebrow = QStringLiteral("VIDEO DARS");
    o.child = new FieldGrid({new LabeledField(QStringLiteral("VIDEO SARLAVHASI"), videoTitle_),
                             new LabeledField(QStringLiteral("HAVOLA"), link_),
                             new LabeledField(QStringLiteral("DAVOMIYLIK"), duration)});
    videoCard_ = new PanelCard(o);
    videoCard_->setObjectName(QStringLiteral("videoCard"));
  }

  // Vocabulary card.
  vocabKindPills_ = new ChoicePills({{QStringLiteral("LETTER"), QStringLiteral("Harf")},
                                     {QStringLiteral("WORD"), QStringLiteral("So'z")},
                                     {QStringLiteral("PHRASE"), QStringLiteral("Ibora")}},
                                    vocabKind_, [self](const QVariant& v) {
                                      if (self) self->setVocabKind(v.toString());
                                    });
  vocabEn_ = textField(QStringLiteral("breakfast"));
  vocabUz_ = textField(QStringLiteral("nonushta"));
  pron_ = textField(QStringLiteral("(brekfast)"));
  AppButton::Options ao;
  ao.label = QStringLiteral("Qo'shish");
  ao.icon = AppIcons::add;
  ao.onPressed = [self] {
    if (self) self->addVocab();
  };
  addVocab_ = new AppButton(ao);
  vocabControls_ = column({vocabKindPills_,
                           new VocabInputs({new LabeledField(QStringLiteral("INGLIZCHA"), vocabEn_, true),
                                            new LabeledField(QStringLiteral("O'ZBEKCHA"), vocabUz_, true),
                                            new LabeledField(QStringLiteral("TALAFFUZ"), pron_)},
                                           addVocab_)},
                          14);
  // The card gets the vocabulary later through rebuildVocab; here it receives only the controls,
  // which it passes from view to view without rebuilding them, so half-typed words survive a
  // change of layout.
  vocabCard_ = new VocabCard(vocabControls_);

  // Notices and the save card.
  errorNotice_ = new NoticeBox(QString(), NoticeTone::danger);
  errorNotice_->setObjectName(QStringLiteral("error"));
  successNotice_ = new NoticeBox(QString(), NoticeTone::success);
  successNotice_->setObjectName(QStringLiteral("success"));
  errorGap_ = vGap(14);
  successGap_ = vGap(14);
  AppButton::Options dr;
  dr.label = QStringLiteral("Qoralama saqlash");
  dr.kind = AppButtonKind::soft;
  draftButton_ = new AppButton(dr);
  AppButton::Options pu;
  pu.label = QStringLiteral("Chop etish");
  publishButton_ = new AppButton(pu);
  draftButton_->installEventFilter(this);
  publishButton_->installEventFilter(this);
  saveRow_ = new SaveRow(draftButton_, publishButton_);
  {
    PanelCard::Options o;
    o.child = saveRow_;
    auto* saveCard = new PanelCard(o);
    // The spacing is zero and each notice has a gap widget of its own, shown and hidden along with
    // it, so an absent notice leaves no empty space above the save card.
    tail_ = column({errorNotice_, errorGap_, successNotice_, successGap_, saveCard}, 0);
  }
  for (QWidget* card : {stepCard_, videoCard_, vocabCard_, tail_}) card->setParent(stash_);

  // The scrolling page inside the form's back scope.
  auto* page = new QWidget;
  auto* pageLay = new QVBoxLayout(page);
  pageLay->setSpacing(0);
  pageLay->addWidget(backRow_);
  pageLay->addWidget(vGap(14));
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  pageLay->addLayout(body_);
  pageLay->addStretch(1);
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidget(page);
  QPalette pal = scroll_->viewport()->palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(AppColors::page));
  scroll_->viewport()->setPalette(pal);
  // An opaque page in the page colour scrolls by moving pixels: only the
  // strip that comes into view is painted again.
  page->setPalette(pal);
  page->setAutoFillBackground(true);
  scope_ = new AppBackScope(scroll_, [self]() { return formBack(self); }, false, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(scope_);

  // Anything typed may change "dirty"; nothing else listens.
  applyKind();
  rebuildVocab();
  refreshButtons();
  refreshNotices();
  followWindow();
  showState();
}

StepForm::~StepForm() {
  // The watched widgets are descendants, deleted by the base class destructor after this class's
  // members are gone. The filters come off first so that no event during the teardown is routed to
  // a half-destroyed form.
  stepNo_->lineEdit()->removeEventFilter(this);
  draftButton_->removeEventFilter(this);
  publishButton_->removeEventFilter(this);
}

void StepForm::build() {
  // build can run again when the widget is rebuilt; without this guard each run would fetch the
  // step anew and overwrite what was typed.
  if (started_) return;
  started_ = true;
  load(stepId_);
}

bool StepForm::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) followWindow();
  return state::ConsumerWidget::event(e);
}

void StepForm::followWindow() {
  const AppContextData ctx = AppContext::of(this);
  back_->setCompact(!ctx.isCompact());
  backRow_->setMinimumHeight(back_->sizeHint().height());
  if (scroll_->widget()) {
    const QMarginsF m = pagePadding(ctx, false);
    scroll_->widget()->layout()->setContentsMargins(int(m.left()), int(m.top()), int(m.right()), int(m.bottom()));
  }
}

// A save by mouse straight from the step field runs so: the focus-out marks the reload pending and
// queues afterPress, the press sets saveHeld_, and the queued call finds it set and returns. The
// release queues a second call, but save has cleared the pending mark by then. If the release
// happens off the button, nothing is saved and the second call reloads. Events are only observed
// here and go on to the base class.
bool StepForm::eventFilter(QObject* watched, QEvent* event) {
  // Only leaving the field reloads: Return (editingFinished) does not.
  // A form being hidden or closed, or a window losing activation, loads nothing.
  // A press that takes the focus is delivered right after the focus-out: on a
  // save button it must save into the typed step, not reload it first, so the
  // reload waits until that press has ended.
  if (watched == stepNo_->lineEdit() && event->type() == QEvent::FocusOut && isVisible()) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::MouseFocusReason) {
      reloadPending_ = true;
      saveHeld_ = false;
      QMetaObject::invokeMethod(this, [this] { afterPress(); }, Qt::QueuedConnection);
    } else if (reason != Qt::ActiveWindowFocusReason) {
      onStepIdChanged();
    }
  }
  if (watched == draftButton_ || watched == publishButton_) {
    if (event->type() == QEvent::MouseButtonPress) saveHeld_ = true;
    if (event->type() == QEvent::MouseButtonRelease && saveHeld_) {
      saveHeld_ = false;
      QMetaObject::invokeMethod(this, [this] { afterPress(); }, Qt::QueuedConnection);
    }
  }
  return state::ConsumerWidget::eventFilter(watched, event);
}

void StepForm::afterPress() {
  if (!reloadPending_ || saveHeld_) return;
  reloadPending_ = false;
  // Visibility is tested again, because the press that was waited for may itself have closed or
  // hidden the form.
  if (isVisible()) onStepIdChanged();
}

// Covers the inputs of a word not yet added as well as the list, so leaving with a half-typed word
// also asks. A missing and an empty pronunciation give the same text. The parts are joined with a
// null character, which keeps text from sliding unnoticed from one field to the next.
QString StepForm::snapshot() const {
  QStringList parts{stepNo_->text(),      kind_,          title_->text(),   instruction_->text(), longText_->text(),
                    reviewFrom_->text(),  reviewTo_->text(), videoTitle_->text(), link_->text(),   minutes_->text(),
                    seconds_->text(),     vocabKind_,     vocabEn_->text(), vocabUz_->text(),     pron_->text()};
  for (const VocabDraft& v : vocabulary_)
    parts << v.kind + QLatin1Char('|') + v.en + QLatin1Char('|') + v.uz + QLatin1Char('|') +
                 v.pronunciation.value_or(QString());
  return parts.join(QChar(0));
}

// While a load runs, or before the first draft came, the fields hold nothing worth asking about,
// so the form can be left at once.
bool StepForm::dirty() const { return !loading_ && draft_.has_value() && snapshot() != baseline_; }

void StepForm::setKind(const QString& kind) {
  kind_ = kind;
  kindPills_->setValue(kind);
  applyKind();
}

void StepForm::setVocabKind(const QString& kind) {
  vocabKind_ = kind;
  vocabKindPills_->setValue(kind);
}

// One text area serves both long texts and only its label changes. For a plain lesson it is hidden
// but keeps its content, so switching the kind there and back loses nothing; save decides by kind
// whether the text is sent.
void StepForm::applyKind() {
  longTextField_->setVisible(kind_ != kLesson);
  longTextField_->label()->text()->setText(kind_ == kDevelopment ? QStringLiteral("SHAXSIY RIVOJLANISH MATNI")
                                                                 : QStringLiteral("MONOLOG MATNI"));
}

void StepForm::addVocab() {
  const QString en = vocabEn_->text().trimmed();
  const QString uz = vocabUz_->text().trimmed();
  if (en.isEmpty() || uz.isEmpty()) return;
  // Added by the keyboard: the cleared form's first field takes the focus, for the next word.
  bool ring = false;
  // The focus is released before the list is rebuilt, since the inputs are moved to a new holder
  // there and would drop it. Whether they had it, and whether the focus ring showed, is remembered
  // for giving it back.
  const bool focused = FocusHandover::release(vocabControls_, &ring);
  VocabDraft v;
  v.kind = vocabKind_;
  v.en = en;
  v.uz = uz;
  v.pronunciation = pron_->text().trimmed();
  vocabulary_.push_back(v);
  vocabEn_->setText(QString());
  vocabUz_->setText(QString());
  pron_->setText(QString());
  rebuildVocab();
  if (focused) {
    QPointer<QLineEdit> first(vocabEn_->lineEdit());
    FocusHandover::giveOnceBuilt(vocabCard_, [first]() -> QWidget* { return first; }, ring);
  }
}

void StepForm::removeVocab(int index) {
  // The index comes from a button whose table may already have been replaced, so one out of range
  // is ignored.
  if (index < 0 || index >= vocabulary_.size()) return;
  vocabulary_.removeAt(index);
  // Removed by the keyboard: the row that comes into its place takes the focus ("O'chirish" of the next word,
  // else of the one before), else the first field.
  bool ring = false;
  const bool focused = FocusHandover::release(vocabCard_, &ring);
  rebuildVocab();
  if (!focused) return;
  QPointer<QWidget> card(vocabCard_);
  QPointer<QLineEdit> first(vocabEn_->lineEdit());
  const int n = int(vocabulary_.size());
  FocusHandover::giveOnceBuilt(vocabCard_, [card, first, index, n]() -> QWidget* {
    if (!card) return nullptr;
    if (n == 0) return first;
    // The row after the removed one has moved up to the same index. Removing index 2 of three
    // words leaves n at 2, so min(2, 1) picks "remove:1", the new last row.
    const QString name = QStringLiteral("remove:%1").arg(std::min(index, n - 1));
    for (QWidget* w : card->findChildren<QWidget*>(name))
      if (AppFocus::isControl(w)) return w;
    return nullptr;
  }, ring);
}

void StepForm::rebuildVocab() {
  QPointer<StepForm> self(this);
  static_cast<VocabCard*>(vocabCard_)->setItems(vocabulary_, [self](int i) {
    if (self) self->removeVocab(i);
  });
}

void StepForm::refreshStepHead() {
  // The layout items are deleted first and the widgets separately, as a layout item does not own
  // its widget. The widgets are hidden at once because their deletion waits for the event loop,
  // and the old chip would otherwise stand beside the new one.
  for (QWidget* box : {phasePill_, trailing_}) {
    while (QLayoutItem* i = box->layout()->takeAt(0)) delete i;
    for (QWidget* w : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      w->hide();
      w->deleteLater();
    }
  }
  if (!draft_) return;
  if (!draft_->phaseLabel.isEmpty()) {
    auto* pill = new AdminPill(draft_->phaseLabel,
                               {QColor::fromRgba(AppColors::brandTint), QColor::fromRgba(AppColors::brand)}, 12);
    pill->setObjectName(QStringLiteral("phaseLabel"));
    phasePill_->layout()->addWidget(leftCentred(pill));
  }
  phasePill_->setVisible(!draft_->phaseLabel.isEmpty());
  auto* chip = new SpecialChip(draft_->isCheckpoint ? QStringLiteral("EXAM qadami")
                                                    : QStringLiteral("Keyingi exam: %1").arg(draft_->checkpoint));
  chip->setObjectName(QStringLiteral("checkpoint"));
  trailing_->layout()->addWidget(chip);
}

void StepForm::refreshNotices() {
  errorNotice_->setText(error_.value_or(QString()));
  errorNotice_->setVisible(error_.has_value());
  errorGap_->setVisible(error_.has_value());
  successNotice_->setText(success_.value_or(QString()));
  successNotice_->setVisible(success_.has_value());
  successGap_->setVisible(success_.has_value());
}

// During a save both buttons are busy and have no handler, so neither can start a second one; save
// checks saving_ as well. It has to be called after each change of saving_.
void StepForm::refreshButtons() {
  QPointer<StepForm> self(this);
  draftButton_->setBusy(saving_);
  publishButton_->setBusy(saving_);
  draftButton_->setOnPressed(saving_ ? std::function<void()>() : [self] {
    if (self) self->save(false);
  });
  publishButton_->setOnPressed(saving_ ? std::function<void()>() : [self] {
    if (self) self->save(true);
  });
}

void StepForm::showState() {
  // The shown view goes at the end of the turn: the press that started a
  // reload may still be running inside it.
  if (column_) {
    if (QWidget* f = QApplication::focusWidget(); f && column_->isAncestorOf(f)) {
      // Remembered across the skeleton: a reload takes the column away in one call and brings it
      // back in a later one, and only then can the focus return. The guarded use further down
      // covers a widget deleted in between.
      refocus_ = f;
      FocusHandover::release(column_, &refocusRing_);
    }
    // The cards must leave the column before it is scheduled for deletion, or they would be
    // deleted with it along with what was typed.
    for (QWidget* card : {stepCard_, videoCard_, vocabCard_, tail_}) {
      card->hide();
      card->setParent(stash_);
    }
    column_->hide();
    column_->deleteLater();
    column_ = nullptr;
  }
  if (skeleton_) {
    skeleton_->hide();
    skeleton_->deleteLater();
    skeleton_ = nullptr;
  }
  if (errorView_) {
    errorView_->hide();
    errorView_->deleteLater();
    errorView_ = nullptr;
  }
  if (loading_) {
    skeleton_ = new SkeletonCard(260);
    body_->addWidget(skeleton_);
    return;
  }
  // Only a form that has never received a draft shows this view. When a later load fails, the
  // earlier draft_ still stands, so the cards come back and the failure appears in errorNotice_
  // instead.
  if (!draft_) {
    QPointer<StepForm> self(this);
    StateView::Options o;
    o.icon = AppIcons::errorOutline;
    o.title = QStringLiteral("Ma'lumot olinmadi");
    o.message = error_.value_or(QStringLiteral("Qadam yuklanmadi"));
    o.tone = StateTone::danger;
    o.actionLabel = QStringLiteral("Qayta urinish");
    o.onAction = [self] {
      if (self) self->load(self->stepId_);  // the step the form was opened with
    };
    errorView_ = new StateView(o);
    body_->addWidget(errorView_);
    return;
  }
  auto* col = new StaggeredColumn(14);
  col->setObjectName(QStringLiteral("stepFormCards"));
  for (QWidget* card : {stepCard_, videoCard_, vocabCard_, tail_}) {
    col->addItem(card);
    card->show();
  }
  column_ = col;
  body_->addWidget(column_);
  if (refocus_) {
    QPointer<QWidget> w(refocus_);
    refocus_ = nullptr;
    FocusHandover::giveOnceBuilt(this, [w]() -> QWidget* { return w; }, refocusRing_);
  }
}

// A number that is empty or out of range is passed over without a word; the field's validator
// reports it on saving. After a failed load the held draft still has another number, so leaving
// the field again retries.
void StepForm::onStepIdChanged() {
  const std::optional<qint64> n = wholeNumber(stepNo_->text());
  if (!n || *n < kFirstStep || *n > kLastStep) return;
  if (draft_ && draft_->stepId == *n) return;
  if (loading_ && loadingId_ == *n) return;
  load(*n);
}

// The flags and the serial are set before the coroutine starts, because it reads the serial at its
// beginning. draft_ is left alone, so a failed load can fall back on it.
void StepForm::load(qint64 id) {
  loading_ = true;
  loadingId_ = id;
  error_.reset();
  ++loadSerial_;
  refreshNotices();
  showState();
  runDetached(runLoad(id), "step load");
}

QCoro::Task<void> StepForm::runLoad(qint64 id) {
  QPointer<StepForm> self(this);
  // With 41 loading as serial 1 and 42 started as serial 2, the answer for 41 finds 2 in
  // loadSerial_ and is dropped, whether it is a draft or a failure. Only the newest load ends the
  // loading state.
  const int serial = loadSerial_;
  std::optional<StepDraft> got;
  std::optional<QString> failure;
  try {
    const std::shared_ptr<AdminRepository> repo = container().read(adminRepositoryProvider);
    QCoro::Task<StepDraft> call = repo->step(id);
    got = co_await std::move(call);
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  if (!self || serial != self->loadSerial_) co_return;  // gone, or a newer load runs
  loading_ = false;
  if (got) {
    // The baseline is read back from the fields after filling, not built from the draft, so
    // whatever the inputs do to a text is already in it and an untouched form is clean.
    fill(*got);
    baseline_ = snapshot();
  } else {
    error_ = failure;
  }
  refreshNotices();
  showState();
}

// Replaces the fields with the draft but leaves the step number alone: it is already what the load
// was asked for, and it decides where a save goes.
void StepForm::fill(const StepDraft& d) {
  draft_ = d;
  setKind(d.kind);
  title_->setText(d.title);
  instruction_->setText(d.instruction);
  // A plain lesson gets the development text here too, in the hidden field, so switching the kind
  // to development shows what the server had.
  longText_->setText(d.kind == kMonologue ? d.monologueText : d.developmentText);
  reviewFrom_->setText(d.reviewFrom ? QString::number(*d.reviewFrom) : QString());
  reviewTo_->setText(d.reviewTo ? QString::number(*d.reviewTo) : QString());
  vocabulary_ = d.vocabulary;
  if (!d.videos.isEmpty()) {
    const VideoDraft& v = d.videos.first();
    // Kept so that saving names the existing video. Without videos it is reset, or the id of the
    // step loaded before would be sent along with a new video.
    videoId_ = v.id;
    videoTitle_->setText(v.title.value_or(QString()));
    link_->setText(v.url.value_or(QString()));
    // The reverse of durationSec: 220 seconds become 3 and 40. An unknown length leaves both
    // fields empty, which durationSec reads as none again.
    minutes_->setText(v.durationSec ? QString::number(*v.durationSec / 60) : QString());
    seconds_->setText(v.durationSec ? QString::number(*v.durationSec % 60) : QString());
  } else {
    videoId_.reset();
    for (AppTextField* f : {videoTitle_, link_, minutes_, seconds_}) f->setText(QString());
  }
  // What a refused save said was about the values now replaced.
  for (AppInput* in : stepCard_->findChildren<AppInput*>()) in->clearError();
  refreshStepHead();
  rebuildVocab();
}

void StepForm::save(bool publish) {
  reloadPending_ = false;  // the typed number is where this press writes
  if (loading_ || saving_ || !draft_) return;
  // Only the step card is validated, which here means the step number and the title. Passing it
  // guarantees that the number is whole and in range, which the unchecked dereference below
  // depends on.
  if (!validateAll(stepCard_)) {
    // The messages sit under their fields at the top of a long page, far from
    // the buttons: the first of them is brought into view.
    for (AppInput* in : stepCard_->findChildren<AppInput*>())
      if (in->errorText()) {
        scroll_->ensureWidgetVisible(in, 0, 40);
        break;
      }
    return;
  }
  const qint64 stepId = *wholeNumber(stepNo_->text());
  StepSave s;
  s.stepId = stepId;
  s.kind = kind_;
  s.title = title_->text().trimmed();
  s.instruction = instruction_->text().trimmed();
  // Only the text that belongs to the chosen kind is sent; a plain lesson sends neither, even if
  // the hidden field still holds one.
  if (kind_ == kDevelopment) s.developmentText = longText_->text().trimmed();
  if (kind_ == kMonologue) s.monologueText = longText_->text().trimmed();
  s.reviewFrom = wholeNumber(reviewFrom_->text());
  s.reviewTo = wholeNumber(reviewTo_->text());
  s.isPublished = publish;
  s.vocabulary = vocabulary_;
  const QString title = videoTitle_->text().trimmed(), url = link_->text().trimmed();
  // A title or a link makes a video; a duration alone does not, and then the list is sent empty.
  if (!title.isEmpty() || !url.isEmpty()) {
    VideoDraft v;
    v.id = videoId_;
    v.title = title;
    v.url = url;
    v.durationSec = durationSec(minutes_->text(), seconds_->text());
    s.videos.push_back(v);
  }
  saving_ = true;
  error_.reset();
  success_.reset();
  refreshButtons();
  refreshNotices();
  // What is sent is what becomes clean: typing during the call stays dirty.
  runDetached(runSave(std::move(s), snapshot(), publish), "step save");
}

QCoro::Task<void> StepForm::runSave(StepSave save, QString sent, bool publish) {
  QPointer<StepForm> self(this);
  // Taken before the call, to tell at the end whether another step was loaded into the form
  // meanwhile. In that case the text sent no longer describes the fields and must not become their
  // baseline.
  const int serial = loadSerial_;
  // Held across the wait so that the content list can still be invalidated when the form has been
  // closed before the answer comes; container() would then need a form that no longer exists.
  const state::KeptContainer kept = keepContainer();
  std::optional<StepSaved> saved;
  std::optional<QString> failure;
  try {
    const std::shared_ptr<AdminRepository> repo = container().read(adminRepositoryProvider);
    QCoro::Task<StepSaved> call = repo->saveStep(std::move(save));
    saved = co_await std::move(call);
  } catch (...) {
    const ActionFailure f = actionFailure();
    failure = f.text;
    // Saved but unreadable: the list shows what the server holds.
    if (f.mayBeDone()) invalidateContent(kept);
  }
  if (!self) {
    // The list behind the form shows the saved step all the same.
    if (saved) invalidateContent(kept);
    co_return;
  }
  saving_ = false;
  if (saved) {
    success_ = publish ? QStringLiteral("Qadam %1 chop etildi · %2 ta savol").arg(saved->stepId).arg(saved->questionsCreated)
                       : QStringLiteral("Qadam %1 qoralama saqlandi").arg(saved->stepId);
    // A step loaded meanwhile keeps its own baseline.
    if (serial == loadSerial_) baseline_ = sent;
  } else {
    // The baseline stays as it was, so after a failed save the changes still count as unsaved and
    // leaving asks about them.
    error_ = failure;
  }
  refreshButtons();
  refreshNotices();
  // Called last, after the buttons and notices are up to date, and nothing of the form is touched
  // afterwards, so the callback may close it. While the form lives, this callback is what reports
  // a success to the outside.
  if (saved && onSaved_) onSaved_();
}

// Every path answers handled, so going back never passes through the form to what lies behind it;
// leaving happens only through onBack_.
QCoro::Task<BackReply> StepForm::handleBack() {
  QPointer<StepForm> self(this);
  if (dirty()) {
    QCoro::Task<bool> asking = confirmLeave(this, QStringLiteral("Saqlanmagan o'zgarish bor"),
                                            QStringLiteral("Kiritilganlar yo'qoladi"));
    const bool leave = co_await std::move(asking);
    // The form may be gone by the time the question is answered, so the guarded pointer is tested
    // before onBack_ is reached through it.
    if (!self || !leave) co_return BackReply::handled();
  }
  if (self->onBack_) self->onBack_();
  co_return BackReply::handled();
}
