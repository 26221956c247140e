/*
 * Draws one day's journal cards for a mentor and sends the development notes written on them. A
 * new provider result reaches build(), which stores it and calls relayout(); that picks the single
 * list or the two panes and fills the chosen view from the section's fields. User actions change
 * those fields and call relayout() again, or change a provider and let the new result come back
 * through build(). Cards are throwaway and only borrow their editor: adoptEditor() moves it in,
 * returnEditor() parks it. Sending is a coroutine that may outlive the section, so after its wait
 * it checks that the section still exists.
 */
#include "screens/mentor/journals_section.h"

#include <QtCore/QDate>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/journal_repository.h"
#include "core/offline_service.h"
#include "screens/mentor/mentor_parts.h"
#include "state/provider_scope.h"
#include "state/same_result.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_responsive.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/day_arrow.h"
#include "widgets/layout_rows.h"
#include "widgets/lazy_list.h"
#include "widgets/money_widgets.h"
#include "widgets/page_states.h"
#include "widgets/refreshable.h"
#include "widgets/scroll_into_view.h"
#include "widgets/retire.h"

namespace {

constexpr char16_t kGroupIcon = 0xe7ef;  // Material "group"
constexpr QRgb kLightGreen = 0xFFE9F7F1;
constexpr QRgb kOrangeWash = 0xFFFDEEDC;
constexpr QRgb kOrangeText = 0xFFB35A05;
constexpr QRgb kQuoteBox = 0xFFF6F4FB;
constexpr int kTwoPaneWidth = 840;

QWidget* spacer(int h) {
  auto* w = new QWidget;
  w->setFixedHeight(h);
  return w;
}

// A rounded pill with the note state.
class StatePill : public QWidget {
 public:
  StatePill(const QString& text, bool done) : text_(text), done_(done) {
    setObjectName(QStringLiteral("notePill"));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // The text width is rounded up and given 10 px on each side, so text 57.3 wide makes a pill 58 +
  // 20 = 78 wide. The fixed size policy makes a layout keep to exactly this size.
  QSize sizeHint() const override {
    const QFontMetricsF fm(font());
    return {int(std::ceil(fm.horizontalAdvance(text_))) + 20, 24};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(done_ ? kLightGreen : kOrangeWash));
    // The half-pixel inset keeps the smoothed edge inside the widget. A 24 px pill leaves a shape
    // 23 high, and the radius of 11.5 turns its ends into half circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(font());
    p.setPen(QColor::fromRgba(done_ ? AppColors::success : kOrangeText));
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  // Hides QWidget::font() so that sizeHint() measures and paintEvent() draws with the same scaled
  // font. If the two differed, the text could outgrow the pill. The colour passed here is 0
  // because the pen in paintEvent() sets the real one.
  QFont font() const { return AppFonts::font(mentorText(11, 800, 0), AppContext::of(this).textScale); }
  QString text_;
  bool done_;
};

// The light box around the journal quote.
class QuoteBox : public QWidget {
 public:
  QuoteBox(const QString& text, int maxLines) {
    setObjectName(QStringLiteral("quoteBox"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 10, 12, 10);
    text_ = new AppText(text, mentorText(12.5, 500, AppColors::ink));
    text_->setMaxLines(maxLines);
    lay->addWidget(text_);
  }
  AppText* text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kQuoteBox));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }

 private:
  AppText* text_;
};

// The rounded frame of a draft editor: violet while the editor has focus.
class EditorFrame : public QWidget {
 public:
  // Adding the editor to the layout makes the frame its parent. The event filter is needed because
  // focus changes go to the editor, while the border that shows them is painted here.
  explicit EditorFrame(NoteEditor* editor) : editor_(editor) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 6, 8, 6);
    lay->addWidget(editor);
    editor->installEventFilter(this);
  }
  ~EditorFrame() override {
    // The editor normally outlives the frame, since the card parks it before its own children are
    // destroyed. The filter is taken off so that the parked editor no longer refers to this frame.
    if (editor_) editor_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // update() only schedules a repaint, so hasFocus() is read after the focus change has settled.
    // The event is not consumed and still reaches the editor.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) update();
    return QWidget::eventFilter(o, e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = editor_ && editor_->hasFocus();
    p.setPen(QPen(QColor::fromRgba(focused ? AppColors::brand : AppColors::line), focused ? 1.5 : 1));
    p.setBrush(QColor::fromRgba(editor_ && !editor_->isEnabled() ? AppColors::page : AppColors::surface));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
  }

 private:
  QPointer<NoteEditor> editor_;
};

