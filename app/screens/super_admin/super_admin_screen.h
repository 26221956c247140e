// The super admin's workspace: the dark staff desk "SUPER ADMIN · MARKAZ"
// with its six sections (network overview, content, teacher quality,
// finance, branches, question bank). It watches the content summary and the
// question page so that both stay loaded while the desk is shown, and puts
// their latest counts on the content and question-bank badges.
#pragma once

#include <optional>
#include <vector>

#include "state/consumer_widget.h"

class DeskShell;
struct DeskSection;

class SuperAdminScreen : public state::ConsumerWidget {
public:
    explicit SuperAdminScreen(QWidget* parent = nullptr);
    DeskShell* desk() const { return desk_; }

    // The desk's sections with these counts on their badges (none: no badge).
    static std::vector<DeskSection> sections(const std::optional<qint64>& published,
                                             const std::optional<qint64>& manual);

protected:
    void build() override;

private:
    DeskShell* desk_;
    std::optional<qint64> published_;
    std::optional<qint64> manual_;
};
