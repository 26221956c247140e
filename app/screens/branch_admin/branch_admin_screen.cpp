/*
 * Puts together the branch admin's desk and runs the account actions of its staff list. The screen
 * watches the unpaid and red lists, keeps their counts and hands the shell a new section list with
 * fresh badges whenever it builds. Sections that need the payments page post its index on a
 * channel shared with the shell. Staff actions are detached coroutines that confirm where needed,
 * call the repository and report by notice or dialog; the action under way is kept per account and
 * announced through changed().
 */
#include "screens/branch_admin/branch_admin_screen.h"

#include <QtWidgets/QVBoxLayout>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/offline_service.h"
#include "core/auth_controller.h"
#include "core/finance_providers.h"
#include "core/formatting.h"
#include "core/org_providers.h"
#include "core/progress_repository.h"
#include "screens/branch_admin/dashboard_section.h"
#include "screens/branch_admin/enroll_section.h"
#include "screens/branch_admin/expenses_section.h"
#include "screens/branch_admin/payments_section.h"
#include "screens/branch_admin/red_list_section.h"
#include "screens/branch_admin/staff_section.h"
#include "state/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/panels.h"
#include "widgets/snack_bar.h"

namespace {

// Material code points.
constexpr char16_t kDashboardIcon = 0xe871;  // "dashboard"
constexpr char16_t kPaymentsIcon = 0xef63;   // "payments"
constexpr char16_t kExpensesIcon = 0xef6e;   // "receipt_long"
constexpr char16_t kEnrollIcon = 0xe7fe;     // "person_add"
constexpr char16_t kRedListIcon = 0xf083;    // "warning_amber"
constexpr char16_t kStaffIcon = 0xea67;      // "badge"

// Zero-based position of the payments entry in the list sections() returns (the dashboard is 0).
// Reordering that list means changing this too, or openPayments() lands on another section.
constexpr int kPaymentsIndex = 1;

SideNavItem navItem(const char* label, char16_t icon, std::optional<QString> badge = std::nullopt) {
  return SideNavItem{QString::fromUtf8(label), icon, std::move(badge), SideNavBadgeTone::accent};
}

// The page's compactness is turned round for the button: on a compact page it expands and is not
// compact itself, on a wide page the reverse.
AppButton* dialogButton(const QString& label, AppButtonKind kind, bool compact, std::function<void()> onPressed) {
  AppButton::Options o;
  o.label = label;
  o.kind = kind;
  o.compact = !compact;
  o.expand = compact;
  o.onPressed = std::move(onPressed);
  return new AppButton(o);
}

state::Container* containerOf(QWidget* page) { return page ? state::ProviderScope::containerOf(page) : nullptr; }

}  // namespace

// Zero and negative counts give no badge at all; 1 gives "1" and 250 gives "250", with no upper
// cap.
std::optional<QString> deskBadge(qint64 count) {
  if (count < 1) return std::nullopt;
  return QString::number(count);
}

// ---------------------------------------------------------------- staff actions

StaffActions::StaffActions(QWidget* page) : QObject(page), page_(page) {}

std::optional<StaffAction> StaffActions::running(const QString& accountId) const {
  const auto it = running_.find(accountId);
  if (it == running_.end()) return std::nullopt;
  return it->second;
}

// An idle account is erased, not stored as empty, because running() takes presence in the map as
// busy. The signal comes after the map is updated, so a listener that calls running() sees the new
// state.
void StaffActions::setRunning(const QString& id, std::optional<StaffAction> action) {
  if (action)
    running_[id] = *action;
  else
    running_.erase(id);
  emit changed();
}

// Refused while either action runs for this account, a password reset included; other accounts are
// not held up.
void StaffActions::toggle(const StaffUser& user) {
  if (running(user.id)) return;
  runDetached(toggleActive(user), "staff toggle");
}

void StaffActions::reset(const StaffUser& user) {
  if (running(user.id)) return;
  runDetached(resetPassword(user), "staff password");
}

// Gives an empty string when there is no container, the status is not signed in, or the session is
// absent; sameSession() counts on that.
QString StaffActions::sessionUserId() const {
  state::Container* c = containerOf(page_);
  if (!c) return {};
  const AuthState s = c->read(authControllerProvider);
  if (s.status != AuthStatus::kirgan || !s.session) return {};
  return s.session->user.id;
}

// The empty check matters: without it, an id taken while signed out would equal the empty id of a
// later signed-out state and pass as the same session.
bool StaffActions::sameSession(const QString& userId) const {
  return page_ && !userId.isEmpty() && sessionUserId() == userId;
}