// The card: an editor of the section goes in only while its composer is
// open; the card hands it back when it goes, so the draft lives on.
class JournalCard : public OutlineCard {
 public:
  // What one card shows, copied at the time of the rebuild. A card never updates itself: a change
  // of state reaches the screen through a new card. Setting onClose also switches the heading to
  // the detail pane form.
  struct Args {
    MentorJournalRow row;
    bool composerOpen = false;
    bool sending = false;
    bool selected = false;
    bool inPane = false;
    bool compact = false;
    std::function<void()> onPrimary;
    std::function<void()> onClose;
  };

  JournalCard(Args a, MentorJournalsSection* section)
      : OutlineCard(shapeFor(a.selected)), section_(section) {
    const MentorJournalRow& row = a.row;
    setObjectName(QStringLiteral("journalCard:") + row.studentId);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 16, 16, 16);
    lay->setSpacing(12);

    auto* title = personTitle(row.fullName, row.summaryLabel,
                              {.nameSize = 14, .nameLines = 3, .summarySize = 11.5, .avatar = 34});
    auto* pill = new StatePill(row.noteStateLabel, row.hasNote);
    if (!a.onClose) {
      lay->addWidget(new HeaderRow(title, pill));
    } else {
      auto* close = new NavIconButton(AppIcons::close, QColor::fromRgba(AppColors::faintText),
                                      QStringLiteral("Yopish"), a.onClose);
      close->setObjectName(QStringLiteral("paneClose"));
      // The cast is unchecked, so personTitle() must return a widget whose layout is a QBoxLayout.
      // The close button takes the place beside the name, which is why the pill moves to a row of
      // its own in this branch.
      static_cast<QBoxLayout*>(title->layout())->addWidget(close, 0, Qt::AlignTop);
      lay->addWidget(title);
      lay->addWidget(pill, 0, Qt::AlignLeft);
    }

    // The line limit passed on is 0 in the detail pane, 4 in a list card that also has to fit an
    // editor, and 8 in a list card without one.
    lay->addWidget(new QuoteBox(journalQuoteText(row), a.inPane ? 0 : a.composerOpen ? 4 : 8));

    if (row.hasNote && row.noteText) {
      auto* note = new AppText(QLatin1Char('"') + *row.noteText + QLatin1Char('"'),
                               mentorText(12, 600, AppColors::success));
      note->setObjectName(QStringLiteral("savedNote"));
      note->setMaxLines(4);
      lay->addWidget(note);
    }

    // A saved note wins over an open composer: such a row gets no editor even if its id is still
    // among the open ones.
    if (a.composerOpen && !row.hasNote) {
      editor_ = section->adoptEditor(row.studentId, this);
      editor_->setLines(a.inPane ? 5 : 3);
      // The same editor passes from card to card, so its height and enabled state must be set
      // again each time, or it would keep those of the previous card.
      editor_->setEnabled(!a.sending);
      lay->addWidget(new EditorFrame(editor_));
      // returnEditor() hides the editor explicitly and a change of parent hides it too, so it
      // would stay invisible in the new card without this call.
      editor_->show();
    }

    ToneButton::Look look;
    if (row.hasNote) {
      look.label = QStringLiteral("Izoh yuborildi ✓");
      look.background = kLightGreen;
      look.foreground = AppColors::success;
    } else if (a.composerOpen) {
      look.label = QStringLiteral("Izohni yuborish");
      look.background = AppColors::brand;
      look.foreground = AppColors::white;
    } else {
      look.label = QStringLiteral("Izoh yozish");
      look.background = AppColors::brandTint;
      look.foreground = AppColors::brand;
    }
    look.busy = a.sending;
    look.spinner = 14;
    look.compact = a.compact;
    look.expand = a.compact;
    // A row with a saved note gets an empty callback, so its button merely reports the state.
    auto* button = new ToneButton(look, row.hasNote ? std::function<void()>() : a.onPrimary);
    button->setObjectName(QStringLiteral("notePrimary:") + row.studentId);
    if (a.compact) lay->addWidget(button);
    else lay->addWidget(button, 0, Qt::AlignLeft);
  }

  ~JournalCard() override {
    // This runs before QWidget destroys the children, which is the last moment to save the editor
    // from being deleted with the card. The ancestor test matters when a newer card has already
    // adopted the editor: it is then no longer inside this card and must not be pulled out of the
    // new one.
    if (editor_ && section_ && isAncestorOf(editor_)) section_->returnEditor(editor_);
  }

 private:
  static Shape shapeFor(bool selected) {
    Shape s;
    s.border = selected ? AppColors::brand : AppColors::line;
    s.radius = 14;
    return s;
  }
  QPointer<MentorJournalsSection> section_;
  QPointer<NoteEditor> editor_;
};

