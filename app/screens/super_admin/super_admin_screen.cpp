#include "screens/super_admin/super_admin_screen.h"

#include <QVBoxLayout>

#include "core/admin_providers.h"
#include "screens/super_admin/content_section.h"
#include "screens/super_admin/finance_section.h"
#include "screens/super_admin/overview_section.h"
#include "screens/super_admin/quality_section.h"
#include "screens/super_admin/questions_section.h"
#include "widgets/desk_shell.h"

namespace {
// Material code points of "menu_book" and "quiz".
constexpr char16_t kContentIcon = 0xea19;
constexpr char16_t kQuestionsIcon = 0xf04c;
// "insights", "verified" and "account_balance".
constexpr char16_t kOverviewIcon = 0xf092;
constexpr char16_t kQualityIcon = 0xef76;
constexpr char16_t kFinanceIcon = 0xe84f;

std::optional<QString> badge(const std::optional<qint64>& n) {
    return n ? std::optional<QString>(QString::number(*n)) : std::nullopt;
}

std::vector<DeskSection> sections(const std::optional<qint64>& published, const std::optional<qint64>& manual) {
    return {
        {SideNavItem{QStringLiteral("Kontent · qadamlar"), kContentIcon, badge(published), SideNavBadgeTone::accent},
         [] { return static_cast<QWidget*>(new ContentSection); }},
        {SideNavItem{QStringLiteral("Exam savollari bazasi"), kQuestionsIcon, badge(manual), SideNavBadgeTone::accent},
         [] { return static_cast<QWidget*>(new QuestionsSection); }},
        {SideNavItem{QStringLiteral("Umumiy ko'rinish"), kOverviewIcon, std::nullopt, SideNavBadgeTone::accent},
         [] { return static_cast<QWidget*>(new NetworkOverviewSection); }},
        {SideNavItem{QStringLiteral("Teacher sifat nazorati"), kQualityIcon, std::nullopt, SideNavBadgeTone::accent},
         [] { return static_cast<QWidget*>(new TeacherQualitySection); }},
        {SideNavItem{QStringLiteral("Moliya"), kFinanceIcon, std::nullopt, SideNavBadgeTone::accent},
         [] { return static_cast<QWidget*>(new NetworkFinanceSection); }},
    };
}
}  // namespace

SuperAdminScreen::SuperAdminScreen(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminScreen"));
    desk_ = new DeskShell(QStringLiteral("SUPER ADMIN · MARKAZ"), sections(std::nullopt, std::nullopt), true, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(desk_);
}

void SuperAdminScreen::build() {
    // A reload, or a failed one after a success, keeps the last count.
    const state::AsyncValue<ContentSummary> summary = watch(contentSummaryProvider);
    const state::AsyncValue<QuestionPage> questions = watch(questionPageProvider);
    if (const ContentSummary* s = summary.valueOrNull()) published_ = s->published;
    if (const QuestionPage* q = questions.valueOrNull()) manual_ = q->countMaxsus;
    desk_->setSections(sections(published_, manual_));
}
