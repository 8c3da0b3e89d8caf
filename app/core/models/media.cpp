/*
 * Builds, reads, compares and copies catalog items whose texts sit in one UTF-8 block, with kind,
 * numbers and flags beside it. Construction and the two copy-with functions write that block
 * through MediaItemTexts; reads get a text back as a shared piece plus a rest and join them only
 * when there is a piece. A null block means that all texts are empty, and a null headers pointer
 * that there are none. Separate flags record whether a rating or parent id was given, since the
 * stored zero or empty text cannot tell.
 */
#include "core/models/media.h"

#include "core/models/media_item_texts.h"

#include <QRegularExpression>
#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace oxlen {

QString mediaKindName(MediaKind kind) {
    switch (kind) {
        case MediaKind::live: return QStringLiteral("live");
        case MediaKind::movie: return QStringLiteral("movie");
        case MediaKind::series: return QStringLiteral("series");
        case MediaKind::episode: return QStringLiteral("episode");
    }
    // Reached only by a value outside the enumerators, such as one cast from a stray number; it
    // reads as live.
    return QStringLiteral("live");
}

std::optional<MediaKind> mediaKindFromName(QStringView name) {
    for (MediaKind kind : kAllMediaKinds)
        if (name == mediaKindName(kind)) return kind;
    return std::nullopt;
}

QString toText(MediaKind kind) {
    return QStringLiteral("MediaKind.") + mediaKindName(kind);
}

MediaItem::MediaItem() = default;

// The channel number is clamped before it is narrowed: 70000 becomes 65535, where the cast alone
// would wrap to 4464, and -3 becomes 0.
MediaItem::MediaItem(const MediaItemData& d)
    : headers_(d.httpHeaders.isEmpty() ? nullptr : std::make_unique<MediaHeaders>(d.httpHeaders)),
      rating_(d.rating.value_or(0)),
      archiveDays_(d.archiveDays),
      channelNumber_(static_cast<std::uint16_t>(std::clamp(d.channelNumber, 0, 65535))),
      kind_(d.kind),
      hasRating_(d.rating.has_value()),
      hasParentId_(d.parentId.has_value()) {
    // Positions must follow the order of MediaItem::Text, because encode() and each later read go
    // by index; swapping two entries would swap those texts and could apply piece sharing to the
    // wrong one. The views borrow from `d`, which outlives the call.
    const QStringView fields[MediaItemTexts::kCount] = {
        d.id,          d.name, d.url,   d.imageUrl, d.group,
        d.description, d.year, d.genre, d.duration, d.parentId ? QStringView(*d.parentId) : QStringView(),
        d.director,    d.cast};
    texts_ = MediaItemTexts::encode(fields);
}

// Block and headers are duplicated, so the two items share no owned memory. textCache_ is not in
// the list, so the copy starts with a fresh one.
MediaItem::MediaItem(const MediaItem& o)
    : texts_(MediaItemTexts::copy(o.texts_.get())),
      headers_(o.headers_ ? std::make_unique<MediaHeaders>(*o.headers_) : nullptr),
      rating_(o.rating_),
      archiveDays_(o.archiveDays_),
      channelNumber_(o.channelNumber_),
      kind_(o.kind_),
      hasRating_(o.hasRating_),
      hasParentId_(o.hasParentId_) {}

// The source is left with null texts and headers, while its numbers and flags keep their values.
MediaItem::MediaItem(MediaItem&& o) noexcept = default;

MediaItem& MediaItem::operator=(const MediaItem& o) {
    // The full copy is made before anything here is released, so an allocation that throws leaves
    // this item as it was.
    if (this != &o) *this = MediaItem(o);
    return *this;
}

MediaItem& MediaItem::operator=(MediaItem&& o) noexcept = default;

MediaItem::~MediaItem() = default;

QString MediaItem::text(Text field) const {
    const MediaItemTexts::Parts parts = MediaItemTexts::parts(texts_.get(), field);
    if (parts.piece.isEmpty()) return parts.rest.isEmpty() ? QString() : QString::fromUtf8(parts.rest);
    // Joined first: one decode of an ordinary address is cheaper than two.
    QVarLengthArray<char, 512> joined;
    // Piece first, then rest: the block stores only what follows the shared start.
    joined.append(parts.piece.data(), parts.piece.size());
    joined.append(parts.rest.data(), parts.rest.size());
    return QString::fromUtf8(joined.constData(), joined.size());
}

