/*
 * Builds and paints the station's page of waiting students and the band above a running exam. In
 * WaitingBody, build stores the provider's value and renderContent turns it into a list, an empty
 * message, an error or a skeleton; setProps passes in the owner's state without rebuilding that
 * content. List parts are created lazily, so their builders copy the row data, share one starting
 * flag and read the current start error when they run. A tap travels from a card's button to the
 * onStart callback. Both the page and the header have a compact and a wide arrangement and move
 * the same widgets between them when the window class changes.
 */
#include "screens/exam/exam_station_parts.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsEffect>

#include <algorithm>
#include <cmath>
#include <chrono>

#include "core/api_exception.h"
#include "core/exam_repository.h"
#include "screens/exam/exam_state_message.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "widgets/kit_accessible.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/lazy_list.h"
#include "widgets/learner.h"
#include "widgets/motion.h"
#include "widgets/nav_chrome.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/wrap_row.h"
#include "widgets/retire.h"

namespace {

// The colours carry their alpha in the top byte, and QColor::fromRgba keeps it. A value written
// without the leading FF would therefore be drawn fully transparent.
constexpr QRgb kRedFill = 0xFF2A1725;
constexpr QRgb kRedBorder = 0xFF5E2A3B;
constexpr QRgb kRedText = 0xFFFF8A8E;
constexpr QRgb kHeaderBand = 0xFF1E1538;

// Every text here shares the 1.3 line height, and display switches the family to sora. Callers
// that only measure text or need a font pass colour 0, since the colour plays no part there.
AppTextStyle textStyle(double size, int weight, QRgb colour, bool display = false) {
  AppTextStyle s;
  s.family = display ? AppFamily::sora : AppFamily::manrope;
  s.size = size;
  s.weight = weight;
  s.lineHeight = 1.3;
  s.color = QColor::fromRgba(colour);
  return s;
}

// Text pill painted by hand: 12 px sides, 26 high.
QSize pillSize(const QString& text, const QWidget* w) {
  // Measured with the same size, weight and text scale as paintPill uses; if the two differ, the
  // words no longer fit their pill. A text 70.3 wide is rounded up to 71, plus 24 for the sides,
  // giving 95 by 26.
  const double tw = AppText::measure(text, textStyle(11.5, 800, 0), AppContext::of(w).textScale);
  return {int(std::ceil(tw)) + 24, 26};
}

void paintPill(QPainter& p, const QRect& r, const QString& text, QColor fill, QColor ink, const QWidget* w) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  // The half-pixel inset keeps the antialiased edge inside the widget. A 26 high pill gets a body
  // of 25 and a corner radius of 12.5, so its ends are full half circles.
  const QRectF body = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(body, body.height() / 2, body.height() / 2);
  p.setFont(AppFonts::font(textStyle(11.5, 800, 0), AppContext::of(w).textScale));
  p.setPen(ink);
  p.drawText(r, Qt::AlignCenter, text);
}

