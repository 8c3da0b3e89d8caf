/*
 * Turns finished and pending downloads into JSON and back. Writing goes through a json::Writer
 * into a byte buffer; reading starts at a parsed element, checks the item object and the owner,
 * then builds the item. The store hands out QJsonObject, so the outermost functions bridge the two
 * JSON libraries by printing compact text and parsing it again on the other side. Both kinds of
 * entry share the item and owner helpers, so they accept the same shapes of these two fields.
 */
#include "core/services/downloads/download_record.h"

#include "core/models/media_json.h"
#include "core/util/format_error.h"
#include "core/util/iso_date.h"

#include <QJsonDocument>

#include <utility>

namespace oxlen {

namespace {

// The owner as stored: missing or null is none, a text is the id; anything else makes the entry
// unreadable (the outer optional is empty).
std::optional<std::optional<QString>> readOwner(json::Element value) {
    const auto owner = json::field(value, "profileId");
    if (json::isNull(owner)) return std::optional<QString>();
    // A "profileId" of 7 ends here and rejects the entry, while a missing one has already answered
    // "no owner", which is a valid result.
    if (!owner->is_string()) return std::nullopt;
    return std::optional<QString>(json::toQString(std::string_view(*owner)));
}

std::optional<json::Element> itemObject(json::Element value) {
    auto item = json::field(value, "item");
    if (!item || !item->is_object()) return std::nullopt;
    return item;
}

QByteArray compactText(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Text that does not parse gives an empty object here, not an error.
QJsonObject objectOf(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

// With no owner the key is left out, which readOwner reads back as none; an owner with empty text
// is still written.
void writeOwner(json::Writer& w, const std::optional<QString>& profileId) {
    if (!profileId) return;
    json::writeKey(w, "profileId");
    json::writeString(w, *profileId);
}

}  // namespace

DownloadRecord::DownloadRecord(DownloadRecordFields fields) : fields_(std::move(fields)) {}

void writeJson(json::Writer& w, const DownloadRecord& record) {
    w.StartObject();
    json::writeKey(w, "item");
    // Dereferenced without a check, which is why a record must not be built with a null item.
    writeJson(w, *record.item());
    json::writeKey(w, "filePath");
    json::writeString(w, record.filePath());
    json::writeKey(w, "createdAt");
    // Times carry milliseconds at most, so the microsecond digits never apply.
    json::writeString(w, toIsoText(record.createdAt().toLocalTime()));
    writeOwner(w, record.profileId());
    w.EndObject();
}

QByteArray DownloadRecord::toJson() const {
    json::Buffer buffer;
    json::Writer writer(buffer);
    writeJson(writer, *this);
    return json::toBytes(buffer);
}

DownloadRecord DownloadRecord::fromJson(json::Element value, const Clock& clock) {
    const auto item = itemObject(value);
    if (!item) throw FormatError(QStringLiteral("download record without an item object"));
    auto owner = readOwner(value);
    if (!owner) throw FormatError(QStringLiteral("download record with an owner that is not text"));
    const auto created = json::field(value, "createdAt");
    std::optional<QDateTime> createdAt;
    // A value that is not a string is tried by its text form; if no date comes out, the clock's
    // time is used below.
    if (!json::isNull(created)) createdAt = parseIsoDate(json::textForm(*created));
    return DownloadRecord({
        .item = makeItem(mediaItemFromJson(*item)),
        .filePath = json::textOr(json::field(value, "filePath"), {}),
        .createdAt = createdAt ? *createdAt : clock.now(),
        .profileId = std::move(*owner),
    });
}

std::optional<DownloadRecord> DownloadRecord::tryFromJson(json::Element value, const Clock& clock) {
    // The two shape checks come first, so these entries are refused without a throw; the catch
    // below is for errors from building the item.
    if (!itemObject(value) || !readOwner(value)) return std::nullopt;
    try {
        return fromJson(value, clock);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void writeJson(json::Writer& w, const PendingDownload& pending) {
    w.StartObject();
    json::writeKey(w, "item");
    writeJson(w, *pending.item);
    writeOwner(w, pending.profileId);
    w.EndObject();
}

QByteArray pendingDownloadToJson(const PendingDownload& pending) {
    json::Buffer buffer;
    json::Writer writer(buffer);
    writeJson(writer, pending);
    return json::toBytes(buffer);
}

std::optional<PendingDownload> tryParsePendingDownload(json::Element value) {
    const auto item = itemObject(value);
    if (!item) return std::nullopt;
    auto owner = readOwner(value);
    if (!owner) return std::nullopt;
    try {
        // Moves the inner optional, which may itself be empty for a download without an owner.
        return PendingDownload{makeItem(mediaItemFromJson(*item)), std::move(*owner)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<DownloadRecord> tryReadDownloadRecord(const QJsonObject& entry, const Clock& clock) {
    const QByteArray text = compactText(entry);
    // The parser owns the parsed document and the element points into it, so it must live until
    // the record has been built.
    simdjson::dom::parser parser;
    auto parsed = json::parse(parser, text);
    if (parsed.error() != simdjson::SUCCESS) return std::nullopt;
    return DownloadRecord::tryFromJson(parsed.value(), clock);
}

std::optional<PendingDownload> tryReadPendingDownload(const QJsonObject& entry) {
    const QByteArray text = compactText(entry);
    simdjson::dom::parser parser;
    auto parsed = json::parse(parser, text);
    if (parsed.error() != simdjson::SUCCESS) return std::nullopt;
    return tryParsePendingDownload(parsed.value());
}

QJsonObject toJsonObject(const DownloadRecord& record) {
    return objectOf(record.toJson());
}

QJsonObject toJsonObject(const PendingDownload& pending) {
    return objectOf(pendingDownloadToJson(pending));
}

}  // namespace oxlen
