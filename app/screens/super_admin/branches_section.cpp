/*
 * Shows the branches of the network under a form that opens a new one, and edits a listed branch
 * in a modal dialog. build() stores the watched value of branchListProvider, relist() turns it
 * into list items through tableParts(), and a tap on a row leads by way of openEdit() to the
 * dialog. Creating and editing both go through orgRepositoryProvider and then invalidate
 * branchListProvider, so the table is loaded again and not patched by hand. The network calls are
 * coroutines, so what they need after a wait is copied or held through a QPointer, because the
 * widget may be gone by then.
 */
#include "screens/super_admin/branches_section.h"

#include <algorithm>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/finance_repository.h"
#include "core/formatting.h"
#include "core/offline_service.h"
#include "core/org_providers.h"
#include "screens/branch_admin/desk_parts.h"
#include "screens/super_admin/admin_shared.h"
#include "state/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/app_button.h"
#include "widgets/app_switch.h"
#include "widgets/app_text.h"
#include "widgets/create_form.h"
#include "widgets/data_table.h"
#include "widgets/form_fields.h"
#include "widgets/layout_rows.h"
#include "widgets/lazy_list.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"


namespace {

constexpr char16_t kAddBusinessIcon = 0xe729;  // Material "add_business"
// The fee a new form starts with, and the one it returns to when c.clear in submit() empties the
// other fields.
const QString kDefaultFee = QStringLiteral("500000");

// Shared by the create form and the edit dialog. A maxLength of nullopt sets no limit and an empty
// check leaves the field without a rule; the field is made without a parent, so the caller has to
// place it in one.
AppTextField* field(const QString& hint, std::optional<int> maxLength, AppKeyboard keyboard, FieldValidator check,
                    const QString& name) {
  AppTextField::Options o;
  o.hint = hint;
  o.maxLength = maxLength;
  o.keyboardType = keyboard;
  o.validator = std::move(check);
  auto* f = new AppTextField(o);
  f->setObjectName(name);
  return f;
}

// A 10 x 10 rounded square in the row's colour, then the name.
class BranchNameCell : public QWidget {
 public:
  BranchNameCell(const QString& name, QRgb color) : color_(color) {
    auto* text = new AdminCell(name, std::nullopt, 800, 2);
    auto* l = new QHBoxLayout(this);
    // Only the text is in the layout; the square is painted into this margin, so the 20 here must
    // match the 20 taken off in heightForWidth().
    l->setContentsMargins(20, 0, 0, 0);  // the square and its 10-px gap
    l->setSpacing(0);
    l->addWidget(text, 1);
  }
  bool hasHeightForWidth() const override { return true; }
  // The name wraps in what is left beside the margin: a cell 200 wide measures its text at 180.
  // Measuring at the full width could report one line where two are needed and cut the name off.
  int heightForWidth(int w) const override { return layout()->itemAt(0)->widget()->heightForWidth(w - 20); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(color_));
    // Centred on the height of the whole cell, so beside a name of two lines the square sits
    // between them: a height of 40 puts its top at 15.
    p.drawRoundedRect(QRectF(0, (height() - 10) / 2.0, 10, 10), 3, 3);
  }

 private:
  QRgb color_;
};

// Both parameters are taken by value because the coroutine frame must own them across the wait.
// The message uses the name in the returned row, not the text that was typed.
QCoro::Task<QString> sendBranch(std::shared_ptr<OrgRepository> repo, NewBranch b) {
  const BranchRow made = co_await repo->createBranch(std::move(b));
  co_return made.name + QStringLiteral(" ochildi");
}

// A branch of this name and district is already in the network.
QCoro::Task<bool> branchExists(std::shared_ptr<OrgRepository> repo, NewBranch b) {
  // Loads the list afresh from the repository and does not look at the rows on screen, which may
  // be older than the branch being looked for. Region and fee play no part in the match, and the
  // comparison is exact, including case.
  const QList<BranchRow> list = co_await repo->branches();
  co_return std::any_of(list.begin(), list.end(),
                        [&](const BranchRow& r) { return r.name == b.name && r.district == b.district; });
}

