/*
 * Holds the state of the live tab and decides what its view shows. Input from the view, the
 * library, the timers and the guide mostly ends in rebuild(), which lets sync() bring the derived
 * state up to date, compares a snapshot with the last one and then asks for a frame. The view
 * answers with afterFrame(), which requests guide data, applies the channel the player left and
 * starts or stops the preview. open() passes the preview to the player and takes it back when the
 * player has closed.
 */
#include "features/desktop/live/live_tv_screen_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_lifecycle.h"
#include "core/services/app/app_state.h"
#include "core/services/app/catalog_load_error.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/playback_urls.h"
#include "core/services/catalog/search_text.h"
#include "core/services/tv/tv_labels.h"
#include "core/services/tv/tv_programs.h"
#include "core/services/tv/tv_select_keys.h"
#include "core/util/async.h"
#include "core/util/change_notifier.h"
#include "core/util/clock.h"
#include "core/util/guarded.h"
#include "features/lists/list_flows.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"
#include "ui/design/toasts.h"

#include <QCoreApplication>

#include <algorithm>

namespace oxlen {

// The values the view shows; `changed` goes out only when one of them differs.
struct LiveTvScreenModel::Shown {
    bool active = false;
    QString header;
    QString query;
    std::optional<QString> selection;
    QVariantList listChips;
    QVariantList groupChips;
    QVariantList fixedChips;
    std::optional<QString> selectedId;
    QString info;
    bool inMyList = false;
    std::optional<TvProgram> now;
    std::optional<TvProgram> next;
    bool guideBox = false;
    bool fromStart = false;
    bool muted = true;
    bool paused = false;
    LiveTvLayout layout;
    QString body;
    bool banner = false;
    QString error;
    bool allHidden = false;
    bool operator==(const Shown&) const = default;
};

// For 1000 x 800 without a banner the content is 944 wide, so there are 4 columns; 480 is left for
// the preview, which is cut to 360 and becomes 640 wide. For a width of 456 the content is 400
// wide: 3 columns, and a preview of at most 225 x 400.
LiveTvLayout LiveTvLayout::of(double width, double height, bool banner) {
    LiveTvLayout l;
    l.contentWidth = width - 56;
    l.columns = l.contentWidth >= 560 ? 4 : l.contentWidth >= 400 ? 3 : 2;
    double h = std::clamp(height - 320 - (banner ? 48 : 0), 140.0, 360.0);
    // Keeps the 16:9 picture within the content width. The inner max holds the upper bound at 0
    // for windows narrower than 56, since std::clamp needs its bounds in order.
    h = std::clamp(h, 0.0, std::max(0.0, l.contentWidth * 9 / 16));
    l.previewHeight = h;
    l.previewWidth = h * 16 / 9;
    return l;
}

namespace {
QVariantMap programMap(const std::optional<TvProgram>& p, const QDateTime& now, bool withProgress) {
    if (!p) return {};
    QVariantMap m{{QStringLiteral("title"), p->title},
                  {QStringLiteral("times"), formatTvClock(p->start) + QChar(0x2013) + formatTvClock(p->end)},
                  {QStringLiteral("description"), p->description}};
    if (withProgress) m.insert(QStringLiteral("progress"), tvProgramProgress(*p, now));
    return m;
}

// Compares position by position, so lists that only changed places count as different; the chips
// follow this order.
bool sameLists(const QList<SavedList>& a, const QList<SavedList>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].items != b[i].items) return false;
    return true;
}

// The name part of an item's cached search key (name U+001F group).
QStringView namePart(const QString& key) {
    // The result points into `key` and must not outlive it. A key without the separator is taken
    // whole as the name.
    const qsizetype separator = key.indexOf(QChar(0x1F));
    return separator < 0 ? QStringView(key) : QStringView(key).left(separator);
}
}  // namespace

