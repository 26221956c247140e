/*
 * Shows one day of the journal with its composer, and sends new entries and done marks to the
 * repository. A change of the watched date or day runs build, which settles what day_ holds and
 * calls relayout; that picks the placeholder, the error or one of two data forms, and refreshBody
 * fills the lists from day_, draft_, sending_ and error_. Writes do not edit day_: send and mark
 * call the repository and then invalidate the day provider, so the new state comes back through
 * build. The composer is rebuilt with its list, so its text and its claim to the focus are kept in
 * the section, not in the field.
 */
#include "screens/student/journal_section.h"

#include <QtCore/QDate>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/journal_repository.h"
#include "core/offline_service.h"
#include "screens/student/student_notifications.h"
#include "screens/student/tab_parts.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "theme/app_responsive.h"
#include "widgets/kit_accessible.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/day_arrow.h"
#include "widgets/focus_handover.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"
#include "widgets/motion.h"
#include "widgets/nav_chrome.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"

Q_LOGGING_CATEGORY(lcJournal, "zarvek.journal")

namespace {

// Written as 0xAARRGGBB with a full alpha byte, which rgba() honours: a value given without the
// leading FF would paint as fully transparent.
constexpr QRgb kOrange = 0xFFF28118;
constexpr QRgb kOrangeFill = 0xFFFDEEDC;
constexpr QRgb kOrangeText = 0xFFB35A05;
constexpr QRgb kGreenFill = 0xFFE9F7F1;
constexpr QRgb kGreyCard = 0xFFF6F4FB;

// fromRgba keeps the alpha byte; the plain QColor(QRgb) constructor would drop it and make every
// colour opaque.
QColor rgba(QRgb c) { return QColor::fromRgba(c); }



// A rounded card in one fill with a 1-px border.
class FilledCard : public QWidget {
 public:
  // A border of 0 means no outline at all, not a transparent or black one.
  FilledCard(QRgb fill, QRgb border, double radius) : fill_(fill), border_(border), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border_ ? QPen(rgba(border_), 1) : Qt::NoPen);
    p.setBrush(rgba(fill_));
    // Half a pixel is taken off each side so that the 1-px stroke, which is centred on the path,
    // falls on whole pixels and is not cut in half by the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
  }

 private:
  QRgb fill_, border_;
  double radius_;
};

// One character of the icon font, drawn as text in a fixed square.
class Glyph : public QWidget {
 public:
  Glyph(char16_t icon, int size, QRgb colour) : icon_(icon), colour_(colour) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The font size is the widget's width, so the size fixed in the constructor sets the icon's
    // size as well.
    p.setFont(AppIcons::font(width()));
    p.setPen(rgba(colour_));
    p.drawText(QRectF(rect()), Qt::AlignCenter, QString(QChar(icon_)));
  }

 private:
  char16_t icon_;
  QRgb colour_;
};

// "3" large in violet, then "/16" small in grey, "soat yozildi" under them.
QWidget* counter(const JournalDay& day) {
  // The label may lack a slash; journalCount then takes the second number from the day's own hour
  // count.
  const JournalCount c = journalCount(day.countLabel, day.hours.count);
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("journalCounter"));
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addStretch(1);
  auto* a = new AppText(c.written, tabText(19, 800, AppColors::brand, true).display());
  a->setObjectName(QStringLiteral("countWritten"));
  row->addWidget(a, 0, Qt::AlignBottom);
  auto* b = new AppText(QStringLiteral("/") + c.of, tabText(13, 700, AppColors::faintText, true));
  b->setObjectName(QStringLiteral("countOf"));
  row->addWidget(b, 0, Qt::AlignBottom);
  col->addLayout(row);
  auto* cap = new AppText(QStringLiteral("soat yozildi"), tabText(11, 700, AppColors::faintText));
  cap->setAlignment(Qt::AlignRight);
  col->addWidget(cap);
  return w;
}

// White with a bottom line.
class HeaderBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, height() - 1, width(), 1), rgba(AppColors::line));
  }
};

