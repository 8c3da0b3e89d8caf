#pragma once

#include <QByteArrayView>

namespace oxlen {

// Pieces of text that many items share (a server's address, a group name), kept once for the
// whole process. The table only grows, up to a fixed size: an index, once given, names the same
// bytes for good, so items can store the index instead of the bytes. Any thread may call both.
class SharedTextPieces {
public:
    static constexpr int kCapacity = 8192;
    static constexpr int kMaxPieceSize = 255;

    // The index of `bytes` (added when new), or -1 when they are empty, too long or the table is full.
    static int indexOf(QByteArrayView bytes);
    // The bytes of an index that indexOf gave; valid as long as the process runs.
    static QByteArrayView piece(int index);
};

}  // namespace oxlen
