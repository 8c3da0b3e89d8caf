/*
 * Keeps the user's named lists of item ids for one profile in memory and stores them per profile
 * as JSON text. Queries answer from the held copy, which sync() loads after a profile switch. A
 * change passes requireOwner(), then runs as a job in the write queue that reads the stored text
 * again, applies the change, saves it and hands the result to commit(). Commit replaces the held
 * copy only if that profile is still the active one. The reset epoch, the released profiles and
 * the profile generation stop work that began under conditions which no longer hold.
 */
#include "core/services/library/extra_lists.h"

#include "core/util/json.h"
#include "core/util/log.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>
#include <variant>

namespace oxlen {

namespace {

using Nothing = std::monostate;

[[noreturn]] void fail(ExtraListError error) {
    throw ExtraListException(error);
}

qsizetype indexOfList(const QList<SavedList>& lists, const QString& listId) {
    for (qsizetype i = 0; i < lists.size(); ++i)
        if (lists[i].id == listId) return i;
    return -1;
}

// Used inside the queued jobs on the lists just read, so a list deleted since the call was made
// ends in notFound.
qsizetype requireList(const QList<SavedList>& lists, const QString& listId) {
    const qsizetype at = indexOfList(lists, listId);
    if (at < 0) fail(ExtraListError::notFound);
    return at;
}

// Control characters, DEL and U+FEFF are named because isSpace() does not cover them all;
// normalizeName() then treats them like blanks.
bool isNameSpace(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || u == 0xfeff || c.isSpace();
}

// A regional indicator is the surrogate pair D83C followed by DDE6 to DDFF, so it takes two units.
// A negative `at` gives false, which lets graphemeCount() look two units back without a check of
// its own.
bool isRegionalIndicatorAt(const QString& text, qsizetype at) {
    return at >= 0 && at + 1 < text.size() && text[at].unicode() == 0xd83c && text[at + 1].unicode() >= 0xdde6 &&
           text[at + 1].unicode() <= 0xddff;
}

// Qt 6.4 pairs the regional indicators of flags wrongly when they follow a pictograph, so breaks
// between two of them are left to the pairing rule: one break after each pair of a run.
int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype at;
    // The finder starts at 0 and reports the end of each grapheme, so counting boundaries counts
    // graphemes. One lying between two indicators is skipped here and made up for below.
    while ((at = finder.toNextBoundary()) != -1)
        if (!(isRegionalIndicatorAt(text, at) && isRegionalIndicatorAt(text, at - 2))) ++count;
    for (qsizetype i = 0; i < text.size();) {
        if (!isRegionalIndicatorAt(text, i)) {
            ++i;
            continue;
        }
        int run = 0;
        for (; isRegionalIndicatorAt(text, i); i += 2) ++run;
        // The end of the run was counted above, hence the -1. Two flags in a row are 4 indicators:
        // the finder part gives 1, this adds (4 + 1) / 2 - 1 = 1, and the total is 2.
        count += (run + 1) / 2 - 1;
    }
    return count;
}

}  // namespace

ExtraLists::ExtraLists(const AppSession& session, LocalStore& store, const Clock& clock, Notify notify,
                       BusyTest upgradeHandover, QObject* parent)
    : QObject(parent),
      session_(session),
      store_(store),
      clock_(clock),
      notify_(std::move(notify)),
      upgradeHandover_(std::move(upgradeHandover)),
      writes_(this) {}

ExtraLists::~ExtraLists() = default;

// ---- Queries ----------------------------------------------------------------------------

QList<SavedList> ExtraLists::lists() const {
    // Between a profile switch and the next sync() the held lists still belong to the previous
    // profile, so they are withheld.
    const QString active = session_.profileId();
    if (active.isEmpty() || active != loadedProfileId_) return {};
    return held_;
}

std::optional<SavedList> ExtraLists::byId(const QString& listId) const {
    for (const SavedList& list : lists())
        if (list.id == listId) return list;
    return std::nullopt;
}