// Builds the title bar in one row, or in two on a narrow phone. The labels, arrows and bell are
// created without a parent before the branch, so each branch has to put all five into a layout of
// w; one left out would have no owner. The arrows get the callbacks as they are, and onNext is
// empty when the day is today.
QWidget* journalHeader(const JournalDay& day, bool narrow, std::function<void()> onPrev, std::function<void()> onNext) {
  auto* w = new HeaderBox;
  w->setObjectName(QStringLiteral("journalHeader"));
  const int side = narrow ? 14 : 22;
  auto* title = new AppText(QStringLiteral("Kunlik jurnal"), tabText(narrow ? 18 : 21, 800, AppColors::ink).display());
  auto* sub = new AppText(QStringLiteral("Shaxsiy rivojlanish · ") + day.dateTitle, tabText(12.5, 600, AppColors::mutedText));
  sub->setObjectName(QStringLiteral("journalSubtitle"));
  auto* prev = new DayArrow(AppIcons::chevronLeft, QStringLiteral("Oldingi kun"), std::move(onPrev));
  prev->setObjectName(QStringLiteral("dayArrow:Oldingi kun"));
  auto* next = new DayArrow(AppIcons::chevronRight, QStringLiteral("Keyingi kun"), std::move(onNext));
  next->setObjectName(QStringLiteral("dayArrow:Keyingi kun"));
  auto* bell = new NotificationBell(NotificationBellTone::light);
  if (!narrow) {
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(side, 14, side, 14);
    row->setSpacing(0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(title);
    titles->addWidget(sub);
    row->addLayout(titles, 1);
    row->addWidget(counter(day), 0, Qt::AlignVCenter);
    row->addSpacing(10);
    row->addWidget(prev, 0, Qt::AlignVCenter);
    row->addWidget(next, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(bell, 0, Qt::AlignVCenter);
    return w;
  }
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(side, 14, side, 14);
  col->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->addWidget(title, 1, Qt::AlignVCenter);
  top->addWidget(counter(day), 0, Qt::AlignVCenter);
  top->addSpacing(8);
  top->addWidget(bell, 0, Qt::AlignVCenter);
  col->addLayout(top);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(sub, 1, Qt::AlignVCenter);
  bottom->addWidget(prev, 0, Qt::AlignVCenter);
  bottom->addWidget(next, 0, Qt::AlignVCenter);
  col->addLayout(bottom);
  return w;
}

// The entry's card: a coloured left edge, corners of 8 on the left and 12 on the right.
class EntryCard : public QWidget {
 public:
  // Only done_ is kept, for the edge colour in paintEvent; the text and the pill are fixed here,
  // so a changed entry needs a new card. The left margin of 16 holds the text clear of the 4-px
  // edge.
  EntryCard(const JournalEntry& e, bool narrow) : done_(e.isDone) {
    auto* text = new AppText(e.text, tabText(13.5, 700, AppColors::ink));
    text->setObjectName(QStringLiteral("entryText"));
    auto* pill = new LabelPill(e.doneLabel, tabText(10.5, 800, e.isDone ? AppColors::success : kOrangeText),
                               e.isDone ? kGreenFill : kOrangeFill, 22, 9);
    pill->setObjectName(QStringLiteral("entryDone"));
    if (narrow) {
      auto* col = new QVBoxLayout(this);
      col->setContentsMargins(16, 12, 14, 12);
      col->setSpacing(8);
      col->addWidget(text);
      col->addWidget(pill, 0, Qt::AlignLeft);
    } else {
      auto* row = new QHBoxLayout(this);
      row->setContentsMargins(16, 12, 14, 12);
      row->setSpacing(10);
      row->addWidget(text, 1);
      row->addWidget(pill, 0, Qt::AlignVCenter);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Runs clockwise from the top edge. Each arcTo takes the square around the full circle, so a
    // radius of 12 needs a 24-px square and a radius of 8 a 16-px one; the sweep of -90 is
    // clockwise in Qt's angles.
    QPainterPath path;
    path.moveTo(r.left() + 8, r.top());
    path.lineTo(r.right() - 12, r.top());
    path.arcTo(QRectF(r.right() - 24, r.top(), 24, 24), 90, -90);
    path.lineTo(r.right(), r.bottom() - 12);
    path.arcTo(QRectF(r.right() - 24, r.bottom() - 24, 24, 24), 0, -90);
    path.lineTo(r.left() + 8, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 16, 16, 16), 270, -90);
    path.lineTo(r.left(), r.top() + 8);
    path.arcTo(QRectF(r.left(), r.top(), 16, 16), 180, -90);
    path.closeSubpath();
    p.setPen(QPen(rgba(AppColors::line), 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.save();
    // The clip gives the straight 4-px strip the card's rounded left corners. It is filled after
    // the outline, so it also covers the left border line.
    p.setClipPath(path);
    p.fillRect(QRectF(0, 0, 4, height()), rgba(done_ ? AppColors::brand : kOrange));
    p.restore();
  }

 private:
  bool done_;
};

// One line of the day: the time, then the card inside a press effect and a focus ring. The same
// onToggle goes to both, so pointer and keyboard do the same thing; an empty one leaves a row that
// cannot take the focus.
QWidget* entryRow(const JournalEntry& e, bool narrow, std::function<void()> onToggle) {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("entry:") + e.id);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* time = new AppText(e.timeLabel, tabText(12, 800, e.isDone ? AppColors::brand : AppColors::faintText, true));
  time->setObjectName(QStringLiteral("entryTime"));
  time->setAlignment(Qt::AlignRight);
  time->setFixedWidth(narrow ? 38 : 44);
  row->addWidget(time, 0, Qt::AlignTop);
  // The gap of 10 or 14 px is reckoned with the focus margin, which is therefore subtracted here.
  row->addSpacing(narrow ? 10 - AppFocus::margin : 14 - AppFocus::margin);
  auto* card = new EntryCard(e, narrow);
  auto* press = new PressScale(card, onToggle, 0.96);
  auto* ring = new FocusRing(press);
  ring->setObjectName(QStringLiteral("entryRing"));
  ring->setBorderRadius(12);
  if (!onToggle) KitAccessible::mark(ring, QAccessible::StaticText);  // a line of the day, not a control
  ring->setSemanticLabel(e.timeLabel + QStringLiteral(", ") + e.text + QStringLiteral(", ") + e.doneLabel);
  ring->setCanRequestFocus(bool(onToggle));
  ring->setOnActivate(onToggle);
  if (onToggle) AppA11y::markButton(ring, e.timeLabel + QStringLiteral(", ") + e.text);
  row->addWidget(ring, 1);
  return w;
}

QWidget* mentorNoteCard(const MentorNoteCard& note) {
  auto* card = new FilledCard(AppColors::white, AppColors::line, 12);
  card->setObjectName(QStringLiteral("mentorNote"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(10);
  auto* disc = new AppText(PersonCell::initials(note.mentorName), tabText(12, 800, AppColors::success));
  disc->setObjectName(QStringLiteral("mentorInitials"));
  disc->setAlignment(Qt::AlignCenter);
  // A radius of 15 on a 30-px square gives a full circle; the two numbers must change together.
  auto* discCard = new FilledCard(kGreenFill, 0, 15);
  discCard->setFixedSize(30, 30);
  auto* dl = new QVBoxLayout(discCard);
  dl->setContentsMargins(0, 0, 0, 0);
  dl->addWidget(disc, 0, Qt::AlignCenter);
  row->addWidget(discCard, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(3);
  col->addWidget(new AppText(note.title, tabText(12, 800, AppColors::success)));
  auto* text = new AppText(QStringLiteral("\"") + note.text + QStringLiteral("\""), tabText(12.5, 600, AppColors::ink));
  text->setObjectName(QStringLiteral("mentorText"));
  col->addWidget(text);
  row->addLayout(col, 1);
  return card;
}

// The padding is worked out from the page, because the new widget has no parent or size of its own
// yet.
QWidget* journalSkeleton(const QWidget* page) {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("journalSkeleton"));
  auto* l = new QVBoxLayout(w);
  const QMarginsF pad = appPadding(page, false, 22);
  l->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), 0);
  l->setSpacing(0);
  Skeleton::Options bar;
  bar.height = 44;
  l->addWidget(new Skeleton(bar));
  l->addSpacing(18);
  l->addWidget(new SkeletonCard(96));
  l->addSpacing(10);
  bar.height = 52;
  for (int i = 0; i < 4; ++i) {
    if (i) l->addSpacing(10);
    l->addWidget(new Skeleton(bar));
  }
  l->addStretch(1);
  return w;
}

// "Yozish": violet with white text; grey with grey text once this hour is
// written; a white progress circle in place of the text while sending.
class ComposerButton : public AppButton {
 public:
  // Whether the circle turns is settled once, at construction: composerBlock makes a new button
  // for each state, so nothing here starts or stops the animation later.
  ComposerButton(const Options& o, bool grey) : AppButton(o), grey_(grey) {
    if (o.busy) {
      spin_ = new AppAnimation(this, 0);
      spin_->onFrame = [this] { update(); };
      spin_->repeat(1000);
    }
  }
  bool grey() const { return grey_; }
  // The circle stands in place of the text, not beside it: sending keeps
  // the button's width and the field's.
  QSize sizeHint() const override {
    QSize s = AppButton::sizeHint();
    if (options().busy) s.rwidth() -= 16 + 10;
    return s;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painted before the painter is scaled, so the focus ring keeps its size while the body
    // shrinks under a press.
    focusRing().paint(p, QRectF(rect()), radius(), false);
    const QRectF body = QRectF(rect()).adjusted(AppFocus::margin, AppFocus::margin, -AppFocus::margin, -AppFocus::margin);
    const double s = pressScale();
    // Moving the origin to the centre and back makes the body shrink towards its middle instead of
    // its top left corner.
    if (s != 1) {
      p.translate(body.center());
      p.scale(s, s);
      p.translate(-body.center());
    }
    const bool hover = hovered() && !isDisabled();
    p.setPen(Qt::NoPen);
    // Grey wins over hover, so a button whose hour is written does not darken under the pointer.
    p.setBrush(QColor::fromRgba(grey_ ? AppColors::line : hover ? AppColors::brandDark : AppColors::brand));
    p.drawRoundedRect(body, radius(), radius());
    if (options().busy) {
      const QRectF box(body.center().x() - 7, body.center().y() - 7, 14, 14);  // 16 px with a 2-px stroke
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // drawArc counts in sixteenths of a degree, and a negative start turns clockwise. At a value
      // of 0.25 the start is -90 * 16 = -1440, a quarter turn on, and the arc spans three quarters
      // of the circle. The ternary covers a missing animation.
      p.drawArc(box, int(-(spin_ ? spin_->value() : 0) * 360 * 16), 270 * 16);
      return;
    }
    const AppTextStyle st = AppTheme::light().text.bodyMedium.ui().withSize(13.5).withWeight(800).withLineHeight(1.0);
    p.setFont(AppFonts::font(st, AppContext::of(this).textScale));
    p.setPen(grey_ ? QColor::fromRgba(AppColors::faintText) : QColor(Qt::white));
    p.drawText(body, Qt::AlignCenter, options().label);
  }

 private:
  bool grey_;
  AppAnimation* spin_ = nullptr;
};

}  // namespace

// Splits at the first slash: "3/16" gives "3" and "16". Without a slash the whole label is the
// written part and the second number comes from hoursCount, so "5" with 16 hours gives "5" and
// "16". An empty label gives an empty first part.
JournalCount journalCount(const QString& countLabel, qint64 hoursCount) {
  const qsizetype slash = countLabel.indexOf(QLatin1Char('/'));
  if (slash < 0) return {countLabel, QString::number(hoursCount)};
  return {countLabel.left(slash), countLabel.mid(slash + 1)};
}

// The closed case comes first and leaves every other flag at its default, whatever filled and
// sending say. When open, either of the two disables both the field and the button, but only
// filled turns the button grey and only sending makes it busy. So open, not filled and sending
// gives the usual prompt, a disabled field and a busy button in violet.
ComposerLook composerLook(bool canWriteNow, bool filled, bool sending, const QString& currentHourLabel,
                          const QString& promptLabel) {
  ComposerLook look;
  look.open = canWriteNow;
  if (!canWriteNow) {
    look.prompt = promptLabel;
    return look;
  }
  look.prompt = filled ? currentHourLabel + QStringLiteral(" uchun yozuv qo'shildi ✓") : promptLabel;
  look.fieldEnabled = !filled && !sending;
  look.buttonEnabled = !filled && !sending;
  look.buttonGrey = filled;
  look.busy = sending;
  return look;
}

// Steps by calendar days across month and year ends: "2024-03-01" with -1 is 29 February 2024.
// Text in another format, an empty one or an impossible day such as "2024-02-30" gives nullopt,
// and shiftDay then stays where it is.
std::optional<QString> shiftedJournalDate(const QString& date, int n) {
  const QDate d = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return std::nullopt;
  return toCalendarString(d.addDays(n));
}

// Staggers the fade-in by 30 ms a place and stops growing at 240: place 1 waits 30 ms, place 8
// waits 240, and place 20 also 240, so a long day does not keep its last rows back. Negative
// places count as 0.
std::chrono::milliseconds journalEntryDelay(int position) {
  return std::chrono::milliseconds(std::min(30 * std::max(position, 0), 240));
}

// The bound is inclusive: 840 gives two panes, 839 one.
bool journalTwoPane(double tabWidth) { return tabWidth >= 840; }

// Only the empty layout is made here; the first build puts content into it.
JournalSection::JournalSection(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("JournalSection"));
  lay_ = new QVBoxLayout(this);
  lay_->setContentsMargins(0, 0, 0, 0);
  lay_->setSpacing(0);
}

JournalSection::~JournalSection() = default;

// Decides which answer is on show before anything is laid out. shownDate_ is the date of the last
// finished load, with a value or an error, so while a load runs it can be compared with the date
// now asked for.
void JournalSection::build() {
  const std::optional<QString> date = watch(journalDateProvider);
  const state::AsyncValue<JournalDay> v = watch(journalDayProvider);
  // A reload of the shown day keeps it until the answer; a new day or a change
  // of connectivity (a plain load, not a refresh) shows the placeholder.
  if (v.isRefreshing() && day_.hasValue() && !day_.isLoading() && date == shownDate_ && content_) return;
  day_ = v;
  // Left alone during a load: moving it at once would make the next line take the new date for the
  // one already shown.
  if (!v.isLoading()) shownDate_ = date;
  // Going from 2 to 1 March, shownDate_ still says the 2nd while the 1st loads, so any value the
  // provider still carries is dropped and the placeholder stands in. Otherwise the old day could
  // appear under the new date.
  if (v.isLoading() && date != shownDate_) day_ = state::AsyncValue<JournalDay>::loading();
  // Forced, because a new answer usually has the same form as the last one and relayout would
  // otherwise return early.
  relayout(true);
}

// A resize can come before the first build, when day_ holds no answer yet; it is left for build to
// lay out. After that, only a change of form or of narrowness has an effect.
void JournalSection::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  if (buildCount() > 0) relayout(false);
}