// The red box of a refused start.
class StartErrorBox : public QWidget {
 public:
  StartErrorBox() {
    setObjectName(QStringLiteral("startError"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(14, 10, 14, 10);
    // Created without a parent; adding it to the layout makes the box its owner. It starts empty
    // and is filled through the public member by WaitingBody.
    text = new AppText(QString(), textStyle(13, 700, kRedText));
    l->addWidget(text);
  }
  AppText* text;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(kRedBorder), 1));
    p.setBrush(QColor::fromRgba(kRedFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

// Draws its widget scaled down about the top-left corner.
class ScaleEffect : public QGraphicsEffect {
 public:
  using QGraphicsEffect::QGraphicsEffect;
  // The bounding rectangle depends on the scale, so Qt has to be told before the repaint. Without
  // that call it would go on using the area of the previous scale.
  void setScale(double s) {
    if (s == scale_) return;
    scale_ = s;
    updateBoundingRect();
    update();
  }
  // Only the size is scaled and the top-left corner stays put, which must match the translate and
  // scale in draw. A 120 by 24 source at 0.75 covers 90 by 18.
  QRectF boundingRectFor(const QRectF& r) const override { return QRectF(r.topLeft(), r.size() * scale_); }

 protected:
  void draw(QPainter* p) override {
    // At full size the source is drawn directly, which avoids the detour through a pixmap and its
    // resampling.
    if (scale_ >= 1) {
      drawSource(p);
      return;
    }
    QPoint at;
    // NoPad asks for the pixmap without extra margins, so its corner, returned in at, is the point
    // the scaling is anchored to.
    const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::NoPad);
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->translate(at);
    p->scale(scale_, scale_);
    p->drawPixmap(0, 0, pm);
    p->restore();
  }

 private:
  double scale_ = 1;
};

}  // namespace

// The slots keep their own size while it fits and are drawn smaller when the
// header gives them less (a long mistake limit, a large text size).
FittedSlots::FittedSlots(XatoSlots* view, QWidget* parent)
    : QWidget(parent), slots_(view), fx_(new ScaleEffect(view)) {
  // The slots become a child placed by hand, not by a layout, because they must keep their natural
  // width even when this widget is narrower. The widget also takes ownership of the effect set on
  // it.
  slots_->setParent(this);
  slots_->setGraphicsEffect(fx_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize FittedSlots::sizeHint() const { return slots_->sizeHint(); }

// A layout may squeeze the width down to a third of the natural one, while the height stays the
// same. Slots 150 wide can be given 50, and scale then returns about 0.33.
QSize FittedSlots::minimumSizeHint() const {
  const QSize n = slots_->sizeHint();
  return QSize(n.width() / 3, n.height());
}

double FittedSlots::scale() const {
  const int natural = slots_->sizeHint().width();
  // Never enlarges: 90 available for 120 natural gives 0.75, and 200 available still gives 1. A
  // natural width of zero returns 1 instead of dividing by it.
  return natural > 0 ? std::min(1.0, width() / double(natural)) : 1.0;
}

void FittedSlots::place() {
  const QSize n = slots_->sizeHint();
  const double s = scale();
  // The cast holds because the constructor puts nothing but a ScaleEffect in fx_; the header knows
  // only the base class.
  static_cast<ScaleEffect*>(fx_)->setScale(s);
  // The child keeps its full natural geometry and only its picture shrinks, so the vertical
  // position is computed from the scaled height. With both heights 24 and a scale of 0.75 the
  // picture is 18 high and starts at y 3.
  slots_->setGeometry(0, int(std::lround((height() - n.height() * s) / 2)), n.width(), n.height());
}

void FittedSlots::resizeEvent(QResizeEvent*) { place(); }

bool FittedSlots::event(QEvent* e) {
  // Qt posts this to a parent without a layout when a child's size hint changes. The new hint is
  // passed upwards, and place runs here as well because no resize event follows if this widget
  // keeps its size.
  if (e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place();
  }
  return QWidget::event(e);
}

namespace {
}  // namespace

double laneWidth(const QWidget* context) { return AppContext::of(context).isCompact() ? 760 : 1180; }

WaitingCardLook waitingCardLook(const ExamWaitingRow& row) {
  WaitingCardLook out;
  const bool resume = row.resumeAttemptId.has_value();
  // An attempt to resume wins over canStart. A row with an attempt id and canStart false shows the
  // resume pill and stays enabled; without an id the same row shows the tomorrow pill and is
  // disabled.
  out.pill = resume ? WaitingCardLook::Pill::resume
                    : (!row.canStart ? WaitingCardLook::Pill::tomorrow : WaitingCardLook::Pill::none);
  out.buttonLabel = resume ? QStringLiteral("Davom ettirish") : QStringLiteral("Imtihonni boshlash");
  out.enabled = row.canStart || resume;
  return out;
}

QString waitingReadyLine(const ExamWaitingList& list) {
  return QString::number(list.ready) + QLatin1Char('/') + QString::number(list.total) + QStringLiteral(" tayyor");
}

QString stationSubtitle(const QString& name, const QString& branch) {
  return branch.isEmpty() ? name : name + QStringLiteral(" · ") + branch;
}

// ---------------------------------------------------------------- small parts

ExamModeChip::ExamModeChip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("examModeChip"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  KitAccessible::mark(this, QAccessible::StaticText);  // painted: its words are its name
  setAccessibleName(QStringLiteral("Exam rejimi"));
}

QSize ExamModeChip::sizeHint() const { return pillSize(QStringLiteral("Exam rejimi"), this); }

void ExamModeChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor fill = QColor::fromRgba(AppColors::accent);
  // The fill is the accent colour at 16 percent, so the words can be drawn in the full accent
  // colour on top of it.
  fill.setAlphaF(0.16);
  paintPill(p, rect(), QStringLiteral("Exam rejimi"), fill, QColor::fromRgba(AppColors::accent), this);
}

ExamAvatar::ExamAvatar(const QString& initials, int size, QWidget* parent) : QWidget(parent), initials_(initials) {
  setObjectName(QStringLiteral("examAvatar"));
  setFixedSize(size, size);
  KitAccessible::decoration(this);  // initials beside the name they stand for
}

void ExamAvatar::setInitials(const QString& initials) {
  initials_ = initials;
  update();
}

QFont ExamAvatar::initialsFont(const QString& initials, double diameter, double textScale) {
  const AppTextStyle st = textStyle(diameter * 0.36, 800, 0);
  const QFont f = AppFonts::font(st, textScale);
  // The disc keeps its size at any text scale, so the text is bounded by it:
  // the corners of its ink stay well inside the circle.
  const QRectF ink = QFontMetricsF(f).tightBoundingRect(initials);
  // Half the diagonal of the ink, which is the distance from the disc's centre to a corner of the
  // text. For a disc of 42 the room is 16.38; ink of 36 by 12 reaches 18.97, so the text scale is
  // multiplied by about 0.86. Empty initials reach 0 and return early, before the division.
  const double reach = std::hypot(ink.width() / 2, ink.height() / 2);
  const double room = 0.78 * diameter / 2;
  if (reach <= room || reach <= 0) return f;
  return AppFonts::font(st, textScale * room / reach);
}

void ExamAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(AppColors::accent));
  p.drawEllipse(QRectF(rect()));
  p.setFont(initialsFont(initials_, height(), AppContext::of(this).textScale));
  p.setPen(QColor::fromRgba(AppColors::white));
  p.drawText(rect(), Qt::AlignCenter, initials_);
}

