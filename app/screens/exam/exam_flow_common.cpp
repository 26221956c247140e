/*
 * Holds the non-template helpers of the exam flows: a text, a loading view and the stopping of
 * listening and sound on exit.
 */
#include "screens/exam/exam_flow_common.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QVBoxLayout>

#include "core/audio_service.h"
#include "core/offline_service.h"
#include "core/stt_service.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"

namespace ExamFlow {

namespace {

// Taking the pointer by value keeps the service in the coroutine's frame until the cancel has
// finished, even if the flow has dropped it.
QCoro::Task<void> cancelSpeech(std::shared_ptr<SttService> stt) {
  auto pending = stt->cancel();
  co_await std::move(pending);
}

QCoro::Task<void> stopAudio(std::shared_ptr<AudioService> audio) {
  auto pending = audio->stop();
  co_await std::move(pending);
}

}  // namespace

QString notUnderstood() { return QStringLiteral("Tushunmadim — qayta gapiring"); }

void stopOnExit(const std::shared_ptr<SttService>& stt, const std::shared_ptr<AudioService>& audio,
                const char* listeningLabel, const char* soundLabel) {
  // Either service may be null and is then skipped; the two run detached, so one failing does not
  // hold back the other.
  if (stt) runDetached(cancelSpeech(stt), listeningLabel);
  if (audio) runDetached(stopAudio(audio), soundLabel);
}

QWidget* loadingLines() {
  auto* holder = new QWidget;
  auto* l = new QVBoxLayout(holder);
  l->setContentsMargins(22, 22, 22, 22);
  l->addWidget(new AppPane(new SkeletonParagraph(6), 760));
  l->addStretch(1);
  return holder;
}

}  // namespace ExamFlow