// Brings the content in line with day_ and the width. Without force it returns when neither the
// form nor the narrow flag has changed, so dragging the window's edge does not rebuild the page at
// each step. An error is tested first and so wins over a value.
void JournalSection::relayout(bool force) {
  QString form;
  if (day_.hasError()) form = QStringLiteral("error");
  else if (!day_.hasValue()) form = QStringLiteral("skeleton");
  else form = journalTwoPane(width()) ? QStringLiteral("twoPane") : QStringLiteral("single");
  const bool narrow = AppResponsive::isNarrowPhone(this);
  const QString key = form + (narrow ? QStringLiteral("|n") : QString());
  if (!force && key == shown_ + (narrowShown_ ? QStringLiteral("|n") : QString())) return;
  // Must be worked out before shown_ and narrowShown_ are overwritten below. The feedList_ test
  // limits the in-place update to a data page that already stands.
  const bool sameForm = form == shown_ && narrow == narrowShown_ && content_ && feedList_;
  shown_ = form;
  narrowShown_ = narrow;
  // The callbacks below run later, when the section may be gone, so they hold a guarded pointer
  // and test it.
  QPointer<JournalSection> self(this);
  if (form == QLatin1String("single") || form == QLatin1String("twoPane")) {
    const JournalDay& day = day_.value();
    // The header is rebuilt with every day; the lists keep their scroll.
    QWidget* head = journalHeader(
        day, narrow, [self] { if (self) self->shiftDay(-1); },
        day.isToday ? std::function<void()>() : [self] { if (self) self->shiftDay(1); });
    if (sameForm) {
      auto* l = static_cast<QVBoxLayout*>(content_->layout());
      // replaceWidget hands back the old layout item, which the caller has to delete, and leaves
      // the old widget alive. That one is hidden at once and deleted from the event loop, since
      // one of its own arrows may have started this very change.
      delete l->replaceWidget(header_, head);
      header_->hide();
      header_->deleteLater();
      header_ = head;
      refreshBody();
      return;
    }
    auto* page = new QWidget;
    auto* pl = new QVBoxLayout(page);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    header_ = head;
    pl->addWidget(head);
    QWidget* body = nullptr;
    if (form == QLatin1String("twoPane")) {
      QMarginsF left = appPadding(this, false, 14);
      // The composer's list brings its own left padding, so the feed gives up its right one and
      // the gap between the panes is not doubled.
      left.setRight(0);
      feedList_ = new LazyListView({}, left);
      composerList_ = new LazyListView({}, appPadding(this, false, 14));
      body = new QWidget;
      auto* row = new QHBoxLayout(body);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(0);
      row->addWidget(feedList_, 3);
      row->addWidget(composerList_, 2);
      // Each side scrolls by itself; a pull on either reloads the day.
      Refreshable::Options ro;
      ro.providers = {RefreshProvider(journalDayProvider)};
      ro.child = body;
      body = new Refreshable(ro);
    } else {
      feedList_ = new LazyListView({}, appPadding(this, false, 14));
      // In one column both pointers name the same list; refreshBody compares them to learn which
      // form it fills.
      composerList_ = feedList_;
      Refreshable::Options ro;
      ro.providers = {RefreshProvider(journalDayProvider)};
      ro.child = feedList_;
      body = new Refreshable(ro);
    }
    feedList_->setObjectName(QStringLiteral("journalFeed"));
    composerList_->setObjectName(form == QLatin1String("twoPane") ? QStringLiteral("journalComposer")
                                                                   : QStringLiteral("journalFeed"));
    pl->addWidget(body, 1);
    // Fills the lists before the swap, while the old page and its field still stand: refreshBody
    // has to see whether that field holds the focus before it goes.
    refreshBody();
    swapTabContent(lay_, content_, page);
    return;
  }
  // With no lists, refreshBody returns at once, so a send that ends during the placeholder or the
  // error does no harm, and the next data form starts from a new page.
  header_ = nullptr;
  feedList_ = nullptr;
  composerList_ = nullptr;
  if (form == QLatin1String("error")) {
    swapTabContent(lay_, content_, StateView::error(day_.errorText(), [self] {
      if (self) self->container().invalidate(journalDayProvider);
    }));
  } else {
    swapTabContent(lay_, content_, journalSkeleton(this));
  }
}

