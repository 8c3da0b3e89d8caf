#pragma once

#include <QString>

#include <memory>

namespace oxlen {

// The localized search text of an item: valid while both display labels stay the same.
struct LocalizedSearchText {
    QString groupLabel;
    QString nameLabel;
    QString text;
};

// Texts derived from one item object and kept inside it, so they live and die with it and can
// never be handed to another object that later takes the same address. A copy of an item starts
// empty (the copy may differ in name or group), and copying never reads the source's cache, so
// items may be copied on a worker while the event loop fills caches. Filling happens on the event
// loop only, and so does reading, but for the chunks of a search the event loop waits for
// (services/catalog/parallel_search.h), which read only keys already filled.
class MediaTextCache {
public:
    MediaTextCache() = default;
    MediaTextCache(const MediaTextCache&) noexcept {}
    MediaTextCache& operator=(const MediaTextCache&) noexcept {
        state_.reset();
        return *this;
    }
    ~MediaTextCache() = default;

    // A search key is never empty (it holds the separator), so a null text means "not yet".
    const QString* searchKey() const { return state_ && !state_->searchKey.isNull() ? &state_->searchKey : nullptr; }
    // `builtInLabels`: the name or the group is a built-in default that has display labels.
    const QString& storeSearchKey(QString key, bool builtInLabels) const {
        State& s = state();
        s.searchKey = std::move(key);
        s.builtInLabels = builtInLabels;
        return s.searchKey;
    }
    bool hasBuiltInLabels() const { return state_ && state_->builtInLabels; }

    // The alphabetic sort key of the name; null when not yet computed.
    const QString* sortKey() const { return state_ && state_->hasSortKey ? &state_->sortKey : nullptr; }
    const QString& storeSortKey(QString key) const {
        State& s = state();
        s.sortKey = std::move(key);
        s.hasSortKey = true;  // an empty name has an empty key
        return s.sortKey;
    }

    const LocalizedSearchText* localized() const { return state_ ? state_->localized.get() : nullptr; }
    const QString& storeLocalized(LocalizedSearchText record) const {
        State& s = state();
        s.localized = std::make_unique<LocalizedSearchText>(std::move(record));
        return s.localized->text;
    }

    // Caches never take part in comparing items.
    friend bool operator==(const MediaTextCache&, const MediaTextCache&) { return true; }

private:
    // Made on first use: most items of a big catalog are never searched.
    struct State {
        QString searchKey;
        bool builtInLabels = false;
        bool hasSortKey = false;
        QString sortKey;
        std::unique_ptr<LocalizedSearchText> localized;
    };
    State& state() const {
        if (!state_) state_ = std::make_unique<State>();
        return *state_;
    }
    mutable std::unique_ptr<State> state_;
};

}  // namespace oxlen
