/*
 * Checks that compressed HTTP bodies are decoded the same way however they are cut up, with no
 * output piece above the given limit. decode() makes an inflater for an encoding name, feeds it
 * slices in order and joins the pieces handed to the callback. Its input comes from the fixture
 * helpers and from rawDeflated, which covers the headerless form. The last test covers refused
 * encodings, broken data and a callback that asks to stop.
 */
#include "core/net/body_inflater.h"

#include "support/fake_http_server.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace oxlen::net;

namespace {

// Compresses in a single deflate call, which can finish because the buffer has the size
// deflateBound gives for this input.
QByteArray rawDeflated(const QByteArray& data) {
    z_stream z{};
    // Negative window bits make zlib write a bare deflate stream, without zlib header or checksum.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // The buffer is an upper bound, so it is cut to the bytes really written.
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Feeds `body` in slices of `slice` bytes; the decoded text, or nothing when the stream broke.
std::optional<QByteArray> decode(const char* encoding, const QByteArray& body, qsizetype slice, qsizetype maxPiece,
                                 qsizetype* largestPiece = nullptr) {
    // An encoding without an inflater gives the same empty result as a broken stream.
    auto inflater = BodyInflater::forEncoding(encoding, maxPiece);
    if (!inflater) return std::nullopt;
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += slice) {
        // The last slice may be shorter: 10 bytes in slices of 7 are fed as 7 and then 3.
        const bool ok =
            inflater->feed(QByteArrayView(body).sliced(at, std::min(slice, body.size() - at)), [&](QByteArray piece) {
                if (largestPiece) *largestPiece = std::max(*largestPiece, piece.size());
                out += piece;
                return true;
            });
        if (!ok) return std::nullopt;
    }
    return out;
}

TEST(BodyInflater, DecodesEveryFormInAnySlicing) {
    QByteArray text;
    for (int i = 0; text.size() < 50'000; ++i) text += "line " + QByteArray::number(i * 7919 % 1000) + "\n";
    const struct {
        const char* name;
        const char* encoding;
        QByteArray body;
    } cases[] = {
        {"gzip", "gzip", oxlen::test::gzipped(text)},
        {"x-gzip, upper case", " X-GZIP ", oxlen::test::gzipped(text)},
        {"deflate as HTTP means it (zlib)", "deflate", oxlen::test::deflated(text)},
        {"deflate without its zlib header", "deflate", rawDeflated(text)},
    };
    for (const auto& c : cases) {
        // Slices of one byte split headers and trailers across calls; the last size feeds the
        // whole body at once.
        for (const qsizetype slice : {qsizetype(1), qsizetype(7), qsizetype(4096), c.body.size()}) {
            SCOPED_TRACE(testing::Message() << c.name << " in slices of " << slice);
            qsizetype largest = 0;
            const auto decoded = decode(c.encoding, c.body, slice, 1000, &largest);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(*decoded, text);
            EXPECT_LE(largest, 1000);
        }
    }
    // Two gzip members one after the other are one body.
    EXPECT_EQ(decode("gzip", oxlen::test::gzipped("one ") + oxlen::test::gzipped("two"), 5, 64), QByteArray("one two"));
}

TEST(BodyInflater, OtherEncodingsBrokenStreamsAndAStop) {
    EXPECT_EQ(BodyInflater::forEncoding("br", 1000), nullptr);
    EXPECT_EQ(BodyInflater::forEncoding("identity", 1000), nullptr);
    EXPECT_EQ(BodyInflater::forEncoding("gzip, gzip", 1000), nullptr);
    EXPECT_FALSE(decode("gzip", QByteArray(30, 'g'), 30, 1000));
    // 'g' is 0x67. Its low four bits are 7 where a zlib header needs 8, and as raw deflate its
    // block type bits are 11, which is reserved, so both readings fail.
    EXPECT_FALSE(decode("deflate", QByteArray(30, 'g'), 30, 1000));

    // A body of 64 MiB of zeros in 64 KiB: decoding stops at the first piece when told so.
    const QByteArray bomb = oxlen::test::gzipped(QByteArray(64 << 20, '\0'));
    auto inflater = BodyInflater::forEncoding("gzip", 1 << 16);
    int pieces = 0;
    // A stop asked for by the callback is not an error: feed still returns true. Decoded in full,
    // the body would make 1024 pieces of 65,536 bytes.
    EXPECT_TRUE(inflater->feed(bomb, [&](QByteArray piece) {
        EXPECT_EQ(piece.size(), 1 << 16);
        ++pieces;
        return false;
    }));
    EXPECT_EQ(pieces, 1);
}

}  // namespace
