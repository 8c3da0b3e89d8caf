/*
 * Turns Xtream list replies into media items and category replies into a map of group names.
 * parseListJob first tries to cut a large body into slices that several threads parse and map; if
 * the body is too small, cannot be cut or has a slice that fails, it parses the whole reply at
 * once. Both ways use the same ListMapper, so they apply the same rules and keep the order of the
 * reply. The category map has to exist before a list is mapped, because the mapper resolves group
 * names from it.
 */
#include "core/services/xtream/xtream_catalog.h"
#include "core/util/text_scan.h"

#include "core/models/media_json.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_fields.h"
#include "core/services/xtream/xtream_json.h"
#include "core/util/json_slices.h"

#include <QThread>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace oxlen {

// Joins the lists in a fixed order, live, then movies, then series, with one allocation for all of
// them.
MediaList XtreamCatalog::all() const {
    MediaList out;
    out.reserve(live.size() + movies.size() + series.size());
    out.insert(out.end(), live.begin(), live.end());
    out.insert(out.end(), movies.begin(), movies.end());
    out.insert(out.end(), series.begin(), series.end());
    return out;
}

namespace xtream {

namespace {

// Upper limit for one list, counting the calling thread.
constexpr int kMaxSliceThreads = 8;

// False for empty text and for digits of other scripts, which QChar::isDigit would accept.
bool isAsciiDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c.unicode() < u'0' || c.unicode() > u'9') return false;
    return true;
}

// The fields of one list entry that the mapping reads; the last of repeated keys counts.
struct Entry {
    // Elements are views into the parser's document, so an Entry must be used up before that
    // parser parses again or is destroyed.
    std::optional<json::Element> id, name, extension, image, category, year, releaseDate, rating, rating5, archive,
        archiveDuration, num;
};

// The length test comes first, so "rating" does not match "rating_5based" and memcmp never reads
// beyond the key.
bool is(std::string_view key, const char* name) {
    return key.size() == std::strlen(name) && std::memcmp(key.data(), name, key.size()) == 0;
}

// Walks the object once instead of searching it for each field. Series keep their id and image
// under other keys than streams do.
Entry readEntry(json::Object object, MediaKind kind) {
    Entry e;
    const char* idKey = kind == MediaKind::series ? "series_id" : "stream_id";
    const char* imageKey = kind == MediaKind::series ? "cover" : "stream_icon";
    for (auto [key, value] : object) {
        if (is(key, idKey))
            e.id = value;
        else if (is(key, "name"))
            e.name = value;
        else if (is(key, imageKey))
            e.image = value;
        else if (is(key, "category_id"))
            e.category = value;
        else if (is(key, "rating"))
            e.rating = value;
        else if (is(key, "rating_5based"))
            e.rating5 = value;
        else if (is(key, "container_extension"))
            e.extension = value;
        else if (is(key, "year"))
            e.year = value;
        else if (is(key, "releaseDate"))
            e.releaseDate = value;
        else if (is(key, "num"))
            e.num = value;
        else if (is(key, "tv_archive"))
            e.archive = value;
        else if (is(key, "tv_archive_duration"))
            e.archiveDuration = value;
    }
    return e;
}

// The category key in UTF-8 as the category map spells it: the value's text form.
std::string categoryKey(const std::optional<json::Element>& value) {
    // A missing or null category gives an empty key. The number 12 and the string "12" both give
    // "12", so servers may mix the two forms between replies.
    if (json::isNull(value)) return {};
    if (value->is_string()) return std::string(std::string_view(*value));
    if (value->is_int64()) return std::to_string(int64_t(*value));
    auto text = fieldText(value);
    return text ? text->toStdString() : std::string();
}

