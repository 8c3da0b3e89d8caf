/*
 * Keeps the order and the hidden names of category groups for the active source and applies them
 * to the group lists of the catalog. sync reads the stored text when the profile changes and
 * finishes on a later turn of the event loop, where a ticket tells whether the result is still
 * wanted. Edits run through a write queue that reads the store again, changes the layouts, saves
 * them and only then replaces the held copy. Reads answer from that copy only while it belongs to
 * the session's active profile, and arranged lists are cached per kind until version_ or the
 * source list changes.
 */
#include "core/services/library/category_layout.h"

#include "core/util/json.h"
#include "core/util/log.h"

#include <QHash>

#include <utility>
#include <variant>

namespace oxlen {

namespace {

// The first occurrence keeps its place: b, a, b becomes b, a.
QStringList withoutRepeats(const QStringList& names) {
    QStringList out;
    out.reserve(names.size());
    QSet<QString> seen;
    for (const QString& name : names) {
        if (seen.contains(name)) continue;
        seen.insert(name);
        out.append(name);
    }
    return out;
}

// The slot is the index into arranged_. Episodes have none, which is also what makes them not
// editable.
std::optional<qsizetype> slotOf(MediaKind kind) {
    switch (kind) {
        case MediaKind::live: return 0;
        case MediaKind::movie: return 1;
        case MediaKind::series: return 2;
        case MediaKind::episode: break;
    }
    return std::nullopt;
}

// The kinds that have a layout.
bool isEditable(MediaKind kind) {
    return slotOf(kind).has_value();
}

// The text elements of an array; nothing for any other value.
QStringList textsOf(const std::optional<json::Element>& value) {
    QStringList out;
    if (!value || !value->is_array()) return out;
    for (const json::Element element : json::Array(*value))
        if (element.is_string()) out.append(json::toQString(std::string_view(element)));
    return out;
}

void writeTexts(json::Writer& writer, const QStringList& texts) {
    writer.StartArray();
    for (const QString& text : texts) json::writeString(writer, text);
    writer.EndArray();
}

}  // namespace

// ---- KindCategoryLayout -----------------------------------------------------------------

KindCategoryLayout::KindCategoryLayout(const QStringList& order, const QStringList& hidden)
    : order_(withoutRepeats(order)), hidden_(withoutRepeats(hidden)), hiddenSet_(hidden_.begin(), hidden_.end()) {}

// ---- CategoryLayout ---------------------------------------------------------------------

CategoryLayout::CategoryLayout(const AppSession& session, LocalStore& store, Notify notify, QObject* parent)
    : QObject(parent), session_(session), store_(store), notify_(std::move(notify)), writes_(this) {}

CategoryLayout::~CategoryLayout() = default;

void CategoryLayout::notify() {
    if (notify_) guarded(notify_);
}

void CategoryLayout::replaceHeld(CategoryLayouts layouts) {
    held_ = std::move(layouts);
    // Raised before the notification, so that a listener which reads the groups at once gets a
    // fresh arrangement and not the cached one.
    ++version_;
    notify();
}

// ---- Loading ----------------------------------------------------------------------------

void CategoryLayout::sync() {
    const QString active = session_.profileId();
    const int generation = session_.profileGeneration();
    if (active != loadedProfileId_) {
        // Everything held belongs to the previous profile. Dropping pendingLoad_ makes a load
        // still under way fail its ticket check, and an empty profile id counts as loaded because
        // there is nothing to read.
        loadedProfileId_ = active;
        pendingLoad_.reset();
        loaded_ = active.isEmpty();
        if (!held_.empty()) {
            held_.clear();
            ++version_;
        }
    }
    // Nothing to do when the layouts are loaded, no profile is active, its data is being moved, or
    // a load for this generation is already waiting. A newer generation does start another load,
    // which displaces the waiting one.
    if (loaded_ || active.isEmpty() || movingProfileId_ == active ||
        (pendingLoad_ && pendingLoad_->generation == generation))
        return;
    const PendingLoad load{generation, active, ++ticketCounter_};
    pendingLoad_ = load;
    CategoryLayouts result;
    try {
        result = decode(store_.loadCategoryLayout(load.profileId));
    } catch (const std::exception& e) {
        // After a failure the result stays empty and finishLoad still marks the profile as loaded,
        // so sync does not read the store again on each call.
        qCWarning(logLibrary) << "category layout: load failed:" << e.what();
    }
    // Even a store that answers at once completes on a later turn, as any load may.
    thenOn(yieldToLoop(this), this,
           [this, load, result = std::move(result)](QFuture<void>) mutable { finishLoad(load, std::move(result)); });
}

void CategoryLayout::finishLoad(const PendingLoad& load, CategoryLayouts result) {
    // Only the latest load may finish. If load 4 is followed by load 5, the completion of 4 finds
    // ticket 5 waiting and leaves it alone.
    if (!pendingLoad_ || pendingLoad_->ticket != load.ticket) return;
    pendingLoad_.reset();
    // The session may have moved on without a sync in between. loaded_ then stays false, so the
    // next sync loads again.
    if (loadedProfileId_ != load.profileId || session_.profileId() != load.profileId ||
        session_.profileGeneration() != load.generation)
        return;
    loaded_ = true;
    // held_ was cleared before the load began, so an empty result changes nothing and needs no new
    // version or notification.
    if (!result.empty()) replaceHeld(std::move(result));
}

// ---- Reads ------------------------------------------------------------------------------

CategoryLayouts CategoryLayout::effective() const {
    const QString active = session_.profileId();
    // Between a profile switch and the next sync, held_ still has the layouts of the previous
    // profile, which must not show up under the new one.
    if (active.isEmpty() || active != loadedProfileId_) return {};
    return held_;
}

const KindCategoryLayout* CategoryLayout::effectiveOf(MediaKind kind) const {
    const QString active = session_.profileId();
    if (active.isEmpty() || active != loadedProfileId_) return nullptr;
    const auto it = held_.find(kind);
    return it == held_.end() ? nullptr : &it->second;
}

bool CategoryLayout::isHidden(MediaKind kind, const QString& group) const {
    const KindCategoryLayout* layout = effectiveOf(kind);
    return layout && layout->isHidden(group);
}

// Null means that the kind has no layout and the groups stay as they are. Otherwise the pointer
// leads into the cache and holds only until the arrangement of this kind is rebuilt.
const CategoryLayout::Arranged* CategoryLayout::arranged(MediaKind kind, const QStringList& groups) {
    const KindCategoryLayout* layout = effectiveOf(kind);
    if (!layout) return nullptr;
    // The slot exists here, because held_ gets its kinds from decode, which reads the editable
    // ones alone, and from edits, which reject the others.
    std::optional<Arranged>& cached = arranged_[*slotOf(kind)];
    // The same list object: the same data, not merely equal names.
    if (!cached || cached->version != version_ || cached->source.constData() != groups.constData() ||
        cached->source.size() != groups.size())
        cached = Arranged::build(*layout, groups, version_);
    return &*cached;
}

QStringList CategoryLayout::allGroups(MediaKind kind, const QStringList& groups) {
    const Arranged* a = arranged(kind, groups);
    return a ? a->all : groups;
}

QStringList CategoryLayout::visibleGroups(MediaKind kind, const QStringList& groups) {
    const Arranged* a = arranged(kind, groups);
    return a ? a->visible : groups;
}

QSet<QString> CategoryLayout::hiddenGroups(MediaKind kind, const QStringList& groups) {
    const Arranged* a = arranged(kind, groups);
    return a ? a->hidden : QSet<QString>();
}

// Stored names come first in their order, then catalog groups the layout doesn't know, in catalog
// order. With the order c, x, a and the catalog a, b, c the result is c, a, b, as x is not in the
// catalog. If a is hidden, visible is c, b.
CategoryLayout::Arranged CategoryLayout::Arranged::build(const KindCategoryLayout& layout, const QStringList& groups,
                                                         qint64 version) {
    Arranged out;
    out.source = groups;
    out.version = version;
    const QSet<QString> inCatalog(groups.begin(), groups.end());
    QSet<QString> placed;
    placed.reserve(groups.size());
    out.all.reserve(groups.size());
    for (const QString& name : layout.order())
        if (inCatalog.contains(name) && !placed.contains(name)) {
            placed.insert(name);
            out.all.append(name);
        }
    for (const QString& group : groups)
        if (!placed.contains(group)) {
            placed.insert(group);
            out.all.append(group);
        }
    out.visible.reserve(out.all.size());
    for (const QString& group : out.all) {
        if (layout.isHidden(group))
            out.hidden.insert(group);
        else
            out.visible.append(group);
    }
    return out;
}

// ---- Edits ------------------------------------------------------------------------------

QString CategoryLayout::requireEditable(MediaKind kind) const {
    if (!isEditable(kind)) throw CategoryLayoutKindError();
    const QString active = session_.profileId();
    // Edits are refused without an active profile and while a reset is in progress.
    if (active.isEmpty() || session_.resetDepth() != 0)
        throw CategoryLayoutStateError(CategoryLayoutStateError::noSource());
    return active;
}

// The profile id is fixed when the edit is made, so the change lands in that profile even if
// another one is active by the time the job runs.
QFuture<void> CategoryLayout::enqueue(const QString& profileId, std::function<void(CategoryLayouts&)> change) {
    return QFuture<void>(writes_.enqueue<std::monostate>([this, profileId, change = std::move(change)] {
        // Checked again because a reset may have begun after the edit was queued.
        if (session_.resetDepth() > 0) throw CategoryLayoutStateError(CategoryLayoutStateError::resetRunning());
        // Starts from the stored text and not from held_. Edits queued in a row therefore build on
        // each other, and an edit works before the profile has finished loading.
        CategoryLayouts layouts = decode(store_.loadCategoryLayout(profileId));
        change(layouts);
        // An empty layout and a missing one mean the same, so only the missing form is kept.
        std::erase_if(layouts, [](const auto& entry) { return entry.second.isEmpty(); });
        // Written even when nothing changed: an unreadable or other-format text is replaced.
        store_.saveCategoryLayout(profileId, encode(layouts));
        // Reached only after a successful save, so a failed write leaves the held layouts alone.
        // The pending load is dropped because it may carry text read before this save and would
        // put the old layouts back.
        if (profileId == loadedProfileId_ && profileId == session_.profileId()) {
            loaded_ = true;
            pendingLoad_.reset();
            replaceHeld(std::move(layouts));
        }
        return std::monostate{};
    }));
}

QFuture<void> CategoryLayout::save(MediaKind kind, const QStringList& hidden, const QStringList& order) {
    return attempt([&] {
        const QString profileId = requireEditable(kind);
        // The lists are captured by value, since the job may run after the caller's own lists are
        // gone.
        return enqueue(profileId, [kind, hidden, order](CategoryLayouts& layouts) {
            const auto it = layouts.find(kind);
            if (it == layouts.end())
                layouts[kind] = KindCategoryLayout(order, hidden);
            else
                it->second = merge(it->second, hidden, order);
        });
    });
}

QFuture<void> CategoryLayout::reset(MediaKind kind) {
    return attempt([&] {
        const QString profileId = requireEditable(kind);
        // If this was the last layout, encode yields no text and the store is given none.
        return enqueue(profileId, [kind](CategoryLayouts& layouts) { layouts.erase(kind); });
    });
}

QFuture<void> CategoryLayout::showGroups(MediaKind kind, const QSet<QString>& groups) {
    return attempt([&] {
        const QString profileId = requireEditable(kind);
        return enqueue(profileId, [kind, groups](CategoryLayouts& layouts) {
            const auto it = layouts.find(kind);
            if (it == layouts.end()) return;
            const KindCategoryLayout& layout = it->second;
            QStringList hidden;
            for (const QString& name : layout.hiddenNames())
                if (!groups.contains(name)) hidden.append(name);
            // Names are only ever taken out, so an equal size proves that none of the groups was
            // hidden and the stored layout can stay.
            if (hidden.size() == layout.hiddenNames().size()) return;
            it->second = KindCategoryLayout(layout.order(), hidden);
        });
    });
}

// The given order decides for the names it contains; stored names it leaves out, such as groups
// absent from the current catalog, are kept near their old neighbours. Stored a, x, b, y with
// given b, a results in b, a, x, y.
KindCategoryLayout CategoryLayout::merge(const KindCategoryLayout& stored, const QStringList& hidden,
                                         const QStringList& order) {
    const QStringList given = withoutRepeats(order);
    QHash<QString, qsizetype> placeOf;
    placeOf.reserve(given.size());
    for (qsizetype i = 0; i < given.size(); ++i) placeOf.insert(given[i], i);
    // The mark is on given[mark] (-1: before the first place) or on a name inserted after it;
    // names inserted after given[i] wait in after[i + 1], in insertion order.
    QList<QStringList> after(given.size() + 1);
    qsizetype mark = -1;
    // The mark only moves forward, so a left-out name follows whichever of its stored predecessors
    // comes last in the given order. In the example a sets the mark to 1, x waits in after[2], b
    // at place 0 does not pull the mark back, and y joins x.
    for (const QString& name : stored.order()) {
        const auto it = placeOf.constFind(name);
        if (it == placeOf.constEnd())
            after[mark + 1].append(name);
        else if (*it > mark)
            mark = *it;
    }
    QStringList merged;
    merged.reserve(given.size() + stored.order().size());
    merged.append(after[0]);
    for (qsizetype i = 0; i < given.size(); ++i) {
        merged.append(given[i]);
        merged.append(after[i + 1]);
    }
    // For names in the given order the new hidden list is final. A stored hidden name outside that
    // order stays hidden: stored x, b with the order b, a and nothing hidden leaves x alone.
    // Repeats go away in the constructor.
    QStringList mergedHidden = hidden;
    for (const QString& name : stored.hiddenNames())
        if (!placeOf.contains(name)) mergedHidden.append(name);
    return KindCategoryLayout(merged, mergedHidden);
}

// ---- Moving a source's data -------------------------------------------------------------

void CategoryLayout::beginProfileDataMove(const QString& profileId) {
    // One move at a time: a second begin is ignored, and only an end with the same profile id
    // finishes the first.
    if (movingProfileId_) return;
    movingProfileId_ = profileId;
    writes_.closeGate();
}

void CategoryLayout::endProfileDataMove(const QString& profileId) {
    if (movingProfileId_ != profileId) return;
    movingProfileId_.reset();
    writes_.openGate();
    if (profileId == loadedProfileId_) {
        // What is held was read before the move, so it is dropped and marked as not loaded.
        loaded_ = false;
        pendingLoad_.reset();
        if (!held_.empty()) {
            held_.clear();
            ++version_;
        }
    }
    // Must come after movingProfileId_ is reset, since sync skips a profile whose data is being
    // moved.
    sync();
}

// ---- The stored text --------------------------------------------------------------------

CategoryLayouts CategoryLayout::decode(const std::optional<QString>& text) {
    if (!text) return {};
    try {
        // The parsed elements point into the parser, so it has to outlive every use of root below.
        simdjson::dom::parser parser;
        const QByteArray bytes = text->toUtf8();
        const auto parsed = json::parse(parser, bytes);
        if (parsed.error()) return {};
        const json::Element root = parsed.value_unsafe();
        if (!root.is_object()) return {};
        const std::optional<json::Element> v = json::field(root, "v");
        // The type is tested before the conversion, which would throw on a value that is not a
        // number.
        if (!v || !v->is_number() || double(*v) != 1) return {};
        CategoryLayouts out;
        // Only the known kinds are looked up. Other keys are ignored and are gone after the next
        // save.
        for (const MediaKind kind : kEditableKinds) {
            const std::optional<json::Element> entry = json::field(root, mediaKindName(kind).toStdString());
            if (!entry || !entry->is_object()) continue;
            KindCategoryLayout layout(textsOf(json::field(*entry, "order")), textsOf(json::field(*entry, "hidden")));
            if (!layout.isEmpty()) out[kind] = std::move(layout);
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<QString> CategoryLayout::encode(const CategoryLayouts& layouts) {
    bool any = false;
    for (const auto& [kind, layout] : layouts) any = any || (isEditable(kind) && !layout.isEmpty());
    // No text at all, rather than an object without layouts, stands for a profile with nothing
    // set.
    if (!any) return std::nullopt;
    json::Buffer buffer;
    json::Writer writer(buffer);
    writer.StartObject();
    json::writeKey(writer, "v");
    // decode accepts only this number, so the two must change together.
    writer.Int(1);
    // Going through the fixed list of kinds gives the same text for the same layouts and leaves
    // out a kind that cannot be edited.
    for (const MediaKind kind : kEditableKinds) {
        const auto it = layouts.find(kind);
        if (it == layouts.end() || it->second.isEmpty()) continue;
        json::writeKey(writer, mediaKindName(kind).toStdString());
        writer.StartObject();
        json::writeKey(writer, "order");
        writeTexts(writer, it->second.order());
        json::writeKey(writer, "hidden");
        writeTexts(writer, it->second.hiddenNames());
        writer.EndObject();
    }
    writer.EndObject();
    return QString::fromUtf8(json::toBytes(buffer));
}

}  // namespace oxlen

#include "moc_category_layout.cpp"
