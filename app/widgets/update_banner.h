// The bar above every page that offers the restart into a downloaded update.
// Zero height unless the update service is ready; painted by hand.
#pragma once

#include "state/consumer_widget.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <memory>

class UpdateService;

class UpdateBanner : public state::ConsumerWidget {
public:
    static constexpr int kHeight = 40;  // 6 + the 28 px button + 6

    explicit UpdateBanner(QWidget* parent = nullptr);
    ~UpdateBanner() override;

    // "Yangi versiya tayyor · <version>" while ready, "" otherwise.
    QString text() const;
    QAbstractButton* restartButton() const { return button_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void build() override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void sync();
    QFont textFont() const;

    std::shared_ptr<UpdateService> service_;
    QMetaObject::Connection changed_;
    QAbstractButton* button_ = nullptr;
    bool shown_ = false;
};
