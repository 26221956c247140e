// Text drawn with QTextLayout in a kit style: exact fractional sizes, line
// height as a multiple of the size, letter spacing and "at most N lines"
// with an ellipsis on the last one. The text scale comes from the context.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextLayout;

#include "theme/app_theme.h"

// Short labels that widgets paint on every frame (buttons, pills, avatars):
// each line is shaped once and kept, then drawn just where QPainter::drawText
// would draw it in the painter's font, direction and device.
namespace AppTextPaint {
// As p.drawText(baseline, text).
void drawAt(QPainter& p, QPointF baseline, const QString& text);
// As p.drawText(rect, flags, text) for text of one line (no wrapping, no
// mnemonics), its clip to the rectangle included.
void drawIn(QPainter& p, const QRectF& rect, int flags, const QString& text);
// As QFontMetricsF(font).horizontalAdvance(text).
double advance(const QFont& font, const QString& text);
}  // namespace AppTextPaint

class AppText : public QWidget {
  Q_OBJECT
 public:
  explicit AppText(const QString& text, const AppTextStyle& style, QWidget* parent = nullptr);

  void setText(const QString& text);
  void setStyle(const AppTextStyle& style);
  void setMaxLines(int lines);  // 0: no limit
  void setAlignment(Qt::Alignment a);
  ~AppText() override;
  QString text() const { return text_; }
  const AppTextStyle& style() const { return style_; }
  // Selectable mode: a mouse drag or a double click (all of it) selects,
  // Ctrl+A selects all and the copy key puts the selection on the clipboard.
  void setSelectable(bool selectable);
  bool selectable() const { return selectable_; }
  QString selectedText() const;
  void selectAll();
  void clearSelection();

  // Number of lines drawn at the current width (after the line limit).
  int lineCount() const;
  // True when the limit cut the text.
  bool elided() const;
  // Width of the widest word at the current text scale: narrower than this
  // a word is broken in the middle.
  int widestWord() const;

  // A text longer than this is laid out only this far, cut with "…": no
  // window shows more, and laying out megabytes would freeze it.
  static constexpr int kMaxLaidChars = 10000;

  // Width of one line of `text` in `style` at `textScale`. Kept per text and
  // font: rows built again (a refresh, a scroll back) ask for the same ones.
  static double measure(const QString& text, const AppTextStyle& style, double textScale);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  struct Laid {
    std::vector<QString> lines;
    std::vector<int> starts;  // offset of each line in the laid text
    double lineHeight = 0;
    double ascentPad = 0;
    bool elided = false;
  };
  const Laid& layoutFor(double width) const;
  Laid computeLayout(double width) const;
  // The part of the text that can be shown at width (all of it when short).
  QString shownText(double width) const;
  void dropCache() const {
    cachedWidth_ = -1;
    oneLineFrom_ = -1;
    natural_ = -1;
    widestWord_ = -1;
    fontScale_ = -1;
  }
  QFont font() const;
  double scale() const;
  // The text offset under a point of the widget.
  int offsetAt(QPointF pos) const;

  QString text_;
  AppTextStyle style_;
  int maxLines_ = 0;
  Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignTop;
  bool selectable_ = false;
  int anchor_ = 0;  // the selection runs from anchor_ to cursor_
  int cursor_ = 0;
  // The last layout: paint and heightForWidth ask for the same width often.
  mutable double cachedWidth_ = -1;
  mutable double cachedScale_ = 0;
  mutable Laid cached_;
  // The whole text on one line: so it stays at any greater width.
  mutable double oneLineFrom_ = -1;
  mutable Laid oneLine_;
  mutable double natural_ = -1;  // the widest paragraph, for sizeHint
  mutable double widestWord_ = -1;
  // The font at the scale it was made for, and its ascent: every paint asks.
  mutable QFont font_;
  mutable double fontScale_ = -1;
  mutable double ascent_ = 0;
  // The lines as last painted, shaped once: a row repaints on every hover
  // frame and scroll step, and shaping each time was most of that.
  struct Painted {
    std::vector<QString> lines;
    QFont font;
    int dpi = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    std::vector<std::shared_ptr<QTextLayout>> layouts;
    std::vector<double> advances;
  };
  mutable Painted painted_;
};
