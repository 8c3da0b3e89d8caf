#pragma once

// The compact text block of a MediaItem: how its texts are kept. Only the item's own sources
// (media.cpp, media_json.cpp) include this.

#include "core/models/media.h"
#include "core/models/shared_text_pieces.h"

#include <QByteArrayView>
#include <QStringEncoder>
#include <QStringView>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace oxlen {

class MediaItemTexts {
public:
    using Text = MediaItem::Text;
    static constexpr int kCount = int(Text::count);

    // Addresses and groups repeat across a catalog: their shared part is a SharedTextPieces index.
    static constexpr bool hasPiece(int field) {
        return field == int(Text::url) || field == int(Text::imageUrl) || field == int(Text::group);
    }

    struct Parts {
        QByteArrayView piece;  // the shared part, empty when none
        QByteArrayView rest;
        bool isEmpty() const { return piece.isEmpty() && rest.isEmpty(); }
    };

    // The texts of `fields` (null entries are empty) as one block, null when all are empty.
    static std::unique_ptr<char[]> encode(const QStringView (&fields)[kCount]) {
        qsizetype bound = 0;
        bool any = false;
        for (const QStringView f : fields) {
            bound += 3 * f.size();
            any = any || !f.isEmpty();
        }
        if (!any) return nullptr;
        Scratch scratch(bound);
        // Each text is encoded on its own: a surrogate at the end of one never pairs with the next.
        thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        Header h;
        char* p = scratch.data();
        for (int i = 0; i < kCount; ++i) {
            char* end = encoder.appendToBuffer(p, fields[i]);
            end = takePiece(i, p, end, h);
            h.len[i] = std::uint32_t(end - p);
            p = end;
        }
        return write(h, QByteArrayView(scratch.data(), p - scratch.data()));
    }

    // The same from texts that are UTF-8 already (and valid).
    static std::unique_ptr<char[]> encodeUtf8(const QByteArrayView (&fields)[kCount]) {
        qsizetype total = 0;
        for (const QByteArrayView f : fields) total += f.size();
        if (total == 0) return nullptr;
        Scratch scratch(total);
        Header h;
        char* p = scratch.data();
        for (int i = 0; i < kCount; ++i) {
            if (!fields[i].isEmpty()) std::memcpy(p, fields[i].data(), size_t(fields[i].size()));
            char* end = takePiece(i, p, p + fields[i].size(), h);
            h.len[i] = std::uint32_t(end - p);
            p = end;
        }
        return write(h, QByteArrayView(scratch.data(), p - scratch.data()));
    }

    // The block with the given texts replaced; the others are copied as they are stored.
    static std::unique_ptr<char[]> rebuild(const char* block, const std::optional<QStringView> (&changes)[kCount]) {
        if (!block) {
            QStringView fields[kCount];
            for (int i = 0; i < kCount; ++i)
                if (changes[i]) fields[i] = *changes[i];
            return encode(fields);
        }
        const Header old = read(block);
        qsizetype bound = qsizetype(old.bodySize());
        for (const auto& c : changes)
            if (c) bound += 3 * c->size();
        Scratch scratch(bound);
        thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        Header h;
        const char* from = old.body;
        char* p = scratch.data();
        for (int i = 0; i < kCount; ++i) {
            if (!changes[i]) {
                h.ref[i] = old.ref[i];
                h.len[i] = old.len[i];
                if (old.len[i] != 0) std::memcpy(p, from, old.len[i]);
                p += old.len[i];
            } else {
                char* end = encoder.appendToBuffer(p, *changes[i]);
                end = takePiece(i, p, end, h);
                h.len[i] = std::uint32_t(end - p);
                p = end;
            }
            from += old.len[i];
        }
        if (h.allEmpty()) return nullptr;
        return write(h, QByteArrayView(scratch.data(), p - scratch.data()));
    }

    // The block with one text replaced by `utf8` (well-formed already); the others are copied.
    static std::unique_ptr<char[]> rebuildUtf8(const char* block, Text field, QByteArrayView utf8) {
        if (!block) {
            QByteArrayView fields[kCount];
            fields[int(field)] = utf8;
            return encodeUtf8(fields);
        }
        const Header old = read(block);
        Scratch scratch(qsizetype(old.bodySize()) + utf8.size());
        Header h;
        const char* from = old.body;
        char* p = scratch.data();
        for (int i = 0; i < kCount; ++i) {
            if (i != int(field)) {
                h.ref[i] = old.ref[i];
                h.len[i] = old.len[i];
                if (old.len[i] != 0) std::memcpy(p, from, old.len[i]);
                p += old.len[i];
            } else {
                if (!utf8.isEmpty()) std::memcpy(p, utf8.data(), size_t(utf8.size()));
                char* end = takePiece(i, p, p + utf8.size(), h);
                h.len[i] = std::uint32_t(end - p);
                p = end;
            }
            from += old.len[i];
        }
        if (h.allEmpty()) return nullptr;
        return write(h, QByteArrayView(scratch.data(), p - scratch.data()));
    }

    static Parts parts(const char* block, Text field) {
        if (!block) return {};
        // Only the lengths up to the field are read (reads are far more frequent than writes).
        const auto* p = reinterpret_cast<const unsigned char*>(block);
        const int target = int(field);
        size_t before = 0;
        std::uint32_t ref = 0;
        std::uint32_t len = 0;
        for (int i = 0; i <= target; ++i) {
            ref = hasPiece(i) ? readLength(p) : 0;
            len = readLength(p);
            if (i < target) before += len;
        }
        for (int i = target + 1; i < kCount; ++i) {
            if (hasPiece(i)) skipLength(p);
            skipLength(p);
        }
        Parts out;
        if (ref != 0) out.piece = SharedTextPieces::piece(int(ref) - 1);
        out.rest = QByteArrayView(reinterpret_cast<const char*>(p) + before, len);
        return out;
    }

