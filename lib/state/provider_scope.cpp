/*
 * Ties a provider container to a widget tree: lookups climb from a widget through parents and
 * bridges to the nearest scope. The scope either owns its container or borrows one that must
 * outlive it.
 */
#include "state/provider_scope.h"

#include <QVBoxLayout>

namespace state {

ProviderScope::ProviderScope(std::unique_ptr<Container> owned, QWidget* parent)
    : QWidget(parent), owned_(std::move(owned)), container_(owned_.get()) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
}

ProviderScope::ProviderScope(Container& shared, QWidget* parent) : QWidget(parent), container_(&shared) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
}

ProviderScope::~ProviderScope() {
    // The base class would delete the children only after owned_ was destroyed, too late for them
    // to close their watches.
    const auto kids = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto* w : kids) delete w;
    owned_.reset();
}

void ProviderScope::setChild(QWidget* child) {
    // Without this, setting the same child again would delete it and then lay it out.
    if (child_ == child) return;
    delete child_;
    child_ = child;
    if (child_) layout()->addWidget(child_);
}

ProviderScope* ProviderScope::scopeOf(const QWidget* w) {
    while (w) {
        if (auto* s = dynamic_cast<const ProviderScope*>(w)) return const_cast<ProviderScope*>(s);
        const auto* bridge = dynamic_cast<const ScopeBridge*>(w);
        const QWidget* owner = bridge ? bridge->scopeOwner() : nullptr;
        // A bridge without an owner falls back to its parent, like an ordinary widget.
        w = owner ? owner : w->parentWidget();
    }
    return nullptr;
}

Container* ProviderScope::containerOf(const QWidget* w) {
    ProviderScope* s = scopeOf(w);
    return s ? s->container_ : nullptr;
}

KeptContainer ProviderScope::keep(const QWidget* w) {
    Container* c = containerOf(w);
    return c ? KeptContainer(*c) : KeptContainer();
}

}  // namespace state
