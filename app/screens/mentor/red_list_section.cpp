/*
 * Shows the red-listed students as cards and sends the mark of today's talk. build() stores the
 * watched rows, and relayout() turns them, together with the busy id, the open history and the
 * last error, into list items; a change to any of these must therefore be followed by relayout().
 * A mark runs as a coroutine that may outlive the section, and its result arrives by reloading the
 * providers rather than by editing the rows. The open history watches its own student's talks and
 * is carried over from one relayout to the next.
 */
#include "screens/mentor/red_list_section.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/journal_repository.h"
#include "core/models/stats_models.h"
#include "core/offline_service.h"
#include "screens/mentor/mentor_parts.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/data_table.h"
#include "widgets/layout_rows.h"
#include "widgets/lazy_list.h"
#include "widgets/money_widgets.h"
#include "widgets/panels.h"
#include "widgets/page_states.h"
#include "widgets/refreshable.h"
#include "widgets/wrap_row.h"
#include "widgets/retire.h"

namespace {

constexpr char16_t kVerifiedIcon = 0xef76;     // Material "verified"
constexpr char16_t kRemoveCircle = 0xe15d;     // Material "remove_circle_outline"
constexpr QRgb kLightGreen = 0xFFE9F7F1;

// The percent: red tabular display figures, across the card's width (and to
// its right edge) when the head stacks in a compact window. It follows the
// window class itself, as the head does, so the two always agree.
class PercentText : public AppText {
 public:
  explicit PercentText(const QString& percent) : AppText(redPercentText(percent), percentStyle()) {
    setObjectName(QStringLiteral("redPercent"));
    follow();
  }
  QSize sizeHint() const override {
    const QSize s = AppText::sizeHint();
    return AppContext::of(this).isCompact() ? QSize(QWIDGETSIZE_MAX, s.height()) : s;
  }

 protected:
  bool event(QEvent* e) override {
    // The alignment is updated before the base class handles the event, so it already fits the new
    // window class.
    if (e->type() == AppContext::eventType()) follow();
    return AppText::event(e);
  }

