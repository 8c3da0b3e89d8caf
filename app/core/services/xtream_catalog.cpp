/*
 * Turns the lists of a server's JSON reply into media items, skipping bad entries but refusing a
 * reply that is no list. parseListJob decodes the bytes; parseList requires an array, builds one
 * ListMapper for the whole list and hands it each object. The mapper collects the fields in a
 * single pass and then builds an item or returns null, and nulls are left out. The category map
 * has to exist before that, because the mapper finds group names by key, and both sides must spell
 * the key alike.
 */
#include "core/services/xtream_catalog.h"
#include "core/util/text_scan.h"

#include "core/services/source_error.h"
#include "core/services/xtream_fields.h"
#include "core/services/xtream_json.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace oxlen {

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

bool isAsciiDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c.unicode() < u'0' || c.unicode() > u'9') return false;
    return true;
}

// The fields of one list entry that the mapping reads; the last of repeated keys counts.
struct Entry {
    // An absent key leaves its field empty, while a JSON null is stored as an element. Elements
    // point into the parser's document, so an Entry must not outlive the parser.
    std::optional<json::Element> id, name, extension, image, category, year, releaseDate, rating, rating5, archive,
        archiveDuration, num;
};

bool is(std::string_view key, const char* name) {
    // The length is compared first, so "rating" does not match "rating_5based" and memcmp stays
    // inside the key.
    return key.size() == std::strlen(name) && std::memcmp(key.data(), name, key.size()) == 0;
}

Entry readEntry(json::Object object, MediaKind kind) {
    Entry e;
    const char* idKey = kind == MediaKind::series ? "series_id" : "stream_id";
    const char* imageKey = kind == MediaKind::series ? "cover" : "stream_icon";
    // One walk over the object replaces a linear lookup for each key.
    for (auto [key, value] : object) {
        if (is(key, idKey)) e.id = value;
        else if (is(key, "name")) e.name = value;
        else if (is(key, imageKey)) e.image = value;
        else if (is(key, "category_id")) e.category = value;
        else if (is(key, "rating")) e.rating = value;
        else if (is(key, "rating_5based")) e.rating5 = value;
        else if (is(key, "container_extension")) e.extension = value;
        else if (is(key, "year")) e.year = value;
        else if (is(key, "releaseDate")) e.releaseDate = value;
        else if (is(key, "num")) e.num = value;
        else if (is(key, "tv_archive")) e.archive = value;
        else if (is(key, "tv_archive_duration")) e.archiveDuration = value;
    }
    return e;
}

// The category key in UTF-8 as the category map spells it: the value's text form.
std::string categoryKey(const std::optional<json::Element>& value) {
    // A missing or null category gives the empty key.
    if (json::isNull(value)) return {};
    if (value->is_string()) return std::string(std::string_view(*value));
    // A number becomes its decimal text, so the category ids 7 and "7" find the same group.
    if (value->is_int64()) return std::to_string(int64_t(*value));
    auto text = fieldText(value);
    return text ? text->toStdString() : std::string();
}

// Faster than the generic rating reader for the usual "7.5"-like texts.
std::optional<double> readRating(const std::optional<json::Element>& value, bool scale5) {
    if (value && value->is_string()) {
        const std::string_view raw(*value);
        // The length limit leaves room in the 32-byte buffer for the text and its terminator.
        // Signs and exponents are left to parseRating.
        bool plain = !raw.empty() && raw.size() < 24;
        bool digit = false;
        for (char c : raw) {
            if (c >= '0' && c <= '9') digit = true;
            else if (c != '.') plain = false;
        }
        if (plain && digit) {
            // strtod needs a terminated string, which a string_view does not promise.
            char buf[32];
            std::memcpy(buf, raw.data(), raw.size());
            buf[raw.size()] = 0;
            char* end = nullptr;
            const double d = std::strtod(buf, &end);
            // A text such as "7.5.1" stops strtod early and falls through to parseRating, as does
            // "7.5" under a locale with a decimal comma.
            if (end == buf + raw.size()) {
                // The range is checked before scaling: with scale5, "4.5" gives 9, while "7.5"
                // gives no rating instead of 15.
                const double top = scale5 ? 5.0 : 10.0;
                if (d < 0 || d > top) return std::nullopt;
                return scale5 ? d * 2 : d;
            }
        }
    }
    return parseRating(value, scale5);
}

int archiveDays(const Entry& e) {
    if (json::isNull(e.archive)) return 0;
    // Only 1, as a number or as text, turns the archive on; without it the duration is ignored.
    const bool enabled = e.archive->is_int64() ? int64_t(*e.archive) == 1
                                               : trimmedText(json::textForm(*e.archive)) == QLatin1String("1");
    return enabled ? archiveDaysFromJson(e.archiveDuration) : 0;
}

