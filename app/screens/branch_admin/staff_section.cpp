/*
 * Shows the branch's staff as a table under a form that creates new accounts. The list is refilled
 * from two sides: build() runs on a new result of staffListProvider, and relist() also runs when
 * StaffActions reports a change, using the result last kept in staff_. tableParts() turns that
 * result into rows, whose buttons call back into StaffActions. submit() gathers the fields into a
 * NewStaff and hands CreateForm the steps to send it, look it up, clear the fields and reload the
 * providers.
 */
#include "screens/branch_admin/staff_section.h"

#include <algorithm>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "core/api_exception.h"
#include "core/offline_service.h"
#include "core/formatting.h"
#include "core/org_providers.h"
#include "screens/branch_admin/branch_admin_screen.h"
#include "screens/branch_admin/desk_parts.h"
#include "screens/branch_admin/enroll_section.h"
#include "theme/app_colors.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/create_form.h"
#include "widgets/data_table.h"
#include "widgets/form_fields.h"
#include "widgets/layout_rows.h"
#include "widgets/lazy_list.h"
#include "widgets/money_widgets.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"

namespace {

constexpr char16_t kBadgeIcon = 0xea67;      // Material "badge"
constexpr char16_t kPersonAddIcon = 0xe7fe;  // Material "person_add"
constexpr char16_t kKeyIcon = 0xe73c;        // Material "key"
constexpr QRgb kOrange = 0xFFD96D0A;

// "Faol" or "Yopilgan", a fully rounded pill.
class ActiveChip : public QWidget {
 public:
  explicit ActiveChip(bool active) : active_(active) {
    setObjectName(QStringLiteral("activeChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
  }
  QString text() const { return active_ ? QStringLiteral("Faol") : QStringLiteral("Yopilgan"); }
  // The text width rounded up plus 12 on each side: a text 30.2 wide gives 31 + 24 = 55. The
  // height of 22 makes the painted corner radius 11, so the ends are half circles.
  QSize sizeHint() const override {
    const double w = AppText::measure(text(), style(), 1.0);
    return {int(std::ceil(w)) + 24, 22};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(active_ ? 0xFFE9F7F1 : 0xFFF6F4FB));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // This font has to stay equal to style(), which sizeHint() measures with: 11 pixels and weight
    // 800, which is QFont::ExtraBold. Otherwise the text would no longer fit the pill as reckoned.
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::ExtraBold);
    p.setFont(f);
    p.setPen(QColor::fromRgba(active_ ? AppColors::success : AppColors::faintText));
    AppTextPaint::drawIn(p, rect(), Qt::AlignCenter, text());
  }

 private:
  static AppTextStyle style() { return desk::text(11, 800, AppColors::ink); }
  bool active_;
};

// Creates the account and returns the success text with the name the server gave back. The
// repository and the data are taken by value, so they live in the coroutine while it waits.
QCoro::Task<QString> sendStaff(std::shared_ptr<OrgRepository> repo, NewStaff s) {
  const CreatedAccount<StaffUser> made = co_await repo->createStaff(std::move(s));
  co_return made.account.fullName + QStringLiteral(" qo'shildi");
}

// An account with this phone is already among the staff.
QCoro::Task<bool> staffHas(std::shared_ptr<OrgRepository> repo, QString phone) {
  const Paged<StaffUser> page = co_await repo->staff();
  // The phones are compared as exact strings, so the caller must pass the wire form, not the text
  // as typed.
  co_return std::any_of(page.items.begin(), page.items.end(), [&](const StaffUser& u) { return u.phone == phone; });
}

// Builds the password and the close or restore button of one row. While either action runs for
// this account, both buttons get an empty callback, so neither can be started again from here, and
// only the running one is marked busy. With null actions nothing counts as running and a tap does
// nothing.
QWidget* rowActions(StaffActions* actions, const StaffUser& u, const CellContext& ctx) {
  std::optional<StaffAction> running;
  if (actions) running = actions->running(u.id);
  const bool resetting = running.has_value() && *running == StaffAction::reset;
  const bool toggling = running.has_value() && *running == StaffAction::toggle;
  // The buttons may outlast the StaffActions object, so their closures check this guarded pointer
  // before each call.
  QPointer<StaffActions> holder(actions);
  auto* reset = desk::button(QStringLiteral("Parol"), running ? std::function<void()>() : [holder, u] {
    if (holder) holder->reset(u);
  }, AppButtonKind::soft, !ctx.inCard, ctx.inCard, kKeyIcon);
  reset->setBusy(resetting);
  auto* toggle = desk::button(u.isActive ? QStringLiteral("Yopish") : QStringLiteral("Tiklash"),
                              running ? std::function<void()>() : [holder, u] {
                                if (holder) holder->toggle(u);
                              }, AppButtonKind::ghost, !ctx.inCard, ctx.inCard);
  toggle->setBusy(toggling);
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("actions:") + u.id);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(ctx.inCard ? 10 : 6);
  // In a table cell the stretch pushes both buttons to the right at their own width; in a card
  // they share the full width equally.
  if (!ctx.inCard) l->addStretch();
  l->addWidget(reset, ctx.inCard ? 1 : 0);
  l->addWidget(toggle, ctx.inCard ? 1 : 0);
  return w;
}

}  // namespace