// Uses the host already there or installs one on the page's window. Hiding first makes the new
// notice replace one still showing.
void StaffActions::showNotice(const QString& text) {
  if (!page_) return;
  SnackBarHost* host = SnackBarHost::find(page_);
  if (!host && page_->window()) host = SnackBarHost::install(page_->window());
  if (!host) return;
  host->hideNotice();
  host->showNotice(text, QColor::fromRgba(AppColors::ink), Qt::white, 4000);
}

// The arguments are taken by value because the coroutine outlives the caller's statement. Only an
// explicit true counts as yes: cancel gives false, a dialog that ends without a value gives
// nullopt, and both return false, as does the loss of this object while the question was open.
QCoro::Task<bool> StaffActions::confirm(StaffUser user, QString body, QString confirmLabel, QString title) {
  QPointer<StaffActions> self(this);
  QWidget* page = page_;
  if (!page) co_return false;
  const QString subtitle = user.fullName + QStringLiteral(" · ") + formatPhone(user.phone);
  auto ask = showAppDialog<bool>(page, [page, title, subtitle, body, confirmLabel](AppModalCloser<bool> closer) {
    const bool compact = appModalContextIsCompact(page);
    AppTextStyle st;
    st.size = 13.5;
    st.weight = 500;
    st.lineHeight = 1.45;
    st.color = QColor::fromRgba(AppColors::ink);
    auto* text = new AppText(body, st);
    auto* cancel = dialogButton(QStringLiteral("Bekor qilish"), AppButtonKind::ghost, compact, [closer] {
      if (closer.isOpen()) closer.close(false);
    });
    auto* ok = dialogButton(confirmLabel, AppButtonKind::accent, compact, [closer] {
      if (closer.isOpen()) closer.close(true);
    });
    return new AppDialogShell(title, subtitle, text, {cancel, ok}, 420);
  });
  const std::optional<bool> yes = co_await std::move(ask);
  co_return self && yes && *yes;
}

// Closing an account asks first; restoring one goes straight to the request. The user is a copy,
// since toggle() gets only a reference that may be gone after the first wait.
QCoro::Task<void> StaffActions::toggleActive(StaffUser user) {
  QPointer<StaffActions> self(this);
  const bool closing = user.isActive;
  if (closing) {
    QCoro::Task<bool> asked = confirm(user, closeQuestion(user), QStringLiteral("Yopish"), QStringLiteral("Hisobni yopish"));
    const bool yes = co_await std::move(asked);
    // self is tested before page_, because page_ is a member and cannot be read once this object
    // is destroyed.
    if (!yes || !self || !page_) co_return;
  }
  // Holds the container for the rest of the coroutine, so the lists can be invalidated even if the
  // page goes away during the request.
  const state::KeptContainer kept = state::ProviderScope::keep(page_);
  if (!kept) co_return;
  const std::shared_ptr<OrgRepository> repo = kept.get()->read(orgRepositoryProvider);
  // The guard's callback has its own copy of the id and marks just this account as busy.
  BusyGuard running(this, [id = user.id](StaffActions* a, bool on) {
    a->setRunning(id, on ? std::optional(StaffAction::toggle) : std::nullopt);
  });
  try {
    // Sends the opposite of what the row showed: an active account sends false and ends with the
    // ": yopildi" notice, a closed one sends true and ends with ": tiklandi".
    QCoro::Task<StaffUser> call = repo->setStaffActive(user.id, !user.isActive);
    co_await std::move(call);
    kept.invalidate(staffListProvider, assignableProvider);
    if (self) self->showNotice(user.fullName + (closing ? QStringLiteral(": yopildi") : QStringLiteral(": tiklandi")));
  } catch (...) {
    const ActionFailure f = actionFailure();
    // A failed call that may still have taken effect reloads the same lists as a success, and its
    // text is shown as well.
    if (f.mayBeDone()) kept.invalidate(staffListProvider, assignableProvider);
    if (self) self->showNotice(f.text);
  }
}

