#pragma once

// Cuts a large JSON array of objects into slices that threads can parse apart. A cut is taken at a
// "}" followed, across white space, by "," and "{"; such a place may also lie inside a text or a
// nested value, so whoever parses a slice must check it and fall back to one whole parse.

#include <QByteArrayView>

#include <optional>
#include <vector>

namespace oxlen::json {

struct ArraySlices {
    // Slice k covers [starts[k], ends[k]) of the text, without the array's brackets.
    std::vector<qsizetype> starts;
    std::vector<qsizetype> ends;
    std::size_t size() const { return starts.size(); }
};

// About `wanted` slices; none when the text is no array or gives fewer than two.
std::optional<ArraySlices> sliceObjectArray(QByteArrayView bytes, qsizetype wanted);

}  // namespace oxlen::json
