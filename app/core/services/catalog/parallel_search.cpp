#include "core/services/catalog/parallel_search.h"

#include "core/services/catalog/search_text.h"
#include "core/util/parallel_for.h"

#include <algorithm>
#include <vector>

namespace oxlen {

namespace {

// Whether `token` occurs in `key`: the same answer as key.indexOf(token) >= 0, found
// by a vectorised scan for its first letter, which most keys of a catalog lack or hold once or
// twice, where the general search hashes every letter.
bool occurs(QStringView key, QStringView token) {
    if (token.isEmpty()) return true;
    const qsizetype last = key.size() - token.size();
    const QChar first = token.front();
    const QStringView rest = token.mid(1);
    for (qsizetype at = 0; at <= last; ++at) {
        at = key.indexOf(first, at);
        if (at < 0 || at > last) return false;
        if (key.mid(at + 1, rest.size()) == rest) return true;
    }
    return false;
}

}  // namespace

MediaList matchingItems(const AppLocalizations& l10n, const MediaList& items, const QStringList& tokens) {
    const auto n = qsizetype(items.size());
    const qsizetype chunk = n <= kSerialSearchLimit ? std::max<qsizetype>(n, 1) : kParallelSearchChunk;
    const qsizetype chunks = (n + chunk - 1) / chunk;
    // Per chunk, in order, the places of its hits and, as -1 - place, of the items left to the
    // event loop: those without a key yet, and those whose text adds the labels of built-in names
    // (kept per language, so made again after a change of language).
    std::vector<std::vector<qsizetype>> found(static_cast<size_t>(chunks));
    parallelFor(n, chunk, [&](qsizetype begin, qsizetype end) {
        std::vector<qsizetype>& out = found[static_cast<size_t>(begin / chunk)];
        for (qsizetype i = begin; i < end; ++i) {
            // An item and its key lie apart in memory: both are asked for a few items ahead.
            if (i + 16 < end) __builtin_prefetch(items[static_cast<size_t>(i + 16)].get());
            if (i + 8 < end)
                if (const QString* ahead = items[static_cast<size_t>(i + 8)]->textCache().searchKey())
                    __builtin_prefetch(ahead->constData());
            const MediaTextCache& cache = items[static_cast<size_t>(i)]->textCache();
            const QString* key = cache.searchKey();
            if (!key || cache.hasBuiltInLabels())
                out.push_back(-1 - i);
            else if ((tokens.isEmpty() || occurs(*key, tokens.front())) && matchesSearchTokens(*key, tokens))
                out.push_back(i);
        }
    });
    MediaList hits;
    for (const std::vector<qsizetype>& places : found) {
        for (const qsizetype at : places) {
            if (at >= 0) {
                hits.push_back(items[static_cast<size_t>(at)]);
                continue;
            }
            const MediaItemPtr& item = items[static_cast<size_t>(-1 - at)];
            if (matchesSearchTokens(mediaSearchText(l10n, *item), tokens)) hits.push_back(item);
        }
    }
    return hits;
}

}  // namespace oxlen
