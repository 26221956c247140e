// The super admin's editor of one step: kind, title, instruction, long
// text, review range, one video and the vocabulary, saved as a draft or
// published. It keeps a text snapshot of everything typed and compares it
// with the one taken at the last load or save, so that a back request with
// unsaved typing asks first. The button "Kontentga qaytish", a change of the
// step number, a section switch and signing out do not ask.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/admin_repository.h"
#include "core/models/authoring_models.h"
#include "screens/super_admin/admin_shared.h"
#include "state/consumer_widget.h"
#include "theme/app_context.h"
#include "widgets/app_back_scope.h"

class AppButton;
class AppTextArea;
class AppTextField;
class ChoicePills;
class LabeledField;
class NoticeBox;
class QScrollArea;
class QVBoxLayout;
class StateView;

namespace step_form_rules {
// Columns of a field grid: 3 from the text-scaled 760, 2 from 500, else 1.
int fieldColumns(const AppContextData& ctx, double width);
// The trimmed text as a whole number, none when it is not one.
std::optional<qint64> wholeNumber(const QString& text);
// minutes · 60 + seconds (a box that is not a whole number counts 0); none below 1.
std::optional<qint64> durationSec(const QString& minutes, const QString& seconds);
// "Lug'at — N birlik · 3·(items not LETTER) savol".
QString vocabHeading(const QList<VocabDraft>& vocabulary);
// The chip label of a vocabulary kind.
QString vocabKindLabel(const QString& kind);
}  // namespace step_form_rules

// Fields side by side in fieldColumns columns, 18 across and 14 between rows.
class FieldGrid : public PlacedBox {
  Q_OBJECT
 public:
  explicit FieldGrid(std::vector<QWidget*> fields, QWidget* parent = nullptr);
  int columnsAt(int width) const;

 protected:
  int place(int width, bool apply) const override;

 private:
  std::vector<QWidget*> fields_;
};

class StepForm : public state::ConsumerWidget {
  Q_OBJECT
 public:
  StepForm(qint64 stepId, std::function<void()> onBack, std::function<void()> onSaved, QWidget* parent = nullptr);
  ~StepForm() override;

  qint64 openedStep() const { return stepId_; }
  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  bool dirty() const;
  QString snapshot() const;
  const std::optional<StepDraft>& draft() const { return draft_; }
  const std::optional<QString>& errorText() const { return error_; }
  const std::optional<QString>& successText() const { return success_; }
  QString kind() const { return kind_; }
  QString vocabKind() const { return vocabKind_; }
  const QList<VocabDraft>& vocabulary() const { return vocabulary_; }

  // The parts, for the pages and tests that drive the form.
  AppBackScope* backScope() const { return scope_; }
  QScrollArea* scrollArea() const { return scroll_; }
  AppButton* backButton() const { return back_; }
  AppButton* draftButton() const { return draftButton_; }
  AppButton* publishButton() const { return publishButton_; }
  AppButton* addVocabButton() const { return addVocab_; }
  AppTextField* stepField() const { return stepNo_; }
  AppTextField* titleField() const { return title_; }
  AppTextArea* instructionArea() const { return instruction_; }
  AppTextArea* longTextArea() const { return longText_; }
  LabeledField* longTextField() const { return longTextField_; }
  AppTextField* reviewFromField() const { return reviewFrom_; }
  AppTextField* reviewToField() const { return reviewTo_; }
  AppTextField* videoTitleField() const { return videoTitle_; }
  AppTextField* linkField() const { return link_; }
  AppTextField* minutesField() const { return minutes_; }
  AppTextField* secondsField() const { return seconds_; }
  AppTextField* vocabEnField() const { return vocabEn_; }
  AppTextField* vocabUzField() const { return vocabUz_; }
  AppTextField* pronunciationField() const { return pron_; }
  ChoicePills* kindPills() const { return kindPills_; }
  ChoicePills* vocabKindPills() const { return vocabKindPills_; }
  FieldGrid* stepGrid() const { return stepGrid_; }
  QWidget* vocabCard() const { return vocabCard_; }
  QWidget* formView() const { return column_; }  // the four cards, when shown
  QWidget* skeleton() const { return skeleton_; }
  StateView* errorView() const { return errorView_; }
  NoticeBox* errorNotice() const { return errorNotice_; }
  NoticeBox* successNotice() const { return successNotice_; }

  void setKind(const QString& kind);
  void setVocabKind(const QString& kind);
  void addVocab();
  void removeVocab(int index);
  void save(bool publish);
  // The back request's handler: asks when dirty; always handled.
  QCoro::Task<BackReply> handleBack();

 protected:
  void build() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* e) override;

 private:
  void load(qint64 id);
  QCoro::Task<void> runLoad(qint64 id);
  QCoro::Task<void> runSave(StepSave save, QString snapshot, bool publish);
  void onStepIdChanged();
  void afterPress();  // the step field was left by a press that has now ended
  void fill(const StepDraft& d);
  void showState();  // skeleton, error view or the form, as the state says
  void refreshNotices();
  void refreshButtons();
  void refreshStepHead();
  void applyKind();
  void rebuildVocab();
  void followWindow();

  qint64 stepId_;
  std::function<void()> onBack_;
  std::function<void()> onSaved_;

  QString kind_ = QStringLiteral("LESSON");
  QString vocabKind_ = QStringLiteral("WORD");
  QList<VocabDraft> vocabulary_;
  std::optional<QString> videoId_;
  std::optional<StepDraft> draft_;
  bool loading_ = true;
  bool saving_ = false;
  bool started_ = false;
  bool reloadPending_ = false;  // the step field was left by a press still running
  bool saveHeld_ = false;       // that press is on a save button
  qint64 loadingId_ = 0;
  int loadSerial_ = 0;  // a load's answer counts only while it is the latest
  std::optional<QString> error_;
  std::optional<QString> success_;
  QString baseline_;

  AppBackScope* scope_;
  QScrollArea* scroll_;
  QVBoxLayout* body_;
  QWidget* stash_;  // holds the cards while no form is shown
  AppButton* back_;
  QWidget* backRow_;
  QWidget* skeleton_ = nullptr;
  StateView* errorView_ = nullptr;
  QWidget* column_ = nullptr;
  // The field that had the focus when a reload took the cards away (Tab out of the step's number lands on the
  // title): it has it again once the loaded step shows.
  QPointer<QWidget> refocus_;
  bool refocusRing_ = false;

  QWidget* stepCard_;
  QWidget* videoCard_;
  QWidget* vocabCard_;
  QWidget* tail_;
  QWidget* trailing_;
  QWidget* phasePill_;
  FieldGrid* stepGrid_;
  AppTextField* stepNo_;
  AppTextField* title_;
  AppTextArea* instruction_;
  AppTextArea* longText_;
  LabeledField* longTextField_;
  AppTextField* reviewFrom_;
  AppTextField* reviewTo_;
  AppTextField* videoTitle_;
  AppTextField* link_;
  AppTextField* minutes_;
  AppTextField* seconds_;
  AppTextField* vocabEn_;
  AppTextField* vocabUz_;
  AppTextField* pron_;
  ChoicePills* kindPills_;
  ChoicePills* vocabKindPills_;
  AppButton* addVocab_;
  QWidget* vocabControls_;
  NoticeBox* errorNotice_;
  NoticeBox* successNotice_;
  QWidget* errorGap_;
  QWidget* successGap_;
  AppButton* draftButton_;
  AppButton* publishButton_;
  QWidget* saveRow_;
};
