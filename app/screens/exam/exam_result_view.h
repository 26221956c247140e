// The final result of an attempt: a centred card with the pass or fail badge,
// the server's title and subtitle, the tiles of a passed attempt, the note,
// and the buttons ("Yana urinish" when a retry is offered, then the finish
// button with the result's own label). It makes no calls of its own.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

#include "core/models/exam_models.h"
#include "screens/exam/exam_palette.h"
#include "widgets/app_button.h"

class AppText;
class ExamCard;
class FadeUp;
class QBoxLayout;

struct ExamResultButton {
  bool retry = false;  // "Yana urinish"; otherwise the finish button
  AppButtonKind kind = AppButtonKind::primary;
  bool operator==(const ExamResultButton&) const = default;
};
// The buttons in order: retry first when offered; the finish button is
// primary only when passed without a retry, else ghost.
std::vector<ExamResultButton> examResultButtons(bool passed, bool retryOffered);

class ExamResultView : public QWidget {
 public:
  ExamResultView(ExamResult result, ExamPalette palette, std::function<void()> onFinish,
                 std::function<void()> onRetry = {}, QWidget* parent = nullptr);

  // The finish button shows its spinner and takes no tap while finishing.
  void setFinishing(bool finishing);
  const ExamResult& result() const { return result_; }
  bool passed() const { return result_.isPassed(); }
  AppButton* finishButton() const { return finish_; }
  AppButton* retryButton() const { return retry_; }  // nullptr without a retry
  QWidget* tiles() const { return tiles_; }          // nullptr when not passed
  QWidget* note() const { return note_; }            // nullptr without a note
  ExamCard* card() const { return card_; }
  FadeUp* entrance() const { return fade_; }
  bool buttonsStacked() const { return stacked_; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void arrangeButtons(bool force = false);

  ExamResult result_;
  ExamPalette palette_;
  std::function<void()> onFinish_;
  ExamCard* card_;
  FadeUp* fade_ = nullptr;
  QWidget* tiles_ = nullptr;
  QWidget* note_ = nullptr;
  AppButton* retry_ = nullptr;
  AppButton* finish_ = nullptr;
  QBoxLayout* buttons_ = nullptr;
  bool stacked_ = false;
  bool arranged_ = false;
};
