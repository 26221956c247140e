// A development switch that makes the whole program behave as offline:
// the API client then sends nothing. Nothing in the program turns it on.
#pragma once

#include <QList>
#include <functional>
#include <utility>

class BoolNotifier {
public:
    bool value() const { return value_; }
    void setValue(bool v);
    int addListener(std::function<void(bool)> listener);
    void removeListener(int id);

private:
    bool value_ = false;
    int nextId_ = 1;
    QList<std::pair<int, std::function<void(bool)>>> listeners_;
};

BoolNotifier& debugForceOffline();