// None means the answer is not known at present: another profile, not loaded yet, or its data
// being moved. An empty set is a real answer, and callers must keep the two apart. Ids the lookup
// cannot resolve, and kinds other than movie and live, are left out.
std::optional<QSet<QString>> ExtraLists::knownIdsOf(const QString& profileId, const ItemLookup& lookup) const {
    if (profileId.isEmpty() || profileId != loadedProfileId_ || profileId != session_.profileId() || !loaded_ ||
        movingProfileId_ == profileId)
        return std::nullopt;
    QSet<QString> known;
    if (!lookup) return known;
    for (const SavedList& list : held_)
        for (const QString& id : list.items) {
            if (known.contains(id)) continue;
            const MediaItemPtr item = lookup(id);
            if (item && (item->kind() == MediaKind::movie || item->kind() == MediaKind::live)) known.insert(id);
        }
    return known;
}

// ---- Loading ----------------------------------------------------------------------------

void ExtraLists::sync() {
    const QString active = session_.profileId();
    const int generation = session_.profileGeneration();
    // A switch drops everything tied to the previous profile, including its undo records and a
    // load still under way. Without a profile there is nothing to load, so that state counts as
    // loaded at once.
    if (active != loadedProfileId_) {
        loadedProfileId_ = active;
        pendingLoad_.reset();
        loaded_ = active.isEmpty();
        undo_.clear();
        if (!held_.isEmpty()) {
            held_.clear();
            ++version_;
        }
    }
    // Repeated calls are cheap: a load for the same generation is not started twice. If the
    // generation has changed, a new load replaces the pending one, whose ticket then no longer
    // matches.
    if (loaded_ || active.isEmpty() || movingProfileId_ == active ||
        (pendingLoad_ && pendingLoad_->generation == generation))
        return;
    const PendingLoad load{generation, active, ++ticketCounter_};
    pendingLoad_ = load;
    QList<SavedList> result;
    try {
        result = decode(store_.loadExtraLists(load.profileId)).lists;
    } catch (const std::exception& e) {
        // A failed read shows empty lists but does not endanger the stored ones, since each change
        // reads the store again instead of saving the held copy.
        qCWarning(logLibrary) << "user lists: load failed:" << e.what();
    }
    // Even a store that answers at once completes on a later turn, as any load may.
    thenOn(yieldToLoop(this), this,
           [this, load, result = std::move(result)](QFuture<void>) mutable { finishLoad(load, std::move(result)); });
}

void ExtraLists::finishLoad(const PendingLoad& load, QList<SavedList> result) {
    // The ticket is gone or different if sync() started over or a write was committed meanwhile.
    // The text read earlier is then out of date and must not replace the newer lists.
    if (!pendingLoad_ || pendingLoad_->ticket != load.ticket) return;
    pendingLoad_.reset();
    // `loaded_` stays false here, so a later sync() can load for the new owner or generation.
    if (loadedProfileId_ != load.profileId || session_.profileId() != load.profileId ||
        session_.profileGeneration() != load.generation)
        return;
    loaded_ = true;
    // Going from empty to empty changes nothing visible, so neither the version nor the listener
    // is touched.
    if (result.isEmpty() && held_.isEmpty()) return;
    replaceHeld(std::move(result));
}

void ExtraLists::replaceHeld(QList<SavedList> lists) {
    held_ = std::move(lists);
    ++version_;
    notify();
}

void ExtraLists::notify() {
    if (notify_) guarded(notify_);
}

// ---- Ownership --------------------------------------------------------------------------

QString ExtraLists::requireOwner() const {
    // Checked when the user's call is made. A missing, released or resetting source gives
    // noSource; a handover under way gives busy.
    const QString active = session_.profileId();
    if (active.isEmpty() || session_.resetDepth() > 0 || released_.contains(active)) fail(ExtraListError::noSource);
    if (upgradeHandover_ && upgradeHandover_()) fail(ExtraListError::busy);
    return active;
}

// The counterpart of requireOwner() inside a queued job. It does not ask whether the owner is
// still active: a change queued before a source switch is still stored for its own profile, and
// commit() merely leaves the held copy alone.
void ExtraLists::ensureAlive(const QString& owner, int epoch) const {
    if (epoch != resetEpoch_ || session_.resetDepth() >= 1 || released_.contains(owner)) fail(ExtraListError::noSource);
}

