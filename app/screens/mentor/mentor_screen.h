// The mentor's desk at "/mentor": the red list, the daily development notes
// and all of the mentor's students, in a light desk shell. The desk watches
// the red list and the day's board for its two badges, so both load as soon
// as it opens.
#pragma once

#include <optional>

#include "widgets/desk_shell.h"

// A badge's text: the count when there is one and it is not 0.
std::optional<QString> mentorBadge(std::optional<qint64> count);

class MentorScreen : public DeskShell {
  Q_OBJECT
 public:
  explicit MentorScreen(QWidget* parent = nullptr);

 protected:
  void build() override;

 private:
  // The last counts seen: a reload, or a failed one, keeps them.
  std::optional<qint64> redCount_;
  std::optional<qint64> uncommented_;
};
