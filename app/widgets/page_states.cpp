/*
 * Builds what a card shows while its data is absent: a centred state view with icon, texts and
 * optional button, and shimmering placeholder shapes. The state view nests its column in an
 * entrance animation, that in a frame which limits the width, and that in a scroll area; height
 * questions go to the frame, and geometry is handed down the same chain. A placeholder repaints on
 * the frames of its sweep animation, which show, hide and context events start and stop. The
 * paragraph, identity and card widgets just lay out such placeholders and leave the animation to
 * them.
 */
#include "widgets/page_states.h"
#include "widgets/scroll_surface.h"

#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/motion.h"

AppColorPair stateTonePair(StateTone tone) {
  switch (tone) {
    case StateTone::neutral:
      return {QColor::fromRgba(AppColors::page), QColor::fromRgba(AppColors::faintText)};
    case StateTone::brand:
      return {QColor::fromRgba(AppColors::brandTint), QColor::fromRgba(AppColors::brand)};
    case StateTone::accent:
      return {QColor::fromRgba(0xFFFDEEDC), QColor::fromRgba(AppColors::accentHover)};
    case StateTone::danger:
      return {QColor::fromRgba(0xFFFCE9EA), QColor::fromRgba(AppColors::danger)};
  }
  // Reached just for a value outside the enum. The switch has no default, so a compiler can warn
  // when a new tone has no colours.
  return {};
}

namespace {

constexpr int kMargin = 22;
constexpr int kMaxColumn = 460;

// The 88-px outer tile (tone at 0.45, or 0.35 on dark) around the 60-px one.
class StateTile : public QWidget {
 public:
  StateTile(char16_t icon, StateTone tone, bool onDark) : icon_(icon), tone_(tone), onDark_(onDark) {
    setFixedSize(88, 88);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const AppColorPair pair = stateTonePair(tone_);
    QColor outer = pair.background;
    outer.setAlphaF(onDark_ ? 0.35 : 0.45);
    p.setBrush(outer);
    p.drawRoundedRect(QRectF(0, 0, 88, 88), 24, 24);
    // Centred in the outer tile: 14 + 60 + 14 = 88.
    const QRectF inner(14, 14, 60, 60);
    p.setBrush(pair.background);
    p.drawRoundedRect(inner, 16, 16);
    // Code point 0 means no icon; both tiles are still drawn.
    if (icon_) {
      p.setFont(AppIcons::font(32));
      p.setPen(pair.foreground);
      p.drawText(inner, Qt::AlignCenter, QString(QChar(icon_)));
    }
  }

