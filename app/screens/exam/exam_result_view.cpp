/*
 * Builds the whole result card once, in the constructor, from the attempt's result and palette;
 * afterwards only the finish button's busy state and the arrangement of the buttons change.
 * examResultButtons decides which buttons exist and how they look, the constructor creates them,
 * and arrangeButtons alone places them in the layout. Resize and app context events lead back to
 * arrangeButtons, which switches between a row and a stack. Taps go straight to the callbacks
 * given by the owner.
 */
#include "screens/exam/exam_result_view.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "screens/exam/exam_question_parts.h"
#include "theme/app_context.h"
#include "theme/app_icons.h"
#include "widgets/app_text.h"
#include "widgets/motion.h"
#include "widgets/scroll_surface.h"

namespace {

// Outlines both the card and the note box of a result that isn't a pass; unlike the palette's
// colours it is the same in every palette.
constexpr QRgb kFailBorder = 0xFF5E2A3B;
constexpr QRgb kPassBadge = 0xFF2F9E6E;
constexpr QRgb kFailBadge = 0xFFE5484D;
constexpr QRgb kPassFigure = 0xFF4ADE9C;


class Badge : public QWidget {
 public:
  Badge(bool passed, QWidget* parent) : QWidget(parent), passed_(passed) { setFixedSize(72, 72); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(passed_ ? kPassBadge : kFailBadge));
    p.drawEllipse(QRectF(rect()));
    p.setFont(AppIcons::font(38));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QString(QChar(passed_ ? AppIcons::check : AppIcons::close)));
  }

 private:
  bool passed_;
};

// The card starts without a parent; adding it to the tiles' row layout gives it one, so a caller
// must put it into a layout or own it.
QWidget* tile(const QString& label, const QString& value, QColor valueColor, const ExamPalette& pal) {
  auto* card = new ExamCard;
  card->setColors(pal.surfaceAlt, pal.border);
  card->setRadius(14);
  auto* l = new QVBoxLayout(card);
  l->setContentsMargins(14, 12, 14, 12);
  l->setSpacing(4);
  auto* caption = new AppText(label, examText(AppFamily::manrope, 11, 800, pal.muted, 0.6), card);
  caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  auto* figure = new AppText(value, examText(AppFamily::sora, 22, 800, valueColor), card);
  figure->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  l->addWidget(caption);
  l->addWidget(figure);
  return card;
}

}  // namespace

// The finish entry is added in every case, so the list is never empty and the constructor always
// gets a finish button. Passed with a retry gives a primary retry and a ghost finish; not passed
// without a retry gives a single ghost finish.
std::vector<ExamResultButton> examResultButtons(bool passed, bool retryOffered) {
  std::vector<ExamResultButton> out;
  if (retryOffered) out.push_back({true, AppButtonKind::primary});
  out.push_back({false, passed && !retryOffered ? AppButtonKind::primary : AppButtonKind::ghost});
  return out;
}

