/*
 * Turns items into JSON objects and back. Writing streams the item's packed texts to the writer
 * and leaves out some unset fields; reading collects the members first, resolves them into an
 * array of UTF-8 views with fallbacks, encodes that array in one call and then sets the typed
 * fields. Both directions spell the key names separately, so a key changed in one must be changed
 * in the other. The header and number readers at the end turn unusable input into an empty list or
 * 0, so reading has no error result.
 */
#include "core/models/media_json.h"

#include "core/models/media_item_texts.h"
#include "core/util/numbers.h"

#include <QVarLengthArray>

#include <cmath>
#include <limits>

namespace oxlen {

// The one place outside the item that reads and builds its stored texts.
class MediaItemJson {
public:
    using Text = MediaItem::Text;
    static void write(json::Writer& w, const MediaItem& item);
    static MediaItem read(json::Element value);

private:
    static void writeText(json::Writer& w, const MediaItem& item, Text field);
};

// Stored texts go out as the UTF-8 they are kept in.
void MediaItemJson::writeText(json::Writer& w, const MediaItem& item, Text field) {
    const MediaItemTexts::Parts parts = MediaItemTexts::parts(item.texts_.get(), field);
    // Without a shared piece the rest is the whole text and can be written without a copy.
    if (parts.piece.isEmpty()) {
        json::writeUtf8String(w, parts.rest);
        return;
    }
    // The writer call takes one contiguous view, so the halves are joined first. Up to 512 bytes
    // stay on the stack; longer texts move to the heap.
    QVarLengthArray<char, 512> joined;
    joined.append(parts.piece.data(), parts.piece.size());
    joined.append(parts.rest.data(), parts.rest.size());
    json::writeUtf8String(w, QByteArrayView(joined.constData(), joined.size()));
}

// The keys up to parentId are written even when their text is empty. An empty name is therefore
// read back as empty, while a missing one would become the default name.
void MediaItemJson::write(json::Writer& w, const MediaItem& item) {
    w.StartObject();
    json::writeKey(w, "id");
    writeText(w, item, Text::id);
    json::writeKey(w, "name");
    writeText(w, item, Text::name);
    json::writeKey(w, "kind");
    json::writeString(w, mediaKindName(item.kind_));
    json::writeKey(w, "url");
    writeText(w, item, Text::url);
    json::writeKey(w, "imageUrl");
    writeText(w, item, Text::imageUrl);
    json::writeKey(w, "group");
    writeText(w, item, Text::group);
    json::writeKey(w, "description");
    writeText(w, item, Text::description);
    json::writeKey(w, "year");
    writeText(w, item, Text::year);
    json::writeKey(w, "genre");
    writeText(w, item, Text::genre);
    json::writeKey(w, "duration");
    writeText(w, item, Text::duration);
    json::writeKey(w, "rating");
    // Only finite ratings are ever held; guard anyway so the file stays valid JSON.
    if (item.hasRating_ && std::isfinite(item.rating_))
        w.Double(item.rating_);
    else
        w.Null();
    // Null and an empty string differ here: null reads back as no parent, an empty string as a
    // parent id that is present but empty.
    json::writeKey(w, "parentId");
    if (item.hasParentId_)
        writeText(w, item, Text::parentId);
    else
        w.Null();
    if (item.headers_) {
        json::writeKey(w, "httpHeaders");
        w.StartObject();
        for (const auto& [name, value] : *item.headers_) {
            json::writeString(w, name);
            json::writeString(w, value);
        }
        w.EndObject();
    }
    // Zero means unset for this number and the next. The key is left out, and the reader gives 0
    // for a missing key.
    if (item.archiveDays_ > 0) {
        json::writeKey(w, "archiveDays");
        w.Int(item.archiveDays_);
    }
    if (item.channelNumber_ > 0) {
        json::writeKey(w, "channelNumber");
        w.Int(item.channelNumber_);
    }
    if (item.has(Text::director)) {
        json::writeKey(w, "director");
        writeText(w, item, Text::director);
    }
    if (item.has(Text::cast)) {
        json::writeKey(w, "cast");
        writeText(w, item, Text::cast);
    }
    w.EndObject();
}

void writeJson(json::Writer& writer, const MediaItem& item) {
    MediaItemJson::write(writer, item);
}

// The writer puts its output into the buffer, so the buffer is declared first and is read only
// after the object has been closed.
QByteArray MediaItem::toJson() const {
    json::Buffer buffer;
    json::Writer writer(buffer);
    writeJson(writer, *this);
    return json::toBytes(buffer);
}

MediaItem MediaItemJson::read(json::Element value) {
    json::Object obj;
    // A value that is not an object is not an error: the loop below is skipped, all the optionals
    // stay empty and the fallbacks produce an item whose id is the text "null".
    if (value.get(obj) != simdjson::SUCCESS) obj = json::Object();
    // One pass over the members; a repeated key keeps its last value.
    std::optional<json::Element> fId, fName, fKind, fUrl, fImage, fGroup, fDesc, fYear, fGenre, fDuration, fRating,
        fParent, fHeaders, fArchive, fChannel, fDirector, fCast;
    if (value.is_object()) {
        for (auto [key, v] : obj) {
            // The length picks the few names worth comparing. A new key must go under the case of
            // its exact length, such as 8 for "imageUrl", or it will never match.
            switch (key.size()) {
                case 2:
                    if (key == "id") fId = v;
                    break;
                case 3:
                    if (key == "url") fUrl = v;
                    break;
                case 4:
                    if (key == "name")
                        fName = v;
                    else if (key == "kind")
                        fKind = v;
                    else if (key == "year")
                        fYear = v;
                    else if (key == "cast")
                        fCast = v;
                    break;
                case 5:
                    if (key == "group")
                        fGroup = v;
                    else if (key == "genre")
                        fGenre = v;
                    break;
                case 6:
                    if (key == "rating") fRating = v;
                    break;
                case 8:
                    if (key == "imageUrl")
                        fImage = v;
                    else if (key == "duration")
                        fDuration = v;
                    else if (key == "parentId")
                        fParent = v;
                    else if (key == "director")
                        fDirector = v;
                    break;
                case 11:
                    if (key == "description")
                        fDesc = v;
                    else if (key == "httpHeaders")
                        fHeaders = v;
                    else if (key == "archiveDays")
                        fArchive = v;
                    break;
                case 13:
                    if (key == "channelNumber") fChannel = v;
                    break;
                default: break;
            }
        }
    }
    // Texts go from the document's UTF-8 (valid, as the parser checks it) into the item without a
    // QString in between; only values that are not strings are written out as text first.
    QByteArray owned[MediaItemTexts::kCount];
    // Indexed by Text, like the array above. The views own nothing: they point into the parsed
    // document, the fallbacks or `owned`, all of which must stay alive until encodeUtf8 has run.
    QByteArrayView texts[MediaItemTexts::kCount];
    // Fills one slot. Missing and null take the fallback. With stringsOnly, a value of another
    // type leaves the slot as an empty view: the number 42 becomes text as an id but nothing as a
    // director.
    const auto textOf = [&](Text field, const std::optional<json::Element>& v, QByteArrayView fallback,
                            bool stringsOnly = false) {
        const int i = int(field);
        if (json::isNull(v)) {
            texts[i] = fallback;
        } else if (v->is_string()) {
            const std::string_view utf8(*v);
            texts[i] = QByteArrayView(utf8.data(), qsizetype(utf8.size()));
        } else if (!stringsOnly) {
            // The converted bytes need a home that outlives this call, and a slot per field keeps
            // one conversion from invalidating another's view.
            owned[i] = json::textForm(*v).toUtf8();
            texts[i] = owned[i];
        }
    };
    // Static because the slots keep views of these bytes; a temporary passed to textOf would be
    // gone before the encoding.
    static const QByteArray unnamed = kUnnamed.toUtf8();
    static const QByteArray otherGroup = kOtherGroup.toUtf8();
    textOf(Text::id, fId, "null");
    textOf(Text::name, fName, unnamed);
    textOf(Text::url, fUrl, {});
    textOf(Text::imageUrl, fImage, {});
    textOf(Text::group, fGroup, otherGroup);
    textOf(Text::description, fDesc, {});
    textOf(Text::year, fYear, {});
    textOf(Text::genre, fGenre, {});
    textOf(Text::duration, fDuration, {});
    textOf(Text::parentId, fParent, {});
    // A number or an array under these two keys is ignored, not turned into text.
    textOf(Text::director, fDirector, {}, true);
    textOf(Text::cast, fCast, {}, true);

    MediaItem item;
    // Needs all the slots filled, so it comes after the last textOf call.
    item.texts_ = MediaItemTexts::encodeUtf8(texts);
    // An unknown name such as "Movie", or a value that is not a string, leaves the kind a new item
    // starts with.
    if (fKind && fKind->is_string()) {
        // The member names, exactly (case matters).
        const std::string_view k(*fKind);
        if (k == "movie")
            item.kind_ = MediaKind::movie;
        else if (k == "series")
            item.kind_ = MediaKind::series;
        else if (k == "episode")
            item.kind_ = MediaKind::episode;
    }
    // Going through the text form lets a number and a numeric string take the same parse. Null is
    // tested first because the optional may be empty.
    if (auto r = json::isNull(fRating) ? std::nullopt : parseRealText(json::textForm(*fRating));
        r && std::isfinite(*r)) {
        item.rating_ = *r;
        item.hasRating_ = true;
    }
    // Decided by null and not by emptiness, to match what write puts out.
    item.hasParentId_ = !json::isNull(fParent);
    // Allocated only when a header survived, so a null pointer keeps meaning "no headers", which
    // write tests for.
    if (MediaHeaders headers = readStoredHeaders(fHeaders); !headers.isEmpty())
        item.headers_ = std::make_unique<MediaHeaders>(std::move(headers));
    item.archiveDays_ = archiveDaysFromJson(fArchive);
    // The cast loses nothing: the reader's largest result is 9999, and 16 bits hold up to 65535.
    item.channelNumber_ = static_cast<std::uint16_t>(channelNumberFromJson(fChannel));
    return item;
}

MediaItem mediaItemFromJson(json::Element value) {
    return MediaItemJson::read(value);
}

MediaHeaders readStoredHeaders(const std::optional<json::Element>& value) {
    MediaHeaders out;
    json::Object obj;
    if (!value || value->get(obj) != simdjson::SUCCESS) return out;
    for (auto [key, v] : obj) {
        if (!v.is_string()) continue;
        // Names are compared in canonical form, so two spellings of one header fall together.
        const auto name = canonicalMediaHeaderName(json::toQString(key));
        if (!name) continue;
        const QString text = json::toQString(std::string_view(v));
        if (!isValidMediaHeaderValue(text)) continue;
        // A repeated name keeps its first position but takes the last valid value: for accepted
        // names A and B, the members A=1, B=2, A=3 give A=3, B=2.
        bool replaced = false;
        for (auto& entry : out) {
            if (entry.first == *name) {
                entry.second = text;
                replaced = true;
                break;
            }
        }
        if (!replaced) out.append({*name, text});
    }
    return out;
}

namespace {
// Narrower than QChar::isDigit, which also accepts the digits of other scripts. Signs, points and
// inner spaces fail too, and so does an empty text.
bool isAsciiDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}
}  // namespace