// Rebuilds the items of the standing lists from the present state, leaving the header alone. It
// does nothing without a value or a list, so callers need not check. The day is copied because the
// item builders can run later, after day_ has changed.
void JournalSection::refreshBody() {
  if (!day_.hasValue() || !feedList_ || !composerList_) return;
  const JournalDay day = day_.value();
  // The field is built anew with the list; the draft and the focus come back. A send disables the field (and may
  // have started from "Yozish"): the focus it had is owed until a field that takes it stands again.
  if (field_ && field_->isAncestorOf(QApplication::focusWidget())) refocus_ = true;
  // Pressing the button puts the focus on the button, not the field, so it is recognised by the
  // object name given in composerBlock; renaming it there would break this.
  if (sending_ && QApplication::focusWidget() &&
      QApplication::focusWidget()->objectName() == QLatin1String("composerButton"))
    refocus_ = true;
  const bool single = composerList_ == feedList_;
  QPointer<JournalSection> self(this);
  // The builder must return a widget even when the section is gone, hence the empty one. The day
  // is the captured copy, but sending_, error_ and draft_ are read when the block is built.
  std::vector<LazyItem> composer{LazyItem::fadeUp(LazyItem::widget([self, day, single]() -> QWidget* {
                                                    if (!self) return new QWidget;
                                                    QWidget* block = self->composerBlock(day);
                                                    return single ? withGapBelow(block, 10) : block;
                                                  }),
                                                  {}, 10)};
  std::vector<LazyItem> feed = feedItems(day);
  // In one column the composer goes above the entries in a single list; in two panes each list
  // gets its own items.
  if (single) {
    composer.insert(composer.end(), feed.begin(), feed.end());
    feedList_->setChildren(std::move(composer));
  } else {
    feedList_->setChildren(std::move(feed));
    composerList_->setChildren(std::move(composer));
  }
}

