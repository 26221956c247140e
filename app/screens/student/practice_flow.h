// The practice test of one step: a set of spoken questions, each answer
// judged at once (by the server, or on the device for a set built offline),
// right or wrong held on screen for 1100 ms, counted, and saved as a practice
// result when the set is done. Its back handler asks before leaving a set
// under way; leaving saves nothing.
#pragma once

#include <QtCore/QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "core/models/exam_models.h"
#include "screens/exam/exam_palette.h"
#include "state/consumer_widget.h"

class AudioService;
class ExamQuestionView;
class ExamResultView;
class NoticeBox;
class QVBoxLayout;
class SttService;
struct SttResult;

class PracticeFlow : public state::ConsumerWidget {
  Q_OBJECT
 public:
  PracticeFlow(qint64 stepId, std::function<void()> onExit, QWidget* parent = nullptr);
  ~PracticeFlow() override;

  enum class Body { error, loading, empty, result, question };
  Body body() const;
  // A set is under way: loaded, with questions, not finished, no error.
  bool running() const;

  const std::optional<PracticeSet>& set() const { return set_; }
  const std::optional<QString>& error() const { return error_; }
  int index() const { return index_; }
  int correct() const { return correct_; }
  qint64 wrongIndex() const { return wrongIndex_; }
  qint64 correctIndex() const { return correctIndex_; }
  bool busy() const { return busy_; }
  bool reloading() const { return reloading_; }
  bool speaking() const { return speaking_; }
  bool finished() const { return finished_; }
  ExamMicState micState() const { return micState_; }
  const std::optional<QString>& heard() const { return heard_; }
  const std::optional<QString>& message() const { return message_; }
  const std::optional<QString>& saveError() const { return saveError_; }
  ExamQuestionView* questionView() const { return questionView_; }
  ExamResultView* resultView() const { return resultView_; }
  NoticeBox* saveNotice() const { return saveNotice_; }
  QWidget* content() const { return content_; }

 protected:
  void build() override;

 private:
  const ExamQuestion* currentQuestion() const;
  void load();
  QCoro::Task<void> loadTask();
  void speak();
  QCoro::Task<void> speakTask();
  void onStt(const SttResult& r);
  bool acceptsSpeech() const;
  void mic();
  QCoro::Task<void> micTask();
  void check(std::optional<qint64> optionIndex, std::optional<QString> spokenText);
  QCoro::Task<void> checkTask(std::optional<qint64> optionIndex, std::optional<QString> spokenText);
  QCoro::Task<void> save();
  void retry();
  void showQuestion(int index);
  void render();

  qint64 stepId_;
  std::function<void()> onExit_;
  std::optional<PracticeSet> set_;
  std::optional<QString> error_;
  int index_ = 0;
  int correct_ = 0;
  qint64 wrongIndex_ = -1;
  qint64 correctIndex_ = -1;
  bool busy_ = false;
  bool reloading_ = false;  // a retry's load: the old set stays but takes no answers
  bool speaking_ = false;
  bool finished_ = false;
  ExamMicState micState_ = ExamMicState::idle;
  std::optional<QString> heard_;
  std::optional<QString> message_;
  std::optional<QString> saveError_;
  // Which question is on screen and which one a running listen is for.
  int questionSerial_ = 0;
  std::optional<int> listeningFor_;
  int loadSerial_ = 0;

  std::shared_ptr<SttService> stt_;
  std::shared_ptr<AudioService> audio_;
  QMetaObject::Connection sttConnection_;

  QVBoxLayout* lay_;
  QWidget* content_ = nullptr;
  Body shown_ = Body::loading;
  bool shownOnce_ = false;
  ExamQuestionView* questionView_ = nullptr;
  ExamResultView* resultView_ = nullptr;
  NoticeBox* saveNotice_ = nullptr;
};
