/*
 * Keeps a snapshot of the active source and the recents, replaced whenever the application's state
 * yields different data, and signals only the parts that differ. The list model draws its rows
 * from that snapshot, with names and details made from the current language at each read. The
 * source menu and its actions ask the live session instead, because an operation may begin or end
 * between two snapshots. Switching and refreshing run asynchronously; their continuations turn the
 * outcome into a toast or a signal.
 */
#include "features/desktop/desktop_sidebar_view_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/readable_error.h"
#include "core/services/app/source_operations.h"
#include "core/util/async.h"
#include "features/desktop/desktop_page_stack.h"  // the item's metatype
#include "l10n/app_texts.h"
#include "l10n/display_format.h"
#include "ui/design/toasts.h"

#include <QVariantMap>

#include <algorithm>

namespace oxlen {

namespace {

const QString kLocalFile = QStringLiteral("local-file");

// m3u leaves the switch and shares the final return, so a value outside the enumerators gets the
// M3U label too.
QString kindLabel(const AppTexts& texts, PlaylistType type) {
    switch (type) {
        case PlaylistType::xtream: return texts.sidebarTypeXtream();
        case PlaylistType::stb: return texts.sourceTypeStb();
        case PlaylistType::m3u: break;
    }
    return texts.sidebarTypeM3u();
}

}  // namespace

// ---- The recents ----

DesktopRecentsModel::DesktopRecentsModel(const AppTexts& texts, LibraryFacade& library, QObject* parent)
    : QAbstractListModel(parent), texts_(texts), library_(library) {}

void DesktopRecentsModel::setRecents(QList<DesktopRecent> recents) {
    // An equal list causes no reset, so views keep their rows and scroll position when some other
    // part of the state changes.
    if (recents == recents_) return;
    // Compared before the move empties the argument. countChanged waits until the reset is over,
    // so listeners already see the new rows.
    const bool countChanges = recents.size() != recents_.size();
    beginResetModel();
    recents_ = std::move(recents);
    endResetModel();
    if (countChanges) Q_EMIT countChanged();
}

void DesktopRecentsModel::textsChanged() {
    // Only these three roles carry translated text. An empty list has no valid first and last
    // index to report.
    if (!recents_.isEmpty()) Q_EMIT dataChanged(index(0), index(count() - 1), {NameRole, DetailRole, LabelRole});
}

int DesktopRecentsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QString DesktopRecentsModel::detail(const DesktopRecent& recent) const {
    // A resume item decides the wording, whatever the item's kind. Without one, everything that is
    // not a movie gets the series text.
    if (recent.resumeItem) return formatDurationShort(recent.resumeSeconds) + texts_.recentResumeSuffix();
    return recent.item->kind() == MediaKind::movie ? texts_.recentMovieDetails() : texts_.recentSeriesDetails();
}

QVariant DesktopRecentsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const DesktopRecent& recent = recents_.at(index.row());
    const QString name = displayName(texts_.localizations(), recent.item->name());
    switch (role) {
        case NameRole: return name;
        case DetailRole: return detail(recent);
        case ResumeRole: return recent.resumeItem != nullptr;
        case ImageRole: {
            // An episode without an image shows its series'.
            QString url = recent.item->imageUrl();
            if (url.isEmpty() && recent.item->kind() == MediaKind::episode) {
                // The lookup may find no series; the address then stays empty.
                if (const MediaItemPtr series = library_.parentSeriesOf(*recent.item)) url = series->imageUrl();
            }
            return url;
        }
        case LabelRole: return name + QStringLiteral(", ") + detail(recent);
        case ResumeItemRole: return recent.resumeItem ? QVariant::fromValue(recent.resumeItem) : QVariant();
        default: return {};
    }
}

QHash<int, QByteArray> DesktopRecentsModel::roleNames() const {
    return {{NameRole, "name"},   {DetailRole, "detail"},         {ResumeRole, "resume"},
            {ImageRole, "image"}, {LabelRole, "accessibleLabel"}, {ResumeItemRole, "resumeItem"}};
}

