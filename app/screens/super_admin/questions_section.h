// "Exam savollari bazasi": the network's bank of exam questions. The counts
// (all, automatic from step vocabulary, manual), regeneration of the
// automatic questions over the page's step range, a form that adds a manual
// question, tabs by source and a paged table in which manual questions are
// deleted. The filter lives in questionFilterProvider; the form, the busy
// mark and the notices belong to the section.
#pragma once

#include <QtCore/QJsonObject>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <optional>

#include "core/admin_repository.h"
#include "state/consumer_widget.h"
#include "theme/app_context.h"

class AppButton;
class AppTextField;
class ChoicePills;
class LazyListView;
class Refreshable;
class SegmentedTabs;

namespace question_rules {
// The add form's checks; none when the text is fine.
std::optional<QString> stepError(const QString& text);
std::optional<QString> promptError(const QString& text);
std::optional<QString> answerError(const QString& text);
// Split at ",", parts trimmed, empty ones dropped, order kept.
QStringList distractors(const QString& text);
// "Yangi: N · bor: M"; 0 for a missing or non-numeric value.
QString generationMessage(const QJsonObject& answer);
// The answer's "message" when it is text, else "Savol o'chirildi".
QString deleteMessage(const QJsonObject& answer);
// Columns of the add form's fields: 4 from the scaled 860, 2 from 520, else 1.
int fieldColumns(const AppContextData& ctx, double width);
// A tooltip that shows the server's text as it is, never as markup.
QString plainTooltip(const QString& text);
}  // namespace question_rules

class QuestionsSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit QuestionsSection(QWidget* parent = nullptr);

  LazyListView* list() const { return list_; }
  Refreshable* refresher() const { return refresh_; }
  SegmentedTabs* sourceTabs() const { return tabs_; }
  AppButton* regenerateButton() const { return regenerate_; }
  AppButton* addButton() const { return add_; }
  ChoicePills* typePills() const { return pills_; }
  AppTextField* stepField() const { return step_; }
  AppTextField* promptField() const { return prompt_; }
  AppTextField* answerField() const { return answer_; }
  AppTextField* distractorField() const { return distractors_; }
  QString type() const { return type_; }
  bool busy() const { return busy_; }
  std::optional<QString> errorText() const { return error_; }
  std::optional<QString> messageText() const { return message_; }

  void setType(const QString& type);
  void regenerate();
  void add();
  void remove(const QuestionRow& row);

 protected:
  void build() override;

 private:
  QCoro::Task<void> runRegenerate(qint64 fromStep, qint64 toStep);
  QCoro::Task<void> runAdd(NewQuestion question);
  QCoro::Task<void> runRemove(QString id);
  // The start and the end every action shares.
  void begin();
  void finish(std::optional<QString> message, std::optional<QString> error);
  void follow();  // busy and notices into the widgets
  void relist();

  // What the list was last made from: the same again (a refresh that brings
  // the same answer) keeps the rows as they stand.
  struct Listed {
    std::optional<QuestionPage> page;
    std::optional<QString> pageError;
    std::optional<QString> error, message;
    bool operator==(const Listed&) const = default;
  };
  std::optional<Listed> listed_;

  Refreshable* refresh_;
  LazyListView* list_;
  AppButton* regenerate_;
  QWidget* regenerateRow_;
  QWidget* addCard_;
  QWidget* pillSlot_;
  ChoicePills* pills_ = nullptr;
  AppTextField* step_;
  AppTextField* prompt_;
  AppTextField* answer_;
  AppTextField* distractors_;
  AppButton* add_;
  SegmentedTabs* tabs_;

  state::AsyncValue<QuestionPage> page_;
  QuestionFilter filter_;
  QString type_ = QStringLiteral("EN_TO_UZ");
  bool busy_ = false;
  std::optional<QString> error_;
  std::optional<QString> message_;
};