// Faster than the generic rating reader for the usual "7.5"-like texts: digits with at most one
// point read as an integer over a power of ten, which rounds exactly as a full parse does.
std::optional<double> readRating(const std::optional<json::Element>& value, bool scale5) {
    // "7.5" becomes mantissa 75 with one fraction digit, and 75 / 10 is 7.5. At most 15 characters
    // keep the mantissa below 2^53, and the powers of ten used are exact doubles too, so the
    // single division is the only rounding step.
    if (value && value->is_string()) {
        const std::string_view raw(*value);
        std::uint64_t mantissa = 0;
        int digits = 0;
        // -1 means that no point has been seen; from the point on it counts the digits after it. A
        // second point makes the text not plain.
        int fraction = -1;
        bool plain = !raw.empty() && raw.size() <= 15;
        for (std::size_t i = 0; plain && i < raw.size(); ++i) {
            const char c = raw[i];
            if (c >= '0' && c <= '9') {
                mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
                ++digits;
                if (fraction >= 0) ++fraction;
            } else if (c == '.' && fraction < 0) {
                fraction = 0;
            } else {
                plain = false;
            }
        }
        if (plain && digits > 0) {
            static constexpr double kPowers[] = {1,   10,  100,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            const double d = static_cast<double>(mantissa) / kPowers[std::max(fraction, 0)];
            const double top = scale5 ? 5.0 : 10.0;
            // A value above the scale's top is dropped here and does not reach parseRating. On the
            // five-point scale "4.2" gives 8.4, while "7" gives nothing.
            if (d > top) return std::nullopt;
            return scale5 ? d * 2 : d;
        }
    }
    // Reached by numbers, null, signs, exponents, padded or long texts, and a lone point.
    return parseRating(value, scale5);
}

// The duration counts only if the archive flag is 1, as a number or as text; otherwise the result
// is 0 whatever the duration says.
int archiveDays(const Entry& e) {
    if (json::isNull(e.archive)) return 0;
    const bool enabled = e.archive->is_int64() ? int64_t(*e.archive) == 1
                                               : trimmedText(json::textForm(*e.archive)) == QLatin1String("1");
    return enabled ? archiveDaysFromJson(e.archiveDuration) : 0;
}

// Maps the entries of one list of a single kind. After construction it is only read, through const
// methods, so the slice threads can use one instance together; what changes while mapping lives in
// each thread's Shared.
class ListMapper {
public:
    ListMapper(MediaKind kind, const XtreamCategories& categories) : kind_(kind) {
        // Keys become UTF-8 to match categoryKey. A category whose name is nothing but digits is
        // put in the common "other" group.
        for (auto it = categories.begin(); it != categories.end(); ++it)
            groups_.emplace(it.key().toStdString(), isAsciiDigits(it.value()) ? kOtherGroup : it.value());
        const QString kindName = mediaKindName(kind);
        idPrefix_ = kindName + u'-';
        // Series entries get no address in map(), so their prefix stays empty.
        if (kind != MediaKind::series) referencePrefix_ = QStringLiteral("oxlen-xtream://") + kindName + u'/';
        defaultExtension_ = kind == MediaKind::live ? QStringLiteral("m3u8") : QStringLiteral("mp4");
    }

    // Texts that repeat across entries (container extensions), shared instead of copied. One per
    // thread: the mapper itself is shared.
    struct Shared {
        std::vector<std::pair<std::string, QString>> extensions;
    };

    MediaItemPtr map(json::Object object, Shared& shared) const {
        const Entry e = readEntry(object, kind_);
        // The id's text form: most servers send a number.
        QString sid;
        if (e.id && e.id->is_int64()) {
            // 24 characters hold any 64-bit integer, which needs at most 20 with its sign, so
            // to_chars cannot fail here.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, int64_t(*e.id)).ptr;
            sid = QString::fromLatin1(digits, end - digits);
        } else {
            sid = field(e.id);
        }
        // An id with nothing after its last "-" names no stream.
        if (sid.isEmpty() || sid.endsWith(u'-')) return nullptr;
        MediaItemData item;
        item.kind = kind_;
        item.id = idPrefix_ + sid;
        item.name = field(e.name, kUnnamed);
        if (kind_ != MediaKind::series) {
            const QString ext = extension(e.extension, shared);
            QString url;
            // Sized for the whole address, the 1 being the dot, so the appends below need no
            // further allocation. Id 42 with extension mkv ends in "/42.mkv".
            url.reserve(referencePrefix_.size() + sid.size() + 1 + ext.size());
            url += referencePrefix_;
            url += sid;
            url += u'.';
            url += ext;
            item.url = std::move(url);
        }
        item.imageUrl = field(e.image);
        // An entry with an unknown or missing category is kept and goes to the "other" group.
        const auto group = groups_.find(categoryKey(e.category));
        item.group = group == groups_.end() ? kOtherGroup : group->second;
        item.year = field(e.year, field(e.releaseDate));
        item.rating = readRating(e.rating, false);
        // The five-point rating is only a fallback for when the first field gave no usable value;
        // it is doubled to fit the same ten-point scale.
        if (!item.rating) item.rating = readRating(e.rating5, true);
        if (kind_ == MediaKind::live) {
            item.archiveDays = archiveDays(e);
            item.channelNumber = channelNumberFromJson(e.num);
        }
        return makeItem(std::move(item));
    }

    // Appends to out, so a thread can call it for slice after slice. Elements that are not objects
    // and entries without a usable id are skipped, which means the reserved size is an upper
    // bound.
    void mapInto(json::Array list, Shared& shared, MediaList& out) const {
        out.reserve(out.size() + list.size());
        for (json::Element element : list) {
            json::Object object;
            if (element.get(object) != simdjson::SUCCESS) continue;
            if (auto item = map(object, shared)) out.push_back(std::move(item));
        }
    }

    MediaList mapAll(json::Array list) const {
        Shared shared;
        MediaList out;
        mapInto(list, shared, out);
        return out;
    }

private:
    // Compares the raw bytes with those already seen, so a repeated extension costs no new string.
    // The cache stops at 16 texts to keep the linear search short; later ones still work but are
    // not shared. Values that are not strings bypass it.
    QString extension(const std::optional<json::Element>& value, Shared& shared) const {
        if (!value || !value->is_string()) return field(value, defaultExtension_);
        const std::string_view raw(*value);
        for (const auto& [text, ext] : shared.extensions)
            if (text == raw) return ext;
        QString ext = field(value, defaultExtension_);
        if (shared.extensions.size() < 16) shared.extensions.emplace_back(std::string(raw), ext);
        return ext;
    }

    MediaKind kind_;
    std::unordered_map<std::string, QString> groups_;
    QString idPrefix_;
    QString referencePrefix_;
    QString defaultExtension_;
};

}  // namespace