// Green for an open branch and grey for a closed one, with the same two words as the switch in the
// edit dialog.
AdminPill* stateChip(bool active) {
  const ChipPalette palette = active ? ChipPalette{QColor::fromRgba(0xFFE9F7F1), QColor::fromRgba(0xFF1FA971)}
                                     : ChipPalette{QColor::fromRgba(0xFFF6F4FB), QColor::fromRgba(0xFF7E779B)};
  return new AdminPill(active ? QStringLiteral("Faol") : QStringLiteral("Yopilgan"), palette, 11);
}

}  // namespace

// ---------------------------------------------------------------- rules

namespace branch_rules {

// Spaces at the ends do not count towards the two characters: " A " is refused, "A1" passes. The
// text itself is not changed here.
std::optional<QString> nameError(const QString& text) {
  if (text.trimmed().size() >= 2) return std::nullopt;
  return QStringLiteral("Filial nomini kiriting");
}

std::optional<QString> districtError(const QString& text) {
  if (text.trimmed().size() >= 2) return std::nullopt;
  return QStringLiteral("Tumanni kiriting");
}

// One digit from 0 to 9 anywhere is enough, so "500 000 so'm" passes while an empty text or "so'm"
// does not. Turning the text into a sum is left to cleanSum() when the values are collected.
std::optional<QString> feeError(const QString& text) {
  for (const QChar ch : text)
    if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) return std::nullopt;
  return QStringLiteral("Oylik to'lovni kiriting");
}

QString dialogFee(const QString& monthlyFee) {
  const qsizetype dot = monthlyFee.indexOf(QLatin1Char('.'));
  // Without a dot there is no fraction to drop, so the text goes back as it came.
  if (dot < 0) return monthlyFee;
  for (qsizetype i = dot + 1; i < monthlyFee.size(); ++i)
    if (monthlyFee.at(i) != QLatin1Char('0')) return monthlyFee;  // a real fraction is kept
  // Reached when zeros or nothing follow the dot: "500000." also becomes "500000", while
  // "500000.50" has already been returned whole by the loop.
  return monthlyFee.left(dot);
}

QRgb squareColor(int index) {
  static constexpr QRgb kCycle[] = {0xFF5B0EC7, 0xFFF28118, 0xFF2E90FA, 0xFF1FA971};
  // In C++ the remainder of a negative number is negative or zero, so 4 is added before the second
  // remainder to keep the subscript within 0 to 3. Index 5 gives 1, and -1 gives 3.
  return kCycle[((index % 4) + 4) % 4];
}

}  // namespace branch_rules

// ---------------------------------------------------------------- section

BranchesSection::BranchesSection(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("BranchesSection"));
  // The order matters: formCard_ wraps form_, and refresh_ takes list_ as its child. The list gets
  // its content later, when build() calls relist().
  form_ = form();
  formCard_ = desk::spaced(form_, 18);
  list_ = new LazyListView;
  Refreshable::Options ro;
  // Pulling to refresh reloads the same provider that build() watches.
  ro.providers = {RefreshProvider(branchListProvider)};
  ro.child = list_;
  refresh_ = new Refreshable(ro, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
}

// Creates the four fields, stores them in members for submit() and the accessors, and returns the
// card around them. It has to run just once, since a second call would point the members at new
// fields.
CreateForm* BranchesSection::form() {
  name_ = field(QStringLiteral("Chilonzor filiali"), 80, AppKeyboard::text, &branch_rules::nameError,
                QStringLiteral("name"));
  district_ = field(QStringLiteral("Chilonzor"), 80, AppKeyboard::text, &branch_rules::districtError,
                    QStringLiteral("district"));
  // The region has no validator and its label is not marked like the other three, so a branch can
  // be opened without one.
  region_ = field(QStringLiteral("Toshkent"), 80, AppKeyboard::text, {}, QStringLiteral("region"));
  fee_ = field(QStringLiteral("500000"), 14, AppKeyboard::number, &branch_rules::feeError, QStringLiteral("fee"));
  fee_->setText(kDefaultFee);
  auto row = [](std::vector<QWidget*> children) { return new FieldRow(std::move(children), {1, 1}, 2, 240, 18, 14); };
  CreateForm::Options o;
  o.eyebrow = QStringLiteral("YANGI FILIAL OCHISH");
  o.fields = desk::column({row({new LabeledField(QStringLiteral("FILIAL NOMI"), name_, true),
                                new LabeledField(QStringLiteral("TUMAN"), district_, true)}),
                           row({new LabeledField(QStringLiteral("VILOYAT"), region_),
                                new LabeledField(QStringLiteral("OYLIK TO'LOV (SO'M)"), fee_, true)})},
                          14);
  o.buttonLabel = QStringLiteral("Filial ochish");
  o.buttonIcon = kAddBusinessIcon;
  // The button goes through the same submit() that is public on the section, so both ways in share
  // its busy check.
  o.onSubmit = [this] { submit(); };
  auto* card = new CreateForm(o);
  card->setObjectName(QStringLiteral("branchForm"));
  return card;
}

