#include "screens/student/step_prep_cards.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/audio_service.h"
#include "core/kiosk_service.h"
#include "core/offline_service.h"
#include "core/offline_service_provider.h"
#include "screens/student/steps_cards.h"
#include "screens/student/steps_section.h"
#include "theme/app_colors.h"
#include "widgets/app_text.h"
#include "widgets/focus_keeper.h"
#include "widgets/retire.h"

Q_LOGGING_CATEGORY(lcPrep, "zarvek.steps.prep", QtWarningMsg)

// ---------------------------------------------------------------- rules

QString videoCaption(const StepContent& step) {
  const auto video = step.video();
  if (video && video->durationLabel && !video->durationLabel->isEmpty())
    return QString::number(step.id) + QStringLiteral("-qadam · ") + *video->durationLabel;
  return QString::number(step.id) + QStringLiteral("-qadam video dars");
}

std::optional<QString> videoNote(const StepContent& step) {
  const auto video = step.video();
  if (video && video->isPlayable()) return std::nullopt;
  return QStringLiteral("Video hali yuklanmagan");
}

std::optional<QString> viewsMessage(const HomePrepVideoResult& answer) {
  if (!answer.isReady || answer.watchCount != answer.requiredViews) return std::nullopt;
  return QStringLiteral("Zo'r! ") + QString::number(answer.requiredViews) + QStringLiteral(" marta ko'rildi");
}

QString unheardMessage(const VocabCard& card) {
  if (card.pronunciation && !card.pronunciation->isEmpty()) return QStringLiteral("Talaffuz: ") + *card.pronunciation;
  return QStringLiteral("Ovoz chiqmadi");
}

NextCardStep nextCardStep(int index, int count, qint64 seen) {
  if (count <= 0) return {0, seen};
  const int next = (index + 1) % count;
  return {next, next == 0 ? qint64(count) : std::max(seen, qint64(next) + 1)};
}

// ---------------------------------------------------------------- section

VocabSection::VocabSection(Values values, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vocabSection"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(18, 16, 18, 16);
  col->setSpacing(12);
  auto* head = new QHBoxLayout;
  title_ = new AppText(QStringLiteral("Lug'at kartochkalari"), stepsText(16, 800, AppColors::ink).display());
  count_ = new AppText(QString(), stepsText(13, 700, AppColors::mutedText));
  count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  head->addWidget(title_, 1);
  head->addWidget(count_);
  col->addLayout(head);
  seen_ = new AppText(QString(), stepsText(13, 700, AppColors::mutedText));
  seen_->setObjectName(QStringLiteral("vocabSeen"));
  seen_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  col->addWidget(seen_);
  setValues(std::move(values));
}

void VocabSection::setValues(Values values) {
  values_ = std::move(values);
  const int n = int(values_.cards.size());
  count_->setText(QString::number(n) + QStringLiteral(" so'z"));
  seen_->setText(QStringLiteral("Ko'rilgan: ") + QString::number(values_.seen) + QStringLiteral("/") + QString::number(n));
  if (n == 0) return;
  const VocabCard& c = values_.cards.at(values_.index % n);
  WordCard::Options o;
  o.word = c.en;
  o.translation = c.uz;
  o.hint = c.pronunciation;
  o.index = values_.index % n + 1;
  o.total = n;
  o.onListen = values_.onListen;
  o.onNext = values_.onNext;
  o.speaking = values_.listening;
  if (card_ && c.id == cardId_) {
    card_->setOptions(std::move(o));
    return;
  }
  // Another word: a fresh card, front side up.
  auto* col = static_cast<QVBoxLayout*>(layout());
  QPointer<WordCard> old = card_;
  // The part of the old card that had the focus ("Keyingi so'z" pressed by Enter): the new card's same part takes
  // it, so the next word is one more Enter away.
  QWidget* focus = QApplication::focusWidget();
  const int focusedPart = !old || !focus ? -1
                          : focus == old->card()         ? 0
                          : focus == old->listenAction() ? 1
                          : focus == old->nextAction()   ? 2
                                                         : -1;
  cardId_ = c.id;
  card_ = new WordCard(std::move(o));
  card_->setObjectName(QStringLiteral("vocabCard"));
  col->insertWidget(1, card_);
  if (focusedPart >= 0) {
    // Shown now, not when the layout gets to it: the focus (and its ring) lands on a visible control.
    card_->show();
    QWidget* parts[] = {card_->card(), card_->listenAction(), card_->nextAction()};
    QPointer<QWidget> part(parts[focusedPart]);
    AppFocus::give(part, AppFocus::ringShown());
    // In view as a Tab would bring it, once the new card has its place (in a narrow window the old card's
    // button stood at the bottom edge, and the new card is laid out afresh).
    QTimer::singleShot(0, part, [part] {
      for (QWidget* w = part ? part->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widget()->isAncestorOf(part))
          area->ensureWidgetVisible(part, 0, 0);
    });
  }
  if (old) {
    col->removeWidget(old);
    AppRetire::later(old);
  }
}