// Builds the notice or the writing card from composerLook, with the error line under either. It
// also moves field_ to the new field and may use up refocus_, so it has effects beyond the widget
// it returns.
QWidget* JournalSection::composerBlock(const JournalDay& day) {
  QPointer<JournalSection> self(this);
  const ComposerLook look = composerLook(day.canWriteNow, day.currentHourFilled, sending_, day.currentHourLabel,
                                         day.promptLabel);
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("composerBlock"));
  auto* col = new QVBoxLayout(block);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Cleared first because a closed composer has no field; send tests field_ before emptying it.
  field_ = nullptr;
  if (!look.open) {
    auto* card = new FilledCard(kGreyCard, AppColors::line, 14);
    card->setObjectName(QStringLiteral("composerNotice"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(new Glyph(AppIcons::info, 20, AppColors::faintText), 0, Qt::AlignTop);
    auto* t = new AppText(look.prompt, tabText(13, 600, AppColors::mutedText));
    t->setObjectName(QStringLiteral("composerPrompt"));
    row->addWidget(t, 1);
    col->addWidget(card);
  } else {
    auto* card = new FilledCard(AppColors::brandTint, 0, 14);
    card->setObjectName(QStringLiteral("composer"));
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(14, 12, 14, 14);
    cl->setSpacing(10);
    auto* prompt = new AppText(look.prompt, tabText(12.5, 800, AppColors::brand));
    prompt->setObjectName(QStringLiteral("composerPrompt"));
    cl->addWidget(prompt);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    AppTextField::Options fo;
    fo.hint = QStringLiteral("Yozuv");
    fo.maxLength = 500;
    fo.enabled = look.fieldEnabled;
    auto* field = new AppTextField(fo);
    field->setObjectName(QStringLiteral("composerField"));
    field->setFieldName(look.prompt);  // the prompt over it is its label
    KitAccessible::labelFor(prompt, field->lineEdit());
    // The draft is put back before the signal is connected, so restoring it is not reported as
    // typing. From then on each change goes to draft_, which outlives this field.
    field->setText(draft_);
    connect(field->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) { draft_ = t; });
    connect(field, &AppInput::submitted, this, [self] {
      if (self) self->submit();
    });
    field_ = field;
    // While the field is disabled the flag stays set, so the focus is handed over by the first
    // rebuild with a usable field. After a send that failed this is the redraw at its end; if the
    // hour is now written, it waits until writing is possible again.
    if (refocus_ && look.fieldEnabled) {
      refocus_ = false;
      // Once the list has placed it: over a near control the focus keeper may have chosen in the page meanwhile,
      // not over one the user has gone on to.
      QPointer<QLineEdit> edit(field->lineEdit());
      FocusHandover::giveOnceBuilt(this, [edit]() -> QWidget* { return edit; }, false);
    }
    row->addWidget(field, 1);
    AppButton::Options bo;
    bo.label = QStringLiteral("Yozish");
    bo.busy = look.busy;
    if (look.buttonEnabled)
      bo.onPressed = [self] {
        if (self) self->submit();
      };
    auto* button = new ComposerButton(bo, look.buttonGrey);
    button->setObjectName(QStringLiteral("composerButton"));
    row->addWidget(button, 0, Qt::AlignVCenter);
    cl->addLayout(row);
    col->addWidget(card);
  }
  // Stands outside the open and closed cases because a done mark can fail too while nothing can be
  // written. It stays until it is dismissed or the next send clears it.
  if (error_) {
    col->addSpacing(10);
    auto* line = new NoticeBox(*error_, NoticeTone::danger, [self] {
      if (!self) return;
      self->error_.reset();
      self->refreshBody();
    });
    line->setObjectName(QStringLiteral("journalError"));
    col->addWidget(line);
  }
  return block;
}

