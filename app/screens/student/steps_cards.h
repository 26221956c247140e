// The step page's own pieces: the header band, the skeleton standing in for
// the page, the step head, the development or monologue text, the practice
// row, the next-step banner and the read-only sheet of a past step.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "core/models/content_models.h"
#include "state/consumer_widget.h"
#include "theme/app_theme.h"
#include "widgets/app_dialog.h"
#include "widgets/learner.h"

class AppText;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

AppTextStyle stepsText(double size, int weight, QRgb colour);

// The brand band: initials, phase, step, percent, the bell, and the strip.
class StepsHeader : public QWidget {
  Q_OBJECT
 public:
  explicit StepsHeader(std::function<void(int)> onStep, QWidget* parent = nullptr);
  void setValues(const QString& initials, const MyCurrentStep& page, std::vector<StepStripEntry> entries);
  void setInitials(const QString& initials);

  QString initials() const { return initials_; }
  QString phaseText() const;
  QString stepText() const;
  // "43%", or none when the pair is hidden.
  std::optional<QString> percentText() const;
  StepStrip* strip() const { return strip_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void sidePadding();
  QString initials_;
  QVBoxLayout* layout_;
  AppText* phase_;
  AppText* step_;
  QWidget* percentBox_;
  AppText* percent_;
  StepStrip* strip_;
};

// The band and two card skeletons while the page loads.
class StepsSkeleton : public QWidget {
  Q_OBJECT
 public:
  explicit StepsSkeleton(QWidget* parent = nullptr);
  QWidget* band() const { return band_; }
  bool sideBySide() const { return sideBySide_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void place();
  QWidget* band_;
  QVBoxLayout* bandLayout_;
  QVBoxLayout* cardsLayout_;
  QWidget* cards_ = nullptr;
  bool sideBySide_ = false;
};

// Title, kind and review pills, instruction.
class StepHeadCard : public QWidget {
  Q_OBJECT
 public:
  explicit StepHeadCard(const StepContent& step, QWidget* parent = nullptr);
  QString titleText() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  AppText* title_;
};

// The development text (orange) or the monologue text (violet), selectable.
class SpecialTextCard : public QWidget {
  Q_OBJECT
 public:
  explicit SpecialTextCard(const StepContent& step, QWidget* parent = nullptr);
  bool development() const { return development_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool development_;
};

// "Mashq testi", the attempts, and "Boshlash" (only the button starts it).
class PracticeRow : public QWidget {
  Q_OBJECT
 public:
  explicit PracticeRow(std::function<void()> onStart, QWidget* parent = nullptr);
  AppText* countText() const { return count_; }
  QWidget* startButton() const { return start_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  void arrange();
  AppText* count_;
  QWidget* start_;
  QWidget* startHolder_;
  QVBoxLayout* outer_;
  QHBoxLayout* row_;
  bool under_ = false;
};

// "Teacher tasdig'i" → the next step and its kind.
class NextStepBanner : public QWidget {
  Q_OBJECT
 public:
  NextStepBanner(qint64 nextStep, const std::optional<QString>& kindLabel, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A past step read-only: head, special text and the word list.
class PastStepSheet : public state::ConsumerWidget {
  Q_OBJECT
 public:
  PastStepSheet(qint64 step, AppModalForm form, QWidget* parent = nullptr);
  qint64 step() const { return step_; }
  AppModalForm form() const { return form_; }
  // "Lug'at (3)" once loaded with words, else empty.
  QString vocabularyHeading() const;
  int wordLines() const { return wordLines_; }
  QWidget* body() const { return body_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void build() override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  qint64 step_;
  AppModalForm form_;
  QString key_;
  QString heading_;
  int wordLines_ = 0;
  QScrollArea* scroll_;
  QWidget* body_ = nullptr;
};