QString streamReference(MediaKind kind, const QString& streamId, const QString& extension) {
    const QString place = kind == MediaKind::live    ? QStringLiteral("live")
                          : kind == MediaKind::movie ? QStringLiteral("movie")
                                                     : QStringLiteral("series");
    return QStringLiteral("oxlen-xtream://") + place + u'/' + streamId + u'.' + extension;
}

// A large list reply parsed and mapped in slices. A cut that falls inside a text leaves an odd
// number of quotes in its slice, and one inside a nested value leaves brackets open, so a slice
// that parses proves its cuts: when every slice parses, the items are the whole document's. Each
// thread parses its run of slices one after another with one parser and one buffer, so the
// document is never held as a whole tree, and the memory it touches stays small and warm.
std::optional<MediaList> parseListInSlices(const QByteArray& bytes, MediaKind kind, const XtreamCategories& categories,
                                           qsizetype sliceBytes) {
    const qsizetype size = bytes.size();
    // The lower bound also keeps the division below from meeting zero. With slices of 1,000,000
    // bytes, a body of 3,500,000 asks for 3 slices, while one of 1,900,000 is left to the
    // whole-document parse.
    sliceBytes = std::max<qsizetype>(sliceBytes, 1024);
    if (size < 2 * sliceBytes) return std::nullopt;
    // Slice k covers [starts[k], ends[k]) of the body; brackets are added where the cuts made them.
    const auto cuts = json::sliceObjectArray(bytes, size / sliceBytes);
    if (!cuts) return std::nullopt;
    const std::vector<qsizetype>& starts = cuts->starts;
    const std::vector<qsizetype>& ends = cuts->ends;
    const std::size_t slices = cuts->size();

    const ListMapper mapper(kind, categories);
    // No more threads than slices, so each has work: with 16 cores, 5 slices get 5 threads and 20
    // slices get 8.
    const std::size_t threads =
        std::min<std::size_t>({static_cast<std::size_t>(std::max(1, QThread::idealThreadCount())),
                               static_cast<std::size_t>(kMaxSliceThreads), slices});
    std::vector<MediaList> parts(threads);
    // char instead of bool, because vector<bool> packs its flags into shared words and threads
    // writing neighbouring flags would race.
    std::vector<char> failed(threads, 0);
    auto run = [&](std::size_t t) {
        simdjson::dom::parser parser;
        ListMapper::Shared shared;
        QByteArray slice;
        MediaList& out = parts[t];
        // Gives each thread a contiguous run: 10 slices on 4 threads become 0-1, 2-4, 5-6 and 7-9.
        // The runs ascend with t, which is what lets the parts be joined in document order.
        for (std::size_t k = slices * t / threads; k < slices * (t + 1) / threads; ++k) {
            const bool last = k + 1 == slices;
            slice.clear();
            // Room for two brackets and for the spare bytes simdjson needs behind its input.
            slice.reserve(ends[k] - starts[k] + 2 + static_cast<qsizetype>(simdjson::SIMDJSON_PADDING));
            slice.append('[');
            slice.append(bytes.constData() + starts[k], ends[k] - starts[k]);
            // The last slice runs to the end of the body, where the document's own bracket closes
            // the array.
            if (!last) slice.append(']');
            json::Array list;
            auto parsed = json::parse(parser, slice);
            // Ends only this thread's run. The others carry on, and the flag makes the whole
            // result void after the join.
            if (parsed.error() != simdjson::SUCCESS || parsed.value().get(list) != simdjson::SUCCESS) {
                failed[t] = 1;
                return;
            }
            mapper.mapInto(list, shared, out);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    // The calling thread takes run 0 itself, so only threads - 1 helpers start. They use the
    // parts, the mapper and the body by reference, so all must be joined before this function
    // returns.
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run, t);
    run(0);
    for (std::thread& helper : helpers) helper.join();

    // One bad slice discards everything, since a partial list would look like a complete one to
    // the caller.
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return std::nullopt;
    if (threads == 1) return std::move(parts[0]);
    std::size_t total = 0;
    for (const MediaList& part : parts) total += part.size();
    MediaList out;
    out.reserve(total);
    for (MediaList& part : parts) std::move(part.begin(), part.end(), std::back_inserter(out));
    return out;
}

// A reply that is not an array gives an empty map instead of an error, so the lists still load
// with their items in the "other" group. Entries without a usable id or name are skipped.
XtreamCategories categoryMap(const std::optional<json::Element>& reply) {
    XtreamCategories out;
    json::Array list;
    if (!reply || reply->get(list) != simdjson::SUCCESS) return out;
    for (json::Element element : list) {
        json::Object object;
        if (element.get(object) != simdjson::SUCCESS) continue;
        const auto id = json::field(object, "category_id");
        const auto name = json::field(object, "category_name");
        if (!fieldText(id) || !fieldText(name)) continue;
        out.insert(json::textForm(*id), json::textForm(*name));
    }
    return out;
}

// Unlike categoryMap, throws when the reply is missing or not an array. An empty array is valid
// and gives an empty list.
MediaList parseList(const std::optional<json::Element>& reply, MediaKind kind, const XtreamCategories& categories) {
    json::Array list;
    if (!reply || reply->get(list) != simdjson::SUCCESS) throw SourceError::unexpectedReply();
    return ListMapper(kind, categories).mapAll(list);
}

MediaList parseListJob(const QByteArray& bytes, const XtreamCategories& categories, MediaKind kind,
                       qsizetype sliceBytes) {
    if (auto sliced = parseListInSlices(bytes, kind, categories, sliceBytes)) return std::move(*sliced);
    // root points into this parser's document, so the parser must stay alive until parseList has
    // returned. This full parse also decides the error: undecodableReply for a body that cannot be
    // decoded, unexpectedReply for one that decodes to something other than an array.
    simdjson::dom::parser parser;
    const auto root = decodeJson(parser, bytes);
    if (!root) throw SourceError::undecodableReply();
    return parseList(root, kind, categories);
}

}  // namespace xtream

}  // namespace oxlen
