// The bar at the top of the student workspace that says the program works
// offline or is sending the outbox. Reads the offline service and the
// connectivity state; paints itself, zero height when there is nothing to say.
#pragma once

#include "state/consumer_widget.h"

#include <QColor>
#include <QMetaObject>
#include <QString>
#include <optional>

class OfflineBanner : public state::ConsumerWidget {
public:
    struct Look {
        QString text;
        char16_t icon;
        QColor foreground;
        QColor background;
    };
    // What the bar shows for a state; none when it is hidden.
    static std::optional<Look> lookFor(bool online, bool syncing, int pending);

    explicit OfflineBanner(QWidget* parent = nullptr);
    ~OfflineBanner() override;

    // The text shown now ("" when hidden).
    QString text() const { return look_ ? look_->text : QString(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void build() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Look> look_;
    QMetaObject::Connection serviceChanged_;
};