// Shown while the board loads. The grid uses the same 360 and 14 as the real cards in
// fillSingle(), so the placeholders fall into the same columns.
std::vector<LazyItem> skeleton() {
  Skeleton::Options bar;
  bar.height = 48;
  bar.radius = 12;
  std::vector<std::function<QWidget*()>> cards(2, [] { return new SkeletonCard(216); });
  return {LazyItem::widget([bar] { return new Skeleton(bar); }), LazyItem::widget([] { return spacer(14); }),
          LazyItem(std::make_shared<CardGrid>(cards, 360, 14))};
}

// U+FEFF is a format character to Unicode, not a space, so isSpace() misses it and it is tested
// separately.
bool isTrimSpace(QChar c) { return c.isSpace() || c == QChar(0xFEFF); }

}  // namespace

// ---------------------------------------------------------------- rules

bool journalNextDayAllowed(const MentorJournalBoard& board) { return board.dayLabel != QStringLiteral("Bugun"); }

std::optional<QString> shiftedJournalDay(const QString& date, int n) {
  const QDate d = QDate::fromString(date, Qt::ISODate);
  // Qt's ISO parser also accepts a longer string that starts with a date, such as one followed by
  // a time, so the length is checked as well. With a plain date, 2024-02-28 and n = 1 give
  // 2024-02-29, and n = 2 gives 2024-03-01.
  if (!d.isValid() || date.size() != 10) return std::nullopt;
  return d.addDays(n).toString(Qt::ISODate);
}

QString journalQuoteText(const MentorJournalRow& row) {
  // A quote that is present is used as it is, even when empty. Without one, a gap of 3 gives
  // "Jurnal bo'sh · 3 kun", while a gap of 0 or none leaves the first two words alone.
  if (row.quote) return *row.quote;
  QString t = QStringLiteral("Jurnal bo'sh");
  if (row.gapDays && *row.gapDays >= 1) t += QStringLiteral(" · ") + QString::number(*row.gapDays) + QStringLiteral(" kun");
  return t;
}

QString trimmedNote(const QString& text) {
  // The two ends move towards each other and stop at the first character to keep: for "  ab " from
  // becomes 2 and to becomes 4, giving "ab". In blank text they meet and the result is empty,
  // which sendNote() refuses.
  qsizetype from = 0, to = text.size();
  while (from < to && isTrimSpace(text.at(from))) ++from;
  while (to > from && isTrimSpace(text.at(to - 1))) --to;
  return text.mid(from, to - from);
}

bool journalTwoPaneCapable(bool compactWindow, double sectionWidth) {
  // A width of exactly 840 already counts as wide. Callers pass the section's own width, not that
  // of the window.
  return !compactWindow && sectionWidth >= kTwoPaneWidth;
}

// ---------------------------------------------------------------- NoteEditor

NoteEditor::NoteEditor(const QString& studentId, QWidget* parent) : QPlainTextEdit(parent), studentId_(studentId) {
  setObjectName(QStringLiteral("mentor-izoh-") + studentId);
  setPlaceholderText(QStringLiteral("Izoh"));
  setAccessibleName(QStringLiteral("Izoh"));
  // Tab moves on to the next control instead of typing a tab character, so keyboard users can
  // leave the editor.
  setTabChangesFocus(true);
  setFrameShape(QFrame::NoFrame);
  viewport()->setAutoFillBackground(false);
  setFont(AppFonts::font(mentorText(13, 500, AppColors::ink)));
  setLines(3);
  // The signal reports every change of the document, so pasted and programmatic text passes
  // through clip() just like typing.
  connect(document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int added) { clip(position, added); });
  ScrollIntoView::attach(this);
}

void NoteEditor::setLines(int lines) {
  const QFontMetrics fm(font());
  const QMargins m = contentsMargins();
  // The height is fixed, so longer text scrolls inside. With a line spacing of 17, a document
  // margin of 4 and no contents margins, 3 lines give 51 + 8 + 2 = 61.
  setFixedHeight(fm.lineSpacing() * lines + int(2 * document()->documentMargin()) + m.top() + m.bottom() + 2);
}

