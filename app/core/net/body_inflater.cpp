/*
 * Turns compressed body bytes into plain pieces with zlib, one feed() for each chunk that arrives.
 * forEncoding() picks the decoder, and run() loops inflate() over one output buffer that serves
 * every piece. A "deflate" body may come with a zlib header or without: feed() keeps its first
 * bytes until output appears, and when the zlib reading fails before that, restartRaw() begins
 * again and the kept bytes are replayed.
 */
#include "core/net/body_inflater.h"

#include <zlib.h>

#include <utility>

namespace oxlen::net {

namespace {
// 15 window bits, +32: a gzip or a zlib header, whichever the stream has.
constexpr int kAutoHeader = 15 + 32;
// A negative window size tells zlib to expect neither header nor checksum.
constexpr int kRawDeflate = -15;
}  // namespace

std::unique_ptr<BodyInflater> BodyInflater::forEncoding(QByteArrayView contentEncoding, qsizetype maxPiece) {
    const QByteArray encoding = contentEncoding.toByteArray().trimmed().toLower();
    if (encoding == "gzip" || encoding == "x-gzip")
        return std::unique_ptr<BodyInflater>(new BodyInflater(false, maxPiece));
    if (encoding == "deflate") return std::unique_ptr<BodyInflater>(new BodyInflater(true, maxPiece));
    return nullptr;
}

BodyInflater::BodyInflater(bool deflate, qsizetype maxPiece)
    : stream_(std::make_unique<z_stream_s>()), buffer_(size_t(maxPiece)), deflate_(deflate) {
    *stream_ = {};
    inflateInit2(stream_.get(), kAutoHeader);
}

BodyInflater::~BodyInflater() {
    inflateEnd(stream_.get());
}

// Some servers send "deflate" without the zlib header that HTTP asks for.
bool BodyInflater::restartRaw() {
    // Once a piece has been handed out, a replay from the start would deliver the same bytes
    // twice.
    if (!deflate_ || raw_ || producedAny_ || head_.isEmpty()) return false;
    raw_ = true;
    inflateEnd(stream_.get());
    *stream_ = {};
    return inflateInit2(stream_.get(), kRawDeflate) == Z_OK;
}

bool BodyInflater::feed(QByteArrayView input, const std::function<bool(QByteArray)>& out) {
    if (!deflate_ || raw_ || producedAny_) return run(input, out);
    // Kept before run(), so the replay includes the very chunk that fails.
    head_.append(input);
    if (run(input, out)) {
        if (producedAny_ || head_.size() > 4096) head_ = QByteArray();
        return true;
    }
    if (!restartRaw()) return false;
    const QByteArray head = std::exchange(head_, QByteArray());
    return run(head, out);
}

bool BodyInflater::run(QByteArrayView input, const std::function<bool(QByteArray)>& out) {
    stream_->next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(input.data()));
    stream_->avail_in = uInt(input.size());
    // With a 10-byte buffer and 25 decoded bytes waiting, the passes hand out 10, 10 and 5.
    for (;;) {
        stream_->next_out = reinterpret_cast<Bytef*>(buffer_.data());
        stream_->avail_out = uInt(buffer_.size());
        const int rc = inflate(stream_.get(), Z_NO_FLUSH);
        // Z_BUF_ERROR is not among these: it only means that no progress was possible, for
        // instance when the input ended exactly at a full buffer.
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) return false;
        const qsizetype produced = qsizetype(buffer_.size()) - qsizetype(stream_->avail_out);
        if (produced > 0) {
            producedAny_ = true;
            // A stop asked for by the receiver is no broken stream, so the answer is still true.
            if (!out(QByteArray(buffer_.data(), produced))) return true;
        }
        if (rc == Z_STREAM_END) {
            if (stream_->avail_in == 0) return true;
            // Another gzip member follows.
            inflateReset(stream_.get());
            continue;
        }
        // All input taken and nothing more waiting to come out.
        if (stream_->avail_in == 0 && stream_->avail_out != 0) return true;
        if (rc == Z_BUF_ERROR) return true;
    }
}

}  // namespace oxlen::net