// ---- The sidebar ----

double DesktopSidebarViewModel::sourceMenuTop(double cardTop, int sources, bool updateOffered, double overlayHeight) {
    const int update = updateOffered ? 1 : 0;
    // A row for each source, one more row and a divider for the update entry, and 16 for the
    // menu's fixed extra height.
    const double height = (sources + update) * kMenuRow + update * kMenuDivider + 16;
    // The menu ends 6 above the card but starts no higher than 8. With a height of 200, a card at
    // 500 gives 294, while a card at 100 gives -106 and so 8. The inner max keeps the upper bound
    // at 8 or more, since std::clamp is undefined when the bounds cross.
    return std::clamp(cardTop - height - 6, 8.0, std::max(8.0, overlayHeight));
}

DesktopSidebarViewModel::DesktopSidebarViewModel(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(parts),
      recents_(parts.texts, parts.library, this),
      removal_(ContinueRemoval::Parts{parts.library, parts.sources.session(), parts.toasts, parts.texts}) {
    // Read once directly, so the getters and the list have data before the first change of state
    // arrives.
    data_ = read();
    recents_.setRecents(data_.recents);
    selected_ = std::make_unique<Selected<SidebarData>>(
        &parts_.state, &AppState::changed, [this] { return read(); }, [this] { dataRead(); });
    connect(&parts_.texts, &AppTexts::languageChanged, this, [this] { recents_.textsChanged(); });
}

DesktopSidebarViewModel::~DesktopSidebarViewModel() = default;

DesktopSidebarViewModel::SidebarData DesktopSidebarViewModel::read() const {
    SidebarData data;
    data.recents = desktopRecents(parts_.library);
    if (const std::optional<PlaylistProfile>& profile = parts_.sources.session().profile()) {
        data.profileId = profile->id;
        data.profileName = profile->name;
        data.profileEndpoint = profile->endpoint;
        data.profileType = int(profile->type);
    }
    return data;
}

void DesktopSidebarViewModel::dataRead() {
    const std::optional<SidebarData>& next = selected_->value();
    // Without a value the last snapshot stays in place.
    if (!next) return;
    // Compared before data_ is overwritten. The recents are left out because setRecents does its
    // own comparison, so a new recent alone does not signal the source.
    const bool sourceChanges = next->profileId != data_.profileId || next->profileName != data_.profileName ||
                               next->profileType != data_.profileType;
    data_ = *next;
    recents_.setRecents(data_.recents);
    if (sourceChanges) Q_EMIT sourceChanged();
}

bool DesktopSidebarViewModel::hasSource() const {
    return data_.profileId.has_value();
}

QString DesktopSidebarViewModel::sourceName() const {
    return data_.profileName ? displayName(parts_.texts.localizations(), *data_.profileName) : QString();
}

QString DesktopSidebarViewModel::sourceKind() const {
    // The type is stored as a plain number and means something only with a source, hence the check
    // before the cast back.
    return hasSource() ? kindLabel(parts_.texts, PlaylistType(data_.profileType)) : QString();
}

bool DesktopSidebarViewModel::canRefresh() const {
    const std::optional<PlaylistProfile>& profile = parts_.sources.session().profile();
    // A local file has nothing to fetch again. For other sources, both the busy flag and the count
    // of running operations must be clear.
    return profile && profile->endpoint != kLocalFile && !parts_.sources.busy() &&
           parts_.sources.sourceOperationCount() == 0;
}

QVariantList DesktopSidebarViewModel::sourceMenu() const {
    QVariantList entries;
    guarded([&] {
        const std::optional<PlaylistProfile>& active = parts_.sources.session().profile();
        for (const PlaylistProfile& profile : parts_.sources.profiles()) {
            entries.append(QVariantMap{
                {QStringLiteral("kind"), QStringLiteral("source")},
                {QStringLiteral("profileId"), profile.id},
                {QStringLiteral("name"), displayName(parts_.texts.localizations(), profile.name)},
                {QStringLiteral("typeLabel"),
                 parts_.texts.sourceTypeLabel(playlistTypeName(profile.type), profile.endpoint)},
                {QStringLiteral("active"), active && active->id == profile.id},
            });
        }
        // Goes in last, which menuTop relies on. With no active source the entry is still shown,
        // but disabled, because canRefresh() needs a profile.
        if (!active || active->endpoint != kLocalFile) {
            entries.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("update")},
                                       {QStringLiteral("enabled"), canRefresh()}});
        }
    });
    return entries;
}

