#include "core/models/shared_text_pieces.h"

#include <QByteArray>
#include <QHash>

#include <array>
#include <atomic>
#include <deque>
#include <mutex>

namespace oxlen {

namespace {

struct Table {
    std::mutex mutex;
    QHash<QByteArray, int> index;   // under the mutex
    std::deque<QByteArray> pieces;  // under the mutex; elements never move
    std::array<std::atomic<const QByteArray*>, SharedTextPieces::kCapacity> slots{};
};

// Never destroyed: items that outlive static destruction may still read their pieces.
Table& table() {
    static Table* const t = new Table;
    return *t;
}

// The pieces this thread has met, so a lookup takes the lock only for a piece new to the thread.
// Keys point at the table's own bytes, which never go away.
using KnownPieces = QHash<QByteArray, int>;

}  // namespace

int SharedTextPieces::indexOf(QByteArrayView bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxPieceSize) return -1;
    thread_local KnownPieces known;
    const QByteArray key = QByteArray::fromRawData(bytes.data(), bytes.size());
    if (const auto it = known.constFind(key); it != known.constEnd()) return *it;

    Table& t = table();
    int found = -1;
    const QByteArray* stored = nullptr;
    {
        std::lock_guard lock(t.mutex);
        if (const auto it = t.index.constFind(key); it != t.index.constEnd()) {
            found = *it;
            stored = t.slots[size_t(found)].load(std::memory_order_relaxed);
        } else if (t.pieces.size() < size_t(kCapacity)) {
            found = int(t.pieces.size());
            t.pieces.emplace_back(bytes.data(), bytes.size());
            stored = &t.pieces.back();
            t.index.insert(*stored, found);
            t.slots[size_t(found)].store(stored, std::memory_order_release);
        }
    }
    if (found < 0) return -1;
    known.insert(QByteArray::fromRawData(stored->constData(), stored->size()), found);
    return found;
}

QByteArrayView SharedTextPieces::piece(int index) {
    if (index < 0 || index >= kCapacity) return {};
    const QByteArray* stored = table().slots[size_t(index)].load(std::memory_order_acquire);
    return stored ? QByteArrayView(*stored) : QByteArrayView();
}

}  // namespace oxlen