// Whatever an edit pushed past the limit is taken out of what it inserted.
void NoteEditor::clip(int position, int added) {
  // Removing text below changes the document and fires contentsChange again; the flag stops that
  // inner call.
  if (clipping_) return;
  const int length = document()->characterCount() - 1;  // without the final paragraph mark
  const int excess = length - maxLength;
  // An edit that only deletes has added = 0 and is never cut.
  if (excess <= 0 || added <= 0) return;
  const int end = position + added;
  // The cut comes off the end of the insertion, so older text behind it stays. With 995 characters
  // and 10 pasted at 200, the length is 1005, the excess 5 and end 210, so 205 to 210 is removed.
  // The max() keeps the cut from reaching text before the insertion.
  int start = std::max(position, end - excess);
  // Never split a surrogate pair.
  if (start > position && document()->characterAt(start).isLowSurrogate()) --start;
  clipping_ = true;
  QTextCursor c(document());
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  c.removeSelectedText();
  clipping_ = false;
}

// ---------------------------------------------------------------- section

MentorJournalsSection::MentorJournalsSection(QWidget* parent)
    : state::ConsumerWidget(parent), parking_(std::make_unique<QWidget>()) {
  setObjectName(QStringLiteral("MentorJournalsSection"));
  list_ = new LazyListView;
  Refreshable::Options ro;
  // Both views refresh the same provider, so a refresh started in either one reloads the one board
  // they share.
  ro.providers = {RefreshProvider(mentorJournalProvider)};
  ro.child = list_;
  single_ = new Refreshable(ro);

  pane_ = new QWidget;
  pane_->setObjectName(QStringLiteral("journalTwoPane"));
  auto* outer = new QVBoxLayout(pane_);
  outer->setSpacing(0);
  paneTop_ = new QVBoxLayout;
  paneTop_->setContentsMargins(0, 0, 0, 0);
  outer->addLayout(paneTop_);
  paneList_ = new LazyListView;
  Refreshable::Options po;
  po.providers = {RefreshProvider(mentorJournalProvider)};
  po.child = paneList_;
  auto* left = new Refreshable(po);
  detail_ = new QScrollArea;
  detail_->setObjectName(QStringLiteral("journalDetail"));
  detail_->setFrameShape(QFrame::NoFrame);
  detail_->setWidgetResizable(true);
  detail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  detail_->viewport()->setAutoFillBackground(false);
  // List three parts wide, detail two; each pane scrolls by itself.
  auto* panes = new QHBoxLayout;
  panes->setContentsMargins(0, 0, 0, 0);
  panes->setSpacing(22);
  panes->addWidget(left, 3);
  panes->addWidget(detail_, 2);
  outer->addLayout(panes, 1);

  stack_ = new QStackedLayout(this);
  stack_->addWidget(single_);
  stack_->addWidget(pane_);
}

MentorJournalsSection::~MentorJournalsSection() {
  // The cards go first, while the section can still take their editors back.
  delete single_;
  // Members are destroyed after this body, so parking_ still exists to receive the editors and
  // then deletes those parked in it.
  delete pane_;
}

NoteEditor* MentorJournalsSection::editor(const QString& studentId) const {
  // Uses find() so that asking for an editor never adds an entry. The result is also null when the
  // editor has been destroyed.
  const auto it = drafts_.find(studentId);
  return it == drafts_.end() ? nullptr : it->second.data();
}

NoteEditor* MentorJournalsSection::adoptEditor(const QString& studentId, QWidget* into) {
  // operator[] adds an empty pointer for a new student. The reference stays valid while the map
  // lives on, so the new editor is stored through it directly.
  QPointer<NoteEditor>& ed = drafts_[studentId];
  if (!ed) {
    ed = new NoteEditor(studentId, parking_.get());
    ++editorsCreated_;
  }
  // Takes the editor out of whichever card holds it now and hides it; the caller has to lay it out
  // and show it.
  ed->setParent(into);
  // The wish is used once. Left standing, it would pull the focus back at each later rebuild.
  if (focusWanted_ == studentId) {
    focusWanted_.reset();
    // The card is still being built and is not on screen yet, so focus waits for the event loop.
    // By then the editor may be hidden again or disabled by a send, hence the checks.
    QTimer::singleShot(0, ed, [e = ed] {
      if (e && e->isVisible() && e->isEnabled()) e->setFocus(Qt::OtherFocusReason);
    });
  }
  return ed;
}