// The index in a record has meaning only for the same profile, the same generation and the same
// reset epoch.
bool ExtraLists::isUndoValid(const ExtraListRemoval& removal) const {
    return removal.profileId == session_.profileId() && removal.profileId == loadedProfileId_ &&
           removal.profileGeneration == session_.profileGeneration() && removal.listsGeneration == resetEpoch_;
}

// ---- Writes -----------------------------------------------------------------------------

template <class R, class Apply>
QFuture<R> ExtraLists::enqueue(const QString& owner, Apply apply) {
    // Taken at the time of the call. Read inside the job it would already include a later reset,
    // and ensureAlive() could not tell that the job is outdated.
    const int epoch = resetEpoch_;
    return writes_.enqueue<R>([this, owner, epoch, apply = std::move(apply)]() -> R {
        ensureAlive(owner, epoch);
        // The change builds on the stored lists at the moment the job runs, not on the held copy,
        // which may belong to another profile by then.
        const Decoded stored = decode(store_.loadExtraLists(owner));
        // Text in a newer format must not be overwritten with what this code understands of it.
        if (!stored.readable) fail(ExtraListError::unreadable);
        Change<R> change = apply(stored.lists);
        // A change without lists means nothing to store: the result is passed on, with no save,
        // version step or notification.
        if (change.lists) {
            ensureAlive(owner, epoch);
            // When the last list is gone, no text is stored instead of an empty document. A save
            // that throws skips commit(), so the held copy does not run ahead of the store.
            store_.saveExtraLists(
                owner, change.lists->isEmpty() ? std::nullopt : std::optional<QString>(encode(*change.lists)));
            commit(owner, *change.lists);
        }
        return std::move(change.result);
    });
}

void ExtraLists::commit(const QString& owner, const QList<SavedList>& lists) {
    if (owner != loadedProfileId_ || owner != session_.profileId()) return;
    loaded_ = true;
    // A load still under way may have read the text from before this write; without its pending
    // entry finishLoad() discards it.
    pendingLoad_.reset();
    replaceHeld(lists);
}

// Names are compared folded, so "MY LIST" collides with the reserved "My list". Without `exceptId`
// every list is compared, as no id equals an empty optional.
void ExtraLists::requireUniqueName(const QList<SavedList>& lists, const QString& name,
                                   const std::optional<QString>& exceptId) const {
    static const QString reserved[] = {QStringLiteral("Listem"), QStringLiteral("My list"),
                                       QStringLiteral("Meine Liste")};
    const QString folded = fold(name);
    for (const QString& r : reserved)
        if (fold(r) == folded) fail(ExtraListError::duplicateName);
    for (const SavedList& list : lists)
        if (list.id != exceptId && fold(list.name) == folded) fail(ExtraListError::duplicateName);
}

// The counter keeps two ids apart that are made within the same microsecond: time 1700 and counter
// 3 give "l1700_3".
QString ExtraLists::newListId() {
    return u'l' + QString::number(clock_.nowUs()) + u'_' + QString::number(++idCounter_);
}

QFuture<SavedList> ExtraLists::create(const QString& name, const std::optional<QString>& firstItemId) {
    return attempt([&] {
        const QString owner = requireOwner();
        // The name is checked before anything is queued. The limit and the uniqueness depend on
        // the stored lists and are therefore checked inside the job.
        const QString normalized = normalizeName(name);
        const QString id = newListId();
        QStringList items;
        if (firstItemId && !firstItemId->isEmpty()) items.append(*firstItemId);
        return enqueue<SavedList>(owner,
                                  [this, list = SavedList{id, normalized, items}](const QList<SavedList>& lists) {
                                      if (lists.size() >= kListLimit) fail(ExtraListError::limit);
                                      requireUniqueName(lists, list.name);
                                      QList<SavedList> next = lists;
                                      next.append(list);
                                      return Change<SavedList>{std::move(next), list};
                                  });
    });
}