bool MediaItem::textEquals(Text field, QStringView value) const {
    const MediaItemTexts::Parts parts = MediaItemTexts::parts(texts_.get(), field);
    if (parts.piece.isEmpty()) return QAnyStringView::equal(QUtf8StringView(parts.rest), value);
    QVarLengthArray<char, 512> joined;
    joined.append(parts.piece.data(), parts.piece.size());
    joined.append(parts.rest.data(), parts.rest.size());
    return QAnyStringView::equal(QUtf8StringView(joined.constData(), joined.size()), value);
}

QByteArrayView MediaItem::utf8(Text field, Utf8Scratch& scratch) const {
    const MediaItemTexts::Parts parts = MediaItemTexts::parts(texts_.get(), field);
    if (parts.piece.isEmpty()) return parts.rest;
    // Clearing overwrites the earlier join, so a view from a previous call with the same scratch
    // must no longer be used.
    scratch.clear();
    scratch.append(parts.piece.data(), parts.piece.size());
    scratch.append(parts.rest.data(), parts.rest.size());
    return QByteArrayView(scratch.constData(), scratch.size());
}

// Ids are never split into a shared piece (only addresses and groups are).
static_assert(!MediaItemTexts::hasPiece(int(MediaItem::Text::id)) &&
              !MediaItemTexts::hasPiece(int(MediaItem::Text::parentId)));

QByteArrayView MediaItem::idUtf8() const {
    return MediaItemTexts::parts(texts_.get(), Text::id).rest;
}

std::optional<QByteArrayView> MediaItem::parentIdUtf8() const {
    // A parent id that was given but is empty yields an empty view, not nullopt.
    if (!hasParentId_) return std::nullopt;
    return MediaItemTexts::parts(texts_.get(), Text::parentId).rest;
}

int MediaItem::groupKey() const {
    return MediaItemTexts::wholePieceKey(texts_.get(), Text::group);
}

QString MediaItem::groupOfKey(int key) {
    // Keys are piece indexes plus one, which leaves 0 for the empty group: key 1 reads piece 0.
    return key <= 0 ? QString() : QString::fromUtf8(SharedTextPieces::piece(key - 1));
}

bool MediaItem::has(Text field) const {
    // Both parts count, since a group that is wholly shared has an empty rest.
    return !MediaItemTexts::parts(texts_.get(), field).isEmpty();
}

std::optional<double> MediaItem::rating() const {
    return hasRating_ ? std::optional<double>(rating_) : std::nullopt;
}

std::optional<QString> MediaItem::parentId() const {
    return hasParentId_ ? std::optional<QString>(text(Text::parentId)) : std::nullopt;
}

MediaHeaders MediaItem::httpHeaders() const {
    return headers_ ? *headers_ : MediaHeaders();
}

MediaItemData MediaItem::data() const {
    MediaItemData d;
    d.id = id();
    d.name = name();
    d.kind = kind_;
    d.url = url();
    d.imageUrl = imageUrl();
    d.group = group();
    d.description = description();
    d.year = year();
    d.genre = genre();
    d.duration = duration();
    d.rating = rating();
    d.parentId = parentId();
    d.httpHeaders = httpHeaders();
    d.archiveDays = archiveDays_;
    d.channelNumber = channelNumber_;
    d.director = director();
    d.cast = cast();
    return d;
}

bool operator==(const MediaItem& a, const MediaItem& b) {
    if (a.kind_ != b.kind_ || a.archiveDays_ != b.archiveDays_ || a.channelNumber_ != b.channelNumber_ ||
        a.hasRating_ != b.hasRating_ || a.hasParentId_ != b.hasParentId_)
        return false;
    if (a.hasRating_ && !(a.rating_ == b.rating_)) return false;
    // Presence is compared first, so both pointers are set when the lists are compared; the same
    // headers in another order count as different.
    if (bool(a.headers_) != bool(b.headers_) || (a.headers_ && *a.headers_ != *b.headers_)) return false;
    const size_t n = MediaItemTexts::size(a.texts_.get());
    // Equal sizes keep memcmp inside both blocks, and n == 0 keeps null pointers away from it.
    // Shared pieces are compared by their stored reference, not by their text.
    return n == MediaItemTexts::size(b.texts_.get()) && (n == 0 || std::memcmp(a.texts_.get(), b.texts_.get(), n) == 0);
}