LiveTvScreenModel::LiveTvScreenModel(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      channels_(parts_.texts,
                {[this](const QString& id) { return numbers_.value(id, 0); },
                 [this](const QString& id) { return parts_.library.watchlistIds().contains(id); }},
                this),
      tickTimer_(parts_.timers.oneShot()),
      backgroundTimer_(parts_.timers.oneShot()),
      shown_(std::make_unique<Shown>()) {
    // Set before the first snapshot below, which picks the running and the next programme by this
    // time.
    now_ = parts_.clock.now();
    preview_ = new TvLivePreview([this](const MediaItemPtr& item) { return parts_.urls.resolveMediaUrl(item); },
                                 parts_.previewSessions, parts_.timers, this);
    preview_->setMuted(muted_);
    // The observer may be called when the model is gone, so it goes through a guarded pointer and
    // then answers with a finished future.
    lifecycleObserver_ = parts_.lifecycle.addObserver([guard = QPointer<LiveTvScreenModel>(this)](AppLifecycleState s) {
        return guard ? guard->onLifecycle(s) : doneFuture();
    });
    connect(&parts_.state, &AppState::changed, this, [this] { guarded([&] { rebuild(); }); });
    connect(&parts_.texts, &AppTexts::languageChanged, this, [this] {
        guarded([&] {
            // The rows' info line contains the translated group name, so the cards have to read it
            // again.
            channels_.refreshMarks();
            rebuild();
        });
    });
    scheduleTick();
    // The first snapshot is stored directly: neither changed nor frameWanted goes out of the
    // constructor, and the first rebuild() asks for the first frame.
    sync();
    *shown_ = shown();
}

LiveTvScreenModel::~LiveTvScreenModel() {
    // Everything that could still call in is cut off first. The preview is deleted here and not
    // left to the QObject parent, which would delete it only after the members, when the parts_
    // its resolver reads are gone.
    parts_.lifecycle.removeObserver(lifecycleObserver_);
    tickTimer_->disarm();
    backgroundTimer_->disarm();
    disconnect(guideConnection_);
    if (preview_) {
        preview_->dispose();
        delete preview_.data();
    }
}

// ---- State ----

void LiveTvScreenModel::rebuild() {
    // Has to come first: the selection and the snapshot below read what it settles.
    sync();
    const QDateTime start = tvGuideWindowStart(now_);
    // Stored programmes cover one guide window. When time moves on to the next window they are
    // dropped, and afterFrame() asks again for the current channel.
    if (windowSeen_ != start) {
        windowSeen_ = start;
        dropGuideData();
    }
    // After sync(), which may have replaced the selected channel by another one.
    channels_.setSelectedId(selectedId_);
    Shown next = shown();
    if (!(next == *shown_)) {
        *shown_ = std::move(next);
        Q_EMIT changed();
    }
    // Several rebuilds before a frame share one request; afterFrame() clears the flag. It is asked
    // for even when the snapshot is equal, because some inputs, such as being covered, affect only
    // the preview.
    if (!afterScheduled_) {
        afterScheduled_ = true;
        Q_EMIT frameWanted();
    }
}

// Works from the sources to what depends on them: lists and groups, then the selection checked
// against them, then the visible channels, the selected channel and the layout. Each costly step
// compares its inputs with the last ones and is skipped when they are equal, which lets rebuild()
// run often.
void LiveTvScreenModel::sync() {
    auto& library = parts_.library;
    // No list counts as an empty one, so the steps below need no null test.
    const std::shared_ptr<const MediaList> live = library.live() ? library.live() : std::make_shared<MediaList>();
    const QList<SavedList> lists = library.extraLists();
    const std::optional<PlaylistProfile>& profile = parts_.session.profile();
    // Profile "a" in generation 3 gives "a:3", and no profile gives "null:3". A change of either
    // part makes the programmes fetched so far invalid.
    const QString key = (profile ? profile->id : QStringLiteral("null")) + QLatin1Char(':') +
                        QString::number(parts_.session.profileGeneration());
    if (key != sourceKey_) {
        sourceKey_ = key;
        dropGuideData();
    }
    // Compared by pointer: another list object means new numbers and counts, even with equal
    // contents.
    if (live != numberedLive_) {
        numberedLive_ = live;
        numbers_ = tvChannelNumbers(*live);
        groupCounts_.clear();
        for (const auto& item : *live) ++groupCounts_[item->group()];
        channels_.refreshMarks();
    }
    // The saved lists are matched against the live channels, so a change on either side renews the
    // result.
    if (live != extraListsLive_ || !extraListsLists_ || !sameLists(*extraListsLists_, lists)) {
        extraListsLive_ = live;
        extraListsLists_ = lists;
        listChannels_ = tvLiveExtraLists(*live, std::vector<SavedList>(lists.begin(), lists.end()));
    }
    groups_ = library.groupsFor(MediaKind::live);
    // A saved list or group that no longer exists falls back to no selection, which shows all
    // channels. This must happen before the selection is used to filter.
    if (const auto listId = tvExtraListIdOf(selection_)) {
        const bool known = std::any_of(listChannels_.begin(), listChannels_.end(),
                                       [&](const TvLiveExtraList& e) { return e.list.id == *listId; });
        if (!known) selection_.reset();
    } else if (selection_ && !isLiveMyListKey(selection_) && !groups_.contains(*selection_)) {
        selection_.reset();
    }
    // The ids that make up an id-based selection: those of the saved list, or else My list.
    QStringList ids;
    if (const auto listId = tvExtraListIdOf(selection_)) {
        if (const auto list = library.extraListById(*listId)) ids = list->items;
    } else {
        ids = library.watchlistIds();
    }
    // The cards' stars follow My list.
    if (const QStringList& watchlist = library.watchlistIds(); watchlist != markedIds_) {
        markedIds_ = watchlist;
        channels_.refreshMarks();
    }
    const QSet<QString> hidden = library.hiddenGroupsFor(MediaKind::live);
    // The ids matter only while My list or a saved list is shown. Starring a channel in a plain
    // group therefore leaves the visible list alone, and the grid is not reset.
    const bool byIds = selection_.has_value() && (isLiveMyListKey(selection_) || tvExtraListIdOf(selection_));
    const bool stale = !visibleInputs_ || visibleInputs_->live != live || visibleInputs_->hidden != hidden ||
                       visibleInputs_->selection != selection_ || visibleInputs_->query != query_ ||
                       (byIds && visibleInputs_->ids != ids);
    if (stale) {
        MediaList channels = tvLiveChannelsOf(*live, ids, selection_);
        allHidden_ = false;
        // Hidden groups are left out only when nothing is selected; a group chosen by its chip
        // shows its channels even if it is hidden. allHidden_ tells that hiding alone emptied the
        // grid, so it stays false while a query is typed.
        if (!selection_ && !hidden.isEmpty()) {
            std::erase_if(channels, [&](const MediaItemPtr& item) { return hidden.contains(item->group()); });
            allHidden_ = !live->empty() && channels.empty() && query_.trimmed().isEmpty();
        }
        const QStringList tokens = searchTokens(normalizeForSearch(query_));
        if (!tokens.isEmpty())
            std::erase_if(channels, [&](const MediaItemPtr& item) {
                // Matches against the name only, so a word that occurs just in the group finds
                // nothing.
                return !matchesSearchTokens(namePart(searchKeyOf(item)), tokens);
            });
        // A new list object on purpose: setItems() compares pointers and resets the rows only for
        // another one.
        visible_ = std::make_shared<const MediaList>(std::move(channels));
        visibleInputs_ = VisibleInputs{live, hidden, selection_, query_, ids};
        channels_.setItems(visible_);
    }
    // From here on selectedId_ names a visible channel, or is empty when there is none. A channel
    // that was filtered away gives way to the first one.
    if (visible_->empty()) {
        selectedId_.reset();
    } else if (channels_.indexOf(selectedId_) < 0) {
        selectedId_ = visible_->front()->id();
    }
    // Last, with the banner's current state, because a banner takes 48 from the preview's height.
    layout_ = LiveTvLayout::of(width_, height_, showBanner());
}

// Only reads, and counts on sync() having run: the guide box and the info line depend on layout_,
// and the current channel on the rows in channels_.
LiveTvScreenModel::Shown LiveTvScreenModel::shown() const {
    Shown s;
    s.active = active_;
    s.header = headerText();
    s.query = query_;
    s.selection = selection_;
    s.listChips = listChips();
    s.groupChips = groupChips();
    s.fixedChips = fixedChips();
    s.selectedId = selectedId_;
    s.info = infoLine();
    s.inMyList = currentInMyList();
    s.now = tvProgramAt(programsOfCurrent(), now_);
    s.next = tvProgramAfter(programsOfCurrent(), now_);
    s.guideBox = showGuideBox();
    s.fromStart = fromStartOffered();
    s.muted = muted_;
    s.paused = paused_;
    s.layout = layout_;
    s.body = body();
    s.banner = showBanner();
    s.error = catalogErrorText();
    s.allHidden = allHidden_;
    return s;
}

void LiveTvScreenModel::setGuide(LiveGuideLink guide) {
    if (guide == guide_) return;
    // The old guide's notifications must stop before the new link is stored, or they would drop
    // data that is not theirs.
    disconnect(guideConnection_);
    guide_ = guide;
    if (guide_.changes)
        guideConnection_ = connect(guide_.changes, &ChangeNotifier::changed, this, [this] {
            guarded([&] {
                dropGuideData();
                rebuild();
            });
        });
    dropGuideData();
    rebuild();
}

// Raising the generation makes answers still on their way worthless, as request() compares it on
// arrival. Clearing requested_ lets the same channels be asked for again at once.
void LiveTvScreenModel::dropGuideData() {
    programs_.clear();
    requested_.clear();
    ++guideGeneration_;
}

void LiveTvScreenModel::request(const MediaItemPtr& item) {
    if (!guide_.guide) return;
    const QString id = item->id();
    // A channel is asked for once per generation: an answer, even an empty one, or a pending
    // request ends the matter here. That matters because afterFrame() calls this after each wanted
    // frame.
    if (programs_.contains(id) || requested_.contains(id)) return;
    requested_.insert(id);
    const quint64 generation = guideGeneration_;
    const QDateTime start = tvGuideWindowStart(now_);
    const QDateTime end = start.addSecs(kTvGuideWindowSeconds);
    QFuture<TvAnswer> answer;
    // A guide that throws right away is treated like one whose future fails later: the channel
    // gets an empty list and is not asked for again until the data is dropped.
    try {
        answer = guide_.guide->programsFor(*item, start, end);
    } catch (...) {
        answer = readyFuture(TvAnswer(TvPrograms()));
    }
    thenOn(answer, this, [this, id, generation, start, end](QFuture<TvAnswer> done) {
        TvAnswer programs;
        try {
            done.waitForFinished();  // rethrows the request's failure
            // A dropped request (cancelled, no result) is no answer.
            if (done.resultCount() > 0) programs = done.result();
        } catch (...) {
            programs = TvPrograms();  // a failed request counts as an empty list
        }
        // An answer for an older generation or window is ignored. The id is left in requested_,
        // because after a drop it may already stand for a newer request.
        if (generation != guideGeneration_ || tvGuideWindowStart(now_) != start) return;
        requested_.remove(id);
        // Without an answer nothing is stored, but the id is free again, so a later frame can
        // repeat the request.
        if (!programs) return;
        // Keeps what overlaps the window. With a window from 18:00, a programme from 17:30 to
        // 18:10 stays, and one that ends at exactly 18:00 goes.
        std::erase_if(*programs, [&](const TvProgram& p) { return !(start < p.end && p.start < end); });
        programs_.insert(id, normalizeTvPrograms(std::move(*programs)));
        rebuild();
    });
}

// ---- Values ----

QString LiveTvScreenModel::headerText() const {
    const std::optional<PlaylistProfile>& profile = parts_.session.profile();
    const QString name = profile ? profile->name.trimmed() : QString();
    const auto& live = parts_.library.live();
    const QString count = parts_.texts.liveChannelCount(live ? int(live->size()) : 0);
    // A missing or blank profile name leaves the channel count alone, without the separator.
    return name.isEmpty() ? count : name + QStringLiteral(" · ") + count;
}

QVariant LiveTvScreenModel::selectionValue() const {
    return selection_ ? QVariant(*selection_) : QVariant();
}

QVariantList LiveTvScreenModel::listChips() const {
    QVariantList out;
    for (const auto& entry : listChannels_)
        out.append(QVariantMap{{QStringLiteral("key"), liveSavedListKey(entry.list.id)},
                               {QStringLiteral("label"), entry.list.name}});
    return out;
}

QVariantList LiveTvScreenModel::groupChips() const {
    QVariantList out;
    for (const auto& group : groups_)
        out.append(
            QVariantMap{{QStringLiteral("key"), group},
                        {QStringLiteral("label"), tvDisplayLabel(displayGroup(parts_.texts.localizations(), group))},
                        {QStringLiteral("count"), groupCounts_.value(group, 0)}});
    return out;
}

QVariantList LiveTvScreenModel::fixedChips() const {
    // The empty key of the first chip is what selectGroup() reads as no selection.
    QVariantList out{
        QVariantMap{{QStringLiteral("key"), QVariant()}, {QStringLiteral("label"), parts_.texts.filterAll()}},
        QVariantMap{{QStringLiteral("key"), liveMyListKey()}, {QStringLiteral("label"), parts_.texts.tabMyList()}}};
    return out + listChips();
}

QStringList LiveTvScreenModel::fixedLabels() const {
    // Same order as fixedChips(), so that a label and its chip share an index; groupLabels() does
    // the same for groupChips().
    QStringList out{parts_.texts.filterAll(), parts_.texts.tabMyList()};
    for (const auto& entry : listChannels_) out << entry.list.name;
    return out;
}

QStringList LiveTvScreenModel::groupLabels() const {
    QStringList out;
    for (const auto& group : groups_) out << tvDisplayLabel(displayGroup(parts_.texts.localizations(), group));
    return out;
}

// Looks the id up in the rows, so it is null without a selection. An index from channels_ is also
// valid in visible_, as setItems() copies that list in order.
MediaItemPtr LiveTvScreenModel::current() const {
    const int index = channels_.indexOf(selectedId_);
    return index < 0 ? nullptr : channels_.items()[size_t(index)];
}

QVariantMap LiveTvScreenModel::currentChannel() const {
    const MediaItemPtr item = current();
    if (!item) return {};
    return {{QStringLiteral("id"), item->id()},
            {QStringLiteral("name"), displayName(parts_.texts.localizations(), item->name())},
            {QStringLiteral("number"), numbers_.value(item->id(), 0)},
            {QStringLiteral("logoUrl"), item->imageUrl()}};
}

// Null means that no answer is stored, while an empty list is an answer without programmes. The
// pointer leads into programs_ and must not be kept across a change of it.
const TvPrograms* LiveTvScreenModel::programsOfCurrent() const {
    const MediaItemPtr item = current();
    if (!item) return nullptr;
    const auto it = programs_.constFind(item->id());
    return it == programs_.constEnd() ? nullptr : &*it;
}

bool LiveTvScreenModel::showGuideBox() const {
    const TvPrograms* programs = programsOfCurrent();
    const bool hasGuide = tvProgramAt(programs, now_) || tvProgramAfter(programs, now_);
    return hasGuide && layout_.guideBoxFits();
}

QString LiveTvScreenModel::infoLine() const {
    const MediaItemPtr item = current();
    if (!item) return {};
    QStringList parts{tvDisplayLabel(displayGroup(parts_.texts.localizations(), item->group()))};
    if (const auto quality = desktopChannelQuality(item->name())) parts << *quality;
    // The running title moves into this line only when the guide box, which would show it, has no
    // room.
    if (!showGuideBox())
        if (const auto now = tvProgramAt(programsOfCurrent(), now_)) parts << now->title;
    return parts.join(QStringLiteral(" · "));
}

bool LiveTvScreenModel::currentInMyList() const {
    const MediaItemPtr item = current();
    return item && parts_.library.isInWatchlist(*item);
}

QVariantMap LiveTvScreenModel::nowProgram() const {
    return programMap(tvProgramAt(programsOfCurrent(), now_), now_, true);
}

QVariantMap LiveTvScreenModel::nextProgram() const {
    return programMap(tvProgramAfter(programsOfCurrent(), now_), now_, false);
}

// The banner needs channels below it; when there are none, body() reports the error in place of
// the grid.
bool LiveTvScreenModel::showBanner() const {
    const auto& live = parts_.library.live();
    const bool liveEmpty = !live || live->empty();
    return !liveEmpty && parts_.state.catalogError().has_value() && !parts_.state.isLoading();
}

QString LiveTvScreenModel::catalogErrorText() const {
    const auto& error = parts_.state.catalogError();
    return error ? catalogErrorMessage(*error, parts_.texts.localizations()) : QString();
}

// Loading goes before an error, so a new attempt hides the old message. Channels already present
// keep the grid during both. "empty" also covers a query or a selection that matches nothing.
QString LiveTvScreenModel::body() const {
    const auto& live = parts_.library.live();
    const bool liveEmpty = !live || live->empty();
    if (liveEmpty && parts_.state.isLoading()) return QStringLiteral("loading");
    if (liveEmpty && parts_.state.catalogError()) return QStringLiteral("error");
    if (!visible_ || visible_->empty()) return QStringLiteral("empty");
    return QStringLiteral("grid");
}

std::optional<LiveCatchupWindow> LiveTvScreenModel::fromStartWindow() const {
    const MediaItemPtr item = current();
    if (!item) return std::nullopt;
    const auto now = tvProgramAt(programsOfCurrent(), now_);
    const int days = parts_.urls.archiveDaysFor(*item);
    if (!now || days <= 0) return std::nullopt;
    // In milliseconds of 64 bits: any stored number of days fits, none wraps.
    const qint64 earliest = now_.toMSecsSinceEpoch() - qint64(days) * 86'400'000;
    if (now->start.toMSecsSinceEpoch() < earliest) return std::nullopt;
    return LiveCatchupWindow{now->start, now->end, now_, now->title};
}

// ---- What the view tells ----

void LiveTvScreenModel::setActive(bool active) {
    guarded([&] {
        if (active == active_) return;
        active_ = active;
        // Stopped at once, without waiting for the next frame, as a tab that is no longer active
        // may not get one soon.
        if (!active && preview_) preview_->stop();
        // The focus is asked for in afterFrame(), once the tab is really shown; leaving the tab
        // withdraws a request still open.
        focusPending_ = active;
        rebuild();
    });
}

void LiveTvScreenModel::setCovered(bool covered) {
    guarded([&] {
        if (covered == covered_) return;
        covered_ = covered;
        // Nothing in the snapshot changes here. The call is for the frame it asks for, in which
        // afterFrame() stops or starts the preview.
        rebuild();
    });
}

void LiveTvScreenModel::setMenuOpen(bool open) {
    guarded([&] {
        if (open == menuOpen_) return;
        menuOpen_ = open;
        rebuild();
    });
}

void LiveTvScreenModel::setWindowMinimized(bool minimized) {
    guarded([&] {
        if (minimized == minimized_) return;
        // Must be set before the call below, because trackBackground() ignores "inactive" while
        // the window counts as minimised. Restoring clears it first, and so the same state ends
        // the background.
        minimized_ = minimized;
        trackBackground(minimized ? AppLifecycleState::hidden : AppLifecycleState::inactive);
    });
}

void LiveTvScreenModel::setSize(double width, double height) {
    guarded([&] {
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
        rebuild();
    });
}

void LiveTvScreenModel::setQuery(const QString& query) {
    guarded([&] {
        if (query == query_) return;
        query_ = query;
        Q_EMIT scrollToTopRequested();
        rebuild();
    });
}

void LiveTvScreenModel::selectGroup(const QVariant& key) {
    guarded([&] {
        // Sent also when the chosen chip is already active, so a click on it still moves the
        // focus.
        Q_EMIT focusScreenRequested();
        const std::optional<QString> next =
            key.isNull() || !key.isValid() ? std::nullopt : std::optional<QString>(key.toString());
        if (next == selection_) return;
        selection_ = next;
        // Cleared so that sync() picks the first channel of the new selection; otherwise a channel
        // present in both would stay selected while the view scrolls to the top.
        selectedId_.reset();
        Q_EMIT scrollToTopRequested();
        rebuild();
    });
}

// Returns true only for keys used here. Each early return leaves `handled` false, which tells the
// view that the key is still free for others.
bool LiveTvScreenModel::onKey(int key, bool press, bool autoRepeat, bool searchFocused, bool cardFocused) {
    bool handled = false;
    guarded([&] {
        const TvKeyPhase phase = tvKeyPhase(press, autoRepeat);
        if (phase == TvKeyPhase::up || phase == TvKeyPhase::none) return;
        const std::optional<QString> before = selectedId_;
        switch (key) {
            case Qt::Key_Down: move(layout_.columns); break;
            case Qt::Key_Up: move(-layout_.columns); break;
            case Qt::Key_Right:
            case Qt::Key_Left:
                // In the search field these keys belong to the text cursor, while up and down go
                // on moving through the grid.
                if (searchFocused) return;
                move(key == Qt::Key_Right ? 1 : -1);
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // A held key repeats the moves, but opening needs a fresh press.
                if (phase != TvKeyPhase::down) return;
                if (const MediaItemPtr item = current()) open(item, false, std::nullopt);
                break;
            default: return;
        }
        handled = true;
        // The focus follows the selection only if a card had it, so typing in the search field is
        // not interrupted.
        if (cardFocused && selectedId_ != before) Q_EMIT focusCardRequested();
    });
    return handled;
}

void LiveTvScreenModel::move(int step) {
    if (!visible_ || visible_->empty()) return;
    const int index = channels_.indexOf(selectedId_);
    // A row up from the first row stays put rather than jumping to the first channel.
    if (index >= 0 && step < -1 && index + step < 0) return;
    // With 11 channels in 4 columns, down from index 9 would reach 13 and is cut to 10, the last
    // channel. Left from index 0 gives -1 and stays at 0.
    const int next = std::clamp(index + step, 0, int(visible_->size()) - 1);
    select((*visible_)[size_t(next)]);
    Q_EMIT revealRequested(next);
}

void LiveTvScreenModel::select(const MediaItemPtr& item) {
    if (selectedId_ && item->textEquals(MediaItem::Text::id, *selectedId_)) return;
    selectedId_ = item->id();
    rebuild();
}

// Gives the smallest scroll that shows the whole card. Index 9 in 4 columns lies in row 2, whose
// top is two card heights with their spacings. A card above the view is aligned to its top, one
// below to its bottom, and one fully in view leaves contentY as it is.
double LiveTvScreenModel::revealY(int index, double contentY, double viewportHeight) const {
    if (index < 0 || layout_.columns <= 0) return contentY;
    const double top = double(index / layout_.columns) * (kCardHeight + kCardSpacing);
    if (top < contentY) return top;
    if (top + kCardHeight > contentY + viewportHeight) return top + kCardHeight - viewportHeight;
    return contentY;
}

void LiveTvScreenModel::tapChannel(int row, bool keyActivated) {
    guarded([&] {
        if (!visible_ || row < 0 || row >= int(visible_->size())) return;
        // Held by its own pointer, because select() rebuilds and may replace visible_ before the
        // item is opened.
        const MediaItemPtr item = (*visible_)[size_t(row)];
        const qint64 nowMs = parts_.clock.nowMs();
        const bool doubleClick = lastTapId_ == item->id() && lastTapAtMs_ && nowMs - *lastTapAtMs_ < kDoubleClickMs;
        lastTapId_ = item->id();
        // After a double click the time is cleared, so a third quick click starts a new pair and
        // does not open again.
        lastTapAtMs_ = doubleClick ? std::nullopt : std::optional<qint64>(nowMs);
        Q_EMIT focusScreenRequested();
        select(item);
        if (doubleClick || keyActivated) open(item, false, std::nullopt);
    });
}

void LiveTvScreenModel::openCurrent(bool fullScreen) {
    guarded([&] {
        if (const MediaItemPtr item = current()) open(item, fullScreen, std::nullopt);
    });
}

void LiveTvScreenModel::openRow(int row) {
    guarded([&] {
        if (visible_ && row >= 0 && row < int(visible_->size())) open((*visible_)[size_t(row)], false, std::nullopt);
    });
}

void LiveTvScreenModel::watchFromStart() {
    guarded([&] {
        const MediaItemPtr item = current();
        // The window is worked out again at the click, as the offer on the screen may be out of
        // date by then.
        if (const auto window = fromStartWindow(); item && window) open(item, true, window);
    });
}

// Runs in three steps: release or hand over the preview, let the launcher play, and clean up when
// the player is done. opening_ spans all of them; it refuses a second start and makes afterFrame()
// keep the preview stopped.
void LiveTvScreenModel::open(const MediaItemPtr& item, bool fullScreen, std::optional<LiveCatchupWindow> catchup) {
    if (opening_) return;
    const QString key = previewKey(*item);
    std::shared_ptr<LivePlayerHandover> handover;
    // Only live playback can go on with the preview's stream; a programme from its start needs
    // another one. The hand-over comes before rebuild(), whose frame would stop the preview.
    if (!catchup && preview_) handover = preview_->handOver(key);
    auto ret = std::make_shared<LiveTvReturn>(LiveTvReturn{fullScreen, handover, item});
    opening_ = true;
    rebuild();
    LivePlayRequest request{item, fullScreen, catchup, ret, std::nullopt};
    // From My list the player switches through the channels shown here, with the query applied.
    // Otherwise the field stays empty.
    if (isLiveMyListKey(selection_) && visible_) request.channelList = *visible_;
    // A handed-over preview goes on, so there is nothing to wait for. Without a hand-over the
    // player starts only when the preview has finished stopping.
    const QFuture<void> released = handover || !preview_ ? doneFuture() : preview_->stopAndWait();
    // The clean-up holds the hand-over, not the screen: it runs also when the screen went.
    QPointer<LiveTvScreenModel> self(this);
    QPointer<TvLivePreview> preview(preview_);
    LivePlayerLauncher* launcher = parts_.launcher;
    const QFuture<void> played =
        thenOn(released, QCoreApplication::instance(), [self, launcher, request](QFuture<void>) -> QFuture<void> {
            // The screen may have gone during the wait; the finished future then leads straight to
            // the clean-up.
            if (!self || !launcher) return doneFuture();
            return launcher->play(request);
        });
    thenOn(played, QCoreApplication::instance(), [self, preview, handover, item, key, ret](QFuture<void> done) {
        bool failed = false;
        try {
            done.waitForFinished();
        } catch (...) {
            failed = true;
        }
        // Runs after success and failure alike, and before the rebuild, so that the next frame
        // finds the preview returned.
        if (handover) handover->cancel();
        if (handover && preview) preview->takeBack(item, key);
        if (!self) return;
        self->opening_ = false;
        // Only noted here. The channel is selected by applyReturn() in the first frame that shows
        // the tab.
        self->pendingReturn_ = ret;
        guarded([&] {
            self->rebuild();
            if (failed) self->parts_.toasts.show(self->parts_.texts.operationFailed(), Toast::Type::Error);
        });
    });
}

void LiveTvScreenModel::applyReturn() {
    if (!pendingReturn_ || opening_) return;
    // Taken out before use, so a return is applied once, even if its channel turns out not to be
    // visible and the selection stays.
    const auto ret = std::exchange(pendingReturn_, nullptr);
    if (!ret->item || (selectedId_ && ret->item->textEquals(MediaItem::Text::id, *selectedId_))) return;
    const int index = channels_.indexOf(ret->item->id());
    if (index < 0) return;
    select((*visible_)[size_t(index)]);
    Q_EMIT revealRequested(index);
}

void LiveTvScreenModel::toggleFavorite(int row) {
    guarded([&] {
        // A row outside the list, such as -1, means the current channel.
        MediaItemPtr item = row >= 0 && visible_ && row < int(visible_->size()) ? (*visible_)[size_t(row)] : current();
        if (!item) return;
        // If the list picker opened, the choice is made there and the plain toggle must not run as
        // well.
        if (parts_.lists && parts_.lists->openListPickerIfNeeded(item)) return;
        thenOn(parts_.library.toggleWatchlist(*item), this, [this](QFuture<WatchlistToggle> done) {
            bool ok = false;
            try {
                // A cancelled future or one without a result counts as failed; the tests come
                // first because result() needs a result to read. An exception leaves `ok` false
                // too.
                ok = !done.isCanceled() && done.resultCount() > 0 && done.result() != WatchlistToggle::notApplied;
            } catch (...) {
            }
            if (!ok) parts_.toasts.show(parts_.texts.operationFailed(), Toast::Type::Error);
            rebuild();
        });
    });
}

void LiveTvScreenModel::toggleMute() {
    guarded([&] {
        muted_ = !muted_;
        rebuild();
        if (preview_) preview_->setMuted(muted_);
    });
}

void LiveTvScreenModel::togglePause() {
    guarded([&] {
        paused_ = !paused_;
        // Enough to act on the preview: the frame this asks for stops it or shows it again.
        rebuild();
    });
}

void LiveTvScreenModel::afterFrame() {
    guarded([&] {
        if (!afterScheduled_) return;
        // Cleared before the work, because applyReturn() may rebuild and has to be able to ask for
        // another frame.
        afterScheduled_ = false;
        // The tab's own popups do not cover it.
        const bool shown = active_ && !(covered_ && !menuOpen_);
        // Before current() is read, so that the guide request and the preview below already use
        // the channel the player ended on.
        if (shown) applyReturn();
        const MediaItemPtr item = current();
        if (shown && item) request(item);
        if (focusPending_ && shown) {
            focusPending_ = false;
            Q_EMIT focusScreenRequested();
        }
        if (!preview_) return;
        // One reason is enough to stop, and the preview comes back by itself in the first frame
        // where none is left. This is the only place that starts it, so the other methods just
        // change their flag and rebuild.
        if (!item || !shown || !attached_ || stoppedInBackground_ || opening_ || paused_)
            preview_->stop();
        else
            preview_->show(item, previewKey(*item));
    });
}

// ---- Time and the application's state ----

void LiveTvScreenModel::scheduleTick() {
    // A one-shot timer aimed anew at the next full minute, so delays do not add up. now_ moves
    // only here, and all values of a snapshot therefore share one time.
    tickTimer_->arm(msToNextMinute(parts_.clock.nowMs()), [this] {
        guarded([&] {
            now_ = parts_.clock.now();
            rebuild();
            scheduleTick();
        });
    });
}

QFuture<void> LiveTvScreenModel::onLifecycle(AppLifecycleState state) {
    guarded([&] {
        trackBackground(state);
        const bool attached = state != AppLifecycleState::detached;
        if (attached == attached_) return;
        attached_ = attached;
        // Stopped at once, since no further frame can be counted on when the application is
        // detached.
        if (!attached && preview_) preview_->stop();
        rebuild();
    });
    return doneFuture();
}

void LiveTvScreenModel::trackBackground(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::hidden:
        case AppLifecycleState::paused:
            inBackground_ = true;
            // An armed timer is left alone: going from hidden to paused does not start the waiting
            // time again.
            if (!backgroundTimer_->isArmed())
                backgroundTimer_->arm(kBackgroundStopMs, [this] { guarded([&] { onBackgroundIdle(); }); });
            break;
        case AppLifecycleState::resumed:
        case AppLifecycleState::inactive:
            if (minimized_) return;  // X11 tells a minimised window as inactive
            inBackground_ = false;
            backgroundTimer_->disarm();
            // Only a preview stopped by the timer needs the rebuild, whose frame starts it again.
            // A short absence leaves it running.
            if (stoppedInBackground_) {
                stoppedInBackground_ = false;
                rebuild();
            }
            break;
        // Handled by onLifecycle() through attached_.
        case AppLifecycleState::detached: break;
    }
}

void LiveTvScreenModel::onBackgroundIdle() {
    // A preview with sound goes on in the background, where it can still be heard; only a muted
    // one is stopped.
    if (!inBackground_ || !muted_) return;
    // Keeps later frames from starting the preview again until trackBackground() sees the
    // application return.
    stoppedInBackground_ = true;
    if (preview_) preview_->stop();
    rebuild();
}

}  // namespace oxlen

#include "moc_live_tv_screen_model.cpp"