AppButton* BranchesSection::submitButton() const { return form_->submitButton(); }
FormNotices* BranchesSection::notices() const { return form_->notices(); }
bool BranchesSection::busy() const { return form_->busy(); }
std::optional<QString> BranchesSection::errorText() const { return form_->errorText(); }
std::optional<QString> BranchesSection::successText() const { return form_->successText(); }

void BranchesSection::build() {
  branches_ = watch(branchListProvider);
  relist();
}

void BranchesSection::relist() {
  // The form card goes in along with the list, and tableParts is passed as a member function that
  // makes the items from the loaded branches.
  desk::setFormAndList(this, list_, formCard_, branches_, branchListProvider, &BranchesSection::tableParts);
}

// Gives one item for an empty list, and otherwise two: the total and the table. The item and cell
// lambdas may run after this function has returned, so they capture copies and no reference to the
// branches.
std::vector<LazyItem> BranchesSection::tableParts(const QList<BranchRow>& branches) {
  std::vector<LazyItem> parts;
  if (branches.isEmpty()) {
    parts.push_back(LazyItem::widget([] { return StateView::empty(kAddBusinessIcon, QStringLiteral("Filial yo'q")); }));
    return parts;
  }
  const qsizetype total = branches.size();
  parts.push_back(LazyItem::widget([total] {
    auto* t = new AppText(QString::number(total) + QStringLiteral(" ta"), desk::text(13.5, 600, AppColors::faintText, true));
    t->setObjectName(QStringLiteral("branchTotal"));
    return desk::spaced(t, 10);
  }));
  std::vector<AppColumn> columns{
      {QStringLiteral("FILIAL"), 3, Qt::AlignLeft},       {QStringLiteral("TUMAN"), 2, Qt::AlignLeft},
      {QStringLiteral("O'QUVCHI"), 1, Qt::AlignLeft},     {QStringLiteral("XODIM"), 1, Qt::AlignLeft},
      {QStringLiteral("OYLIK TO'LOV"), 2, Qt::AlignRight}, {QStringLiteral("HOLAT"), 2, Qt::AlignRight},
  };
  std::vector<AppDataRow> rows;
  // A tap can arrive after the section is gone; the row checks this pointer before it opens the
  // dialog.
  QPointer<BranchesSection> self(this);
  int index = 0;
  for (const BranchRow& b : branches) {
    AppDataRow dr;
    // The colour follows the position and not the branch, so the fifth row has the colour of the
    // first, and a row that moves in the list can change colour.
    const QRgb square = branch_rules::squareColor(index++);
    // The cells are pushed in the order of the columns above: name, district, students, staff,
    // fee, state. A new column needs its cell at the same place in both lists.
    dr.cells.push_back([b, square](const CellContext&) -> QWidget* {
      auto* c = new BranchNameCell(b.name, square);
      c->setObjectName(QStringLiteral("branch:") + b.id);
      return c;
    });
    dr.cells.push_back([b](const CellContext&) -> QWidget* { return new AdminCell(b.district); });
    dr.cells.push_back([b](const CellContext&) -> QWidget* { return new AdminCell(QString::number(b.studentCount)); });
    dr.cells.push_back([b](const CellContext&) -> QWidget* { return new AdminCell(QString::number(b.staffCount)); });
    dr.cells.push_back([b](const CellContext& c) -> QWidget* {
      auto* t = new AdminCell(moneySom(b.monthlyFee), std::nullopt, 800, 1);
      t->setObjectName(QStringLiteral("fee:") + b.id);
      // The fee lines up with its right-aligned column only in the table form; inside a card the
      // default alignment stays.
      if (!c.inCard) t->setAlignment(Qt::AlignRight | Qt::AlignTop);
      return t;
    });
    dr.cells.push_back([b](const CellContext&) -> QWidget* {
      AdminPill* chip = stateChip(b.isActive);
      chip->setObjectName(QStringLiteral("state:") + b.id);
      return chip;
    });
    // A closed branch is dimmed but still gets its tap, because the edit dialog is where it is
    // opened again.
    dr.dimmed = !b.isActive;
    dr.onTap = [self, b] {
      if (self) self->openEdit(b);
    };
    rows.push_back(std::move(dr));
  }
  parts.push_back(LazyItem(std::make_shared<AppDataTable>(columns, rows, 860)));
  return parts;
}