    // For a text that is all one shared piece: the piece's index + 1; 0 for an empty text; -1
    // when the text (or a part of it) is kept in the block.
    static int wholePieceKey(const char* block, Text field) {
        if (!block) return 0;
        const auto* p = reinterpret_cast<const unsigned char*>(block);
        for (int i = 0; i < int(field); ++i) {
            if (hasPiece(i)) skipLength(p);
            skipLength(p);
        }
        const std::uint32_t ref = hasPiece(int(field)) ? readLength(p) : 0;
        return readLength(p) != 0 ? -1 : int(ref);
    }

    static size_t size(const char* block) {
        if (!block) return 0;
        const Header h = read(block);
        return size_t(h.body - block) + h.bodySize();
    }

    static std::unique_ptr<char[]> copy(const char* block) {
        if (!block) return nullptr;
        const size_t n = size(block);
        auto out = std::make_unique_for_overwrite<char[]>(n);
        std::memcpy(out.get(), block, n);
        return out;
    }

private:
    // Room to encode into: the thread's own buffer for ordinary items; a buffer of its own, freed
    // right after, for a huge one (a thread keeps its buffer for good).
    class Scratch {
    public:
        explicit Scratch(qsizetype size) {
            static constexpr qsizetype kKept = 64 << 10;
            thread_local std::vector<char> kept;
            if (size <= kKept) {
                if (kept.size() < size_t(size)) kept.resize(size_t(size));
                data_ = kept.data();
            } else {
                // Room for the worst case (3 bytes per unit); only what is written is touched.
                own_ = std::make_unique_for_overwrite<char[]>(size_t(size));
                data_ = own_.get();
            }
        }
        char* data() { return data_; }

    private:
        std::unique_ptr<char[]> own_;
        char* data_ = nullptr;
    };

    // Per text, in field order: the piece reference (texts with pieces only; 0 for none, else
    // the index + 1), then the length of the rest, each in LEB128.
    struct Header {
        std::uint32_t ref[kCount] = {};
        std::uint32_t len[kCount] = {};
        const char* body = nullptr;
        size_t bodySize() const {
            size_t n = 0;
            for (std::uint32_t l : len) n += l;
            return n;
        }
        bool allEmpty() const {
            for (int i = 0; i < kCount; ++i)
                if (ref[i] != 0 || len[i] != 0) return false;
            return true;
        }
    };

    // Replaces the shared start of the text at [p, end) by its piece reference; gives the new end.
    static char* takePiece(int field, char* p, char* end, Header& h) {
        if (!hasPiece(field)) return end;
        const qsizetype shared = sharedPrefix(field, QByteArrayView(p, end - p));
        const int index = shared > 0 ? SharedTextPieces::indexOf(QByteArrayView(p, shared)) : -1;
        if (index < 0) return end;
        h.ref[field] = std::uint32_t(index) + 1;
        std::memmove(p, p + shared, size_t(end - p - shared));
        return end - shared;
    }

    // How much of a text is shared with other items: a whole short group; the "scheme://host/"
    // of an address.
    static qsizetype sharedPrefix(int field, QByteArrayView utf8) {
        if (field == int(Text::group)) return utf8.size() <= SharedTextPieces::kMaxPieceSize ? utf8.size() : 0;
        const qsizetype scheme = utf8.indexOf("://");
        if (scheme <= 0) return 0;
        const qsizetype slash = utf8.indexOf('/', scheme + 3);
        const qsizetype origin = slash < 0 ? 0 : slash + 1;
        return origin >= 12 && origin <= SharedTextPieces::kMaxPieceSize ? origin : 0;
    }

    static std::unique_ptr<char[]> write(const Header& h, QByteArrayView body) {
        unsigned char header[kCount * 10];
        int n = 0;
        const auto put = [&](std::uint32_t v) {
            while (v >= 0x80) {
                header[n++] = static_cast<unsigned char>((v & 0x7F) | 0x80);
                v >>= 7;
            }
            header[n++] = static_cast<unsigned char>(v);
        };
        for (int i = 0; i < kCount; ++i) {
            if (hasPiece(i)) put(h.ref[i]);
            put(h.len[i]);
        }
        auto block = std::make_unique_for_overwrite<char[]>(size_t(n) + size_t(body.size()));
        std::memcpy(block.get(), header, size_t(n));
        if (!body.isEmpty()) std::memcpy(block.get() + n, body.data(), size_t(body.size()));
        return block;
    }

    static std::uint32_t readLength(const unsigned char*& p) {
        if (!(*p & 0x80)) return *p++;
        std::uint32_t v = 0;
        int shift = 0;
        while (*p & 0x80) {
            v |= std::uint32_t(*p++ & 0x7F) << shift;
            shift += 7;
        }
        v |= std::uint32_t(*p++) << shift;
        return v;
    }

    static void skipLength(const unsigned char*& p) {
        while (*p++ & 0x80) {
        }
    }

    static Header read(const char* block) {
        Header h;
        const auto* p = reinterpret_cast<const unsigned char*>(block);
        for (int i = 0; i < kCount; ++i) {
            if (hasPiece(i)) h.ref[i] = readLength(p);
            h.len[i] = readLength(p);
        }
        h.body = reinterpret_cast<const char*>(p);
        return h;
    }
};

}  // namespace oxlen
