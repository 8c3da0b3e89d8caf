#include "core/services/storage/artwork_image_check.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace oxlen {

namespace {

bool isJpeg(const QByteArray& bytes) {
    return bytes.size() >= 3 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8 && quint8(bytes[2]) == 0xFF;
}

// Walks the JPEG's segments, and the entropy-coded data after each start of scan, to its end
// marker. False when the bytes run out first.
bool jpegReachesEnd(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const quint8*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = 2;  // after the start-of-image marker
    while (at < size) {
        if (data[at] != 0xFF) return false;
        while (at < size && data[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) return false;
        const quint8 marker = data[at++];
        if (marker == 0xD9) return true;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
        if (at + 2 > size) return false;
        const qsizetype length = (qsizetype(data[at]) << 8) | data[at + 1];
        if (length < 2 || at + length > size) return false;
        at += length;
        if (marker != 0xDA) continue;
        // Entropy-coded data: 0xFF 0x00 is a stuffed byte and 0xFF 0xD0..0xD7 a restart; any
        // other 0xFF pair is the next marker.
        for (;;) {
            while (at < size && data[at] != 0xFF) ++at;
            if (at + 1 >= size) return false;
            const quint8 next = data[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                at += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
    return false;
}

}  // namespace

bool isUsableImage(const QByteArray& bytes, bool decode, const ImageCheckLimits& limits) {
    if (bytes.size() < 1 || bytes.size() > limits.maxBytes) return false;
    try {
        QByteArray data = bytes;  // QBuffer wants a non-const array; this shares, it does not copy
        QBuffer buffer(&data);
        if (!buffer.open(QIODevice::ReadOnly)) return false;
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.width() < 1 || size.height() < 1 || size.width() > limits.maxSide || size.height() > limits.maxSide ||
            qint64(size.width()) * size.height() > limits.maxPixels) {
            return false;
        }
        if (!decode) return true;
        if (isJpeg(bytes) && !jpegReachesEnd(bytes)) return false;
        QImage frame;
        return reader.read(&frame) && !frame.isNull();
    } catch (...) {
        return false;
    }
}

}  // namespace oxlen