 private:
  char16_t icon_;
  StateTone tone_;
  bool onDark_;
};

// Holds the entrance centred both ways, at most 460 wide, 22 px from the edges.
class StateFrame : public QWidget {
 public:
  explicit StateFrame(QWidget* content) : content_(content) {
    // The frame has no layout, so it takes the content as a child and places it by hand in
    // resizeEvent.
    content->setParent(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without a layout, this flag is how Qt learns that the height depends on the width. The
    // scroll area needs it to make the frame taller than the viewport when the texts wrap.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  // A width of 600 leaves 556 and is capped to 460; 400 gives 356; anything under 44 gives 0, not
  // a negative width.
  int columnWidth(int w) const { return std::max(0, std::min(kMaxColumn, w - 2 * kMargin)); }
  int contentHeight(int w) const {
    const int cw = columnWidth(w);
    // Content that cannot answer for a width is taken at its size hint.
    return content_->hasHeightForWidth() ? content_->heightForWidth(cw) : content_->sizeHint().height();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return contentHeight(w) + 2 * kMargin; }
  QSize sizeHint() const override {
    // The narrowest width at which the column reaches its full 460: 504.
    const int w = kMaxColumn + 2 * kMargin;
    return QSize(w, heightForWidth(w));
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int cw = columnWidth(width());
    const int ch = contentHeight(width());
    const int x = (width() - cw) / 2;
    // Content taller than the frame stays at the top margin, so its beginning is not pushed out of
    // reach above the scroll range.
    const int y = std::max(kMargin, (height() - ch) / 2);
    content_->setGeometry(x, y, cw, ch);
  }
  bool event(QEvent* e) override {
    // The content's size hint has changed. The frame may keep its size, and then no resize event
    // would come, so the placing is run here by hand after the parent is told.
    if (e->type() == QEvent::LayoutRequest) {
      updateGeometry();
      QResizeEvent re(size(), size());
      resizeEvent(&re);
    }
    return QWidget::event(e);
  }

 private:
  QWidget* content_;
};

}  // namespace

StateView::StateView(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  const bool dark = options_.onDark;
  column_ = new QWidget;
  auto* lay = new QVBoxLayout(column_);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  tile_ = new StateTile(options_.icon, options_.tone, dark);
  lay->addWidget(tile_, 0, Qt::AlignHCenter);
  lay->addSpacing(18);

  const AppTextStyle base = AppTheme::light().text.headlineMedium;
  // Size, weight, line height and colour are replaced here, so the light theme's text style also
  // serves the dark variant.
  AppTextStyle titleStyle = base.display().withSize(21).withWeight(800).withLineHeight(1.2).withColor(
      QColor::fromRgba(dark ? AppColors::darkText : AppColors::ink));
  auto* title = new AppText(options_.title, titleStyle);
  title->setAlignment(Qt::AlignHCenter);
  lay->addWidget(title);
  // Without a message the 10 px gap is left out too, and message_ stays null.
  if (options_.message) {
    lay->addSpacing(10);
    AppTextStyle msgStyle = AppTheme::light().text.bodyLarge.ui().withSize(14).withWeight(500).withLineHeight(1.6).withColor(
        QColor::fromRgba(dark ? AppColors::darkMuted : AppColors::mutedText));
    message_ = new AppText(*options_.message, msgStyle);
    message_->setAlignment(Qt::AlignHCenter);
    lay->addWidget(message_);
  }
  // A label without an action, or an action without a label, gives no button; button_ then stays
  // null.
  if (options_.actionLabel && options_.onAction) {
    lay->addSpacing(22);
    // Light-surface colours also on dark: the primary kind looks the same.
    button_ = new AppButton({.label = *options_.actionLabel,
                             .onPressed = options_.onAction,
                             .kind = AppButtonKind::primary,
                             .icon = AppIcons::refresh});
    lay->addWidget(button_, 0, Qt::AlignHCenter);
  }

  // From here the nesting is built from the inside out: column, entrance, frame, scroll area. The
  // entrance holds the whole column, so tile, texts and button move in together.
  fade_ = new FadeUp(column_, std::chrono::milliseconds(0), 10);
  frame_ = new StateFrame(fade_);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Lets the scroll area stretch the frame to the viewport, which is what gives the frame spare
  // height to centre the content in.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setWidget(frame_);
  // Must come after setWidget, which turns background filling on for the widget it is given; set
  // earlier, it would be undone and the frame would cover the card's own surface.
  frame_->setAutoFillBackground(false);
  AppScrollSurface::follow(scroll_);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

// The label is always given, so an empty retry function is what leaves the button out.
StateView* StateView::error(const QString& message, std::function<void()> retry, bool onDark, QWidget* parent) {
  return new StateView({.icon = AppIcons::errorOutline,
                        .title = QStringLiteral("Ma'lumot olinmadi"),
                        .message = message,
                        .tone = StateTone::danger,
                        .actionLabel = QStringLiteral("Qayta urinish"),
                        .onAction = std::move(retry),
                        .onDark = onDark},
                       parent);
}

StateView* StateView::empty(char16_t icon, const QString& title, std::optional<QString> actionLabel,
                            std::function<void()> onAction, bool onDark, QWidget* parent) {
  return new StateView({.icon = icon,
                        .title = title,
                        .tone = StateTone::neutral,
                        .actionLabel = std::move(actionLabel),
                        .onAction = std::move(onAction),
                        .onDark = onDark},
                       parent);
}

// The frame's height already includes the margins, and the scroll area has no border, so the
// frame's answer holds for the whole view.
int StateView::heightForWidth(int w) const { return frame_->heightForWidth(w); }

QSize StateView::sizeHint() const { return frame_->sizeHint(); }

// The view has no layout; without this the scroll area would not follow its size.
void StateView::resizeEvent(QResizeEvent*) { scroll_->setGeometry(rect()); }

// ---------------------------------------------------------------- skeletons

Skeleton::Skeleton(Options options, QWidget* parent)
    : QWidget(parent), options_(options), sweep_(new AppAnimation(this, 0)) {
  // Only the drawn shape is repainted on a frame, rounded outwards to whole pixels; with a width
  // factor the rest of the widget stays untouched.
  sweep_->onFrame = [this] { update(shape().toAlignedRect()); };
  // A given width is fixed, rounded up; otherwise the layout decides and the shape follows the
  // widget's width.
  const QSizePolicy::Policy h = options_.width ? QSizePolicy::Fixed : QSizePolicy::Expanding;
  setSizePolicy(h, QSizePolicy::Fixed);
  if (options_.width) setFixedWidth(int(std::ceil(*options_.width)));
  setFixedHeight(int(std::ceil(options_.height)));
  // Clicks pass through to the widget beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

double Skeleton::phase() const { return sweep_->value(); }
bool Skeleton::animating() const { return sweep_->running(); }

QColor Skeleton::baseColor(bool onDark) { return QColor::fromRgba(onDark ? AppColors::darkSurface : AppColors::line); }
QColor Skeleton::highlightColor(bool onDark) {
  return QColor::fromRgba(onDark ? AppColors::darkLine : AppColors::page);
}

// Works out the drawn part from the current size. A widget 200 wide with factor 0.6 gives a bar of
// 120 from the left; a factor outside 0 to 1 is clamped. A circle takes the smaller of width and
// height as its diameter and sits at the left, centred vertically.
QRectF Skeleton::shape() const {
  double w = width();
  if (options_.widthFactor) w *= std::clamp(*options_.widthFactor, 0.0, 1.0);
  if (options_.circle) {
    const double d = std::min(w, double(height()));
    return QRectF(0, (height() - d) / 2, d, d);
  }
  return QRectF(0, 0, w, height());
}

// The gradient is as long as the shape and slides right as t grows, with the highlight's centre at
// left + (t - 0.5) * width. For a shape from 0 to 200, t = 0.75 spans -50 to 150 and puts the
// highlight at 50. At t = 0 the shape lies past the end stop, so padding paints it in the base
// colour.
QLinearGradient Skeleton::shimmer(const QRectF& shape, double t, bool onDark) {
  const double w = shape.width();
  QLinearGradient g(QPointF(shape.left() - (1 - t) * w, 0), QPointF(shape.left() + t * w, 0));
  g.setSpread(QGradient::PadSpread);
  const QColor base = baseColor(onDark), hi = highlightColor(onDark);
  g.setColorAt(0.0, base);
  g.setColorAt(0.35, base);
  g.setColorAt(0.5, hi);
  g.setColorAt(0.65, base);
  g.setColorAt(1.0, base);
  return g;
}

QSize Skeleton::sizeHint() const {
  // Without a width the height stands in as a small hint; the expanding policy lets the layout
  // widen it.
  return QSize(options_.width ? int(std::ceil(*options_.width)) : int(std::ceil(options_.height)),
               int(std::ceil(options_.height)));
}

void Skeleton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF s = shape();
  if (s.isEmpty()) return;
  // With reduced motion the shape is a flat base colour, not a frozen gradient.
  if (AppContext::of(this).reduceMotion) p.setBrush(baseColor(options_.onDark));
  else p.setBrush(shimmer(s, sweep_->value(), options_.onDark));
  if (options_.circle) p.drawEllipse(s);
  else p.drawRoundedRect(s, options_.radius, options_.radius);
}

void Skeleton::follow() {
  if (AppContext::of(this).reduceMotion || !isVisible()) {
    sweep_->jumpTo(0);
    return;
  }
  // A sweep already under way is left alone, so a repeated context event does not throw it back to
  // the start.
  if (!sweep_->running()) sweep_->repeat(1400);
}

void Skeleton::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Qt marks the widget visible before it sends this event, so the visibility test in follow
  // passes.
  follow();
}

void Skeleton::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  sweep_->jumpTo(0);  // nothing ticks for a placeholder nobody sees
}

bool Skeleton::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) {
    follow();
    // Repaints even when the sweep has just stopped, since colours or reduced motion may have
    // changed and no further frame would come.
    update();
    return true;
  }
  return QWidget::event(e);
}