int channelNumberFromJson(const std::optional<json::Element>& value) {
    if (!value) return 0;
    std::optional<std::int64_t> n;
    if (value->is_string()) {
        // The text " 12 " is trimmed and gives 12, while "+12" and "12.0" fail the digit test and
        // end as 0.
        const QString t = json::toQString(std::string_view(*value)).trimmed();
        if (isAsciiDigits(t)) n = parseIntText(t);
    } else {
        n = json::wholeNumber(value);
    }
    // Out of range means no number, not the nearest bound: 10000 gives 0, not 9999.
    if (n && *n >= 1 && *n <= 9999) return static_cast<int>(*n);
    return 0;
}

int archiveDaysFromJson(const std::optional<json::Element>& value) {
    if (!value) return 0;
    std::optional<std::int64_t> n;
    // Only numbers and strings reach intValue; booleans, null, arrays and objects leave `n` empty
    // and give 0.
    switch (value->type()) {
        case simdjson::dom::element_type::INT64:
        case simdjson::dom::element_type::UINT64:
        case simdjson::dom::element_type::DOUBLE:
        case simdjson::dom::element_type::STRING: n = json::intValue(value); break;
        default: break;
    }
    // The comparisons are made in 64 bits, before narrowing: 3000000000 ends as 2147483647 and
    // does not wrap to a negative int.
    if (!n || *n <= 0) return 0;
    // Kept as given; the int range is the only bound (callers clamp their date arithmetic).
    return *n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(*n);
}

}  // namespace oxlen
