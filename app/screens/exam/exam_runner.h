// Runs one spoken exam attempt, from the question the server put in front of
// the student to its final result: speaks each prompt, listens for the spoken
// answer (the options are the only candidates) or takes a tapped option,
// submits it, holds a wrong answer on screen for 1200 ms and moves on to
// whatever the server sends next. The result view's button closes the
// attempt on the server and hands control back to the host page.
//
// The server decides everything about the exam; the runner keeps only the
// microphone state and what the views show. Its host (the exam station, the
// practice page's MOCK) gives it a header, a new runner for a new attemptId,
// a bounded height, the theme and the back handling, and runs it inside the
// provider container of the speech, audio and exam services.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "core/models/exam_models.h"
#include "screens/exam/exam_palette.h"
#include "state/consumer_widget.h"

class AppAnimation;
class AudioService;
class ExamQuestionView;
class ExamResultView;
class SttService;
class QVBoxLayout;
struct SttResult;

// Takes a recognition result for the question being listened for into the
// microphone's state; true when it is the final, non-blank text to send.
bool takeSttResult(const SttResult& r, ExamMicState& mic, std::optional<QString>& heard,
                   std::optional<QString>& message, std::optional<int>& listeningFor);

// The header above the runner's body; told the runner's current attempt at
// the start and after every recognised answer (the mistake count lives there).
class ExamRunnerHeader : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void setAttempt(const ExamAttempt& attempt) = 0;
};

// Listening language of an answer: a prompt spoken in Uzbek is answered in
// English, any other prompt in Uzbek.
QString examListenLanguage(const QString& speakLang);
// The listen candidates: the option texts in list order, empty ones included.
QStringList examCandidates(const ExamQuestion& question);
// What the body shows.
enum class ExamRunnerBody { question, result, loading };
ExamRunnerBody examRunnerBody(const std::optional<ExamQuestion>& question, const std::optional<ExamResult>& result);
// The attempt after a recognised answer: identity fields kept, the rest from the answer.
ExamAttempt examApplyAnswer(const ExamAttempt& attempt, const ExamAnswerResult& answer);

class ExamRunner : public state::ConsumerWidget {
 public:
  struct Options {
    ExamAttempt attempt;  // read once, at creation
    ExamPalette palette = ExamPalette::night();
    std::function<void()> onExit;                               // after the attempt was closed
    std::function<void(const ExamAttempt&)> onAttemptChanged;   // after every recognised answer
    std::function<void()> onRetry;                              // given: the result offers "Yana urinish"
    ExamRunnerHeader* header = nullptr;                         // owned by the runner from here on
    bool allowSplit = false;
    bool fitted = false;
  };

  explicit ExamRunner(Options options, QWidget* parent = nullptr);
  ~ExamRunner() override;

  const ExamAttempt& attempt() const { return attempt_; }
  const std::optional<ExamQuestion>& question() const { return question_; }
  const std::optional<ExamResult>& result() const { return result_; }
  ExamMicState micState() const { return micState_; }
  const std::optional<QString>& heard() const { return heard_; }
  const std::optional<QString>& message() const { return message_; }
  qint64 wrongIndex() const { return wrongIndex_; }
  bool busy() const { return busy_; }
  bool speaking() const { return speaking_; }
  ExamRunnerBody body() const { return examRunnerBody(question_, result_); }
  ExamQuestionView* questionView() const { return questionView_; }
  ExamResultView* resultView() const { return resultView_; }
  QWidget* loadingView() const { return loading_; }
  ExamRunnerHeader* header() const { return header_; }

 protected:
  void build() override;
  void paintEvent(QPaintEvent*) override;

 private:
  void onSttResult(const SttResult& r);
  bool acceptsSpeech() const;
  void speak();
  void mic();
  void submit(std::optional<qint64> optionIndex, std::optional<QString> spokenText);
  void close();
  QCoro::Task<void> speakTask();
  QCoro::Task<void> micTask();
  QCoro::Task<void> submitTask(std::optional<qint64> optionIndex, std::optional<QString> spokenText);
  QCoro::Task<void> closeTask();
  void setQuestion(std::optional<ExamQuestion> question, std::optional<ExamResult> result);
  void render();

  Options options_;
  ExamAttempt attempt_;
  std::optional<ExamQuestion> question_;
  std::optional<ExamResult> result_;
  ExamMicState micState_ = ExamMicState::idle;
  std::optional<QString> heard_;
  std::optional<QString> message_;
  qint64 wrongIndex_ = -1;
  bool busy_ = false;
  bool speaking_ = false;
  bool finishing_ = false;
  bool micStarting_ = false;
  // Which question is on screen, and which one a running listen is for:
  // a speech result counts only for the listen of the question on screen.
  int questionSerial_ = 0;
  std::optional<int> listeningFor_;
  int listenToken_ = 0;
  bool spokeFirst_ = false;

  std::shared_ptr<SttService> stt_;
  std::shared_ptr<AudioService> audio_;
  QMetaObject::Connection sttConnection_;
  AppAnimation* speakClear_;

  ExamRunnerHeader* header_;
  QVBoxLayout* layout_;
  QWidget* bodySlot_;
  ExamQuestionView* questionView_ = nullptr;
  ExamResultView* resultView_ = nullptr;
  QWidget* loading_ = nullptr;
};
