#pragma once

// The portal's movie and series search hits for the search palette. Asking for hits starts the
// portal search of a new text; pages arrive with the controller's notifications, which listeners
// of this source hear. UI thread only.

#include "core/models/media.h"
#include "core/services/library/catalog_index.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/util/change_notifier.h"

#include <QMetaObject>
#include <QString>

#include <functional>

namespace oxlen {

class StbSearchSource {
public:
    using GroupHiddenTest = std::function<bool(MediaKind kind, const QString& group)>;

    // `browser` and `changes` must outlive the source.
    StbSearchSource(StbVodBrowser& browser, ChangeNotifier& changes, GroupHiddenTest isGroupHidden);

    // Movies, then series, without hidden groups; empty for a text of at most one character
    // (trimmed). The last list object again while the hits are the same items in the same order.
    SharedMediaList resultsFor(const QString& query);

    // The listener runs on every notification of the controller.
    QMetaObject::Connection addListener(std::function<void()> listener);
    void removeListener(const QMetaObject::Connection& connection);

private:
    StbVodBrowser& browser_;
    ChangeNotifier& changes_;
    GroupHiddenTest isGroupHidden_;
    SharedMediaList last_;
};

}  // namespace oxlen
