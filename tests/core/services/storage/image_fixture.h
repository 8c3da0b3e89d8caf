#pragma once

// Images for the artwork cache's tests, made in memory: real encodings from Qt's writers, and
// PNGs of any size whose pixels cost one bit each (a 16384 by 1024 image is 2 MiB to decode).

#include "core/services/storage/artwork_image_check.h"
#include "support/futures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QThread>

#include <zlib.h>

#include <cstdint>

namespace oxlen::test {

inline QByteArray encodedImageHere(const char* format, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 10 % 256, y * 15 % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Waits (bounded) for a worker that uses the caller's stack and deletes it; one that never ends
// stops the test program with a message, since going on would free what it still uses.
inline void joinWorker(QThread* worker) {
    if (!worker->wait(QDeadlineTimer(test::scaled(test::kWaitLimit)))) qFatal("an image worker did not finish");
    delete worker;
}

// Encoded on a worker, where the cache decodes too: the JPEG library's thread-local state on the
// main thread trips the leak checker at exit.
inline QByteArray encodedImage(const char* format, int width = 24, int height = 16) {
    QByteArray bytes;
    QThread* worker = QThread::create([&] { bytes = encodedImageHere(format, width, height); });
    worker->start();
    joinWorker(worker);
    return bytes;
}

// The image check, on a thread of its own for the same reason.
inline bool usableOffMainThread(const QByteArray& bytes, bool decode = true, const ImageCheckLimits& limits = {}) {
    bool usable = false;
    QThread* worker = QThread::create([&] { usable = isUsableImage(bytes, decode, limits); });
    worker->start();
    joinWorker(worker);
    return usable;
}

// A 1 by 1 GIF.
inline QByteArray tinyGif() {
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                        0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                        0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                        0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

namespace detail {
inline void appendChunk(QByteArray& png, const char* type, const QByteArray& data) {
    const auto be32 = [&png](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.append(char((v >> shift) & 0xFF));
    };
    be32(std::uint32_t(data.size()));
    QByteArray typed(type, 4);
    typed += data;
    png += typed;
    be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}
}  // namespace detail

// A black 1-bit grey PNG. With `withPixels` false the image data is a token: the header tells
// the size, decoding fails.
inline QByteArray bitmapPng(std::uint32_t width, std::uint32_t height, bool withPixels = true) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.append(char((v >> shift) & 0xFF));
    header.append(char(1));  // bit depth
    header.append(char(0));  // grey
    header.append(char(0));
    header.append(char(0));
    header.append(char(0));
    detail::appendChunk(png, "IHDR", header);
    QByteArray data;
    if (withPixels) {
        const qsizetype row = 1 + qsizetype((width + 7) / 8);
        const QByteArray raw(row * qsizetype(height), '\0');  // filter 0, all black
        uLongf size = compressBound(uLong(raw.size()));
        data.resize(qsizetype(size));
        compress2(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                  uLong(raw.size()), 9);
        data.resize(qsizetype(size));
    } else {
        data = QByteArray("\x78\x9c\x03\x00", 4);
    }
    detail::appendChunk(png, "IDAT", data);
    detail::appendChunk(png, "IEND", {});
    return png;
}

}  // namespace oxlen::test
