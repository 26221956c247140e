// The widget at the root of a widget tree that owns (or references) the
// provider container; ConsumerWidgets below it find their container here.
//
//   auto scope = new state::ProviderScope(std::make_unique<state::Container>(overrides));
//   scope->setChild(new RootView);
#pragma once

#include "state/state.h"

#include <QWidget>
#include <memory>

namespace state {

// A widget that is placed outside the tree of the widget it serves (a modal
// on the top-level window, say) names that widget, so the container lookup
// goes on from there instead of from its own parent.
class ScopeBridge {
public:
    virtual ~ScopeBridge() = default;
    virtual const QWidget* scopeOwner() const = 0;
};

class ProviderScope : public QWidget {
public:
    explicit ProviderScope(std::unique_ptr<Container> owned, QWidget* parent = nullptr);
    explicit ProviderScope(Container& shared, QWidget* parent = nullptr);
    // Deletes the child widgets first, so they still see their container.
    ~ProviderScope() override;

    Container& container() const { return *container_; }
    // Places the one child filling the scope (takes ownership; a previous child is deleted).
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    // The nearest scope at or above w (through any bridge on the way);
    // nullptr when none.
    static ProviderScope* scopeOf(const QWidget* w);
    // That scope's container; nullptr when none.
    static Container* containerOf(const QWidget* w);
    // That container kept past w's life; empty when none.
    static KeptContainer keep(const QWidget* w);

private:
    std::unique_ptr<Container> owned_;
    Container* container_;
    QWidget* child_ = nullptr;
};

}  // namespace state
