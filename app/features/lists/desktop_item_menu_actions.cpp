/*
 * Builds the item context menu and carries out its list and play actions. entries yields maps of
 * action and label in a fixed order, play, list, then details if asked for; the menu's owner calls
 * back into toggleList or play. Items arrive as variants, and one that holds no MediaItemPtr gives
 * an empty menu or no action.
 */
#include "features/lists/desktop_item_menu_actions.h"

#include "core/services/app/library_facade.h"
#include "core/util/async.h"
#include "core/util/guarded.h"
#include "features/catalog/desktop_play.h"
#include "features/lists/list_flows.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"

#include <QVariantMap>

namespace oxlen {

DesktopItemMenuActions::DesktopItemMenuActions(Parts parts, QObject* parent) : QObject(parent), parts_(parts) {}

MediaItemPtr DesktopItemMenuActions::resumeTargetOf(const MediaItem& item) const {
    return desktopResumeTargetOf(parts_.library, item);
}

QVariantList DesktopItemMenuActions::entries(const QVariant& item, const QString& listLabel, bool details) const {
    QVariantList out;
    guarded([&] {
        const MediaItemPtr media = item.value<MediaItemPtr>();
        if (!media) return;
        const auto entry = [](const char* action, const QString& label) {
            return QVariantMap{{QStringLiteral("action"), QString::fromLatin1(action)},
                               {QStringLiteral("label"), label}};
        };
        // The label alone tells resume from play; the action stays "play" in both cases.
        out << entry("play", resumeTargetOf(*media) ? parts_.texts.actionResume() : parts_.texts.actionPlay());
        // A label given by the caller wins. Otherwise the item's present place in My list picks
        // between remove and add.
        const QString list = !listLabel.isEmpty()                   ? listLabel
                             : parts_.library.isInWatchlist(*media) ? parts_.texts.myListRemove()
                                                                    : parts_.texts.myListAdd();
        out << entry("list", list);
        if (details) out << entry("details", parts_.texts.menuDetails());
    });
    return out;
}

void DesktopItemMenuActions::toggleList(const QVariant& item) {
    guarded([&] {
        const MediaItemPtr media = item.value<MediaItemPtr>();
        // An opened picker takes over the choice, so the plain toggle must not run as well.
        if (!media || parts_.lists.openListPickerIfNeeded(media)) return;
        thenOn(parts_.library.toggleWatchlist(*media), this, [this](QFuture<WatchlistToggle> done) {
            try {
                done.waitForFinished();
                // Only an applied toggle returns here. An empty result, notApplied and a thrown
                // error all fall through to the failure toast.
                if (done.resultCount() > 0 && done.result() != WatchlistToggle::notApplied) return;
            } catch (...) {
            }
            parts_.toasts.present(parts_.texts.operationFailed(), Toast::Type::Error);
        });
    });
}

void DesktopItemMenuActions::play(const QVariant& item) {
    guarded([&] {
        const MediaItemPtr media = item.value<MediaItemPtr>();
        // Does nothing until setPlay has given a function.
        if (media && play_) play_(media);
    });
}

}  // namespace oxlen

#include "moc_desktop_item_menu_actions.cpp"
