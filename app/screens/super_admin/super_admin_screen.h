// The super admin's workspace: the dark staff desk "SUPER ADMIN · MARKAZ"
// with the content catalogue and the question bank. It watches the content
// summary and the question page so that both stay loaded while the desk is
// shown, and puts their latest counts on the two sections' badges.
#pragma once

#include <optional>

#include "state/consumer_widget.h"

class DeskShell;

class SuperAdminScreen : public state::ConsumerWidget {
public:
    explicit SuperAdminScreen(QWidget* parent = nullptr);
    DeskShell* desk() const { return desk_; }

protected:
    void build() override;

private:
    DeskShell* desk_;
    std::optional<qint64> published_;
    std::optional<qint64> manual_;
};
