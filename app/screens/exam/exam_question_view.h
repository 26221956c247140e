// One spoken exam or practice question: counter row, progress bar, prompt
// card with the speaker button, microphone card and options. It holds no
// state of its own and makes no calls: every tap goes to a callback of the
// page that owns the cycle (the exam runner or the practice page). A rebind
// keeps its widgets, so focus and scroll survive.
#pragma once

#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

#include "core/models/exam_models.h"
#include "screens/exam/exam_palette.h"

class ExamCounterRow;
class ExamMicCard;
class ExamOptionsColumn;
class ExamProgressBar;
class ExamPromptCard;
class QScrollArea;

// Where the pieces go, decided by the window class and the view's own size.
struct ExamQuestionLayout {
  bool fitted = false;        // counter and progress fixed above a scrolling rest
  bool wide = false;          // fitted: prompt and mic beside the options; otherwise: split in two columns
  bool micBeside = false;     // the mic card beside the options column
  double micWidth = 0;        // with micBeside in the fitted layout: 0 for half the row, else this width
  bool compactPrompt = false;
  double maxWidth = 760;      // of the centred content
  double side = 22;           // side margin

  bool operator==(const ExamQuestionLayout&) const = default;
};

// The fitted layout measures the view; the responsive one splits by the window (landscape, 840 wide and more).
ExamQuestionLayout examQuestionLayout(QSizeF window, QSizeF view, bool fitted, bool allowSplit);

class ExamQuestionView : public QWidget {
 public:
  struct Props {
    ExamQuestion question;
    qint64 checkpoint = 0;
    ExamPalette palette = ExamPalette::night();
    ExamMicState micState = ExamMicState::idle;
    std::optional<QString> heard;
    qint64 wrongIndex = -1;
    qint64 correctIndex = -1;
    bool speaking = false;
    bool busy = false;
    std::optional<QString> message;
    bool allowSplit = false;
    bool fitted = false;
  };
  struct Callbacks {
    std::function<void()> onSpeak;
    std::function<void()> onMic;
    std::function<void(qint64)> onOption;  // the option's own index field
  };

  explicit ExamQuestionView(Callbacks callbacks, QWidget* parent = nullptr);

  void setProps(const Props& props);
  const Props& props() const { return props_; }
  const ExamQuestionLayout& layoutRule() const { return rule_; }

  ExamCounterRow* counterRow() const { return counter_; }
  ExamProgressBar* progressBar() const { return progress_; }
  ExamPromptCard* promptCard() const { return prompt_; }
  ExamMicCard* micCard() const { return mic_; }
  ExamOptionsColumn* optionsColumn() const { return options_; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void bind();
  void arrange(bool force = false);

  Callbacks callbacks_;
  Props props_;
  ExamQuestionLayout rule_;
  bool arranged_ = false;
  ExamCounterRow* counter_;
  ExamProgressBar* progress_;
  ExamPromptCard* prompt_;
  ExamMicCard* mic_;
  ExamOptionsColumn* options_;
  QWidget* frame_ = nullptr;  // the current arrangement (rebuilt when the rule changes)
  QScrollArea* scroll_ = nullptr;
};
