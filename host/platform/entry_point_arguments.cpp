/*
 * Turns the raw argv into a list of byte arrays that hold valid UTF-8 or nothing.
 */
#include "host/platform/entry_point_arguments.h"

#include <QStringDecoder>

#include <cstring>

namespace oxlen::host {

namespace {
constexpr qsizetype maxArgumentBytes = 32767;
}

QByteArray argumentToUtf8(const char* argument) {
    if (!argument) return {};
    const qsizetype length = qsizetype(strnlen(argument, maxArgumentBytes));
    const QByteArray bytes(argument, length);
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return {};
    return bytes;
}

QByteArrayList EntryPointArguments(int argc, char** argv) {
    QByteArrayList list;
    if (!argv) return list;
    // A rejected argument stays as an empty entry, so argv[i] is found at index i - 1.
    for (int i = 1; i < argc; ++i) list.append(argumentToUtf8(argv[i]));
    return list;
}

}  // namespace oxlen::host
