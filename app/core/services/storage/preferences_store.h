#pragma once

// The typed key-value store behind every preference: text, flag, 64-bit integer, real and text
// list. Reads answer from memory; each write answers whether the value was stored, and a value
// that was not stored is not held either.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace oxlen {

using PreferenceValue = std::variant<QString, bool, qint64, double, QStringList>;

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<PreferenceValue> value(const QString& key) const = 0;
    virtual QStringList keys() const = 0;
    // False when the value was not stored; the key then keeps what it held.
    virtual bool setValue(const QString& key, const PreferenceValue& value) = 0;
    // False when the key could not be removed. Removing an absent key succeeds.
    virtual bool remove(const QString& key) = 0;
    // Values written over or removed so far leave no trace in the files behind the store
    // (journal, free space): called once secrets that were stored in clear have been replaced.
    // False when that could not be done now.
    virtual bool discardReplacedValues() { return true; }

    bool contains(const QString& key) const { return value(key).has_value(); }
    // The value when it has the asked type; nothing when absent or of another type.
    std::optional<QString> text(const QString& key) const { return as<QString>(key); }
    std::optional<bool> flag(const QString& key) const { return as<bool>(key); }
    std::optional<qint64> integer(const QString& key) const { return as<qint64>(key); }
    std::optional<double> real(const QString& key) const { return as<double>(key); }
    std::optional<QStringList> textList(const QString& key) const { return as<QStringList>(key); }

private:
    template <class T>
    std::optional<T> as(const QString& key) const {
        const std::optional<PreferenceValue> v = value(key);
        if (!v || !std::holds_alternative<T>(*v)) return std::nullopt;
        return std::get<T>(*v);
    }
};

// Gives the process's store, opening it on first use; throws when it cannot be opened (the
// next call tries again).
using PreferencesOpener = std::function<PreferencesStore&()>;

}  // namespace oxlen