QFuture<bool> ExtraLists::add(const QString& listId, const QString& itemId) {
    return attempt([&] {
        const QString owner = requireOwner();
        return enqueue<bool>(owner, [listId, itemId](const QList<SavedList>& lists) {
            const qsizetype at = requireList(lists, listId);
            // Comes before the size check, so adding an item that is already in a full list gives
            // false rather than the error `full`.
            if (lists[at].items.contains(itemId)) return Change<bool>{std::nullopt, false};
            if (lists[at].items.size() >= kItemLimit) fail(ExtraListError::full);
            QList<SavedList> next = lists;
            next[at].items.append(itemId);
            return Change<bool>{std::move(next), true};
        });
    });
}

QFuture<ExtraListRemovalPtr> ExtraLists::remove(const QString& listId, const QString& itemId) {
    return attempt([&] {
        const QString owner = requireOwner();
        // Both values are taken at the time of the call, so a switch or reset before the job ends
        // makes the record invalid.
        const int generation = session_.profileGeneration();
        const int epoch = resetEpoch_;
        QFuture<ExtraListRemovalPtr> written = enqueue<ExtraListRemovalPtr>(
            owner, [owner, generation, epoch, listId, itemId](const QList<SavedList>& lists) {
                const qsizetype at = requireList(lists, listId);
                const qsizetype index = lists[at].items.indexOf(itemId);
                // An item that is not in the list is no error: nothing is written and the result
                // is null.
                if (index < 0) return Change<ExtraListRemovalPtr>{std::nullopt, nullptr};
                QList<SavedList> next = lists;
                next[at].items.removeAt(index);
                auto removal = std::make_shared<const ExtraListRemoval>(
                    ExtraListRemoval{owner, generation, epoch, listId, itemId, int(index)});
                return Change<ExtraListRemovalPtr>{std::move(next), std::move(removal)};
            });
        // The record joins the undo records only while it is still valid once stored.
        return thenOn(written, this, [this](QFuture<ExtraListRemovalPtr> done) -> ExtraListRemovalPtr {
            ExtraListRemovalPtr removal = done.result();
            // The item may be removed and the result still null, when the source was switched in
            // between; there is then nothing to offer for undo.
            if (!removal || !isUndoValid(*removal)) return nullptr;
            undo_.removeIf([this](const ExtraListRemovalPtr& r) { return !isUndoValid(*r); });
            undo_.append(removal);
            return removal;
        });
    });
}

QFuture<void> ExtraLists::undoRemoval(const ExtraListRemovalPtr& removal) {
    return attempt([&] {
        const QString owner = requireOwner();
        // A record can be used once, whatever comes of it.
        const bool listed = removal && undo_.removeOne(removal);
        // `listed` comes first because `removal` may be null. Records match by pointer, so an
        // equal copy does not count.
        if (!listed || removal->profileId != owner || !isUndoValid(*removal)) fail(ExtraListError::notFound);
        return QFuture<void>(enqueue<Nothing>(owner, [removal](const QList<SavedList>& lists) {
            const qsizetype at = requireList(lists, removal->listId);
            const QStringList& items = lists[at].items;
            // The item was added again in the meantime; it keeps its new place and nothing is
            // written.
            if (items.contains(removal->itemId)) return Change<Nothing>{};
            if (items.size() >= kItemLimit) fail(ExtraListError::full);
            QList<SavedList> next = lists;
            // The list may have shrunk since the removal: index 5 in a list that now has 3 items
            // becomes 3, the end.
            next[at].items.insert(std::clamp<qsizetype>(removal->index, 0, items.size()), removal->itemId);
            return Change<Nothing>{std::move(next), {}};
        }));
    });
}

QFuture<void> ExtraLists::rename(const QString& listId, const QString& name) {
    return attempt([&] {
        const QString owner = requireOwner();
        const QString normalized = normalizeName(name);
        return QFuture<void>(enqueue<Nothing>(owner, [this, listId, normalized](const QList<SavedList>& lists) {
            const qsizetype at = requireList(lists, listId);
            if (lists[at].name == normalized) return Change<Nothing>{};
            // The list's own id is left out of the comparison, which allows a change of case
            // alone, such as "films" to "Films".
            requireUniqueName(lists, normalized, listId);
            QList<SavedList> next = lists;
            next[at].name = normalized;
            return Change<Nothing>{std::move(next), {}};
        }));
    });
}