// Checks the role against the same kStaffRoles the form offers, so a role added there can be both
// created and managed. A branch admin is not in it and gives false.
bool canManageStaff(const StaffUser& user) {
  const QString wire = user_role::wire(user.role);
  for (const StaffRoleOption& r : kStaffRoles)
    if (wire == QLatin1String(r.value)) return true;
  return false;
}

QRgb staffRoleColour(UserRole role) {
  switch (role) {
    case UserRole::teacher: return AppColors::brand;
    case UserRole::mentor: return AppColors::success;
    case UserRole::examStation: return AppColors::blue;
    case UserRole::branchAdmin: return kOrange;
    default: return AppColors::faintText;
  }
}

QString assignedText(const StaffUser& user) {
  // Only a missing count gives the dash; a count of zero is shown as "0 o'quvchi".
  if (!user.assignedStudentCount) return QStringLiteral("—");
  return QString::number(*user.assignedStudentCount) + QStringLiteral(" o'quvchi");
}

QString closeQuestion(const StaffUser& user) {
  // Here a missing count is treated as zero and only says that access will be closed. With 12
  // students the text is "12 o'quvchi teacher'siz".
  const qint64 n = user.assignedStudentCount.value_or(0);
  return n == 0 ? QStringLiteral("Kirish yopiladi") : QString::number(n) + QStringLiteral(" o'quvchi teacher'siz");
}

