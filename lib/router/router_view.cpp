/*
 * Mirrors the router's stack in a QStackedLayout: each changed() runs sync(), which makes missing
 * pages, retires widgets without an entry and raises the last entry's page.
 */
#include "router/router_view.h"

#include <set>

namespace router {

RouterView::RouterView(Router* router, QWidget* parent) : QWidget(parent), router_(router) {
    layout_ = new QStackedLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    if (router_) connect(router_, &Router::changed, this, &RouterView::sync);
    sync();
}

QWidget* RouterView::currentPage() const { return layout_->currentWidget(); }

void RouterView::sync() {
    if (!router_) return;
    std::set<QWidget*> live;
    for (auto& e : router_->stack()) {
        // Null for a new or replaced entry, and also after the page was deleted elsewhere.
        if (!e.page) {
            e.page = e.make();
            layout_->addWidget(e.page);
        }
        live.insert(e.page);
    }
    // Pages no longer on the stack go.
    for (int i = layout_->count() - 1; i >= 0; --i) {
        QWidget* w = layout_->widget(i);
        if (!live.count(w)) {
            layout_->removeWidget(w);
            w->hide();
            // Deferred, because pop() may have been called from this page's own slot.
            w->deleteLater();
        }
    }
    layout_->setCurrentWidget(router_->stack().back().page);
}

}  // namespace router
