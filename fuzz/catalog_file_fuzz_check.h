#pragma once

// The checks of the catalog file fuzz target, shared with the test that replays the inputs the
// fuzzer kept, so both hold every input to the same rules: the file read whole and in small slices,
// with and without an account to fill back, gives the same items (or is refused both ways), the
// writer hides exactly what hiding each address on its own hides, and what is written reads back
// as the items it was written from.
#include "core/models/media_json.h"
#include "core/services/storage/catalog_file.h"
#include "core/services/storage/storage_errors.h"

#include <QByteArray>

#include <algorithm>
#include <optional>

namespace oxlen {

namespace catalogfuzz {

// A password that JSON escapes and addresses write escaped.
inline const SourceCredentials& account() {
    static const SourceCredentials a{QStringLiteral("alice"), QStringLiteral("p\"@ss")};
    return a;
}

inline constexpr qsizetype kWhole = qsizetype(1) << 40;

inline std::optional<MediaList> read(const QByteArray& bytes, const SourceCredentials& credentials,
                                     qsizetype sliceBytes) {
    try {
        return catalogfile::decode(bytes, credentials, sliceBytes);
    } catch (const CatalogReadException&) {
        return std::nullopt;
    }
}

// Items compared by their stored form: equal texts may sit in differently shared pieces.
inline bool same(const MediaList& a, const MediaList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i]->toJson() != b[i]->toJson()) return false;
    return true;
}

inline bool same(const std::optional<MediaList>& a, const std::optional<MediaList>& b) {
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

// The writer's output built the slow way: every address hidden on its own, then written.
inline QByteArray hiddenByHand(const MediaList& items, const SourceCredentials& credentials) {
    json::Buffer buffer;
    json::Writer writer(buffer);
    buffer.Put('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) buffer.Put(',');
        MediaItemChanges changes;
        changes.url = catalogfile::hideAccountSegments(items[i]->url(), credentials);
        changes.imageUrl = catalogfile::hideAccountSegments(items[i]->imageUrl(), credentials);
        writer.Reset(buffer);
        writeJson(writer, items[i]->copyWith(changes));
    }
    buffer.Put(']');
    return json::toBytes(buffer);
}

}  // namespace catalogfuzz

// The first rule the input breaks, or null.
inline const char* catalogFileFuzzFailure(const QByteArray& bytes) {
    using namespace catalogfuzz;
    // About eight slices, so that even short files are cut.
    const qsizetype slice = std::max<qsizetype>(1, bytes.size() / 8);
    for (const SourceCredentials& credentials : {SourceCredentials{}, account()}) {
        const std::optional<MediaList> items = read(bytes, credentials, kWhole);
        if (!same(items, read(bytes, credentials, slice))) return "the sliced read differs from the whole read";
        if (!items) continue;

        const QByteArray written = catalogfile::encode(*items, credentials);
        if (written != hiddenByHand(*items, credentials)) return "the writer hides other than each address does";
        const std::optional<MediaList> again = read(written, credentials, kWhole);
        if (!again) return "the written file does not read";
        if (credentials.username.isEmpty()) {
            // Nothing to fill back: every text comes back as it was.
            if (!same(*items, *again)) return "the written file reads back other items";
        } else {
            // An escaped form of a secret comes back in one spelling; from then on nothing changes.
            const std::optional<MediaList> third = read(catalogfile::encode(*again, credentials), credentials, kWhole);
            if (!third || !same(*again, *third)) return "a second write with the account changes the items";
        }
    }
    return nullptr;
}

}  // namespace oxlen
