// What the exam runner and the practice and MOCK flows share: the listening
// and the sound stopped on the way out, the "not understood" text, how long
// the speaking look and an answer are held, a flow's loading lines, its
// fetch from the exam repository and the swap of the body it shows.
#pragma once

#include <QtCore/QString>

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AudioService;
class ExamRepository;
class QWidget;
class SttService;

namespace ExamFlow {

// Said when the server did not make out a spoken answer that came without a text of its own.
QString notUnderstood();

// How long the speaking look stays after a prompt has been spoken, and how
// long an answer stays marked before the next question.
struct Timing {
  int speakingClearMs;
  int answerHoldMs;
};
inline constexpr Timing kExamTiming{1500, 1200};      // held: a wrong answer only
inline constexpr Timing kPracticeTiming{1200, 1100};  // held: right and wrong alike

// Cancels the listening and stops the sound without waiting, for a flow that
// goes; the services stay alive through the calls. What fails is logged under
// the two labels.
void stopOnExit(const std::shared_ptr<SttService>& stt, const std::shared_ptr<AudioService>& audio,
                const char* listeningLabel, const char* soundLabel);

// A flow loading: six skeleton lines across it, at most 760 wide, centred.
QWidget* loadingLines();

// One call on the exam repository: its answer, or the text of its failure.
template <class T>
struct Fetched {
  std::optional<T> value;
  std::optional<QString> failed;
};

// The repository is read inside the guard, so a failure to read it is a failure text too.
template <class T>
QCoro::Task<Fetched<T>> fetch(std::function<std::shared_ptr<ExamRepository>()> repository,
                              std::function<QCoro::Task<T>(ExamRepository&)> call,
                              std::function<QString()> failure) {
  Fetched<T> out;
  try {
    std::shared_ptr<ExamRepository> repo = repository();
    auto pending = call(*repo);
    out.value = co_await std::move(pending);
  } catch (...) {
    out.failed = failure();
  }
  co_return out;
}

}  // namespace ExamFlow
