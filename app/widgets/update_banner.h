// The strip above every page that tells about updates (empty until the updater lands).
#pragma once

#include <QWidget>

class UpdateBanner : public QWidget {
public:
    explicit UpdateBanner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, 0}; }
};
