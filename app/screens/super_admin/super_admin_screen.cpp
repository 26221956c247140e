/*
 * Builds the super admin's desk and keeps the counts on two of its navigation badges current. The
 * constructor makes the desk with no badges; each build() then reads both providers, remembers
 * whichever counts have arrived and hands the desk a new section list. The same static function
 * produces both lists, so labels, icons and order stay the same and only the badges differ.
 */
#include "screens/super_admin/super_admin_screen.h"

#include <QVBoxLayout>

#include "core/admin_providers.h"
#include "screens/super_admin/branches_section.h"
#include "screens/super_admin/content_section.h"
#include "screens/super_admin/finance_section.h"
#include "screens/super_admin/overview_section.h"
#include "screens/super_admin/quality_section.h"
#include "screens/super_admin/questions_section.h"
#include "widgets/desk_shell.h"

namespace {
// Material code points (rounded set).
constexpr char16_t kOverviewIcon = 0xf092;   // insights
constexpr char16_t kContentIcon = 0xea19;    // menu_book
constexpr char16_t kQualityIcon = 0xef76;    // verified
constexpr char16_t kFinanceIcon = 0xe84f;    // account_balance
constexpr char16_t kBranchesIcon = 0xe729;   // add_business
constexpr char16_t kQuestionsIcon = 0xf04c;  // quiz

// No count stays no badge text, but a loaded count of zero still gives "0".
std::optional<QString> badge(const std::optional<qint64>& n) {
    return n ? std::optional<QString>(QString::number(*n)) : std::nullopt;
}

SideNavItem item(const QString& label, char16_t icon, std::optional<QString> badge = std::nullopt) {
    return SideNavItem{label, icon, std::move(badge), SideNavBadgeTone::accent};
}
}  // namespace

// Each entry holds a function that creates its section, not the section itself, so building this
// list again for a new count constructs no section widgets.
std::vector<DeskSection> SuperAdminScreen::sections(const std::optional<qint64>& published,
                                                    const std::optional<qint64>& manual) {
    return {
        {item(QStringLiteral("Umumiy ko'rinish"), kOverviewIcon),
         [] { return static_cast<QWidget*>(new NetworkOverviewSection); }},
        {item(QStringLiteral("Kontent · qadamlar"), kContentIcon, badge(published)),
         [] { return static_cast<QWidget*>(new ContentSection); }},
        {item(QStringLiteral("Teacher sifat nazorati"), kQualityIcon),
         [] { return static_cast<QWidget*>(new TeacherQualitySection); }},
        {item(QStringLiteral("Moliya"), kFinanceIcon), [] { return static_cast<QWidget*>(new NetworkFinanceSection); }},
        {item(QStringLiteral("Filiallar ochish"), kBranchesIcon),
         [] { return static_cast<QWidget*>(new BranchesSection); }},
        {item(QStringLiteral("Exam savollari bazasi"), kQuestionsIcon, badge(manual)),
         [] { return static_cast<QWidget*>(new QuestionsSection); }},
    };
}

SuperAdminScreen::SuperAdminScreen(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminScreen"));
    // The desk has to exist before build() calls setSections on it.
    desk_ = new DeskShell(QStringLiteral("SUPER ADMIN · MARKAZ"), sections(std::nullopt, std::nullopt), true, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(desk_);
}

void SuperAdminScreen::build() {
    // A reload, or a failed one after a success, keeps the last count; before
    // any success there is no badge, and a failure never shows here.
    const state::AsyncValue<ContentSummary> summary = watch(contentSummaryProvider);
    const state::AsyncValue<QuestionPage> questions = watch(questionPageProvider);
    // A null value leaves the member alone: with 12 stored, a build without a value passes 12 on
    // again.
    if (const ContentSummary* s = summary.valueOrNull()) published_ = s->published;
    if (const QuestionPage* q = questions.valueOrNull()) manual_ = q->countMaxsus;
    // Both remembered counts go in together, so an answer from one provider does not drop the
    // other's badge.
    desk_->setSections(sections(published_, manual_));
}