// No undo record is made for a whole list. Records for items of this list stay, but using one ends
// in notFound.
QFuture<void> ExtraLists::deleteList(const QString& listId) {
    return attempt([&] {
        const QString owner = requireOwner();
        return QFuture<void>(enqueue<Nothing>(owner, [listId](const QList<SavedList>& lists) {
            const qsizetype at = requireList(lists, listId);
            QList<SavedList> next = lists;
            next.removeAt(at);
            return Change<Nothing>{std::move(next), {}};
        }));
    });
}

// ---- Moving a source's data -------------------------------------------------------------

QFuture<void> ExtraLists::prepareProfileDataMove(const QString& fromId, const QString& toId,
                                                 const QHash<QString, QString>& idMap) {
    // Copies the lists of one profile to another and translates the item ids; the source text
    // stays as it is, and whatever the target had stored is replaced. If the source has no lists
    // or an unreadable text, the target is not touched. Both profiles must be alive, again right
    // before the save.
    const int epoch = resetEpoch_;
    return QFuture<void>(writes_.enqueue<Nothing>([this, fromId, toId, idMap, epoch]() -> Nothing {
        ensureAlive(fromId, epoch);
        ensureAlive(toId, epoch);
        const Decoded stored = decode(store_.loadExtraLists(fromId));
        if (!stored.readable || stored.lists.isEmpty()) return {};
        QList<SavedList> moved;
        moved.reserve(stored.lists.size());
        for (const SavedList& list : stored.lists) {
            SavedList copy{list.id, list.name, {}};
            QSet<QString> seen;
            for (const QString& id : list.items) {
                // An id missing from the map is kept. If two old ids lead to the same new one, it
                // stays at the place of the first: a, b, c with a and b both mapped to x become x,
                // c.
                const QString next = idMap.value(id, id);
                if (seen.contains(next)) continue;
                seen.insert(next);
                copy.items.append(next);
            }
            moved.append(std::move(copy));
        }
        ensureAlive(fromId, epoch);
        ensureAlive(toId, epoch);
        store_.saveExtraLists(toId, encode(moved));
        return {};
    }));
}

void ExtraLists::beginProfileDataMove(const QString& profileId) {
    // One move at a time: a second begin is ignored, and so is an end that names another profile.
    // While the move lasts, sync() starts no load for this profile and knownIdsOf() gives none.
    if (movingProfileId_) return;
    movingProfileId_ = profileId;
    writes_.closeGate();
}

void ExtraLists::endProfileDataMove(const QString& profileId) {
    if (movingProfileId_ != profileId) return;
    movingProfileId_.reset();
    writes_.openGate();
    // The move may have changed the stored text, so the held copy is dropped and the sync() below
    // reads it anew if the profile is active.
    if (profileId == loadedProfileId_) {
        loaded_ = false;
        pendingLoad_.reset();
        if (!held_.isEmpty()) {
            held_.clear();
            ++version_;
        }
    }
    sync();
}

// ---- Release and reset ------------------------------------------------------------------

QFuture<void> ExtraLists::releaseProfile(const QString& profileId) {
    // Marked before draining, so that jobs still queued for this profile fail in ensureAlive()
    // instead of storing its lists again.
    if (!profileId.isEmpty()) released_.insert(profileId);
    return drainWrites();
}

void ExtraLists::beginReset() {
    // Jobs queued earlier carry the old epoch and fail before they save. The held lists are not
    // cleared here; sync() does that once the profile changes.
    ++resetEpoch_;
    undo_.clear();
}

// ---- The stored text --------------------------------------------------------------------

