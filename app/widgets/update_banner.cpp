#include "widgets/update_banner.h"

UpdateBanner::UpdateBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UpdateBanner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}
