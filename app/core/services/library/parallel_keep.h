#pragma once

// Filtering a whole catalog list on the worker pool: reading hundreds of thousands of items is
// bound by memory, which all cores fetch faster than one.

#include "core/models/media.h"
#include "core/util/parallel_for.h"

#include <cstdint>
#include <vector>

namespace oxlen {

inline constexpr qsizetype kCatalogChunk = 8192;

// The items of `list` at the indexes i where test(i) is true, in list order, with room for
// `room` more. `makeTest()` gives each chunk a test of its own (tests may keep state); when
// `answers` is given it receives test(i) per index.
template <class MakeTest>
MediaList keepInParallel(const MediaList& list, MakeTest makeTest, std::size_t room = 0,
                         std::vector<std::uint8_t>* answers = nullptr) {
    const qsizetype n = qsizetype(list.size());
    std::vector<std::uint8_t> own;
    std::vector<std::uint8_t>& kept = answers ? *answers : own;
    kept.assign(list.size(), 0);
    std::vector<std::size_t> counts(std::size_t(std::max<qsizetype>(1, (n + kCatalogChunk - 1) / kCatalogChunk)));
    parallelFor(n, kCatalogChunk, [&](qsizetype begin, qsizetype end) {
        auto test = makeTest();
        std::size_t count = 0;
        for (qsizetype i = begin; i < end; ++i) {
            const bool k = test(std::size_t(i));
            kept[std::size_t(i)] = k;
            count += k;
        }
        counts[std::size_t(begin / kCatalogChunk)] = count;
    });
    std::vector<std::size_t> starts(counts.size());
    std::size_t total = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        starts[c] = total;
        total += counts[c];
    }
    MediaList result;
    result.reserve(total + room);
    result.resize(total);
    parallelFor(n, kCatalogChunk, [&](qsizetype begin, qsizetype end) {
        std::size_t at = starts[std::size_t(begin / kCatalogChunk)];
        for (qsizetype i = begin; i < end; ++i)
            if (kept[std::size_t(i)]) result[at++] = list[std::size_t(i)];
    });
    return result;
}

}  // namespace oxlen
