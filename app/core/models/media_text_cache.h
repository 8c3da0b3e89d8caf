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
// items may be copied on a worker while the event loop fills caches. Filling and reading happen on
// the event loop only.
class MediaTextCache {
public:
    MediaTextCache() = default;
    MediaTextCache(const MediaTextCache&) noexcept {}
    MediaTextCache& operator=(const MediaTextCache&) noexcept {
        searchKey_ = QString();
        builtInLabels_ = false;
        localized_.reset();
        return *this;
    }
    ~MediaTextCache() = default;

    // A search key is never empty (it holds the separator), so a null text means "not yet".
    const QString* searchKey() const { return searchKey_.isNull() ? nullptr : &searchKey_; }
    // `builtInLabels`: the name or the group is a built-in default that has display labels.
    const QString& storeSearchKey(QString key, bool builtInLabels) const {
        searchKey_ = std::move(key);
        builtInLabels_ = builtInLabels;
        return searchKey_;
    }
    bool hasBuiltInLabels() const { return builtInLabels_; }

    const LocalizedSearchText* localized() const { return localized_.get(); }
    const QString& storeLocalized(LocalizedSearchText record) const {
        localized_ = std::make_unique<LocalizedSearchText>(std::move(record));
        return localized_->text;
    }

    // Caches never take part in comparing items.
    friend bool operator==(const MediaTextCache&, const MediaTextCache&) { return true; }

private:
    mutable QString searchKey_;
    mutable bool builtInLabels_ = false;
    mutable std::unique_ptr<LocalizedSearchText> localized_;
};

}  // namespace oxlen
