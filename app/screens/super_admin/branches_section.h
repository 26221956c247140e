// "Filiallar ochish": the form that opens a new branch of the network and,
// under it, every branch with its district, counts, monthly fee and state. A
// row opens EditBranchDialog, which changes the branch and opens or closes it;
// branches are never deleted here. Typed fees are cleaned before they go out.
#pragma once

#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <optional>

#include "core/models/people_models.h"
#include "state/consumer_widget.h"
#include "widgets/app_dialog.h"

class AppButton;
class AppSwitch;
class AppTextField;
class CreateForm;
class FormNotices;
class LazyItem;
class LazyListView;
class NoticeBox;
class Refreshable;

namespace branch_rules {
// The create form's checks; none when the text passes.
std::optional<QString> nameError(const QString& text);
std::optional<QString> districtError(const QString& text);
std::optional<QString> feeError(const QString& text);
// The fee as the edit dialog first shows it: a fraction of zeros is dropped
// ("500000.00" -> "500000"), any other fee stays as listed.
QString dialogFee(const QString& monthlyFee);
// The name square's colour by the row's position.
QRgb squareColor(int index);
}  // namespace branch_rules

class BranchesSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit BranchesSection(QWidget* parent = nullptr);

  AppTextField* nameField() const { return name_; }
  AppTextField* districtField() const { return district_; }
  AppTextField* regionField() const { return region_; }
  AppTextField* feeField() const { return fee_; }
  CreateForm* createForm() const { return form_; }
  AppButton* submitButton() const;
  FormNotices* notices() const;
  LazyListView* list() const { return list_; }
  Refreshable* refreshable() const { return refresh_; }
  bool busy() const;
  std::optional<QString> errorText() const;
  std::optional<QString> successText() const;
  // "Filial ochish" as pressed.
  void submit();
  // A row's tap: the edit dialog for that branch.
  void openEdit(const BranchRow& branch);

 protected:
  void build() override;

 private:
  QCoro::Task<void> edit(BranchRow branch);
  CreateForm* form();
  void relist();
  std::vector<LazyItem> tableParts(const QList<BranchRow>& branches);

  AppTextField* name_;
  AppTextField* district_;
  AppTextField* region_;
  AppTextField* fee_;
  CreateForm* form_;
  QWidget* formCard_;
  LazyListView* list_;
  Refreshable* refresh_;

  state::AsyncValue<QList<BranchRow>> branches_;
};

// "Filialni tahrirlash": the branch's four texts and the "FILIAL FAOL"
// switch, saved in one PATCH. Closes with true after a save; a save whose
// dialog was closed on the way reloads the list itself.
class EditBranchDialog : public QWidget {
  Q_OBJECT
 public:
  EditBranchDialog(BranchRow branch, AppModalCloser<bool> closer, QWidget* parent = nullptr);

  AppTextField* nameField() const { return name_; }
  AppTextField* districtField() const { return district_; }
  AppTextField* regionField() const { return region_; }
  AppTextField* feeField() const { return fee_; }
  AppSwitch* activeSwitch() const { return active_; }
  AppButton* cancelButton() const { return cancel_; }
  AppButton* saveButton() const { return save_; }
  NoticeBox* errorBox() const { return errorBox_; }
  bool saving() const { return saving_; }
  std::optional<QString> errorText() const { return error_; }
  // "Saqlash" as pressed.
  void save();

 private:
  QCoro::Task<void> saveNow();
  void restyle();

  BranchRow branch_;
  AppModalCloser<bool> closer_;
  bool saving_ = false;
  std::optional<QString> error_;
  AppTextField* name_;
  AppTextField* district_;
  AppTextField* region_;
  AppTextField* fee_;
  AppSwitch* active_;
  QWidget* errorHolder_;
  NoticeBox* errorBox_;
  AppButton* cancel_;
  AppButton* save_;
};
