#pragma once

#include "core/services/storage/preferences_store.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <stdexcept>

namespace oxlen::test {

// Preferences in memory; reads can fail, writes and removals can be refused per key, and opening
// and listing the keys can fail.
class MemoryPreferencesStore final : public PreferencesStore {
public:
    std::optional<PreferenceValue> value(const QString& key) const override {
        if (failReads.contains(key)) throw std::runtime_error(("preference unreadable: " + key).toStdString());
        const auto it = values.constFind(key);
        if (it == values.constEnd()) return std::nullopt;
        return *it;
    }
    QStringList keys() const override {
        if (failKeys) throw std::runtime_error("preference keys unavailable");
        return values.keys();
    }
    bool setValue(const QString& key, const PreferenceValue& value) override {
        if (refuseWrites.contains(key) || (refuseWrite && refuseWrite(key))) return false;
        values.insert(key, value);
        return true;
    }
    bool remove(const QString& key) override {
        if (refuseRemovals.contains(key)) return false;
        values.remove(key);
        return true;
    }

    // An opener for LocalStore that fails while `failOpen` is set.
    PreferencesOpener opener() {
        return [this]() -> PreferencesStore& {
            if (failOpen) throw std::runtime_error("preferences unavailable");
            return *this;
        };
    }

    QHash<QString, PreferenceValue> values;
    QSet<QString> failReads;
    QSet<QString> refuseWrites;
    QSet<QString> refuseRemovals;
    std::function<bool(const QString&)> refuseWrite;
    bool failOpen = false;
    bool failKeys = false;
};

}  // namespace oxlen::test