 private:
  void follow() {
    setAlignment((AppContext::of(this).isCompact() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // The size hint depends on the window class too, so the layout has to ask for it again.
    updateGeometry();
  }
  static AppTextStyle percentStyle() {
    AppTextStyle s = mentorText(20, 800, AppColors::danger).display();
    s.tabular = true;
    s.lineHeight = 1.2;
    return s;
  }
};

// The last talk as a link: a 48-px tap area with a pressed wash and the ring.
class TalkLink : public TapControl {
 public:
  TalkLink(const QString& label, bool open, std::function<void()> onTap)
      : TapControl(std::move(onTap)), label_(label), open_(open) {
    setObjectName(QStringLiteral("talkLink"));
    AppA11y::markButton(this, label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const double w = AppText::measure(label_, style(), AppContext::of(this).textScale);
    // The 16 is the 8 px on each side that paintEvent leaves around the text. A label 100.2 wide
    // gives 101 + 16 = 117.
    return {int(std::ceil(w)) + 16, 48};
  }
  bool open() const { return open_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    TapControl::mousePressEvent(e);
    down_ = e->isAccepted();
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Everything that touches this link comes before the base call: the tap opens or closes the
    // history, which rebuilds the cards, and the link may not survive that.
    down_ = false;
    update();
    TapControl::mouseReleaseEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The wash and the ring are drawn 6 px in from the top and bottom, so they are 36 high while
    // the tap area stays 48.
    const QRectF box = QRectF(rect()).adjusted(1, 6, -1, -6);
    if (down_) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(AppColors::brandWash));
      p.drawRoundedRect(box, 8, 8);
    }
    const AppTextStyle s = style();
    p.setFont(AppFonts::font(s, AppContext::of(this).textScale));
    // The colour is optional in a text style; it can be read without a test because mentorText
    // sets it.
    p.setPen(*s.color);
    p.drawText(QRectF(rect()).adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, label_);
    focusRing().paint(p, box, 8, false);
  }

 private:
  AppTextStyle style() const { return mentorText(11.5, 700, open_ ? AppColors::brand : AppColors::faintText); }
  QString label_;
  bool open_;
  bool down_ = false;
};

// Builds one card from a snapshot of the state. The card never updates itself: a change of busy,
// open or compact reaches it only when relayout() makes a new one.
QWidget* redCard(const MentorRedRow& red, bool busy, bool historyOpen, bool compact, std::function<void()> onTalk,
                 std::function<void()> onHistory) {
  const RedListRow& row = red.row;
  OutlineCard::Shape shape;
  shape.radius = 14;
  shape.leftRadius = 10;
  shape.strip = AppColors::danger;
  auto* card = new OutlineCard(shape);
  card->setObjectName(QStringLiteral("redCard:") + row.studentId);
  auto* lay = new QVBoxLayout(card);
  // The left margin adds the strip's default width of 4 to the 16 used on the other sides, so the
  // content stands 16 from the white face.
  lay->setContentsMargins(4 + 16, 16, 16, 16);
  lay->setSpacing(12);

  auto* title = personTitle(row.fullName, row.summaryLabel,
                            {.nameSize = 14.5, .nameLines = 2, .summarySize = 12, .avatar = 38});
  lay->addWidget(new HeaderRow(title, new PercentText(row.percent)));

  std::vector<QWidget*> chips;
  chips.push_back(new MetaChip(redFormulaChip(row)));
  if (const auto kind = redStatusChip(row.status)) chips.push_back(new StatusChip(*kind));
  // Without a last talk there is no link, so this card offers no way to open the history.
  if (red.lastTalkLabel) chips.push_back(new TalkLink(*red.lastTalkLabel, historyOpen, std::move(onHistory)));
  lay->addWidget(new WrapRow(chips, 10, 6));

  ToneButton::Look look;
  look.label = red.talkLabel();
  // The colours follow the row, which changes only with a reload. While a mark is on its way the
  // button therefore keeps the colours it had when tapped.
  look.background = red.talkedToday ? kLightGreen : AppColors::brand;
  look.foreground = red.talkedToday ? AppColors::success : AppColors::white;
  look.busy = busy;
  look.spinner = 15;
  look.compact = compact;
  look.expand = true;
  auto* button = new ToneButton(look, std::move(onTalk));
  button->setObjectName(QStringLiteral("talk:") + row.studentId);
  lay->addWidget(button);
  return card;
}

QWidget* spacer(int h) {
  auto* w = new QWidget;
  w->setFixedHeight(h);
  return w;
}

// Two placeholders in a grid with the same settings as the real cards, so the columns do not shift
// when the rows arrive.
std::vector<LazyItem> skeleton() {
  std::vector<std::function<QWidget*()>> cards(2, [] { return new SkeletonCard(232); });
  return {LazyItem(std::make_shared<CardGrid>(cards, 360, 14))};
}

// A 16-px icon of the talk's state.
class Glyph : public QWidget {
 public:
  Glyph(char16_t glyph, double px, QRgb colour) : glyph_(glyph), px_(px), colour_(colour) {
    setObjectName(QStringLiteral("talkIcon"));
    setFixedSize(int(px), int(px) + 2);
  }
  char16_t glyph() const { return glyph_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(AppIcons::font(px_));
    p.setPen(QColor::fromRgba(colour_));
    p.drawText(rect(), Qt::AlignCenter, QString(QChar(glyph_)));
  }

 private:
  char16_t glyph_;
  double px_;
  QRgb colour_;
};

QWidget* talkLine(const MentorTalkRow& talk) {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("talkLine"));
  auto* lay = new QHBoxLayout(w);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(10);
  auto* icon = new Glyph(talk.isDone ? AppIcons::checkCircle : kRemoveCircle, 16,
                         talk.isDone ? AppColors::success : AppColors::faintText);
  lay->addWidget(icon, 0, Qt::AlignTop);
  AppTextStyle ds = mentorText(12.5, 700, AppColors::ink);
  ds.tabular = true;
  auto* date = new AppText(talk.dateLabel, ds);
  // A fixed width makes the notes of all lines start at the same place, whatever the date's
  // length.
  date->setFixedWidth(92);
  lay->addWidget(date, 0, Qt::AlignTop);
  auto* col = new QWidget;
  auto* cl = new QVBoxLayout(col);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(2);
  // A written note wins even when the mark was taken back; only without one does isDone choose the
  // standard sentence.
  const QString note = talk.note ? *talk.note
                       : talk.isDone ? QStringLiteral("Zalda suhbat o'tkazildi")
                                     : QStringLiteral("Belgi olingan");
  cl->addWidget(new AppText(note, mentorText(12.5, 600, AppColors::ink)));
  cl->addWidget(new AppText(talk.mentorName, mentorText(11.5, 500, AppColors::faintText)));
  lay->addWidget(col, 1);
  return w;
}

}  // namespace

