/*
 * Holds one flag for the whole process and tells its listeners when a set really changes it.
 */
#include "core/force_offline.h"

void BoolNotifier::setValue(bool v) {
    if (v == value_) return;
    value_ = v;
    // Iterating over a copy lets a listener add or remove listeners during the call; one removed
    // meanwhile is still called this round.
    const auto copy = listeners_;
    for (const auto& [id, fn] : copy) fn(v);
}

int BoolNotifier::addListener(std::function<void(bool)> listener) {
    listeners_.push_back({nextId_, std::move(listener)});
    return nextId_++;
}

void BoolNotifier::removeListener(int id) {
    for (qsizetype i = 0; i < listeners_.size(); ++i)
        if (listeners_[i].first == id) {
            listeners_.removeAt(i);
            return;
        }
}

BoolNotifier& debugForceOffline() {
    static BoolNotifier notifier;
    return notifier;
}
