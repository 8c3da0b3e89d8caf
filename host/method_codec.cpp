/*
 * Converts method calls and replies to bytes and back through QDataStream. Each encoder and its
 * decoder must write and read the same fields in the same order, since the bytes carry no field
 * names. A leading tag tells the reply decoder which fields follow.
 */
#include "host/method_codec.h"

#include <QDataStream>
#include <QIODevice>

namespace oxlen::host {

namespace {
// Shared by both directions because the layout of a QVariant depends on the stream version; two
// sides with different values could misread each other.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;
constexpr quint8 successTag = 0;
constexpr quint8 errorTag = 1;

// The status alone catches input that is cut short, but stays Ok when bytes are left over, so the
// end is checked too.
bool wholeAndSound(const QDataStream& in) {
    return in.status() == QDataStream::Ok && in.atEnd();
}
}  // namespace

QByteArray encodeMethodCall(const QString& method, const QVariant& arguments) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << method << arguments;
    return bytes;
}

std::optional<std::pair<QString, QVariant>> decodeMethodCall(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(streamVersion);
    QString method;
    QVariant arguments;
    in >> method >> arguments;
    if (!wholeAndSound(in) || method.isEmpty()) return std::nullopt;
    return std::make_pair(method, arguments);
}

QByteArray encodeReply(const MethodReply& reply) {
    QByteArray bytes;
    // Returns before a tag is written, as a single byte would no longer read as "not implemented".
    if (reply.kind == MethodReply::Kind::notImplemented) return bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    if (reply.kind == MethodReply::Kind::success) {
        out << successTag << reply.value;
    } else {
        out << errorTag << reply.code << reply.message << reply.details;
    }
    return bytes;
}

std::optional<MethodReply> decodeReply(const QByteArray& bytes) {
    if (bytes.isEmpty()) return MethodReply::notImplemented();
    QDataStream in(bytes);
    in.setVersion(streamVersion);
    quint8 tag = 0xff;
    in >> tag;
    if (tag == successTag) {
        QVariant value;
        in >> value;
        if (!wholeAndSound(in)) return std::nullopt;
        return MethodReply::success(std::move(value));
    }
    if (tag == errorTag) {
        QString code;
        QString message;
        QVariant details;
        in >> code >> message >> details;
        // The code is required, while the message and details may be empty.
        if (!wholeAndSound(in) || code.isEmpty()) return std::nullopt;
        return MethodReply::error(std::move(code), std::move(message), std::move(details));
    }
    // Any other tag, such as 2, is refused whatever follows it.
    return std::nullopt;
}

}  // namespace oxlen::host