// Holds what is the same for every entry of one list, so that it is worked out once and not per
// item.
class ListMapper {
public:
    ListMapper(MediaKind kind, const XtreamCategories& categories) : kind_(kind) {
        // Keys are stored as UTF-8 to match categoryKey. A category named only with digits, such
        // as "12", is shown as kOtherGroup, while "24/7" keeps its name.
        for (auto it = categories.begin(); it != categories.end(); ++it)
            groups_.emplace(it.key().toStdString(), isAsciiDigits(it.value()) ? kOtherGroup : it.value());
        const QString kindName = mediaKindName(kind);
        idPrefix_ = kindName + u'-';
        if (kind != MediaKind::series) referencePrefix_ = QStringLiteral("oxlen-xtream://") + kindName + u'/';
        defaultExtension_ = kind == MediaKind::live ? QStringLiteral("m3u8") : QStringLiteral("mp4");
    }

    MediaItemPtr map(json::Object object) const {
        const Entry e = readEntry(object, kind_);
        const QString sid = field(e.id);
        // An id with nothing after its last "-" names no stream.
        if (sid.isEmpty() || sid.endsWith(u'-')) return nullptr;
        MediaItem item;
        item.kind = kind_;
        item.id = idPrefix_ + sid;
        item.name = field(e.name, kUnnamed);
        if (kind_ != MediaKind::series) {
            const QString ext = field(e.extension, defaultExtension_);
            QString url;
            // Reserves the exact length for one allocation. The form is that of streamReference,
            // so a change to it belongs in both places. It holds the kind, id and extension, but
            // no server or account.
            url.reserve(referencePrefix_.size() + sid.size() + 1 + ext.size());
            url += referencePrefix_;
            url += sid;
            url += u'.';
            url += ext;
            item.url = std::move(url);
        }
        item.imageUrl = field(e.image);
        const auto group = groups_.find(categoryKey(e.category));
        item.group = group == groups_.end() ? kOtherGroup : group->second;
        // The release date stands in only when the year gives no text.
        item.year = field(e.year, field(e.releaseDate));
        item.rating = readRating(e.rating, false);
        // The five-point rating is asked only when the first gave nothing. A rating of "0" counts
        // as found, so it is kept.
        if (!item.rating) item.rating = readRating(e.rating5, true);
        if (kind_ == MediaKind::live) {
            item.archiveDays = archiveDays(e);
            item.channelNumber = channelNumberFromJson(e.num);
        }
        return makeItem(std::move(item));
    }

private:
    MediaKind kind_;
    std::unordered_map<std::string, QString> groups_;
    QString idPrefix_;
    QString referencePrefix_;
    QString defaultExtension_;
};

}  // namespace

QString streamReference(MediaKind kind, const QString& streamId, const QString& extension) {
    // For a movie with id 42 and extension mkv, the reference ends in movie/42.mkv.
    const QString place = kind == MediaKind::live ? QStringLiteral("live")
                          : kind == MediaKind::movie ? QStringLiteral("movie")
                                                     : QStringLiteral("series");
    return QStringLiteral("oxlen-xtream://") + place + u'/' + streamId + u'.' + extension;
}

XtreamCategories categoryMap(const std::optional<json::Element>& reply) {
    XtreamCategories out;
    json::Array list;
    // An unusable category reply gives an empty map and no error, so the items can still be
    // listed, all under kOtherGroup.
    if (!reply || reply->get(list) != simdjson::SUCCESS) return out;
    for (json::Element element : list) {
        json::Object object;
        if (element.get(object) != simdjson::SUCCESS) continue;
        const auto id = json::field(object, "category_id");
        const auto name = json::field(object, "category_name");
        // A category needs both an id and a name in text form; otherwise it is skipped.
        if (!fieldText(id) || !fieldText(name)) continue;
        out.insert(json::textForm(*id), json::textForm(*name));
    }
    return out;
}

MediaList parseList(const std::optional<json::Element>& reply, MediaKind kind, const XtreamCategories& categories) {
    json::Array list;
    // Unlike in categoryMap, a reply that is not an array is an error here. An empty array is
    // valid and gives an empty list.
    if (!reply || reply->get(list) != simdjson::SUCCESS) throw SourceError::unexpectedReply();
    const ListMapper mapper(kind, categories);
    MediaList out;
    out.reserve(list.size());
    for (json::Element element : list) {
        json::Object object;
        if (element.get(object) != simdjson::SUCCESS) continue;
        if (auto item = mapper.map(object)) out.push_back(std::move(item));
    }
    return out;
}

MediaList parseListJob(const QByteArray& bytes, const XtreamCategories& categories, MediaKind kind) {
    // The parser is local, so concurrent jobs share none. It owns the memory that root points into
    // and must live until parseList has returned.
    simdjson::dom::parser parser;
    const auto root = decodeJson(parser, bytes);
    if (!root) throw SourceError::undecodableReply();
    return parseList(root, kind, categories);
}

}  // namespace xtream

}  // namespace oxlen
