/*
 * Edits who a student is assigned to and sends the whole choice as one request. The dialog copies
 * the student's current ids into its own fields, the controls write changes back through
 * callbacks, and saving reads those fields, not the widgets. A save runs as a detached coroutine:
 * it marks the dialog busy, sends the assignment, invalidates the student and assignable lists and
 * closes with true. A failure either closes the same way, when the server had answered, or leaves
 * the dialog open with its text. Cancel closes with false.
 */
#include "screens/branch_admin/assign_dialog.h"

#include <QtWidgets/QVBoxLayout>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/offline_service.h"
#include "core/org_providers.h"
#include "screens/branch_admin/desk_parts.h"
#include "state/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/form_fields.h"
#include "widgets/panels.h"

// ---------------------------------------------------------------- ref dropdown

RefDropdown::RefDropdown(std::optional<QString> selected, QList<NamedRef> options,
                         std::function<void(std::optional<QString>)> onChanged, bool enabled, QWidget* parent)
    : QWidget(parent), selected_(std::move(selected)), options_(std::move(options)), onChanged_(std::move(onChanged)) {
  // "None" reads grey, unlike the people listed under it.
  AppTextStyle none = AppDropdown::matnUslubi();
  none.color = QColor::fromRgba(AppColors::faintText);
  // The none item carries an invalid QVariant as its value; the change callback below relies on
  // that to turn it back into nullopt.
  std::vector<AppDropdown::Item> items{{QVariant(), QStringLiteral("Biriktirilmagan"), none}};
  for (const NamedRef& r : options_) items.push_back({r.id, r.fullName});
  const std::optional<QString> s = shown();
  dropdown_ = new AppDropdown(
      items, s ? QVariant(*s) : QVariant(),
      [this](const QVariant& v) {
        // Stored before onChanged_ runs, so a callback that asks selected() gets the new value.
        selected_ = v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        if (onChanged_) onChanged_(selected_);
      },
      enabled);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(dropdown_);
}

// With "7" selected and only "3" and "5" offered, this gives nullopt while selected() still gives
// "7".
std::optional<QString> RefDropdown::shown() const {
  if (!selected_) return std::nullopt;
  for (const NamedRef& r : options_)
    if (r.id == *selected_) return selected_;
  return std::nullopt;
}

// The id is stored first because shown() reads selected_. An id that is not offered is still kept
// and reported: the dropdown is set to none, but onChanged_ receives that id.
void RefDropdown::choose(std::optional<QString> id) {
  selected_ = std::move(id);
  dropdown_->setValue(shown() ? QVariant(*selected_) : QVariant());
  if (onChanged_) onChanged_(selected_);
}

// ---------------------------------------------------------------- team-lead switch

TeamLeadSwitch::TeamLeadSwitch(bool value, std::function<void(bool)> onChanged, bool enabled, QWidget* parent)
    : AppSwitch(value, std::move(onChanged), QStringLiteral("Yoqilgan"), QStringLiteral("O'chirilgan"), enabled,
                parent) {
  setObjectName(QStringLiteral("teamLeadSwitch"));
  setAccessibleName(QStringLiteral("Team lead rejimi"));
}

// ---------------------------------------------------------------- dialog

AssignDialog::AssignDialog(StudentRow student, AssignableOptions options, AppModalCloser<bool> closer,
                           QWidget* parent)
    : QWidget(parent), student_(std::move(student)), closer_(std::move(closer)) {
  setObjectName(QStringLiteral("AssignDialog"));
  // A relation the student lacks leaves its id as nullopt, which a save sends as a removal.
  if (student_.teacher) teacherId_ = student_.teacher->id;
  if (student_.mentor) mentorId_ = student_.mentor->id;
  if (student_.teamLead) teamLeadId_ = student_.teamLead->id;
  isTeamLead_ = student_.isTeamLead;

  QList<NamedRef> leads;
  // The student may be among the team leads on offer; skipping that row keeps them from being
  // picked as their own lead.
  for (const NamedRef& r : options.teamLeads)
    if (r.id != student_.id) leads.push_back(r);
  teacher_ = new RefDropdown(teacherId_, options.teachers, [this](std::optional<QString> v) { teacherId_ = v; });
  mentor_ = new RefDropdown(mentorId_, options.mentors, [this](std::optional<QString> v) { mentorId_ = v; });
  teamLead_ = new RefDropdown(teamLeadId_, leads, [this](std::optional<QString> v) { teamLeadId_ = v; });
  mode_ = new TeamLeadSwitch(isTeamLead_, [this](bool v) { isTeamLead_ = v; });
  teacher_->setObjectName(QStringLiteral("teacher"));
  mentor_->setObjectName(QStringLiteral("mentor"));
  teamLead_->setObjectName(QStringLiteral("teamLead"));
  errorBox_ = new NoticeBox(QString(), NoticeTone::danger);
  errorHolder_ = desk::column({desk::gap(0), errorBox_}, 0);
  errorHolder_->hide();
  QWidget* body = desk::column({new LabeledField(QStringLiteral("TEACHER"), teacher_),
                                new LabeledField(QStringLiteral("MENTOR"), mentor_),
                                new LabeledField(QStringLiteral("TEAM LEAD"), teamLead_),
                                new LabeledField(QStringLiteral("TEAM LEAD REJIMI"), mode_, false,
                                                 QStringLiteral("O'chirilsa, biriktirilganlar bo'shatiladi")),
                                errorHolder_},
                               14);
  // The button handlers hold a QPointer, which turns null when the dialog is destroyed, so a late
  // press does nothing.
  QPointer<AssignDialog> self(this);
  cancel_ = desk::button(QStringLiteral("Bekor qilish"), [self] {
    if (self && !self->saving_ && self->closer_.isOpen()) self->closer_.close(false);
  }, AppButtonKind::ghost);
  saveButton_ = desk::button(QStringLiteral("Saqlash"), [self] {
    if (self) self->save();
  }, AppButtonKind::primary);
  auto* shell = new AppDialogShell(student_.fullName, QStringLiteral("Biriktirish"), body, {cancel_, saveButton_}, 460);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(shell);
}