// The result and palette are moved into members first, so the body must read result_ and palette_,
// not the parameters. onRetry is not moved and is still whole when the button loop tests and
// copies it; an empty function means no retry is offered.
ExamResultView::ExamResultView(ExamResult result, ExamPalette palette, std::function<void()> onFinish,
                               std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), result_(std::move(result)), palette_(std::move(palette)), onFinish_(std::move(onFinish)),
      card_(new ExamCard) {
  setObjectName(QStringLiteral("ExamResultView"));
  AppScope::of(this)->setOnDark(palette_.isNight());
  const bool passed = result_.isPassed();
  const bool night = palette_.isNight();
  card_->setColors(palette_.surface, passed ? palette_.border : QColor::fromRgba(kFailBorder));
  card_->setRadius(22);
  auto* col = new QVBoxLayout(card_);
  col->setContentsMargins(26, 28, 26, 26);
  col->setSpacing(0);
  col->addWidget(new Badge(passed, card_), 0, Qt::AlignHCenter);
  col->addSpacing(16);
  auto* title = new AppText(result_.title, examText(AppFamily::sora, 24, 800, palette_.text, -0.3, 1.2), card_);
  title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  col->addWidget(title);
  col->addSpacing(6);
  auto* subtitle = new AppText(result_.subtitle, examText(AppFamily::manrope, 14, 600, palette_.muted, 0, 1.5), card_);
  subtitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  col->addWidget(subtitle);
  if (passed) {
    col->addSpacing(18);
    tiles_ = new QWidget(card_);
    auto* row = new QHBoxLayout(tiles_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(tile(QStringLiteral("Xatolar"), result_.mistakeLabel, QColor::fromRgba(kPassFigure), palette_), 1);
    row->addWidget(tile(QStringLiteral("Savollar"), QString::number(result_.totalQuestions), palette_.text, palette_), 1);
    col->addWidget(tiles_);
  }
  // With an empty note both the box and its 16 px gap are left out, and note_ stays null.
  if (!result_.note.isEmpty()) {
    col->addSpacing(16);
    auto* box = new ExamCard(card_);
    box->setRadius(12);
    const QColor ink = passed ? palette_.success : palette_.dangerText;
    // Fill and border share one colour on a pass, so no outline shows; otherwise the box repeats
    // the card's border.
    if (passed)
      box->setColors(palette_.surfaceAlt, palette_.surfaceAlt);
    else
      box->setColors(palette_.wrongFill, QColor::fromRgba(kFailBorder));
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(14, 12, 14, 12);
    auto* text = new AppText(result_.note, examText(AppFamily::manrope, 13, 700, ink, 0, 1.45), box);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    bl->addWidget(text);
    note_ = box;
    col->addWidget(box);
  }
  col->addSpacing(22);
  // The buttons are only created here; they join a layout in arrangeButtons.
  for (const ExamResultButton& b : examResultButtons(passed, bool(onRetry))) {
    AppButton::Options o;
    o.kind = b.kind;
    o.onDark = night;
    if (b.retry) {
      o.label = QStringLiteral("Yana urinish");
      o.onPressed = onRetry;
      retry_ = new AppButton(o, card_);
    } else {
      o.label = result_.buttonLabel.isEmpty() ? QStringLiteral("Yakunlash") : result_.buttonLabel;
      o.onPressed = onFinish_;
      finish_ = new AppButton(o, card_);
    }
  }
  auto* buttonSlot = new QWidget(card_);
  buttonSlot->setObjectName(QStringLiteral("resultButtons"));
  // A plain QBoxLayout, because its direction is switched at run time.
  buttons_ = new QBoxLayout(QBoxLayout::LeftToRight, buttonSlot);
  buttons_->setContentsMargins(0, 0, 0, 0);
  buttons_->setSpacing(10);
  col->addWidget(buttonSlot);

  // Centred, at most 540 wide; the whole card scrolls when space is short.
  auto* holder = new QWidget;
  auto* v = new QVBoxLayout(holder);
  v->setContentsMargins(18, 22, 18, 22);
  v->addStretch(1);
  auto* h = new QHBoxLayout;
  h->addStretch(1);
  card_->setMaximumWidth(540);
  card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  fade_ = new FadeUp(card_, {}, 10);
  // The row below sizes the wrapper, not the card, so the wrapper needs the same cap and policy.
  fade_->setMaximumWidth(540);
  fade_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Stretch 100 against 1 and 1 gives the card nearly all the width until the cap: of 324 px it
  // gets about 318, while of 964 px it stops at 540 and each side takes 212.
  h->addWidget(fade_, 100);
  h->addStretch(1);
  v->addLayout(h);
  v->addStretch(1);
  auto* area = new QScrollArea(this);
  area->setFrameShape(QFrame::NoFrame);
  // The holder grows to the viewport's height, which gives its top and bottom stretches room to
  // centre a short card.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The area, viewport and holder stay unfilled so that the background painted by paintEvent shows
  // through.
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  area->setWidget(holder);
  holder->setAutoFillBackground(false);  // setWidget turns it on
  area->setFocusPolicy(Qt::NoFocus);  // as the question's: no stop of its own, its buttons have theirs
  AppScrollSurface::follow(area);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(area);
  arrangeButtons(true);
}

void ExamResultView::setFinishing(bool finishing) {
  if (!finish_) return;
  finish_->setBusy(finishing);
}

// Resizes come often, so the layout is rebuilt only when the compact state flips or the caller
// forces it.
void ExamResultView::arrangeButtons(bool force) {
  const bool stacked = AppContext::of(this).isCompact();
  if (!force && arranged_ && stacked == stacked_) return;
  arranged_ = true;
  // The loop below deletes only the layout items; the buttons belong to their parent widget and
  // are added again.
  stacked_ = stacked;
  while (QLayoutItem* it = buttons_->takeAt(0)) delete it;
  buttons_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  // The two stretches centre the buttons in a row; a stack needs none.
  if (!stacked) buttons_->addStretch(1);
  for (AppButton* b : {retry_, finish_}) {
    if (!b) continue;
    b->setExpand(stacked);
    buttons_->addWidget(b);
  }
  if (!stacked) buttons_->addStretch(1);
}

bool ExamResultView::event(QEvent* e) {
  // Events can arrive while the constructor is still running, before buttons_ is set, hence the
  // null check.
  if (buttons_ && (e->type() == QEvent::Resize || e->type() == AppContext::eventType())) arrangeButtons();
  return QWidget::event(e);
}

void ExamResultView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette_.background);
}
