/*
 * Sets up the mentor desk's three sections and keeps two of their badges current. The constructor
 * starts without badges; each build() reads the red list and the journal board, updates the
 * remembered counts where a value is present, and hands a fresh section list to the shell before
 * the shell builds itself.
 */
#include "screens/mentor/mentor_screen.h"

#include "core/journal_repository.h"
#include "screens/mentor/journals_section.h"
#include "screens/mentor/red_list_section.h"
#include "screens/mentor/students_section.h"
#include "theme/app_icons.h"

namespace {

constexpr char16_t kEditNoteIcon = 0xe745;  // Material "edit_note"
constexpr char16_t kGroupIcon = 0xe7ef;     // Material "group"

SideNavItem item(const char* label, char16_t icon, std::optional<QString> badge, SideNavBadgeTone tone) {
  SideNavItem i;
  i.label = QString::fromUtf8(label);
  i.icon = icon;
  i.badge = std::move(badge);
  i.badgeTone = tone;
  return i;
}

// The lambdas create a section's widget only when called, so remaking this list for a new badge
// creates no pages.
std::vector<DeskSection> mentorSections(std::optional<qint64> red, std::optional<qint64> uncommented) {
  return {
      {item("Qizil ro'yxat", AppIcons::warning, mentorBadge(red), SideNavBadgeTone::danger),
       [] { return new MentorRedListSection; }},
      {item("Rivojlanish xulosalari", kEditNoteIcon, mentorBadge(uncommented), SideNavBadgeTone::accent),
       [] { return new MentorJournalsSection; }},
      {item("Barcha o'quvchilarim", kGroupIcon, std::nullopt, SideNavBadgeTone::accent),
       [] { return new MentorStudentsSection; }},
  };
}

}  // namespace

std::optional<QString> mentorBadge(std::optional<qint64> count) {
  // Zero is treated like an unknown count, so an empty red list and one not loaded yet both show
  // no badge; 3 gives "3".
  if (!count || *count == 0) return std::nullopt;
  return QString::number(*count);
}

MentorScreen::MentorScreen(QWidget* parent)
    : DeskShell(QStringLiteral("MENTOR"), mentorSections(std::nullopt, std::nullopt), false, nullptr, parent) {
  setObjectName(QStringLiteral("MentorScreen"));
}

void MentorScreen::build() {
  const auto red = watch(mentorRedListProvider);
  const auto board = watch(mentorJournalProvider);
  if (const auto* rows = red.valueOrNull()) redCount_ = rows->size();
  if (const auto* b = board.valueOrNull()) uncommented_ = b->uncommented;
  setSections(mentorSections(redCount_, uncommented_));
  DeskShell::build();
}