ExtraLists::Decoded ExtraLists::decode(const std::optional<QString>& text) {
    Decoded out;
    if (!text) return out;
    try {
        // The parser owns the parsed document that every element below points into, so it has to
        // live until the last element is read.
        simdjson::dom::parser parser;
        const QByteArray bytes = text->toUtf8();
        const auto parsed = json::parse(parser, bytes);
        if (parsed.error()) return out;
        const json::Element root = parsed.value_unsafe();
        if (!root.is_object()) return out;
        const std::optional<json::Element> v = json::field(root, "v");
        // "v" is read as a number: 1.0 is the first format, 2 or 1.5 a newer one.
        if (!v || !v->is_number()) return out;
        const double version = double(*v);
        // Only a higher number marks the text as unreadable, which blocks changes. A lower one
        // such as 0.5 fails the next check and simply gives no lists.
        if (version > 1) {
            out.readable = false;
            return out;
        }
        const std::optional<json::Element> lists = json::field(root, "lists");
        if (version != 1 || !lists || !lists->is_array()) return out;
        QSet<QString> seenIds;
        for (const json::Element element : json::Array(*lists)) {
            if (!element.is_object()) continue;
            const std::optional<QString> id = json::stringValue(json::field(element, "id"));
            const std::optional<QString> name = json::stringValue(json::field(element, "name"));
            // A single bad entry is skipped without losing the others; of two lists with the same
            // id the first one stays. An empty name is accepted here.
            if (!id || id->isEmpty() || !name || seenIds.contains(*id)) continue;
            seenIds.insert(*id);
            SavedList list{*id, *name, {}};
            const std::optional<json::Element> items = json::field(element, "items");
            if (items && items->is_array()) {
                QSet<QString> seenItems;
                for (const json::Element item : json::Array(*items)) {
                    if (!item.is_string()) continue;
                    QString itemId = json::toQString(std::string_view(item));
                    if (seenItems.contains(itemId)) continue;
                    seenItems.insert(itemId);
                    list.items.append(std::move(itemId));
                }
            }
            out.lists.append(std::move(list));
        }
    } catch (const simdjson::simdjson_error&) {
        // Drops the lists collected before the error, so a text is not taken over in part.
        return Decoded{};
    }
    return out;
}

// The keys must match those decode() reads. One list gives
// {"v":1,"lists":[{"id":"l1_1","name":"Films","items":["a"]}]}. Writing a number above 1 would
// make decode() refuse the text.
QString ExtraLists::encode(const QList<SavedList>& lists) {
    json::Buffer buffer;
    json::Writer writer(buffer);
    writer.StartObject();
    json::writeKey(writer, "v");
    writer.Int(1);
    json::writeKey(writer, "lists");
    writer.StartArray();
    for (const SavedList& list : lists) {
        writer.StartObject();
        json::writeKey(writer, "id");
        json::writeString(writer, list.id);
        json::writeKey(writer, "name");
        json::writeString(writer, list.name);
        json::writeKey(writer, "items");
        writer.StartArray();
        for (const QString& item : list.items) json::writeString(writer, item);
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return QString::fromUtf8(json::toBytes(buffer));
}

QString ExtraLists::normalizeName(const QString& name) {
    QString out;
    out.reserve(name.size());
    bool gap = false;
    for (const QChar c : name) {
        if (isNameSpace(c)) {
            // A gap is remembered and written only before the next visible character, so blanks at
            // both ends vanish and inner runs shrink to one: "  My \t list " becomes "My list".
            gap = !out.isEmpty();
            continue;
        }
        if (gap) out.append(u' ');
        gap = false;
        out.append(c);
    }
    // The limit applies to what the user sees as characters, so a flag counts as one although it
    // takes four units.
    if (out.isEmpty() || graphemeCount(out) > kNameLimit) fail(ExtraListError::invalidName);
    return out;
}

QString ExtraLists::fold(const QString& name) {
    QString folded = name.toLower();
    // Lower-casing "İ" can leave an "i" with a combining dot above (U+0307). Removing the dot and
    // turning "ı" into "i" makes all four forms of the letter equal, so "LİSTEM" matches "Listem".
    // The result serves comparison alone; the stored name keeps its spelling.
    folded.remove(QChar(0x0307));
    folded.replace(QChar(0x0131), u'i');
    return folded;
}

}  // namespace oxlen

#include "moc_extra_lists.cpp"