void BranchesSection::submit() {
  // A second press while a branch is being sent must not send it twice.
  if (busy()) return;
  NewBranch b;
  b.name = name_->text();
  b.district = district_->text();
  b.region = region_->text();
  b.monthlyFee = cleanSum(fee_->text());
  CreateForm::Create c;
  // send and find hold the same copy of b, so the search is for what was really sent even if the
  // fields are changed in the meantime. The repository is fetched now, so neither needs the
  // section for it later.
  c.send = [repo = container().read(orgRepositoryProvider), b] { return sendBranch(repo, b); };
  c.find = [repo = container().read(orgRepositoryProvider), b] { return branchExists(repo, b); };
  c.clear = [this] {
    name_->setText(QString());
    district_->setText(QString());
    region_->setText(QString());
    fee_->setText(kDefaultFee);
  };
  // The network has a new branch whether or not this page is still shown.
  c.invalidate = [](state::Container& c) { c.invalidate(branchListProvider); };
  form_->submit(std::move(c));
}

// A tap handler cannot wait for a coroutine, so the edit runs detached. edit() takes the branch by
// value, as this reference may end before the dialog does.
void BranchesSection::openEdit(const BranchRow& branch) { runDetached(edit(branch), "branch edit"); }

// The dialog's true or false is not used here.
QCoro::Task<void> BranchesSection::edit(BranchRow branch) {
  auto dialog = showAppDialog<bool>(
      this, [branch](AppModalCloser<bool> closer) { return new EditBranchDialog(branch, closer); });
  // The dialog reloads what it saved itself.
  co_await std::move(dialog);
}

// ---------------------------------------------------------------- edit dialog

EditBranchDialog::EditBranchDialog(BranchRow branch, AppModalCloser<bool> closer, QWidget* parent)
    : QWidget(parent), branch_(std::move(branch)), closer_(std::move(closer)) {
  setObjectName(QStringLiteral("EditBranchDialog"));
  name_ = field(QStringLiteral("Chilonzor filiali"), std::nullopt, AppKeyboard::text, {}, QStringLiteral("name"));
  district_ = field(QStringLiteral("Chilonzor"), std::nullopt, AppKeyboard::text, {}, QStringLiteral("district"));
  region_ = field(QStringLiteral("Toshkent"), std::nullopt, AppKeyboard::text, {}, QStringLiteral("region"));
  // A fee without a number is refused here, never sent as an empty fee.
  fee_ = field(QStringLiteral("500000"), std::nullopt, AppKeyboard::number, &branch_rules::feeError,
               QStringLiteral("fee"));
  name_->setText(branch_.name);
  district_->setText(branch_.district);
  // A branch with no region shows an empty field.
  region_->setText(branch_.region.value_or(QString()));
  fee_->setText(branch_rules::dialogFee(branch_.monthlyFee));
  active_ = new AppSwitch(branch_.isActive, {}, QStringLiteral("Faol"), QStringLiteral("Yopilgan"));
  active_->setObjectName(QStringLiteral("active"));
  active_->setAccessibleName(QStringLiteral("Filial faol"));
  errorBox_ = new NoticeBox(QString(), NoticeTone::danger);
  errorHolder_ = desk::column({errorBox_}, 0);
  // Hidden to match the empty error_; restyle() compares the two to find out whether the notice
  // has to appear or go.
  errorHolder_->hide();
  QWidget* body = desk::column({new LabeledField(QStringLiteral("FILIAL NOMI"), name_),
                                new LabeledField(QStringLiteral("TUMAN"), district_),
                                new LabeledField(QStringLiteral("VILOYAT"), region_),
                                new LabeledField(QStringLiteral("OYLIK TO'LOV (SO'M)"), fee_),
                                new LabeledField(QStringLiteral("FILIAL FAOL"), active_), errorHolder_},
                               14);
  QPointer<EditBranchDialog> self(this);
  // Made without an action: the restyle() at the end of the constructor gives it one, and later
  // calls take it away during a save.
  cancel_ = desk::button(QStringLiteral("Bekor qilish"), {}, AppButtonKind::ghost);
  save_ = desk::button(QStringLiteral("Saqlash"), [self] {
    if (self) self->save();
  }, AppButtonKind::primary);
  auto* shell = new AppDialogShell(QStringLiteral("Filialni tahrirlash"), branch_.name, body, {cancel_, save_}, 460);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(shell);
  restyle();
}


