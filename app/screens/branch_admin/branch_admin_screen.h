// The page shown on its route; a constant page until its workspace lands.
#pragma once

#include <QWidget>

class BranchAdminScreen : public QWidget {
public:
    explicit BranchAdminScreen(QWidget* parent = nullptr);
};
