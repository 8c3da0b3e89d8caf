/*
 * Presents the continue-watching entries as list rows and fills in missing movie durations in the
 * background. setItems is the way in: it resets or refreshes the rows, and askDetails then
 * requests details for movies whose own duration text yields less than a second. The answers land
 * in detailDurations_, the fallback of durationOf. Bar and label are worked out in data at each
 * read, from that duration and the library's resume position, so a new language, position or
 * duration needs just refreshRoles.
 */
#include "features/home/continue_shelf_model.h"

#include "core/services/app/library_facade.h"
#include "core/services/catalog/home_cards.h"
#include "core/util/async.h"
#include "core/util/guarded.h"
#include "features/home/continue_removal.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"

namespace oxlen {

ContinueShelfModel::ContinueShelfModel(LibraryFacade& library, const AppTexts& texts, QObject* parent)
    : QAbstractListModel(parent), library_(library), texts_(texts) {
    connect(&texts_, &AppTexts::languageChanged, this, [this] { refreshRoles(); });
}

void ContinueShelfModel::setItems(MediaList items, const QString& source) {
    if (source != source_) {
        // Two accounts may share item ids; one source's durations say nothing of the other's.
        source_ = source;
        detailDurations_.clear();
        asked_.clear();
        // Equal entries leave through the early return below, which skips askDetails, so the
        // cleared answers are requested again here. Differing entries reach the call at the end.
        if (items == items_) askDetails();
    }
    if (items == items_) {
        refreshRoles();
        return;
    }
    // Compared before the move below replaces the old list.
    const bool countChanges = items.size() != items_.size();
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
    if (countChanges) Q_EMIT countChanged();
    askDetails();
}

double ContinueShelfModel::durationOf(const MediaItem& item) const {
    const qint64 parsed = parseDurationSeconds(item.duration());
    if (parsed >= 1) return double(parsed);
    // 0 stands for a duration still unknown.
    return detailDurations_.value(item.id(), 0);
}

void ContinueShelfModel::askDetails() {
    for (const MediaItemPtr& item : items_) {
        if (item->kind() != MediaKind::movie || parseDurationSeconds(item->duration()) >= 1) continue;
        const QString id = item->id();
        if (asked_.contains(id)) continue;
        // Marked before the answer comes, so a further setItems while the request runs does not
        // ask twice. The id stays after a failure too: a movie is asked once until the source
        // changes.
        asked_.insert(id);
        QFuture<std::optional<XtreamDetails>> details = library_.loadXtreamDetails(item);
        thenOn(details, this, [this, id](QFuture<std::optional<XtreamDetails>> done) {
            std::optional<XtreamDetails> got;
            try {
                // A future that ended without a result must not be read, hence the count first.
                if (done.resultCount() > 0) got = done.result();
            } catch (...) {
                // A failed request leaves the card without a duration.
            }
            if (!got || !got->durationSeconds || *got->durationSeconds < 1) return;
            detailDurations_.insert(id, double(*got->durationSeconds));
            refreshRoles();
        });
    }
}

void ContinueShelfModel::refreshRoles() {
    // An empty model has no first or last row to name. Without a role list the signal covers all
    // roles.
    if (!items_.empty()) Q_EMIT dataChanged(index(0), index(int(items_.size()) - 1));
}

int ContinueShelfModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant ContinueShelfModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(items_.size())) return {};
    const MediaItemPtr& item = items_[std::size_t(index.row())];
    const AppLocalizations& l10n = texts_.localizations();
    switch (role) {
        case IdRole: return item->id();
        case TitleRole: return displayName(l10n, item->name());
        case ImageRole: return continueArtworkUrl(library_, *item);
        case ProgressRole: return continueProgress(l10n, durationOf(*item), library_.resumePosition(*item)).fraction;
        case LabelRole: return continueProgress(l10n, durationOf(*item), library_.resumePosition(*item)).label;
        case AccessibleRole: {
            const QString label = continueProgress(l10n, durationOf(*item), library_.resumePosition(*item)).label;
            const QString title = displayName(l10n, item->name());
            return label.isEmpty() ? title : title + QStringLiteral(", ") + label;
        }
        case ItemRole: return QVariant::fromValue(item);
        default: return {};
    }
}

QHash<int, QByteArray> ContinueShelfModel::roleNames() const {
    return {{IdRole, "itemId"},       {TitleRole, "title"},      {ImageRole, "imageUrl"}, {ProgressRole, "progress"},
            {LabelRole, "leftLabel"}, {AccessibleRole, "label"}, {ItemRole, "mediaItem"}};
}

}  // namespace oxlen