void MentorJournalsSection::returnEditor(NoteEditor* editor) {
  if (!editor) return;
  editor->hide();
  editor->setParent(parking_.get());
}

void MentorJournalsSection::build() {
  board_ = watch(mentorJournalProvider);
  // A refresh that starts, or brings back the board shown, keeps the cards.
  if (state::sameResult(listed_, board_)) return;
  listed_ = board_;
  // Only a real value replaces the last board. While a reload is pending or has failed, relayout()
  // can therefore still show the detail pane from the old one.
  if (const MentorJournalBoard* b = board_.valueOrNull()) lastBoard_ = *b;
  relayout();
}

void MentorJournalsSection::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  const bool compact = AppContext::of(this).isCompact();
  // Two digits, compact then wide enough: "01" is a normal window with room for two panes, "10" a
  // compact one. Cards are rebuilt only when this key changes, not at each pixel of a drag, and
  // not before the first build.
  const QString key = QString::number(int(compact)) + QString::number(int(journalTwoPaneCapable(compact, width())));
  if (key != shownKey_ && buildCount() > 0) relayout();
}

// A focused draft keeps its focus through the rebuild.
void MentorJournalsSection::noteFocus() {
  if (auto* ed = qobject_cast<NoteEditor*>(QApplication::focusWidget()); ed && isAncestorOf(ed))
    focusWanted_ = ed->studentId();
}

void MentorJournalsSection::relayout() {
  // Must come before any card is replaced, because moving an editor to another parent takes its
  // focus away. adoptEditor() gives it back.
  noteFocus();
  const bool compact = AppContext::of(this).isCompact();
  const bool capable = journalTwoPaneCapable(compact, width());
  shownKey_ = QString::number(int(compact)) + QString::number(int(capable));
  const MentorJournalRow* selected = nullptr;
  // The selection counts only if its row is on the last board and has no note yet; otherwise the
  // single list is shown. The pointer leads into lastBoard_, which must not change until
  // fillPane() is done.
  if (capable && lastBoard_ && selectedId_)
    for (const MentorJournalRow& r : lastBoard_->items)
      if (r.studentId == *selectedId_ && !r.hasNote) {
        selected = &r;
        break;
      }
  twoPane_ = selected != nullptr;
  if (twoPane_) {
    fillPane(*lastBoard_, *selected);
    // The hidden view is emptied so that its cards do not stay alive beside the visible ones and
    // compete for the same editor.
    list_->setChildren({});
    stack_->setCurrentWidget(pane_);
  } else {
    fillSingle(capable);
    paneList_->setChildren({});
    // The pane's own close button may be what brought the single list back.
    AppRetire::replaceScrolled(detail_, nullptr);
    stack_->setCurrentWidget(single_);
  }
}

QWidget* MentorJournalsSection::header(const MentorJournalBoard& board) {
  QPointer<MentorJournalsSection> self(this);
  // The arrows count from the date of the board they stand on, not from the date state, which may
  // have moved on while a new board loads.
  const QString date = board.date;
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("journalHeader"));
  auto* lay = new QHBoxLayout(w);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(6);
  auto* prev = new DayArrow(AppIcons::chevronLeft, QStringLiteral("Oldingi kun"), [self, date] {
    if (self) self->shiftDay(date, -1);
  });
  prev->setObjectName(QStringLiteral("prevDay"));
  // Stays empty when the board shows today, so the next arrow has nothing to call.
  std::function<void()> onNext;
  if (journalNextDayAllowed(board))
    onNext = [self, date] {
      if (self) self->shiftDay(date, 1);
    };
  auto* next = new DayArrow(AppIcons::chevronRight, QStringLiteral("Keyingi kun"), onNext);
  next->setObjectName(QStringLiteral("nextDay"));
  auto* title = new AppText(board.dateTitle, mentorText(12.5, 700, AppColors::ink));
  title->setObjectName(QStringLiteral("dateTitle"));
  lay->addWidget(prev);
  lay->addWidget(title, 0, Qt::AlignVCenter);
  lay->addWidget(next);
  lay->addStretch(1);
  return w;
}

