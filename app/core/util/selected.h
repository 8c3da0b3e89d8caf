#pragma once

// One value a listener depends on, read again each time a given signal fires: the listener hears
// only of a read that differs (by ==) from the last value read, so a notification that leaves the
// value as it was wakes nobody. A read that throws counts as a change, every time, and leaves the
// last value read in place; the first read after it is compared with that value again. UI thread
// only; the listener may destroy the Selected.

#include "core/util/guarded.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <optional>
#include <utility>

namespace oxlen {

template <class T>
class Selected {
public:
    using Reader = std::function<T()>;
    using Listener = std::function<void()>;

    // Reads at once (a throw leaves no value). The connection goes with this object or with the
    // sender, whichever goes first. What the listener throws is logged and goes no further.
    template <class Sender, class Signal>
    Selected(const Sender* sender, Signal signal, Reader read, Listener listener)
        : read_(std::move(read)), listener_(std::move(listener)) {
        try {
            value_ = read_();
        } catch (...) {
        }
        connection_ = QObject::connect(sender, signal, [this] { reread(); });
    }
    ~Selected() { QObject::disconnect(connection_); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

    // The last value read; none while no read has succeeded yet.
    const std::optional<T>& value() const { return value_; }

private:
    void reread() {
        bool changed = false;
        try {
            T next = read_();
            if (!value_ || !(*value_ == next)) {
                value_ = std::move(next);
                changed = true;
            }
        } catch (...) {
            changed = true;
        }
        if (!changed || !listener_) return;
        // Last: the listener may destroy this object.
        const Listener listener = listener_;
        guarded(listener);
    }

    Reader read_;
    Listener listener_;
    std::optional<T> value_;
    QMetaObject::Connection connection_;
};

}  // namespace oxlen