ExamStatusPill::ExamStatusPill(const QString& text, QRgb fill, QRgb ink, QWidget* parent)
    : QWidget(parent), text_(text), fill_(fill), ink_(ink) {
  setObjectName(QStringLiteral("statusPill"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ExamStatusPill::sizeHint() const { return pillSize(text_, this); }

void ExamStatusPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintPill(p, rect(), text_, QColor::fromRgba(fill_), QColor::fromRgba(ink_), this);
}

// ---------------------------------------------------------------- card

WaitingCard::WaitingCard(const ExamWaitingRow& row, std::function<void(const ExamWaitingRow&)> onStart, bool busy,
                         QWidget* parent)
    : QWidget(parent), row_(row), look_(waitingCardLook(row)) {
  // WaitingBody::card finds a card by this name, so the prefix must stay the same in both places.
  setObjectName(QStringLiteral("exam-waiting-") + row.studentId);
  const ExamPalette& pal = ExamPalette::night();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(new ExamAvatar(row.initials, 42), 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* name = new AppText(row.fullName, textStyle(15, 800, pal.text.rgba()));
  name->setMaxLines(2);
  names->addWidget(name);
  QString sub = row.checkpointLabel;
  // A missing or blank teacher name adds nothing, so the line does not end in a lone separator.
  if (row.teacherName && !row.teacherName->trimmed().isEmpty()) sub += QStringLiteral(" · ") + *row.teacherName;
  auto* subText = new AppText(sub, textStyle(12.5, 600, pal.muted.rgba()));
  subText->setObjectName(QStringLiteral("checkpointLine"));
  subText->setMaxLines(2);
  names->addWidget(subText);
  top->addLayout(names, 1);
  if (look_.pill == WaitingCardLook::Pill::resume)
    pill_ = new ExamStatusPill(QStringLiteral("Yarim qolgan"), AppColors::accent, AppColors::white);
  else if (look_.pill == WaitingCardLook::Pill::tomorrow)
    pill_ = new ExamStatusPill(QStringLiteral("Ertaga"), kRedFill, kRedText);
  if (pill_) top->addWidget(pill_, 0, Qt::AlignTop);
  col->addLayout(top);

  // The reason is shown whenever the row has one, independent of the pill and of whether the
  // button is enabled.
  if (row.blockedReason) {
    blocked_ = new AppText(*row.blockedReason, textStyle(12.5, 600, kRedText));
    blocked_->setObjectName(QStringLiteral("blockedReason"));
    col->addWidget(blocked_);
  }
  // Takes up spare height, so the button stays at the bottom edge when the card is made taller
  // than its content.
  col->addStretch(1);
  AppButton::Options o;
  o.label = look_.buttonLabel;
  o.kind = AppButtonKind::primary;
  o.expand = true;
  o.onDark = true;
  o.busy = busy;
  o.icon = AppIcons::playArrow;
  // Without permission to start, or without a callback, onPressed stays empty. The handler holds
  // its own copy of the row, because the constructor's reference may not outlive the call.
  if (look_.enabled && onStart) {
    ExamWaitingRow r = row;
    o.onPressed = [onStart, r] { onStart(r); };
  }
  button_ = new AppButton(o);
  button_->setAccessibleDescription(row.fullName);  // which student's exam: the cards' buttons read alike
  col->addWidget(button_);
}

void WaitingCard::setBusy(bool busy) { button_->setBusy(busy); }

void WaitingCard::paintEvent(QPaintEvent*) {
  const ExamPalette& pal = ExamPalette::night();
  paintCardFrame(this, pal.surface, pal.border);
}

// ---------------------------------------------------------------- list page

WaitingBody::WaitingBody(std::function<void(const ExamWaitingRow&)> onStart, std::function<void()> onSignOut,
                         QWidget* parent)
    : state::ConsumerWidget(parent), onStart_(std::move(onStart)) {
  setObjectName(QStringLiteral("waitingBody"));
  lay_ = new QVBoxLayout(this);
  lay_->setContentsMargins(0, 0, 0, 0);
  lay_->setSpacing(0);

  bar_ = new QWidget;
  bar_->setObjectName(QStringLiteral("stationBar"));
  barRow_ = new QHBoxLayout(bar_);
  barRow_->setContentsMargins(22, 14, 22, 14);
  barRow_->setSpacing(12);
  barRow_->addWidget(new AppLogo(40), 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(1);
  titles->addWidget(new AppText(QStringLiteral("EXAM stansiya"), textStyle(18, 800, AppColors::darkText, true)));
  subtitle_ = new AppText(QStringLiteral("EXAM stansiya"), textStyle(12.5, 600, AppColors::darkMuted));
  subtitle_->setObjectName(QStringLiteral("stationSubtitle"));
  subtitle_->setMaxLines(1);
  titles->addWidget(subtitle_);
  barRow_->addLayout(titles, 1);
  chip_ = new ExamModeChip;
  barRow_->addWidget(chip_, 0, Qt::AlignVCenter);
  lay_->addWidget(bar_);

  chipRow_ = new QWidget;
  auto* cr = new QHBoxLayout(chipRow_);
  cr->setContentsMargins(22, 0, 22, 8);
  cr->addStretch(1);
  // Hidden until arrangeBar moves the chip here, so an empty row takes no height in a wide window.
  chipRow_->hide();
  lay_->addWidget(chipRow_);

  AppButton::Options so;
  so.label = QStringLiteral("Stansiyadan chiqish");
  so.kind = AppButtonKind::ghost;
  so.icon = AppIcons::logout;
  so.onDark = true;
  so.onPressed = std::move(onSignOut);
  signOut_ = new AppButton(so);
  signOut_->setObjectName(QStringLiteral("signOutButton"));
  auto* foot = new QWidget;
  auto* fl = new QHBoxLayout(foot);
  fl->setContentsMargins(22, 8, 22, 16);
  fl->addWidget(signOut_, 0, Qt::AlignCenter);
  // The layout now holds the bar, the chip row and this foot. renderContent later inserts the
  // content at index 2, between the last two, so a widget added earlier would shift that position.
  lay_->addWidget(foot);
  arrangeBar();
}

void WaitingBody::setProps(const Props& props) {
  // Compared before props_ is overwritten, since afterwards both sides would be equal.
  const bool listChanged = props.startError != props_.startError;
  props_ = props;
  subtitle_->setText(stationSubtitle(props_.name, props_.branch));
  *starting_ = props_.starting;
  // Cards already built are updated directly, while those built later read the shared starting
  // flag. That way a card scrolled into view during a start also begins busy.
  for (WaitingCard* c : cards()) c->setBusy(props_.starting);
  // The box exists only once the list has built its head. Until then nothing is lost, because the
  // head's builder reads the error from props_ itself.
  if (errorBox_) {
    errorBox_->setVisible(props_.startError.has_value());
    errorText_->setText(props_.startError.value_or(QString()));
  }
  // Showing or hiding the error changes the height of the head, so the items below it have to be
  // placed again.
  if (listChanged && list_) list_->layoutNow();
}

AppText* WaitingBody::readyLine() const { return ready_; }
QWidget* WaitingBody::errorBox() const { return errorBox_; }
AppText* WaitingBody::errorText() const { return errorText_; }

// Finds only the cards the lazy list has built so far, so the result can be shorter than the
// number of waiting students.
QList<WaitingCard*> WaitingBody::cards() const { return content_ ? content_->findChildren<WaitingCard*>() : QList<WaitingCard*>{}; }

WaitingCard* WaitingBody::card(const QString& studentId) const {
  return content_ ? content_->findChild<WaitingCard*>(QStringLiteral("exam-waiting-") + studentId) : nullptr;
}

void WaitingBody::build() {
  // The value is kept in a member so that resizeEvent can render again from it without a new
  // build.
  waiting_ = watch(examWaitingProvider);
  renderContent();
}

void WaitingBody::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  arrangeBar();
  fitLane();
  // The column or grid form follows the window class.
  const QString key = AppContext::of(this).isCompact() ? QStringLiteral("c") : QStringLiteral("w");
  // Before the first build waiting_ has not been read, so there is nothing to render. Afterwards
  // the content is rebuilt only when the window class changes; other resizes just adjust the bar
  // and the padding.
  if (buildCount() > 0 && key != shownKey_) renderContent();
}

void WaitingBody::arrangeBar() {
  const bool compact = AppContext::of(this).isCompact();
  // The constructor already sets up the wide form, so a wide start returns here. Later calls do
  // work only when the class has changed.
  if (compact == chipUnder_ && chip_->parentWidget()) return;
  chipUnder_ = compact;
  if (compact) {
    barRow_->removeWidget(chip_);
    auto* cr = static_cast<QHBoxLayout*>(chipRow_->layout());
    chip_->setParent(chipRow_);
    // Index 0 puts the chip before the row's stretch, which keeps it at the left.
    cr->insertWidget(0, chip_);
    chipRow_->show();
  } else {
    chipRow_->layout()->removeWidget(chip_);
    chip_->setParent(bar_);
    barRow_->addWidget(chip_, 0, Qt::AlignVCenter);
    chipRow_->hide();
  }
  // Qt hides a widget when it gets a new parent, so the chip must be shown again after the move.
  chip_->show();
  // Full width in a compact window, centred otherwise.
  auto* foot = static_cast<QHBoxLayout*>(signOut_->parentWidget()->layout());
  // Stretch and alignment are set when a widget is added, so the button is taken out and added
  // again. An empty alignment lets it fill the row.
  foot->removeWidget(signOut_);
  signOut_->setExpand(compact);
  foot->addWidget(signOut_, compact ? 1 : 0, compact ? Qt::Alignment() : Qt::AlignCenter);
}

void WaitingBody::fitLane() {
  if (!list_) return;
  // Centres the lane with equal sides but never less than 16. A wide window of 1500 gives (1500 -
  // 1180) / 2 = 160; at 1000 the result is negative and 16 applies.
  const double side = std::max(16.0, (width() - laneWidth(this)) / 2);
  list_->setPadding(QMarginsF(side, 8, side, 16));
}

void WaitingBody::renderContent() {
  const bool compact = AppContext::of(this).isCompact();
  shownKey_ = compact ? QStringLiteral("c") : QStringLiteral("w");
  QPointer<WaitingBody> self(this);
  const ExamWaitingList* data = waiting_.valueOrNull();
  QWidget* next = nullptr;
  // Cleared first because these widgets belong to the content about to be replaced, which lives on
  // until its deferred deletion. They stay null unless the list form is chosen and its head is
  // built.
  list_ = nullptr;
  ready_ = nullptr;
  errorBox_ = nullptr;
  errorText_ = nullptr;
  // A value is preferred over an error: if waiting_ offers data, that is shown even when it also
  // reports an error. The skeleton is left for the case with neither.
  if (data && !data->items.isEmpty()) {
    auto* list = new LazyListView;
    list->setObjectName(QStringLiteral("waitingList"));
    // A scroll area's viewport fills with the Base role: the night page there too.
    QPalette pal = list->viewport()->palette();
    pal.setColor(QPalette::Base, QColor::fromRgba(AppColors::darkPage));
    list->viewport()->setPalette(pal);
    std::vector<LazyItem> items;
    // Built by the list when it comes into view, like the cards.
    const QString readyText = waitingReadyLine(*data);
    // This builder can run long after renderContent has returned, so it holds a guarded pointer to
    // the page and a copy of the text, not a pointer into waiting_.
    items.push_back(LazyItem::widget([self, readyText]() -> QWidget* {
      auto* head = new QWidget;
      head->setObjectName(QStringLiteral("waitingHead"));
      auto* hl = new QVBoxLayout(head);
      hl->setContentsMargins(0, 0, 0, 12);
      hl->setSpacing(4);
      hl->addWidget(new AppText(QStringLiteral("Imtihon topshiradiganlar"), textStyle(20, 800, AppColors::darkText, true)));
      auto* ready = new AppText(readyText, textStyle(13, 700, AppColors::darkMuted));
      ready->setObjectName(QStringLiteral("readyLine"));
      hl->addWidget(ready);
      auto* box = new StartErrorBox;
      hl->addSpacing(4);
      hl->addWidget(box);
      if (self) {
        self->ready_ = ready;
        self->errorBox_ = box;
        self->errorText_ = box->text;
        box->text->setText(self->props_.startError.value_or(QString()));
        // The layout has already given the box a parent, so making it visible does not open it as
        // a window of its own.
        box->setVisible(self->props_.startError.has_value());
      }
      return head;
    }));
    auto onStart = onStart_;
    std::shared_ptr<bool> starting = starting_;
    // Returns a builder, not a card. The row is copied into it, and the starting flag is read only
    // when the card is really created.
    auto cardOf = [onStart, starting](const ExamWaitingRow& row) {
      return [onStart, starting, row]() -> QWidget* { return new WaitingCard(row, onStart, *starting); };
    };
    if (compact) {
      int i = 0;
      for (const ExamWaitingRow& row : data->items) {
        // In the compact form each student is a separate list item, wrapped in a holder whose
        // bottom margin makes the gap of 10. The index gives each item its own step in the
        // staggered fade.
        std::function<QWidget*()> build = [make = cardOf(row)]() -> QWidget* {
          auto* w = new QWidget;
          auto* l = new QVBoxLayout(w);
          l->setContentsMargins(0, 0, 0, 10);
          l->addWidget(make());
          return w;
        };
        items.push_back(LazyItem::fadeUp(LazyItem::widget(build), FadeUp::stagger(i++)));
      }
    } else {
      std::vector<std::function<QWidget*()>> cards;
      cards.reserve(size_t(data->items.size()));
      for (const ExamWaitingRow& row : data->items) cards.push_back(cardOf(row));
      // In the wide form all cards share one list item, so the grid as a whole fades in once.
      items.push_back(LazyItem::fadeUp(LazyItem(std::make_shared<CardGrid>(std::move(cards), 300, 10))));
    }
    list->setChildren(std::move(items));
    list_ = list;
    next = list;
  } else if (data) {
    ExamStateMessage::Options o;
    o.title = QStringLiteral("Hozircha imtihon kutilmayapti");
    o.dark = true;
    o.icon = AppIcons::checkCircle;
    next = new ExamStateMessage(o);
  } else if (waiting_.hasError()) {
    next = StateView::error(waiting_.errorText(), [self] {
      // Retrying only invalidates the provider. The guard covers a page destroyed before the
      // button is pressed.
      if (self) self->container().invalidate(examWaitingProvider);
    }, true);
  } else {
    auto* holder = new QWidget;
    auto* hl = new QHBoxLayout(holder);
    hl->setContentsMargins(22, 22, 22, 22);
    auto* lines = new SkeletonParagraph(5, true);
    lines->setMaximumWidth(int(laneWidth(this)));
    hl->addWidget(lines, 1, Qt::AlignTop);
    next = holder;
  }
  next->setObjectName(next->objectName().isEmpty() ? QStringLiteral("waitingContent") : next->objectName());
  if (content_) {
    lay_->removeWidget(content_);
    // Hidden at once because deletion waits for the event loop, which also lets a handler of the
    // old content that is still running finish first.
    content_->hide();
    content_->deleteLater();
  }
  content_ = next;
  lay_->insertWidget(2, content_, 1);
  // The padding belongs to the list object, so a newly created list needs it set again; for the
  // other contents this does nothing.
  fitLane();
}

// ---------------------------------------------------------------- header

ExamStationHeader::ExamStationHeader(std::function<void()> onExit, QWidget* parent) : ExamRunnerHeader(parent) {
  setObjectName(QStringLiteral("examStationHeader"));
  logo_ = new AppLogo(32, nullptr, this);
  title_ = new AppText(QStringLiteral("EXAM stansiya"), textStyle(15, 800, AppColors::darkText, true), this);
  title_->setMaxLines(2);
  chip_ = new ExamModeChip(this);
  // Created without a parent because FittedSlots takes it as its child on the next line. The
  // values are placeholders until setAttempt supplies the real limit and count.
  slots_ = new XatoSlots(0, 3, true);
  fitted_ = new FittedSlots(slots_, this);
  avatar_ = new ExamAvatar(QString(), 34, this);
  exit_ = new NavIconButton(AppIcons::close, QColor::fromRgba(AppColors::darkText),
                            QStringLiteral("Stansiya ro'yxatiga qaytish"), std::move(onExit), true, this);
  exit_->setObjectName(QStringLiteral("stationExit"));
  arrange(true);
}

void ExamStationHeader::setAttempt(const ExamAttempt& attempt) {
  title_->setText(QStringLiteral("EXAM stansiya · ") + attempt.headerTitle);
  slots_->setLimit(int(attempt.maxMistakes));
  slots_->setMistakes(int(attempt.mistakeCount));
  avatar_->setInitials(attempt.initials);
}

void ExamStationHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(kHeaderBand));
  p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(AppColors::darkLine));
}

