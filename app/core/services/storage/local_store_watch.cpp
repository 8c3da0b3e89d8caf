// Watchlists, the watch slot and parked watch state, user lists and layouts, and moving or
// deleting a source's keys.
#include "core/services/storage/json_objects.h"
#include "core/services/storage/local_store_impl.h"
#include "core/util/async.h"
#include "core/util/json.h"

#include <QPromise>

namespace oxlen {
namespace {

const QString kOwnerNotSaved = QStringLiteral("İzleme verisi sahibi kaydedilemedi.");
const QString kParkNotSaved = QStringLiteral("İzleme verisi park edilemedi.");
const QString kListsNotSaved = QStringLiteral("Listeler kaydedilemedi.");
const QString kLayoutNotSaved = QStringLiteral("Kategori düzeni kaydedilemedi.");

// Turns the stored JSON text back into positions, the reverse of resumePositionsText. Absent text,
// text that does not parse and JSON that is not an object all give an empty result, so a damaged
// value costs the positions but never raises an error.
ResumePositions positionsOf(const std::optional<QString>& text) {
    ResumePositions out;
    if (!text) return out;
    simdjson::dom::parser parser;
    auto doc = json::parse(parser, text->toUtf8());
    json::Object object;
    if (doc.error() || doc.value().get(object) != simdjson::SUCCESS) return out;
    for (auto [key, value] : object) {
        // The value's text form parsed as a decimal integer; anything else is 0.
        const QString form = json::textForm(value);
        bool ok = false;
        // A form of "90000" gives 90000, while "12.5" or "abc" leaves ok false and sets 0 for that
        // id. One bad entry therefore does not discard the others.
        const qint64 ms = form.toLongLong(&ok, 10);
        out.set(json::toQString(key), ok ? ms : 0);
    }
    return out;
}

// Writes the text, or removes the key for nothing; throws the state error when refused.
void setOrThrow(PreferencesStore& store, const QString& key, const std::optional<QString>& text,
                const QString& message) {
    // Only nullopt removes the key; an empty text is a value and is stored as one. Removing a key
    // that is already absent counts as success by the store's contract, so clearing twice does not
    // throw.
    const bool ok = text ? store.setValue(key, *text) : store.remove(key);
    if (!ok) throw StorageStateError(message);
}

}  // namespace

// Writes one JSON object with the ids as member names and the milliseconds as integers. The live
// slot and the parked copies both use this form, and positionsOf must stay able to read it.
QString resumePositionsText(const ResumePositions& positions) {
    json::Buffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    for (const auto& [id, ms] : positions) {
        json::writeString(w, id);
        w.Int64(ms);
    }
    w.EndObject();
    return QString::fromUtf8(json::toBytes(buffer));
}

// ---- Watchlist --------------------------------------------------------------------------

QStringList LocalStore::loadWatchlist(const std::optional<QString>& sourceId) {
    // Without a source id only the legacy key is read and nothing is migrated. With one, the first
    // load may write to the store, so this is not a pure read.
    PreferencesStore& store = impl_->prefs();
    if (!sourceId) return impl_->readList(prefs::legacyWatchlist.name);
    const QString key = prefs::watchlistKey(*sourceId);
    if (store.contains(key)) return impl_->readList(key);
    // The first source to load its watchlist inherits the legacy one.
    const QStringList legacy = impl_->readList(prefs::legacyWatchlist.name);
    // The order protects the list: the legacy key is removed only after the copy is stored,
    // because || skips the removal when setValue fails. In that case the legacy list stays for a
    // later load to try again. An empty legacy list is written too, so the source then has its own
    // key and later loads return at the check above.
    if (!store.setValue(key, legacy) || !store.remove(prefs::legacyWatchlist.name))
        reportFailure(StorageFailure::migration, PreferenceWriteError("Failed to save watchlist"));
    return legacy;
}

void LocalStore::saveWatchlist(const QStringList& ids, const std::optional<QString>& sourceId) {
    impl_->write(sourceId ? prefs::watchlistKey(*sourceId) : prefs::legacyWatchlist.name, ids,
                 "Failed to save watchlist");
}

// ---- Live watch state -------------------------------------------------------------------

QStringList LocalStore::loadRecent() {
    return impl_->readList(prefs::recent.name);
}

void LocalStore::saveRecent(const QStringList& ids) {
    // Keeps the first kRecentLimit ids, so the caller must put the ones to keep at the front: of
    // 130 ids the last 30 are dropped. A shorter list is written whole.
    impl_->write(prefs::recent.name, ids.mid(0, prefs::kRecentLimit), "Failed to save recent list");
}

ResumePositions LocalStore::loadResumePositions() {
    return positionsOf(impl_->readText(prefs::resumePositions.name));
}

void LocalStore::saveResumePositions(const ResumePositions& positions) {
    impl_->write(prefs::resumePositions.name, resumePositionsText(positions), "Failed to save resume positions");
}

QStringList LocalStore::loadWatchedIds() {
    return impl_->readList(prefs::watchedIds.name);
}

void LocalStore::saveWatchedIds(const QStringList& ids) {
    impl_->write(prefs::watchedIds.name, ids, "Failed to save watched list");
}

std::optional<QString> LocalStore::loadWatchSlotOwner() {
    // Gives nothing when the key is absent or holds a value that is not text, so callers must
    // handle a slot without an owner.
    return impl_->prefs().text(prefs::watchSlotOwner.name);
}

void LocalStore::saveWatchSlotOwner(const QString& owner) {
    impl_->writeState(prefs::watchSlotOwner.name, owner, kOwnerNotSaved);
}

// ---- Parked watch state -----------------------------------------------------------------

ParkedWatchData LocalStore::loadParkedWatchData(const QString& sourceId) {
    return {impl_->readList(prefs::parkedRecentKey(sourceId)),
            positionsOf(impl_->readText(prefs::parkedResumeKey(sourceId))),
            impl_->readList(prefs::parkedWatchedKey(sourceId))};
}

// Writes the three parts under separate keys, not as one unit. When it throws, the parts that were
// accepted stay stored.
void LocalStore::saveParkedWatchData(const QString& sourceId, const ParkedWatchData& data) {
    PreferencesStore& store = impl_->prefs();
    // All three are tried even when one is refused.
    bool ok = store.setValue(prefs::parkedRecentKey(sourceId), data.recent.mid(0, prefs::kRecentLimit));
    // The store call stands to the left of && so that it runs even when ok is already false.
    // Written as ok && store.setValue(...), a refused first part would skip the rest.
    ok = store.setValue(prefs::parkedResumeKey(sourceId), resumePositionsText(data.resume)) && ok;
    ok = store.setValue(prefs::parkedWatchedKey(sourceId), data.watched) && ok;
    if (!ok) throw StorageStateError(kParkNotSaved);
}

// ---- Lists and layout -------------------------------------------------------------------

std::optional<QString> LocalStore::loadExtraLists(const QString& sourceId) {
    return impl_->readText(prefs::extraListsKey(sourceId));
}

void LocalStore::saveExtraLists(const QString& sourceId, const std::optional<QString>& text) {
    // Passing nothing deletes the source's lists key instead of storing an empty text.
    setOrThrow(impl_->prefs(), prefs::extraListsKey(sourceId), text, kListsNotSaved);
}

std::optional<QString> LocalStore::loadCategoryLayout(const QString& sourceId) {
    return impl_->readText(prefs::categoryLayoutKey(sourceId));
}

void LocalStore::saveCategoryLayout(const QString& sourceId, const std::optional<QString>& text) {
    setOrThrow(impl_->prefs(), prefs::categoryLayoutKey(sourceId), text, kLayoutNotSaved);
}

// ---- Moving and deleting a source's keys ------------------------------------------------

void LocalStore::moveProfileData(const QString& oldId, const QString& newId) {
    // Equal ids must stop here. Source and target keys would be the same, the target would count
    // as already present, and the removal below would delete the only copy.
    if (oldId.isEmpty() || newId.isEmpty() || oldId == newId) return;
    try {
        PreferencesStore& store = impl_->prefs();
        // These four kinds of key carry the id at the end, so they are named one by one. The
        // source's settings start with a common prefix and are found by scanning the store.
        QList<QPair<QString, QString>> pairs{{prefs::watchlistKey(oldId), prefs::watchlistKey(newId)},
                                             {prefs::parkedRecentKey(oldId), prefs::parkedRecentKey(newId)},
                                             {prefs::parkedResumeKey(oldId), prefs::parkedResumeKey(newId)},
                                             {prefs::parkedWatchedKey(oldId), prefs::parkedWatchedKey(newId)}};
        const QString oldPrefix = prefs::sourceSettingsPrefix(oldId);
        const QString newPrefix = prefs::sourceSettingsPrefix(newId);
        // keys() returns a list of its own and all pairs are gathered before the first write, so
        // the moves below cannot disturb the scan. With ids a and b, "src_a_lists" loses the six
        // characters of "src_a_" and becomes "src_b_lists".
        for (const QString& key : store.keys())
            if (key.startsWith(oldPrefix)) pairs.append({key, newPrefix + key.mid(oldPrefix.size())});
        for (const auto& [from, to] : pairs) {
            // The value is copied as the variant it was read as, so texts, flags, numbers and
            // lists keep their type without a case for each.
            const std::optional<PreferenceValue> value = store.value(from);
            if (!value) continue;
            // An existing value under the new id is kept; the old one is then dropped.
            if (!store.contains(to) && !store.setValue(to, *value)) {
                reportFailure(StorageFailure::migration,
                              StorageStateError(QStringLiteral("Profil verisi taşınamadı.")));
                // Skips the removal, so a value that could not be stored under the new id remains
                // under the old one. The other pairs are still moved.
                continue;
            }
            // Runs only once the new key holds a value. If the removal fails, a repeated move
            // finds the new key present and just tries the removal again.
            if (!store.remove(from))
                reportFailure(StorageFailure::migration,
                              StorageStateError(QStringLiteral("Profil verisi taşınamadı.")));
        }
    } catch (...) {
        // Catches what the steps above throw, for example when the store cannot be opened, and
        // reports it as a migration failure instead of passing it to the caller.
        reportStorageFailure(StorageFailure::migration, std::current_exception());
    }
}

void LocalStore::deleteProfileData(const QString& sourceId) {
    if (sourceId.isEmpty()) return;
    try {
        PreferencesStore& store = impl_->prefs();
        QStringList keys{prefs::watchlistKey(sourceId), prefs::parkedRecentKey(sourceId),
                         prefs::parkedResumeKey(sourceId), prefs::parkedWatchedKey(sourceId)};
        // The prefix takes in whatever was stored as a setting of the source, such as its lists,
        // category layout and assumed-scheme mark, so a new key built on it is deleted without a
        // change here.
        const QString prefix = prefs::sourceSettingsPrefix(sourceId);
        for (const QString& key : store.keys())
            if (key.startsWith(prefix)) keys.append(key);
        // Each key is tried on its own: a refused removal is reported and the loop goes on. Keys
        // the source never had count as removed.
        for (const QString& key : keys)
            if (!store.remove(key))
                reportFailure(StorageFailure::cleanup, StorageStateError(QStringLiteral("Profil verisi silinemedi.")));
    } catch (...) {
        reportStorageFailure(StorageFailure::cleanup, std::current_exception());
    }
}

}  // namespace oxlen
