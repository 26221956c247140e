// The content of a widget built whole, one build for each key a width gives
// (a table's mode, a card's cut into pieces). The shown build keeps the key of
// the width the widget has: measuring another width (a layout's size hint)
// builds that key aside, hidden, and a later resize to it shows that spare
// instead of building again.
#pragma once

#include <QtWidgets/QWidget>

#include "widgets/retire.h"

#include <functional>
#include <optional>
#include <utility>

template <class Key, class W = QWidget>
class KeyedContent {
 public:
  // make builds the content of a key at a width; it becomes owner's child.
  KeyedContent(QWidget* owner, std::function<W*(const Key&, int)> make) : owner_(owner), make_(std::move(make)) {}

  W* shown() const { return shown_; }

  // What measures at `width`, whose key is `key`: the shown build when the key
  // is the shown one (built first if there is none), else the spare.
  W* measure(const Key& key, int width) {
    if (!shown_) show(key, width);
    if (key == shownKey_) return shown_;
    if (!spare_ || !(key == spareKey_)) {
      AppRetire::later(spare_);
      spare_ = build(key, width);
      spare_->hide();
      spareKey_ = key;
    }
    return spare_;
  }

  // Shows the build of `key`, over the owner's whole rectangle; false when it
  // was shown already.
  bool show(const Key& key, int width) {
    if (shown_ && key == shownKey_) return false;
    if (spare_ && key == spareKey_) {
      // The width measured before is the width given: the spare is shown, and
      // the build shown until now waits as the spare.
      std::swap(shown_, spare_);
      std::swap(shownKey_, spareKey_);
      if (spare_) spare_->hide();
    } else {
      // The old build may hold the control whose handler asked for this.
      AppRetire::later(shown_);
      shown_ = build(key, width);
      shownKey_ = key;
    }
    shown_->setGeometry(owner_->rect());
    shown_->show();
    return true;
  }

  // The context changed: every build is stale; the next show builds anew.
  void invalidate() {
    AppRetire::later(spare_);
    spare_ = nullptr;
    spareKey_.reset();
    shownKey_.reset();
  }

 private:
  W* build(const Key& key, int width) {
    W* made = make_(key, width);
    made->setParent(owner_);
    return made;
  }

  QWidget* owner_;
  std::function<W*(const Key&, int)> make_;
  W* shown_ = nullptr;
  std::optional<Key> shownKey_;
  W* spare_ = nullptr;  // hidden: the build of the last other key measured
  std::optional<Key> spareKey_;
};
