/*
 * Both decoders work in one stateless pass, so a sequence cut off at the end counts as malformed
 * instead of waiting for more bytes.
 */
#include "core/util/utf8.h"

#include <QStringDecoder>

namespace oxlen {

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Storing the result in a QString runs the conversion; hasError() means nothing before that.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QString decodeUtf8Lenient(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

}  // namespace oxlen