// Lists the entries, or the empty state when there are none, then the mentor's note if there is
// one. The note does not depend on the entries, so an empty day can show both.
std::vector<LazyItem> JournalSection::feedItems(const JournalDay& day) {
  QPointer<JournalSection> self(this);
  const bool narrow = AppResponsive::isNarrowPhone(this);
  std::vector<LazyItem> out;
  const int n = int(day.items.size());
  for (int i = 0; i < n; ++i) {
    const JournalEntry e = day.items[i];
    std::function<void()> onToggle;
    // Only today's entries can be toggled; on other days onToggle stays empty and entryRow makes a
    // plain line.
    if (day.isToday)
      onToggle = [self, e] {
        if (self) self->toggle(e);
      };
    const bool last = i + 1 == n;
    // The place is i + 1 because the composer holds place 0 with no delay: the first entry waits
    // 30 ms. The 10-px gap belongs to the row above it, so the last row has none.
    out.push_back(LazyItem::fadeUp(
        LazyItem::widget([e, narrow, onToggle, last] { return withGapBelow(entryRow(e, narrow, onToggle), last ? 0 : 10); }),
        journalEntryDelay(i + 1), 8));
  }
  if (n == 0) {
    const QString title = day.isToday ? QStringLiteral("Bugun hali yozilmagan") : QStringLiteral("Yozuv yo'q");
    out.push_back(LazyItem::fadeUp(LazyItem::widget([title] {
                                     auto* v = StateView::empty(AppIcons::clock, title);
                                     v->setObjectName(QStringLiteral("journalEmpty"));
                                     return v;
                                   }),
                                   std::chrono::milliseconds(30), 8));
  }
  // Takes the place after the last entry: with 3 entries it is place 4 and waits 120 ms. Its top
  // margin of 6 makes up for the last row having no gap below.
  if (day.mentorNote) {
    const MentorNoteCard note = *day.mentorNote;
    out.push_back(LazyItem::fadeUp(LazyItem::widget([note, n] {
                                     auto* w = new QWidget;
                                     auto* l = new QVBoxLayout(w);
                                     l->setContentsMargins(0, 6, 0, 0);
                                     l->addWidget(mentorNoteCard(note));
                                     return w;
                                   }),
                                   journalEntryDelay(n + 1), 8));
  }
  return out;
}

