// Shows the router's top page, creating pages on demand; the pages below
// stay alive (hidden) so their state survives a pop.
#pragma once

#include "router/router.h"

#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

namespace router {

class RouterView : public QWidget {
public:
    explicit RouterView(Router* router, QWidget* parent = nullptr);
    Router* router() const { return router_; }
    // The page shown now (nullptr before the first sync).
    QWidget* currentPage() const;

private:
    void sync();

    QPointer<Router> router_;
    QStackedLayout* layout_;
};

}  // namespace router