QString redPercentText(const QString& percent) { return trimNumber(percent) + QLatin1Char('%'); }

QString redFormulaChip(const RedListRow& row) { return row.stepsLabel(); }

std::optional<StatusChipKind> redStatusChip(OquvchiHolati status) {
  // There is no default case, so compilers can warn when a new status is added. The return after
  // the switch covers values outside the enum.
  switch (status) {
    case OquvchiHolati::ochiq: return StatusChipKind::ochiq;
    case OquvchiHolati::examTalab: return StatusChipKind::examTalab;
    case OquvchiHolati::examQulfi: return StatusChipKind::examQulfi;
    case OquvchiHolati::qizilRoyxat: return std::nullopt;
    case OquvchiHolati::bloklangan: return StatusChipKind::bloklangan;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- TalkHistory

TalkHistory::TalkHistory(QString studentId, QWidget* parent)
    : state::ConsumerWidget(parent), studentId_(std::move(studentId)) {
  setObjectName(QStringLiteral("talkHistory:") + studentId_);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(18, 18, 18, 18);
}

void TalkHistory::build() {
  const state::AsyncValue<QList<MentorTalkRow>> talks = watch(mentorTalksProvider(studentId_));
  // One of three bodies is made: the talks, the error text or a placeholder. An empty list still
  // gets the heading, with a line saying so below it.
  QWidget* next = talks.when(
      [](const QList<MentorTalkRow>& rows) -> QWidget* {
        auto* w = new QWidget;
        auto* lay = new QVBoxLayout(w);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(10);
        lay->addWidget(new AppText(QStringLiteral("Zalda suhbat tarixi"),
                                   mentorText(16, 700, AppColors::ink).display()));
        if (rows.isEmpty())
          lay->addWidget(new AppText(QStringLiteral("Hali suhbat belgilanmagan"),
                                     mentorText(12.5, 600, AppColors::mutedText)));
        for (const MentorTalkRow& t : rows) lay->addWidget(talkLine(t));
        return w;
      },
      [](const std::exception_ptr&, const QString& text) -> QWidget* {
        auto* t = new AppText(text, mentorText(12.5, 700, AppColors::danger));
        t->setObjectName(QStringLiteral("talkHistoryError"));
        return t;
      },
      []() -> QWidget* { return new SkeletonParagraph(3); });
  // The old body is handed over before body_ is overwritten, as nothing else here points to it.
  AppRetire::later(body_);
  body_ = next;
  layout()->addWidget(body_);
}

void TalkHistory::paintEvent(QPaintEvent*) { paintCardFrame(this, QColor::fromRgba(AppColors::surface)); }

// ---------------------------------------------------------------- section

MentorRedListSection::MentorRedListSection(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("MentorRedListSection"));
  // The list view is made once and stays; relayout() replaces only its items.
  list_ = new LazyListView;
  Refreshable::Options ro;
  ro.providers = {RefreshProvider(mentorRedListProvider)};
  ro.child = list_;
  refresh_ = new Refreshable(ro);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
}

void MentorRedListSection::build() {
  // The rows are kept in a member so that relayout() can also run outside build(), after a tap or
  // a resize.
  rows_ = watch(mentorRedListProvider);
  relayout();
}

// shownCompact_ starts at -1, which differs from both 0 and 1, so the first resize always looks
// like a change. The build count holds the relayout back until rows_ has been read.
void MentorRedListSection::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  // Only the window class changes the cards (button height, percent place).
  if (int(AppContext::of(this).isCompact()) != shownCompact_ && buildCount() > 0) relayout();
}