void ExamStationHeader::resizeEvent(QResizeEvent* e) {
  ExamRunnerHeader::resizeEvent(e);
  arrange(false);
}

bool ExamStationHeader::event(QEvent* e) {
  // The window class can change without this widget being resized, so the context event is checked
  // too. The event still goes on to the base class.
  if (e->type() == AppContext::eventType()) arrange(false);
  return ExamRunnerHeader::event(e);
}

void ExamStationHeader::arrange(bool force) {
  const bool compact = AppContext::of(this).isCompact();
  if (!force && arranged_ && *arranged_ == compact) return;
  arranged_ = compact;
  compact_ = compact;
  // A widget can have only one layout, so the old one must go before the new one is installed.
  // Deleting it leaves the widgets it arranged alive.
  delete layout();
  QWidget* parts[] = {logo_, title_, chip_, fitted_, avatar_, exit_};
  // In the wide form the parts sit inside wrap_ or its holders. They are taken back before wrap_
  // is retired, otherwise they would be destroyed along with it.
  for (QWidget* w : parts) w->setParent(this);
  AppRetire::later(wrap_);  // its children have just been taken back
  wrap_ = nullptr;
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(18, 10, 10, 10);
  col->setSpacing(8);
  if (compact) {
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(logo_, 0, Qt::AlignVCenter);
    first->addWidget(title_, 1, Qt::AlignVCenter);
    first->addWidget(exit_, 0, Qt::AlignVCenter);
    col->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    second->addWidget(fitted_, 0, Qt::AlignVCenter);
    second->addStretch(1);
    second->addWidget(avatar_, 0, Qt::AlignVCenter);
    col->addLayout(second);
    col->addWidget(chip_, 0, Qt::AlignLeft);
  } else {
    // One row that wraps: the pill and the slots move down before the title is cut.
    // A fixed-size part goes in a holder whose layout reports that size.
    auto held = [](QWidget* w) {
      auto* box = new QWidget;
      auto* l = new QHBoxLayout(box);
      l->setContentsMargins(0, 0, 0, 0);
      l->addWidget(w);
      return box;
    };
    wrap_ = new WrapRow({held(logo_), title_, chip_, fitted_, held(avatar_), held(exit_)}, 14, 8, false, this);
    col->addWidget(wrap_);
  }
  // Parts that changed parent were hidden by Qt and need showing again. The second loop also shows
  // the new wrapping row, but skips a retired one so that it does not reappear over the new
  // arrangement.
  for (QWidget* w : parts) w->show();
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!AppRetire::retiring(w)) w->show();
}
