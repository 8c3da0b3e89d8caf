/*
 * Gathers the browser's current movie and series results for a query into one list and relays the
 * controller's change signal. resultsFor() returns what has arrived so far, so callers ask again
 * after a notification.
 */
#include "core/services/stalker/stb_search_source.h"

#include <algorithm>

namespace oxlen {

StbSearchSource::StbSearchSource(StbVodBrowser& browser, ChangeNotifier& changes, GroupHiddenTest isGroupHidden)
    : browser_(browser),
      changes_(changes),
      isGroupHidden_(std::move(isGroupHidden)),
      last_(std::make_shared<const MediaList>()) {}

SharedMediaList StbSearchSource::resultsFor(const QString& query) {
    const QString text = query.trimmed();
    MediaList hits;
    if (text.size() > 1) {
        for (MediaKind kind : {MediaKind::movie, MediaKind::series}) {
            const StbBrowseViewPtr view = browser_.view(kind, text);
            // A kind without a view adds nothing, and the other kind's hits still count.
            if (!view) continue;
            for (const MediaItemPtr& item : view->items)
                if (!isGroupHidden_ || !isGroupHidden_(kind, item->group())) hits.push_back(item);
        }
    }
    // The sizes are compared first because this form of std::equal would read past the end of a
    // shorter last_.
    if (hits.size() == last_->size() && std::equal(hits.begin(), hits.end(), last_->begin())) return last_;
    last_ = std::make_shared<const MediaList>(std::move(hits));
    return last_;
}

QMetaObject::Connection StbSearchSource::addListener(std::function<void()> listener) {
    return QObject::connect(&changes_, &ChangeNotifier::changed, &changes_, std::move(listener));
}

void StbSearchSource::removeListener(const QMetaObject::Connection& connection) {
    QObject::disconnect(connection);
}

}  // namespace oxlen
