// The branch admin's workspace: the staff desk "FILIAL ADMINI" with its money
// sections, payments and blocking, then expenses.
#pragma once

#include <QWidget>

class DeskShell;

class BranchAdminScreen : public QWidget {
public:
    explicit BranchAdminScreen(QWidget* parent = nullptr);
    DeskShell* desk() const { return desk_; }

private:
    DeskShell* desk_;
};
