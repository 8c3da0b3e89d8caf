#pragma once

// Decodes a gzip or zlib ("deflate") body as it arrives, in pieces of a bounded size: the
// caller's byte cap counts decoded bytes, and a compression bomb is never held whole.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>
#include <vector>

struct z_stream_s;

namespace oxlen::net {

class BodyInflater {
public:
    // The decoder of a content-encoding the client asks for ("gzip", "x-gzip", "deflate"); null
    // for any other, whose body then stays as it came.
    static std::unique_ptr<BodyInflater> forEncoding(QByteArrayView contentEncoding, qsizetype maxPiece);
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Decodes the next bytes of the body, handing each decoded piece (at most maxPiece bytes) to
    // `out`, which returns false to stop at once. False when the stream is broken.
    bool feed(QByteArrayView input, const std::function<bool(QByteArray)>& out);

private:
    BodyInflater(bool deflate, qsizetype maxPiece);
    bool restartRaw();
    bool run(QByteArrayView input, const std::function<bool(QByteArray)>& out);

    std::unique_ptr<z_stream_s> stream_;
    std::vector<char> buffer_;
    bool deflate_;
    bool raw_ = false;
    bool producedAny_ = false;
    // The first bytes of a "deflate" body, kept until it has shown which form it has.
    QByteArray head_;
};

}  // namespace oxlen::net