void MentorRedListSection::relayout() {
  // The callbacks made below live in the cards and may run late, so they hold this weak pointer
  // and do nothing once the section is gone.
  QPointer<MentorRedListSection> self(this);
  const bool compact = AppContext::of(this).isCompact();
  shownCompact_ = int(compact);
  std::vector<LazyItem> items = rows_.when(
      [&](const QList<MentorRedRow>& rows) {
        std::vector<LazyItem> out;
        if (error_) {
          // The text is copied into the item, because error_ may be cleared before the item is
          // built.
          out.push_back(LazyItem::widget([e = *error_] { return mentorErrorLine(e); }));
          out.push_back(LazyItem::widget([] { return spacer(14); }));
        }
        if (rows.isEmpty()) {
          out.push_back(LazyItem::widget(
              [] { return StateView::empty(kVerifiedIcon, QStringLiteral("Qizil ro'yxat bo'sh")); }));
        } else {
          std::vector<std::function<QWidget*()>> cards;
          for (const MentorRedRow& r : rows) {
            // The flags are fixed here, not when the list creates the card. An empty optional
            // equals no id, so with no mark on its way no card is busy.
            const bool busy = busyId_ == r.row.studentId;
            const bool open = historyId_ == r.row.studentId;
            cards.push_back([self, r, busy, open, compact] {
              return redCard(
                  r, busy, open, compact, [self, r] { if (self) self->toggleTalk(r); },
                  [self, id = r.row.studentId] { if (self) self->toggleHistory(id); });
            });
          }
          out.push_back(LazyItem::fadeUp(LazyItem(std::make_shared<CardGrid>(cards, 360, 14)), {}, 8));
        }
        // The id says that a history is open, and the weak pointer that its widget still exists.
        // The student need not be among the rows any more: a history stays open even if a reload
        // drops the card.
        if (historyId_ && history_) {
          out.push_back(LazyItem::widget([] { return spacer(14); }));
          out.push_back(LazyItem::adopt(history_));
        }
        return out;
      },
      [&](const std::exception_ptr&, const QString& text) {
        return std::vector<LazyItem>{LazyItem::widget([self, text] {
          return StateView::error(text, [self] {
            // Retrying only invalidates the provider; the new state comes back through build().
            if (self) self->container().invalidate(mentorRedListProvider);
          });
        })};
      },
      [] { return skeleton(); });
  list_->setChildren(std::move(items));
}

// Tapping the student whose history is open closes it; tapping another replaces it. With A open, A
// leaves none and B leaves B's.
void MentorRedListSection::toggleHistory(const QString& studentId) {
  QPointer<TalkHistory> old = history_;
  if (historyId_ == studentId) {
    historyId_.reset();
    history_ = nullptr;
  } else {
    historyId_ = studentId;
    history_ = new TalkHistory(studentId, this);
    // It is a child of the section but in no layout yet, so it stays hidden until the list takes
    // it over.
    history_->hide();
  }
  relayout();
  // Retired last: until relayout() has replaced the items, the list still refers to the old
  // history.
  AppRetire::later(old);
}

void MentorRedListSection::toggleTalk(const MentorRedRow& row) { runDetached(markTalk(row), "talk mark"); }

// The row is taken by value because the coroutine outlives the tap. Going busy rebuilds the cards,
// and with them goes the callback that held the row.
QCoro::Task<void> MentorRedListSection::markTalk(MentorRedRow row) {
  QPointer<MentorRedListSection> self(this);
  const QString id = row.row.studentId;
  // The desk's badge keeps the list while the section is away: a mark that
  // ends after the mentor left must still reload it.
  const state::KeptContainer kept = keepContainer();
  // The shared pointer keeps the repository alive across the wait, even if the section is
  // destroyed meanwhile.
  const std::shared_ptr<JournalRepository> repo = container().read(journalRepositoryProvider);
  // Cleared before the busy mark redraws the page, so an old error is not shown while sending.
  error_.reset();
  // Declared outside the try block, so the guard ends after a failure has stored its text. The
  // relayout at its end then shows both the idle button and the error.
  BusyGuard busy(this, [id](MentorRedListSection* page, bool on) {
    if (on) {
      page->busyId_ = id;
    } else {
      page->busyId_.reset();
    }
    page->relayout();
  });
  try {
    // Asks for the opposite of what the tapped row showed: a row not yet talked to today sends
    // true, a marked one sends false.
    QCoro::Task<bool> call = repo->markTalk(!row.talkedToday, id);
    co_await std::move(call);
    // Both are reloaded, as the mark changes the card and also that student's history. The kept
    // container is used because the section may be gone after the wait.
    kept.invalidate(mentorRedListProvider, mentorTalksProvider(id));
  } catch (...) {
    const ActionFailure f = actionFailure();
    // When the mark may have reached the server in spite of the failure, the lists are reloaded as
    // after a success; otherwise the shown rows still hold.
    if (f.mayBeDone()) kept.invalidate(mentorRedListProvider, mentorTalksProvider(id));
    // The text belongs to the section, so it is stored only if the section still exists.
    if (self) error_ = f.text;
  }
}