double DesktopSidebarViewModel::menuTop(double cardTop, double overlayHeight) const {
    const QVariantList entries = sourceMenu();
    const bool update =
        !entries.isEmpty() && entries.last().toMap().value(QStringLiteral("kind")).toString() == u"update";
    // The update entry is counted apart from the sources: three sources and an update make four
    // entries, passed on as 3 and true.
    return sourceMenuTop(cardTop, int(entries.size()) - (update ? 1 : 0), update, overlayHeight);
}

void DesktopSidebarViewModel::chooseSource(const QString& profileId) {
    guarded([&] {
        // An empty id stands for the update entry, which carries no profileId. Choosing the source
        // that is already active does nothing.
        if (profileId.isEmpty()) return refreshActive();
        const std::optional<PlaylistProfile>& active = parts_.sources.session().profile();
        if (active && active->id == profileId) return;
        switchTo(profileId);
    });
}

void DesktopSidebarViewModel::refreshActive() {
    // Asked again at the click, since an operation may have started after the menu was built.
    if (!canRefresh()) return;
    // The continuation tells the outcome; nobody waits for it.
    thenOn(parts_.sources.refresh(), this, [this](QFuture<void> done) {
        try {
            // The future has already finished here, so this does not block; it is called to
            // rethrow a stored exception, which becomes the error toast.
            done.waitForFinished();
        } catch (...) {
            parts_.toasts.present(readableError(std::current_exception(), parts_.texts.localizations()),
                                  Toast::Type::Error, Toast::kLongDuration);
            return;
        }
        parts_.toasts.present(parts_.texts.sourceUpdated(), Toast::Type::Success);
    });
}

void DesktopSidebarViewModel::switchTo(const QString& profileId) {
    thenOn(parts_.sources.switchSource(profileId), this, [this](QFuture<SourceSwitchResult> done) {
        // Starting from failed means that an exception from result() ends in the same general
        // message as a reported failure.
        SourceSwitchResult result = SourceSwitchResult::failed;
        try {
            result = done.result();
        } catch (...) {
        }
        // Cases with an outcome of their own return; notFound and failed break out to the general
        // error below. A successful switch shows no toast here and only signals.
        switch (result) {
            case SourceSwitchResult::switched: Q_EMIT switched(); return;
            case SourceSwitchResult::alreadyActive: return;
            case SourceSwitchResult::downloadsActive:
                parts_.toasts.present(parts_.texts.sourceSwitchDownloadsActive(), Toast::Type::Error);
                return;
            case SourceSwitchResult::busy:
                parts_.toasts.present(parts_.texts.sourceOperationBusy(), Toast::Type::Error);
                return;
            case SourceSwitchResult::notFound:
            case SourceSwitchResult::failed: break;
        }
        parts_.toasts.present(parts_.texts.operationFailed(), Toast::Type::Error);
    });
}

void DesktopSidebarViewModel::openRecent(int row) {
    guarded([&] {
        // The row comes from the view and may no longer exist after the list has shrunk.
        if (row < 0 || row >= recents_.count()) return;
        const DesktopRecent& recent = recents_.recents().at(row);
        // The same test as for the resume role, so a row shown as resumable plays its resume item
        // and the others open their details.
        if (recent.resumeItem) {
            Q_EMIT playRequested(QVariant::fromValue(recent.resumeItem));
        } else {
            Q_EMIT openRequested(QVariant::fromValue(recent.item));
        }
    });
}

}  // namespace oxlen

#include "moc_desktop_sidebar_view_model.cpp"
