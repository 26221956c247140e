// The pieces of a spoken question: cards, the counter row, the progress bar,
// the speaker button, the option rows and the microphone card. Each paints
// itself from the values it was last given; the question view places them.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

#include "core/models/exam_models.h"
#include "screens/exam/exam_palette.h"
#include "theme/app_theme.h"
#include "widgets/focus_ring.h"

class AppAnimation;
class AppText;
class PulseMic;
class QLabel;
class QVBoxLayout;

// A text style of the exam screens.
AppTextStyle examText(AppFamily family, double size, int weight, QColor color, double spacing = 0,
                      std::optional<double> height = {});

// A rounded card in the palette's colours; children are laid out inside.
class ExamCard : public QWidget {
 public:
  explicit ExamCard(QWidget* parent = nullptr);
  void setColors(QColor fill, QColor border);
  void setRadius(double r);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor fill_, border_;
  double radius_ = 18;
};

// A focusable control that paints itself inside the kit's 5-px ring margin;
// a completed click or Enter/Space (key-down, no repeats) runs onTap.
class ExamTapTarget : public QWidget {
 public:
  explicit ExamTapTarget(QWidget* parent = nullptr);
  void setOnTap(std::function<void()> onTap);
  bool tappable() const { return bool(onTap_); }
  void setOnDark(bool onDark);
  const FocusRingPainter& ring() const { return ring_; }

 protected:
  // The body rectangle inside the ring margin.
  QRectF body() const;
  void paintRing(QPainter& p, double radius) const;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool onDark_ = false;

 private:
  void fire();
  std::function<void()> onTap_;
  FocusRingPainter ring_;
  bool pressed_ = false;
};

// Counter label on the left, the section range pill on the right.
class ExamCounterRow : public QWidget {
 public:
  explicit ExamCounterRow(QWidget* parent = nullptr);
  void setData(const QString& counter, const QString& range, bool deep, const ExamPalette& palette);
  QString rangeText() const { return range_; }
  bool deep() const { return deep_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  QSize sizeHint() const override;

 private:
  QString counter_, range_;
  bool deep_ = false;
  ExamPalette palette_;
};

// 6 px bar filled to percent / 100 (clamped), purple to orange; a change
// moves the fill over 450 ms on the kit curve (at once with reduced motion).
class ExamProgressBar : public QWidget {
 public:
  explicit ExamProgressBar(QWidget* parent = nullptr);
  void setPercent(qint64 percent);
  void setTrack(QColor track);
  double fraction() const;        // what is drawn now
  double targetFraction() const;  // where it is going

 protected:
  void paintEvent(QPaintEvent*) override;
  QSize sizeHint() const override { return {200, 6}; }

 private:
  AppAnimation* fill_;
  QColor track_;
  bool set_ = false;
};

// The round speaker button (64 across): orange while speaking, else purple.
class ExamSpeakerButton : public ExamTapTarget {
 public:
  explicit ExamSpeakerButton(QWidget* parent = nullptr);
  void setSpeaking(bool speaking);
  bool speaking() const { return speaking_; }
  QColor fillColor() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool speaking_ = false;
};

// Speaker button, caption and prompt.
class ExamPromptCard : public ExamCard {
 public:
  explicit ExamPromptCard(QWidget* parent = nullptr);
  void setData(const QString& prompt, bool speaking, bool compact, const ExamPalette& palette);
  ExamSpeakerButton* speaker() const { return speaker_; }
  QString caption() const;
  QString prompt() const;

 private:
  ExamSpeakerButton* speaker_;
  AppText* caption_;
  AppText* prompt_;
  QVBoxLayout* layout_;
};

enum class ExamOptionMark { plain, wrong, correct };

// One answer option: letter square, text, and "Xato" when marked wrong.
// Marking changes blend over 150 ms (at once with reduced motion).
class ExamOptionRow : public ExamTapTarget {
 public:
  explicit ExamOptionRow(QWidget* parent = nullptr);
  void setData(const ExamOption& option, ExamOptionMark mark, const ExamPalette& palette);
  const ExamOption& option() const { return option_; }
  ExamOptionMark mark() const { return mark_; }
  QColor borderColor() const;
  QColor fillColor() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  struct Look {
    QColor border, fill, square, letter;
  };
  Look lookFor(ExamOptionMark mark) const;
  Look current() const;
  QFont textFont() const;
  double textWidth(int w) const;

  ExamOption option_;
  ExamOptionMark mark_ = ExamOptionMark::plain;
  ExamPalette palette_;
  Look from_, to_;
  AppAnimation* blend_;
  bool set_ = false;
};

// The heading and one row per option, in list order.
class ExamOptionsColumn : public QWidget {
 public:
  explicit ExamOptionsColumn(QWidget* parent = nullptr);
  // Rows are reused when the count stays, so focus survives a rebind.
  void setData(const QList<ExamOption>& options, qint64 wrongIndex, qint64 correctIndex, bool busy,
               const ExamPalette& palette, std::function<void(qint64)> onOption);
  QList<ExamOptionRow*> rows() const { return rows_; }

 private:
  QVBoxLayout* layout_;
  AppText* heading_;
  QList<ExamOptionRow*> rows_;
};

// The microphone: the kit's pulsing microphone with the heard text, or the
// crossed-out microphone when there is none; the hint; the message line.
class ExamMicCard : public ExamCard {
 public:
  explicit ExamMicCard(QWidget* parent = nullptr);
  void setData(ExamMicState state, const std::optional<QString>& heard, const std::optional<QString>& message,
               bool busy, const ExamPalette& palette, std::function<void()> onMic);
  PulseMic* pulse() const { return pulse_; }
  QString hint() const;
  QString message() const;
  bool unavailableShown() const;

 private:
  PulseMic* pulse_;
  QWidget* unavailable_;
  QLabel* crossedMic_;
  AppText* unavailableText_;
  AppText* hint_;
  AppText* message_;
};