void MentorJournalsSection::fillSingle(bool capable) {
  QPointer<MentorJournalsSection> self(this);
  const bool compact = AppContext::of(this).isCompact();
  std::vector<LazyItem> items = board_.when(
      [&](const MentorJournalBoard& board) {
        std::vector<LazyItem> out;
        // The list keeps these builders and may run them later, so they copy what they need and
        // check through the QPointer that the section still exists.
        out.push_back(LazyItem::fadeUp(LazyItem::widget([self, board]() -> QWidget* {
                                         return self ? self->header(board) : new QWidget;
                                       }),
                                       {}, 10));
        if (error_) {
          out.push_back(LazyItem::widget([] { return spacer(14); }));
          out.push_back(LazyItem::widget([e = *error_] { return mentorErrorLine(e); }));
        }
        out.push_back(LazyItem::widget([] { return spacer(18); }));
        if (board.items.isEmpty()) {
          out.push_back(LazyItem::widget(
              [] { return StateView::empty(kGroupIcon, QStringLiteral("Sizga o'quvchi biriktirilmagan")); }));
          return out;
        }
        std::vector<std::function<QWidget*()>> cards;
        for (const MentorJournalRow& r : board.items) {
          JournalCard::Args a;
          a.row = r;
          // A section wide enough for two panes never opens a composer inside the list; there the
          // button selects the row for the detail pane instead.
          a.composerOpen = !capable && openComposers_.count(r.studentId) > 0;
          a.sending = sendingId_ == r.studentId;
          a.compact = compact;
          // The width mode is captured with the callback. This stays correct because a change of
          // mode alters the key in resizeEvent() and rebuilds the cards.
          a.onPrimary = [self, r, date = board.date, capable] {
            if (self) self->primary(r, date, capable);
          };
          cards.push_back([self, a]() -> QWidget* { return self ? new JournalCard(a, self) : new QWidget; });
        }
        out.push_back(LazyItem::fadeUp(LazyItem(std::make_shared<CardGrid>(cards, 360, 14)),
                                       std::chrono::milliseconds(30), 8));
        return out;
      },
      [&](const std::exception_ptr&, const QString& text) {
        return std::vector<LazyItem>{LazyItem::widget([self, text] {
          return StateView::error(text, [self] {
            if (self) self->container().invalidate(mentorJournalProvider);
          });
        })};
      },
      [] { return skeleton(); });
  list_->setChildren(std::move(items));
}

void MentorJournalsSection::fillPane(const MentorJournalBoard& board, const MentorJournalRow& selected) {
  QPointer<MentorJournalsSection> self(this);
  const QMarginsF pad = pagePadding(this);
  const QMarginsF padNoKeys = pagePadding(this, false);
  // The bottom margin is 0 here because both panes scroll: each adds its bottom padding inside its
  // own scrolled content.
  pane_->layout()->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), 0);

  auto* top = new QWidget;
  auto* tl = new QVBoxLayout(top);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(0);
  tl->addWidget(header(board));
  if (error_) {
    tl->addSpacing(14);
    tl->addWidget(mentorErrorLine(*error_));
  }
  tl->addSpacing(18);
  // The old header is hidden at once but deleted later, since this rebuild may have been started
  // by a click on one of its own arrows.
  if (paneTopContent_) {
    paneTop_->removeWidget(paneTopContent_);
    paneTopContent_->hide();
    paneTopContent_->deleteLater();
  }
  paneTopContent_ = top;
  paneTop_->addWidget(top);

  std::vector<LazyItem> cards;
  for (int i = 0; i < board.items.size(); ++i) {
    // composerOpen stays false for the list cards, so the editor goes to the detail card alone.
    JournalCard::Args a;
    a.row = board.items[i];
    a.sending = sendingId_ == a.row.studentId;
    a.selected = a.row.studentId == selected.studentId;
    a.onPrimary = [self, r = a.row, date = board.date] {
      if (self) self->primary(r, date, true);
    };
    const bool last = i == board.items.size() - 1;
    cards.push_back(LazyItem::widget([self, a, last]() -> QWidget* {
      if (!self) return new QWidget;
      return withSpace(new JournalCard(a, self), 0, last ? 0 : 14);
    }));
  }
  paneList_->setPadding(QMarginsF(0, 0, 0, padNoKeys.bottom()));
  paneList_->setChildren({LazyItem(std::make_shared<LazyColumn>(cards))});

  JournalCard::Args d;
  d.row = selected;
  d.composerOpen = true;
  d.inPane = true;
  d.sending = sendingId_ == selected.studentId;
  // The pane's composer is open already, so its button sends directly; primary() would merely
  // select the row again.
  d.onPrimary = [self, r = selected, date = board.date] {
    if (self) self->send(r, date);
  };
  d.onClose = [self, id = selected.studentId] {
    if (self) self->closePane(id);
  };
  auto* card = new JournalCard(d, this);
  card->setObjectName(QStringLiteral("mentor-izoh-paneli-") + selected.studentId);
  auto* holder = new QWidget;
  auto* hl = new QVBoxLayout(holder);
  hl->setContentsMargins(0, 0, 0, int(pad.bottom()));
  hl->addWidget(card);
  hl->addStretch(1);
  // The old card hands its editor back as it goes; the new one took it already.
  AppRetire::replaceScrolled(detail_, holder);
  holder->setAutoFillBackground(false);  // setWidget turns it on
}