QString VocabSection::seenText() const { return seen_->text(); }
QString VocabSection::countText() const { return count_->text(); }

int VocabSection::heightForWidth(int w) const { return layout()->heightForWidth(w); }
QSize VocabSection::sizeHint() const {
  // The word card's height follows the width, so the hint does too.
  const int w = width() > 0 ? width() : 360;
  return {w, heightForWidth(w)};
}

void VocabSection::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(AppColors::line), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

// ---------------------------------------------------------------- actions

void StepsSection::watchVideo() {
  if (watching_ || !page_ || !page_->step) return;  // one view at a time
  watching_ = true;
  syncCards();
  runDetached(watchVideoTask(), "steps.watchVideo");
}

QCoro::Task<void> StepsSection::watchVideoTask() {
  QPointer<StepsSection> self(this);
  // A ladder shown again meanwhile loads the count from before the answer.
  const state::KeptContainer kept = keepContainer();
  const StepContent step = *page_->step;
  const std::optional<StepVideoInfo> video = step.video();
  // watching_ was set by the press.
  BusyGuard watching([self] {
    if (!self) return;
    self->watching_ = false;
    self->syncCards();
  });
  try {
    std::shared_ptr<OfflineService> offline = read(offlineServiceProvider);
    std::shared_ptr<KioskService> kiosk = read(kioskServiceProvider);
    std::shared_ptr<ContentRepository> repo = read(contentRepositoryProvider);
    std::optional<QString> target;
    if (offline) {
      auto local = offline->localVideoPath(step.id);
      target = co_await std::move(local);
    }
    if (!target && video && video->isPlayable()) target = video->url;
    // A page that went meanwhile opens no player; the press is still reported.
    if (target && kiosk && self) {
      // Only the start is awaited; whether it started is not consulted.
      auto started = kiosk->playVideo(*target);
      co_await std::move(started);
    }
    const qint64 shown = self && self->currentStepId() == step.id ? self->shownWatchCount() : step.homePrep.watchCount;
    auto report = repo->videoWatched(step.id, shown, step.homePrep.requiredViews,
                                     video ? std::optional<QString>(video->id) : std::nullopt);
    const HomePrepVideoResult answer = co_await std::move(report);
    if (!self) {
      kept.invalidate(myCurrentStepProvider);
      co_return;
    }
    // An answer for a step no longer on show stays with that step.
    if (self->currentStepId() == step.id) {
      self->localFor(step.id).watchCount = answer.watchCount;
      self->syncCards();
      if (const auto message = viewsMessage(answer)) self->notify(*message);
    }
  } catch (...) {
    const ActionFailure f = actionFailure();
    // Counted but unreadable: the step reloads with the server's count.
    if (f.mayBeDone()) kept.invalidate(myCurrentStepProvider);
    if (self) self->notify(f.text, true);
  }
}

void StepsSection::nextCard() {
  if (!page_ || !page_->step || page_->step->vocabulary.isEmpty()) return;
  const qint64 stepId = page_->step->id;
  const int n = int(page_->step->vocabulary.size());
  const qint64 seenShown = shownSeenCards();
  Local& l = localFor(stepId);
  const NextCardStep next = nextCardStep(l.cardIndex % n, n, seenShown);
  l.cardIndex = next.index;
  l.seenCards = next.seen;
  syncCards();
  runDetached(nextCardTask(stepId, next.seen, n), "steps.nextCard");
}

QCoro::Task<void> StepsSection::nextCardTask(qint64 stepId, qint64 seen, qint64 total) {
  QPointer<StepsSection> self(this);
  const state::KeptContainer kept = keepContainer();
  try {
    std::shared_ptr<ContentRepository> repo = read(contentRepositoryProvider);
    auto report = repo->vocabCardSeen(stepId, seen, total);
    co_await std::move(report);
    // The cards count on the page that sent them; a ladder shown again
    // meanwhile loaded the count from before this one.
    if (!self) kept.invalidate(myCurrentStepProvider);
  } catch (...) {
    const ActionFailure f = actionFailure();
    if (f.mayBeDone()) kept.invalidate(myCurrentStepProvider);
    if (self) self->notify(f.text, true);
  }
}

void StepsSection::listen() {
  if (!page_ || !page_->step || page_->step->vocabulary.isEmpty()) return;
  const QList<VocabCard>& cards = page_->step->vocabulary;
  const VocabCard card = cards.at(cardIndex() % int(cards.size()));
  listening_ = true;
  syncCards();
  runDetached(listenTask(card), "steps.listen");
}

QCoro::Task<void> StepsSection::listenTask(VocabCard card) {
  QPointer<StepsSection> self(this);
  AudioOutcome outcome = AudioOutcome::unavailable;
  if (std::shared_ptr<AudioService> audio = read(audioServiceProvider)) {
    auto spoken = audio->speak(card.en, card.audioUrl);
    outcome = co_await std::move(spoken);
  }
  if (!self) co_return;
  // The first pronunciation to finish ends the speaking mark.
  self->listening_ = false;
  self->syncCards();
  if (outcome != AudioOutcome::played) self->notify(unheardMessage(card));
}