// A negative count becomes 0 and gives no bars. Three bars of 12 take 3 * 12 + 2 * 10 = 56 px.
SkeletonParagraph::SkeletonParagraph(int lines, bool onDark, double barHeight, QWidget* parent)
    : QWidget(parent), lines_(std::max(0, lines)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(10);
  for (int i = 0; i < lines_; ++i) {
    Skeleton::Options o{.height = barHeight, .radius = 10, .onDark = onDark};
    // A single line is also the last one, so it is short as well.
    if (i == lines_ - 1) o.widthFactor = 0.55;
    lay->addWidget(new Skeleton(o));
  }
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

SkeletonIdentity::SkeletonIdentity(bool onDark, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new Skeleton({.circle = true, .width = 30, .height = 30, .onDark = onDark}));
  auto* col = new QVBoxLayout;
  col->setSpacing(6);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(new Skeleton({.height = 11, .radius = 10, .onDark = onDark}));
  col->addWidget(new Skeleton({.height = 9, .radius = 10, .onDark = onDark, .widthFactor = 0.6}));
  // The stretch gives the bars the width that the fixed circle leaves over.
  row->addLayout(col, 1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

SkeletonCard::SkeletonCard(double height, bool onDark, QWidget* parent) : QWidget(parent), onDark_(onDark) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(18, 18, 18, 18);
  lay->setSpacing(14);
  lay->addWidget(new Skeleton({.height = 10, .radius = 10, .onDark = onDark, .widthFactor = 0.4}));
  lay->addWidget(new Skeleton({.height = 22, .radius = 10, .onDark = onDark, .widthFactor = 0.25}));
  // Takes up the spare height, so both bars stay at the top of the card.
  lay->addStretch(1);
  setFixedHeight(int(std::ceil(height)));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SkeletonCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(onDark_ ? AppColors::darkLine : AppColors::line), 1));
  p.setBrush(QColor::fromRgba(onDark_ ? AppColors::darkSurface : AppColors::surface));
  // The half-pixel inset puts the 1 px border on whole pixels; radius 15.5 on the border's centre
  // line gives an outer corner of 16.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
}