// Brings all controls in line with saving_ and error_. Call it after changing either of them; it
// sets every control anew, so repeated calls do no harm.
void EditBranchDialog::restyle() {
  const bool on = !saving_;
  for (AppInput* f : std::initializer_list<AppInput*>{name_, district_, region_, fee_}) f->setEnabledField(on);
  active_->setEnabled(on);
  cancel_->setOnPressed(on ? std::function<void()>([self = QPointer<EditBranchDialog>(this)] {
                          if (self && !self->saving_ && self->closer_.isOpen()) self->closer_.close(false);
                        })
                           : std::function<void()>());
  save_->setBusy(saving_);
  // Must be read before setVisible() changes the answer. Hidden with an error, or shown without
  // one, means a change. isHidden() reports the notice's own state, whereas isVisible() would also
  // be false while the dialog is not yet on screen.
  const bool changed = errorHolder_->isHidden() == error_.has_value();
  errorHolder_->setVisible(error_.has_value());
  if (error_) {
    errorBox_->setText(*error_);
    // The text is set first, so that the notice already has its content when it is brought into
    // view.
    desk::revealInDialog(errorHolder_);
  }
  if (!changed) return;
  // The notice changes the dialog's height: the modal places it again.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* overlay = qobject_cast<AppModalOverlay*>(w)) {
      overlay->contentChanged();
      break;
    }
}

void EditBranchDialog::save() {
  // Ignores a second press during a save and a press on a dialog that is already closed.
  if (saving_ || !closer_.isOpen()) return;
  if (!fee_->validate()) return;  // the field says why; nothing is sent
  runDetached(saveNow(), "branch save");
}

// Everything taken from the dialog is read before the co_await. After it the code works with
// locals, and goes back to the members only once self has been checked.
QCoro::Task<void> EditBranchDialog::saveNow() {
  QPointer<EditBranchDialog> self(this);
  // The list behind reloads whether or not this dialog is still open.
  const state::KeptContainer kept = state::ProviderScope::keep(this);
  // Without a container there is no repository to send through, so this ends before the dialog is
  // made busy.
  if (!kept) co_return;
  const std::shared_ptr<OrgRepository> repo = kept.get()->read(orgRepositoryProvider);
  const AppModalCloser<bool> closer = closer_;  // outlives this dialog
  BusyGuard saving(this, [](EditBranchDialog* d, bool on) {
    d->saving_ = on;
    d->closer_.setBusy(on);  // Escape and the barrier wait for the outcome
    if (!on) d->restyle();
  });
  // The notice of an earlier attempt goes away and the fields are locked before their values are
  // read.
  error_.reset();
  restyle();
  BranchChange change;
  change.name = name_->text();
  change.district = district_->text();
  change.region = region_->text();
  change.monthlyFee = cleanSum(fee_->text());
  change.isActive = active_->value();
  std::optional<QString> error;
  try {
    QCoro::Task<BranchRow> call = repo->updateBranch(branch_.id, change);
    co_await std::move(call);
    // Comes before the check of the closer, so the list reloads even when the dialog is no longer
    // open.
    kept.invalidate(branchListProvider);
    if (closer.isOpen()) closer.close(true);
  } catch (...) {
    const ActionFailure f = actionFailure();
    // Saved, or perhaps saved: the list behind the dialog shows what the server holds.
    if (f.mayBeDone()) kept.invalidate(branchListProvider);
    if (f.answered) {
      // A success head: saved, only its answer was incomplete.
      saving.release();
      if (closer.isOpen()) closer.close(true);
      co_return;
    }
    // Kept in a local because the dialog, and error_ with it, may be gone after the wait.
    error = f.text;
  }
  if (!self) co_return;
  // Set before the guard leaves scope: its callback runs restyle() with saving_ off, and that call
  // shows this text.
  error_ = error;
}