// Brings the widgets into line with saving_ and error_, so callers set those two first.
void AssignDialog::restyle() {
  const bool on = !saving_;
  for (QWidget* w : std::initializer_list<QWidget*>{teacher_, mentor_, teamLead_, mode_}) w->setEnabled(on);
  // While saving, the empty function takes the cancel handler away; afterwards it is put back with
  // the same checks as in the constructor.
  cancel_->setOnPressed(on ? std::function<void()>([self = QPointer<AssignDialog>(this)] {
                          if (self && !self->saving_ && self->closer_.isOpen()) self->closer_.close(false);
                        })
                           : std::function<void()>());
  saveButton_->setBusy(saving_);
  errorHolder_->setVisible(error_.has_value());
  if (error_) {
    errorBox_->setText(*error_);
    desk::revealInDialog(errorHolder_);
  }
}

// A second press during a save, or one after the dialog has closed, is dropped here, so one dialog
// has one request under way at a time.
void AssignDialog::save() {
  if (saving_ || !closer_.isOpen()) return;
  runDetached(saveNow(), "assign save");
}

// The dialog may be destroyed while the request is awaited. What is needed afterwards is therefore
// held in locals (kept, closer, repo), and members are reached only through a check of self.
QCoro::Task<void> AssignDialog::saveNow() {
  QPointer<AssignDialog> self(this);
  // The tables behind reload whether or not this dialog is still open.
  const state::KeptContainer kept = state::ProviderScope::keep(this);
  if (!kept) co_return;
  const AppModalCloser<bool> closer = closer_;  // outlives this dialog
  const std::shared_ptr<OrgRepository> repo = kept.get()->read(orgRepositoryProvider);
  // Turning busy off also restyles, which is how an error_ set in the catch block gets on the
  // screen. Turning it on does not, because the old error must be cleared first; the explicit
  // restyle() below follows that.
  BusyGuard saving(this, [](AssignDialog* d, bool on) {
    d->saving_ = on;
    d->closer_.setBusy(on);  // Escape and the barrier wait for the outcome
    if (!on) d->restyle();
  });
  error_.reset();
  restyle();
  Assignment a;
  // With teacher "7" chosen and the other two on none, the request sets the teacher and clears the
  // mentor and the team lead.
  a.isTeamLead = isTeamLead_;
  // All three always go: a set id, or null to remove that assignment.
  a.teacherId = Patch<QString>(teacherId_);
  a.mentorId = Patch<QString>(mentorId_);
  a.teamLeadId = Patch<QString>(teamLeadId_);
  try {
    QCoro::Task<StudentRow> call = repo->assign(student_.id, a);
    co_await std::move(call);
    kept.invalidate(studentListProvider, assignableProvider);
    if (closer.isOpen()) closer.close(true);
  } catch (...) {
    // Takes no argument and works from the exception being handled, so it has to be called inside
    // the catch block.
    const ActionFailure f = actionFailure();
    // Saved, or perhaps saved: the table behind shows what the server holds.
    if (f.mayBeDone()) kept.invalidate(studentListProvider, assignableProvider);
    // Separate from the check above: a failure that may be done but was not answered reloads the
    // lists and also keeps the dialog open with its text.
    if (f.answered) {
      // A success head: saved, only its answer was incomplete.
      saving.release();
      if (closer.isOpen()) closer.close(true);
    } else if (self) {
      self->error_ = f.text;
    }
  }
}
