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

    // The container of the nearest scope at or above w; nullptr when none.
    static Container* containerOf(const QWidget* w);

private:
    std::unique_ptr<Container> owned_;
    Container* container_;
    QWidget* child_ = nullptr;
};

}  // namespace state