bool MediaItem::isDownloadable() const {
    if (kind_ == MediaKind::live || !isPlayable()) return false;
    const QUrl uri(url(), QUrl::TolerantMode);
    if (!uri.isValid()) return false;
    const QString scheme = uri.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("oxlen-xtream") && scheme != QLatin1String("oxlen-stalker"))
        return false;
    // In this scheme the host position names the kind of entry, so it is checked in addition to
    // kind_.
    if (scheme == QLatin1String("oxlen-stalker")) {
        const QString host = uri.host();
        if (host != QLatin1String("movie") && host != QLatin1String("episode")) return false;
    }
    static const QRegularExpression manifest(QStringLiteral(R"(\.(m3u8?|mpd)(?:$|[?#]))"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Only the path is tested, so a query that mentions a playlist does not matter: "/a.M3U8" is
    // refused, "/a.mp4?x=.m3u8" is accepted.
    return !manifest.match(uri.path(QUrl::FullyEncoded)).hasMatch();
}

MediaItem MediaItem::copyWith(const MediaItemChanges& c) const {
    // Only the texts that change are encoded again; the others are copied as stored.
    std::optional<QStringView> changes[MediaItemTexts::kCount];
    bool anyText = false;
    const auto take = [&](Text field, const std::optional<QString>& value) {
        // An absent value keeps the stored text, while a given empty string clears it. The views
        // point into `c`, so they must be used before this function returns.
        if (!value) return;
        changes[int(field)] = QStringView(*value);
        anyText = true;
    };
    take(Text::id, c.id);
    take(Text::url, c.url);
    take(Text::imageUrl, c.imageUrl);
    take(Text::group, c.group);
    take(Text::description, c.description);
    take(Text::year, c.year);
    take(Text::genre, c.genre);
    take(Text::duration, c.duration);
    take(Text::parentId, c.parentId);
    MediaItem out;
    out.texts_ = anyText ? MediaItemTexts::rebuild(texts_.get(), changes) : MediaItemTexts::copy(texts_.get());
    out.headers_ = headers_ ? std::make_unique<MediaHeaders>(*headers_) : nullptr;
    out.rating_ = c.rating ? *c.rating : rating_;
    // The flags can only be switched on here: a copy cannot lose its rating or parent id, and an
    // empty parentId still counts as given.
    out.hasRating_ = hasRating_ || c.rating.has_value();
    out.archiveDays_ = archiveDays_;
    out.channelNumber_ = channelNumber_;
    out.kind_ = c.kind ? *c.kind : kind_;
    out.hasParentId_ = hasParentId_ || c.parentId.has_value();
    return out;
}

MediaItem MediaItem::copyWithUrlUtf8(QByteArrayView url) const {
    MediaItem out;
    // The bytes go in without decoding or checking, so they must be well-formed; a shareable start
    // is still split off into a piece.
    out.texts_ = MediaItemTexts::rebuildUtf8(texts_.get(), Text::url, url);
    out.headers_ = headers_ ? std::make_unique<MediaHeaders>(*headers_) : nullptr;
    out.rating_ = rating_;
    out.hasRating_ = hasRating_;
    out.archiveDays_ = archiveDays_;
    out.channelNumber_ = channelNumber_;
    out.kind_ = kind_;
    out.hasParentId_ = hasParentId_;
    return out;
}

std::optional<QString> canonicalMediaHeaderName(QStringView name) {
    static const QString names[] = {QStringLiteral("User-Agent"), QStringLiteral("Referer"), QStringLiteral("Origin")};
    const QStringView trimmed = name.trimmed();
    for (const QString& known : names)
        if (trimmed.compare(known, Qt::CaseInsensitive) == 0) return known;
    return std::nullopt;
}

bool isValidMediaHeaderValue(QStringView value) {
    if (value.isEmpty() || value.size() > 512) return false;
    // Refusing control characters keeps out CR and LF, which would end the header line and begin
    // another; tab is refused too.
    for (QChar c : value)
        if (c.unicode() < 32 || c.unicode() == 127) return false;
    return true;
}

}  // namespace oxlen