// Asks first, then requests the new password and shows it in a dialog, provided the same user is
// still signed in. No list is reloaded, so the container is used only before the request and need
// not be kept.
QCoro::Task<void> StaffActions::resetPassword(StaffUser user) {
  QPointer<StaffActions> self(this);
  QCoro::Task<bool> asked =
      confirm(user, QStringLiteral("Eski parol o'chadi"), QStringLiteral("Yangi parol berish"), QStringLiteral("Yangi parol"));
  const bool yes = co_await std::move(asked);
  if (!yes || !self || !page_) co_return;
  state::Container* c = containerOf(page_);
  if (!c) co_return;
  // Remembered before the request and compared after it, so a password requested by one user is
  // not shown once another has signed in. An empty id here fails that comparison too.
  const QString session = sessionUserId();
  const std::shared_ptr<OrgRepository> repo = c->read(orgRepositoryProvider);
  BusyGuard running(this, [id = user.id](StaffActions* a, bool on) {
    a->setRunning(id, on ? std::optional(StaffAction::reset) : std::nullopt);
  });
  std::optional<QString> password;
  try {
    QCoro::Task<std::optional<QString>> call = repo->resetPassword(user.id);
    password = co_await std::move(call);
  } catch (...) {
    const QString text = actionFailure().text;
    if (self) self->showNotice(text);
    co_return;
  }
  // Signed out (or the desk gone) meanwhile: the answer is dropped unseen.
  if (!self || !self->sameSession(session)) co_return;
  // A plain pointer is enough: sameSession() has just found page_ set, and nothing is awaited
  // before the dialog is opened with it.
  QWidget* page = page_;
  const QString login = formatPhone(user.phone);
  const QString name = user.fullName;
  auto shown = showAppDialog<bool>(page, [page, login, name, secret = password.value_or(QString())](
                                             AppModalCloser<bool> closer) {
    const bool compact = appModalContextIsCompact(page);
    auto* card = new TemporaryPasswordCard(login, secret, QStringLiteral("Yangi parol tayyor"));
    auto* close = dialogButton(QStringLiteral("Yopish"), AppButtonKind::soft, compact, [closer] {
      if (closer.isOpen()) closer.close(true);
    });
    return new AppDialogShell(QStringLiteral("Yangi parol"), name, card, {close}, 420);
  });
  // This frame lives on until the dialog closes, so its copy is dropped before the wait. The
  // dialog is not affected, as its builder captured a copy of its own.
  password.reset();
  co_await std::move(shown);
}

// ---------------------------------------------------------------- desk

BranchAdminScreen::BranchAdminScreen(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("BranchAdminScreen"));
  // The channel and the actions must exist before the shell is made: the shell takes jumps_, and
  // sections() copies the actions_ pointer into the staff page's factory.
  jumps_ = new SectionJumpChannel(this);
  actions_ = new StaffActions(this);
  desk_ = new DeskShell(QStringLiteral("FILIAL ADMINI"), sections(), false, jumps_, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(desk_);
}

std::vector<DeskSection> BranchAdminScreen::sections() const {
  // The method is const but the jump handler calls the non-const openPayments(), hence the cast.
  // The QPointer makes a jump asked for after the screen is gone do nothing.
  QPointer<BranchAdminScreen> self(const_cast<BranchAdminScreen*>(this));
  auto open = [self] {
    if (self) self->openPayments();
  };
  StaffActions* actions = actions_;
  // Pairs each navigation item with a factory, so calling this creates no pages. Badges are fixed
  // at the time of the call, which is why build() asks for a new list after updating the counts.
  return {
      {navItem("Boshqaruv", kDashboardIcon), [open] { return static_cast<QWidget*>(new DashboardSection(open)); }},
      {navItem("To'lovlar va blok", kPaymentsIcon, deskBadge(unpaid_)),
       [] { return static_cast<QWidget*>(new PaymentsSection); }},
      {navItem("Chiqimlar", kExpensesIcon), [] { return static_cast<QWidget*>(new ExpensesSection); }},
      {navItem("O'quvchi qabul qilish", kEnrollIcon), [] { return static_cast<QWidget*>(new EnrollSection); }},
      {navItem("Qizil ro'yxat", kRedListIcon, deskBadge(red_)),
       [open] { return static_cast<QWidget*>(new RedListSection(open)); }},
      {navItem("Xodimlar", kStaffIcon), [actions] { return static_cast<QWidget*>(new StaffSection(actions)); }},
  };
}

// Watching both providers makes this run again when either changes. The counts are stored before
// sections() reads them: an unpaid total of 12 with an empty red list gives the badge "12" on
// payments and none on the red list.
void BranchAdminScreen::build() {
  // A held count stays through a reload or a failed one; nothing yet is 0.
  const state::AsyncValue<UnpaidList> unpaid = watch(unpaidProvider);
  const state::AsyncValue<QList<RedListRow>> red = watch(redListProvider);
  // Uses the total the list reports, whereas the red list below is counted by its rows.
  if (const UnpaidList* u = unpaid.valueOrNull()) unpaid_ = u->total;
  if (const QList<RedListRow>* r = red.valueOrNull()) red_ = r->size();
  desk_->setSections(sections());
}

// The dashboard and red list pages reach this through the handler they are built with; the screen
// only posts the index and leaves the switch to the channel's listener.
void BranchAdminScreen::openPayments() { jumps_->post(kPaymentsIndex); }