StaffSection::StaffSection(StaffActions* actions, QWidget* parent) : state::ConsumerWidget(parent), actions_(actions) {
  setObjectName(QStringLiteral("StaffSection"));
  // form() also sets roles_ and account_, so it has to run before anything reads them.
  form_ = form();
  formCard_ = desk::spaced(form_, 18);
  list_ = new LazyListView;
  Refreshable::Options ro;
  ro.providers = {RefreshProvider(staffListProvider)};
  ro.child = list_;
  refresh_ = new Refreshable(ro, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
  // A running or finished action does not by itself change the staff result, so build() would not
  // notice it; this signal redraws the buttons. With this as the context, the connection ends with
  // the section.
  if (actions_) connect(actions_, &StaffActions::changed, this, [this] { relist(); });
}

// Called once, from the constructor. Besides returning the card it fills roles_ and account_,
// which the accessors and submit() use later.
CreateForm* StaffSection::form() {
  std::vector<ChoicePills::Option> options;
  for (const StaffRoleOption& r : kStaffRoles) options.push_back({QString::fromLatin1(r.value), QString::fromUtf8(r.label)});
  // The starting choice is role_'s default, TEACHER. Each later choice is written back to role_,
  // from which submit() takes it.
  roles_ = new ChoiceSlot(options, role_, [this](const QVariant& v) { role_ = v.toString(); });
  roles_->setObjectName(QStringLiteral("role"));
  account_ = AccountFields::make();
  auto row = [](std::vector<QWidget*> children) { return new FieldRow(std::move(children), {3, 2}, 2, 220, 18, 14); };
  CreateForm::Options o;
  o.eyebrow = QStringLiteral("YANGI XODIM QO'SHISH");
  o.fields = desk::column({new LabeledField(QStringLiteral("ROL"), roles_, true),
                           row({new LabeledField(QStringLiteral("F.I.SH"), account_.name, true),
                                new LabeledField(QStringLiteral("TELEFON RAQAM"), account_.phone, true)}),
                           row({new LabeledField(QStringLiteral("PAROL"), account_.password, true)})},
                          14);
  o.buttonLabel = QStringLiteral("Qo'shish");
  o.buttonIcon = kPersonAddIcon;
  o.onSubmit = [this] { submit(); };
  // The role pills are locked while a creation runs and released when it ends.
  o.onBusy = [this](bool busy) { roles_->setPillsEnabled(!busy); };
  auto* card = new CreateForm(o);
  card->setObjectName(QStringLiteral("staffForm"));
  return card;
}

AppButton* StaffSection::submitButton() const { return form_->submitButton(); }
bool StaffSection::busy() const { return form_->busy(); }
std::optional<QString> StaffSection::errorText() const { return form_->errorText(); }
std::optional<QString> StaffSection::createdText() const { return form_->successText(); }

// Goes through the slot instead of writing role_ directly, so that the pills learn of the choice
// too.
void StaffSection::setRole(const QString& role) { roles_->pick(role); }

void StaffSection::build() {
  // Stored before the comparison, so a relist() started by an action works from the newest result
  // even when build() returns early.
  staff_ = watch(staffListProvider);
  if (desk::sameResult(listed_, staff_)) return;
  listed_ = staff_;
  relist();
}

// Does not compare results first, because an action can change the buttons while the staff stay
// the same. The same formCard_ is passed each time, so the fields are not built anew.
void StaffSection::relist() {
  desk::setFormAndList(this, list_, formCard_, staff_, staffListProvider, &StaffSection::tableParts);
}

// The pieces of the table block: the count line and the table, or the empty view.
std::vector<LazyItem> StaffSection::tableParts(const Paged<StaffUser>& value) {
  const Paged<StaffUser>* page = &value;
  std::vector<LazyItem> parts;
  if (page->items.isEmpty()) {
    parts.push_back(LazyItem::widget([] { return StateView::empty(kBadgeIcon, QStringLiteral("Xodim yo'q")); }));
  } else {
    // The count line uses the page's total, not the number of rows in it. It is copied out so that
    // the closure does not depend on the page.
    const qint64 total = page->total;
    parts.push_back(LazyItem::widget([total] {
      auto* t = new AppText(QString::number(total) + QStringLiteral(" ta"), desk::text(13.5, 600, AppColors::faintText, true));
      t->setObjectName(QStringLiteral("staffTotal"));
      return desk::spaced(t, 10);
    }));
    // The six columns must match, in number and order, the six cells pushed for each row below.
    // The last one, for the actions, has no title.
    std::vector<AppColumn> columns{
        {QStringLiteral("XODIM"), 3, Qt::AlignLeft, false, false},
        {QStringLiteral("ROL"), 2, Qt::AlignLeft, false, false},
        {QStringLiteral("TELEFON"), 2, Qt::AlignLeft, false, false},
        {QStringLiteral("O'QUVCHILARI"), 2, Qt::AlignLeft, false, false},
        {QStringLiteral("HOLAT"), 2, Qt::AlignLeft, false, false},
        {QString(), 3, Qt::AlignRight, true, false},
    };
    std::vector<AppDataRow> rows;
    QPointer<StaffActions> actions(actions_);
    for (const StaffUser& u : page->items) {
      AppDataRow dr;
      dr.dimmed = !u.isActive;
      // The cell builders run later, possibly more than once, so each holds its own copy of the
      // account rather than a reference into the page.
      dr.cells.push_back([u](const CellContext&) {
        auto* p = new PersonCell(u.fullName, std::nullopt, QColor::fromRgba(staffRoleColour(u.role)));
        p->setObjectName(QStringLiteral("person:") + u.id);
        return p;
      });
      dr.cells.push_back([u](const CellContext&) {
        auto* t = new AppText(roleTitle(user_role::wire(u.role)), desk::cell());
        t->setObjectName(QStringLiteral("role:") + u.id);
        return t;
      });
      dr.cells.push_back([u](const CellContext&) { return new AppText(formatPhone(u.phone), desk::text(13.5, 600, AppColors::ink, true)); });
      dr.cells.push_back([u](const CellContext&) {
        auto* t = new AppText(assignedText(u), desk::cell());
        t->setObjectName(QStringLiteral("assigned:") + u.id);
        return t;
      });
      dr.cells.push_back([u](const CellContext&) {
        // The chip sits in a holder with a stretch after it, so it keeps its own width at the left
        // of the cell.
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        auto* chip = new ActiveChip(u.isActive);
        chip->setObjectName(QStringLiteral("active:") + u.id);
        l->addWidget(chip);
        l->addStretch();
        return w;
      });
      dr.cells.push_back([actions, u](const CellContext& ctx) -> QWidget* {
        // Accounts outside kStaffRoles get a note in place of the buttons. In the table it is
        // right-aligned like the column; in a card it keeps the default alignment.
        if (canManageStaff(u)) return rowActions(actions, u, ctx);
        auto* t = new AppText(QStringLiteral("Super admin boshqaradi"), desk::text(12, 600, AppColors::faintText));
        t->setObjectName(QStringLiteral("managed:") + u.id);
        if (!ctx.inCard) t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return t;
      });
      rows.push_back(std::move(dr));
    }
    parts.push_back(LazyItem(std::make_shared<AppDataTable>(columns, rows, 880)));
  }
  return parts;
}

void StaffSection::submit() {
  // A second submit while one is running is dropped.
  if (busy()) return;
  NewStaff s;
  s.fullName = account_.name->text();
  // The phone is converted once, and the same string is both sent and looked up, which the exact
  // comparison in staffHas() needs.
  s.phone = PhoneField::wire(account_.phone->text());
  s.role = role_;
  s.password = account_.password->text();
  CreateForm::Create c;
  // The closure holds the repository and a copy of the data, so it needs neither the section nor
  // the fields, and editing the fields later does not alter what is sent.
  c.send = [repo = container().read(orgRepositoryProvider), s] { return sendStaff(repo, s); };
  c.find = [repo = container().read(orgRepositoryProvider), phone = s.phone] { return staffHas(repo, phone); };
  // The role stays, so that several accounts of one role can be made in a row.
  c.clear = [this] { account_.clear(); };
  // A new account can appear in both the staff table and the assignable list, so both are fetched
  // again. The parameter c is the container and hides the outer c.
  c.invalidate = [](state::Container& c) {
    c.invalidate(staffListProvider);
    c.invalidate(assignableProvider);
  };
  form_->submit(std::move(c));
}
