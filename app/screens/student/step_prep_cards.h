// Home preparation of the current step: the video lesson's caption and note,
// the vocabulary section (one flip card at a time with its seen count) and
// the rules behind the section's three actions (watch, next card, listen).
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

#include "core/models/content_models.h"
#include "widgets/learner.h"

class AppText;

// "12-qadam · 04:20", or "12-qadam video dars" without a duration.
QString videoCaption(const StepContent& step);
// "Video hali yuklanmagan" when there is nothing to play from the server.
std::optional<QString> videoNote(const StepContent& step);
// The "Zo'r! " message for the view that reaches the requirement exactly.
std::optional<QString> viewsMessage(const HomePrepVideoResult& answer);
// What a word that could not be heard shows instead.
QString unheardMessage(const VocabCard& card);

struct NextCardStep {
  int index = 0;
  qint64 seen = 0;
};
// The card after `index` of `count`, and the seen count it makes from `seen`:
// wrapping to the first card counts all of them.
NextCardStep nextCardStep(int index, int count, qint64 seen);

// "Lug'at kartochkalari" with the word count, the card on show and
// "Ko'rilgan: " seen + "/" + count under it.
class VocabSection : public QWidget {
  Q_OBJECT
 public:
  struct Values {
    QList<VocabCard> cards;
    int index = 0;  // already taken modulo the count
    qint64 seen = 0;
    bool listening = false;
    std::function<void()> onListen;
    std::function<void()> onNext;
  };
  explicit VocabSection(Values values, QWidget* parent = nullptr);
  void setValues(Values values);

  WordCard* wordCard() const { return card_.data(); }
  QString seenText() const;
  QString countText() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:

  Values values_;
  QString cardId_;
  AppText* title_;
  AppText* count_;
  QPointer<WordCard> card_;
  AppText* seen_;
};