// Counts from the date of the loaded day, since the provider's own date may be empty. With no day
// loaded it does nothing. The new state reaches the screen through build; the bound at today is
// kept by the header, which passes no callback for the next day.
void JournalSection::shiftDay(int n) {
  if (!day_.hasValue()) return;
  const std::optional<QString> next = shiftedJournalDate(day_.value().date, n);
  if (!next) return;
  read(journalDateProvider.notifier()).setState(next);
}

// Both Enter and the button end here. Text of spaces alone is not sent, and sending_ stops a
// second call while one is under way. The trimmed copy is sent; the draft keeps what was typed.
void JournalSection::submit() {
  const QString text = draft_.trimmed();
  if (text.isEmpty() || sending_) return;
  runDetached(send(text), "journal entry");
}

void JournalSection::toggle(const JournalEntry& entry) { runDetached(mark(entry), "journal done mark"); }

// Takes the text by value, because the coroutine goes on after submit has returned and a reference
// would dangle. After the wait no member may be touched before self is tested.
QCoro::Task<void> JournalSection::send(QString text) {
  QPointer<JournalSection> self(this);
  // The day is reloaded also when the tab has been left meanwhile.
  const state::KeptContainer kept = keepContainer();
  const std::shared_ptr<JournalRepository> repo = read(journalRepositoryProvider);
  // The callback redraws only when sending ends; the start is drawn by the refreshBody below,
  // together with the cleared error. The guard covers the early returns as well as the normal end.
  BusyGuard sending(this, [](JournalSection* page, bool on) {
    page->sending_ = on;
    if (!on) page->refreshBody();
  });
  error_.reset();
  refreshBody();
  try {
    QCoro::Task<JournalEntry> call = repo->addEntry(text);
    co_await std::move(call);
    kept.invalidate(journalDayProvider);
    if (!self) co_return;
    // Cleared directly as well as through the field, since field_ may be null at this point.
    draft_.clear();
    if (field_) field_->setText(QString());
    sending_ = false;
  } catch (...) {
    // Takes no argument, so it has to be called while the exception is being handled.
    const ActionFailure f = actionFailure();
    if (f.mayBeDone()) kept.invalidate(journalDayProvider);
    if (!self) co_return;
    // No redraw is needed here: the guard's callback does it when the coroutine ends. If the entry
    // cannot have been stored, the draft stays and can be sent again.
    error_ = f.text;
    if (f.mayBeDone()) {
      // The server holds the entry: the reload shows it and the hour as
      // written, and the text is not left to be sent a second time.
      draft_.clear();
      if (field_) field_->setText(QString());
    }
  }
}

// Sends the state wanted, not a bare flip: an entry shown as not done asks for true. Success
// touches no member, and the row changes when the reloaded day arrives. A failure has no busy
// guard to redraw for it, so it calls refreshBody itself to show the error.
QCoro::Task<void> JournalSection::mark(JournalEntry entry) {
  QPointer<JournalSection> self(this);
  const state::KeptContainer kept = keepContainer();
  const std::shared_ptr<JournalRepository> repo = read(journalRepositoryProvider);
  try {
    QCoro::Task<JournalEntry> call = repo->toggleDone(entry.id, !entry.isDone);
    co_await std::move(call);
    kept.invalidate(journalDayProvider);
  } catch (...) {
    const ActionFailure f = actionFailure();
    if (f.mayBeDone()) kept.invalidate(journalDayProvider);
    if (!self) co_return;
    error_ = f.text;
    refreshBody();
  }
}