void MentorJournalsSection::primary(const MentorJournalRow& row, const QString& date, bool twoPaneCapable) {
  if (row.hasNote) return;
  // In the single list the first press opens the composer and the second sends. In the wide layout
  // a press on a list card only selects.
  if (!twoPaneCapable && openComposers_.count(row.studentId)) {
    send(row, date);
    return;
  }
  // Both the open composer and the selection are recorded in either layout, so resizing across the
  // limit turns an inline composer into the detail pane and back.
  openComposers_.insert(row.studentId);
  selectedId_ = row.studentId;
  focusWanted_ = row.studentId;
  relayout();
}

void MentorJournalsSection::closePane(const QString& studentId) {
  selectedId_.reset();
  // Only the composer closes. The draft stays in drafts_ and reappears when the student is opened
  // again.
  openComposers_.erase(studentId);
  relayout();
}

void MentorJournalsSection::shiftDay(const QString& date, int n) {
  const std::optional<QString> day = shiftedJournalDay(date, n);
  if (!day) return;
  // No relayout here: only the shared date changes, and the page is redrawn when a different board
  // result reaches build(). A date that cannot be parsed leaves it as it was.
  container().read(journalDateProvider.notifier()).setState(*day);
}

void MentorJournalsSection::send(const MentorJournalRow& row, const QString& date) {
  runDetached(sendNote(row, date), "journal note");
}

// The parameters are taken by value because the coroutine runs on after send() returns, when the
// card and the row behind the references may be gone.
QCoro::Task<void> MentorJournalsSection::sendNote(MentorJournalRow row, QString date) {
  const QString id = row.studentId;
  NoteEditor* ed = editor(id);
  // The text is read before the first wait, so what is sent is what stood there at the press.
  const QString text = trimmedNote(ed ? ed->toPlainText() : QString());
  if (text.isEmpty()) {
    error_ = QStringLiteral("Izoh bo'sh");
    relayout();
    co_return;
  }
  QPointer<MentorJournalsSection> self(this);
  // The badge follows even when the section is left before the answer.
  const state::KeptContainer kept = keepContainer();
  const std::shared_ptr<JournalRepository> repo = container().read(journalRepositoryProvider);
  // Cleared before the busy mark redraws the page, so an old error is not shown while sending.
  error_.reset();
  // Switching the mark off calls relayout() as well, which is why the code after the wait only
  // sets fields and does not redraw.
  BusyGuard sending(this, [id](MentorJournalsSection* page, bool on) {
    if (on) {
      page->sendingId_ = id;
    } else {
      page->sendingId_.reset();
    }
    page->relayout();
  });
  try {
    QCoro::Task<QString> call = repo->saveNote(date, id, text);
    co_await std::move(call);
    // Comes before the check of self, so the board is marked stale even if the page has been
    // closed.
    kept.invalidate(mentorJournalProvider);
    if (!self) co_return;
    openComposers_.erase(id);
    // The mentor may have selected another student during the wait; that selection must stay.
    if (selectedId_ == id) selectedId_.reset();
    // The editor is looked up again because the pointer from before the wait may be stale. It is
    // cleared because the same editor serves this student on other days too.
    if (NoteEditor* e = editor(id)) e->clear();
  } catch (...) {
    const ActionFailure f = actionFailure();
    // A note is saved over the day's own, so the typed text may stay for a retry.
    if (f.mayBeDone()) kept.invalidate(mentorJournalProvider);
    if (!self) co_return;
    // The composer, the selection and the draft are left alone, so the same button can send again.
    error_ = f.text;
  }
}
