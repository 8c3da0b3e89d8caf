/*
 * Picks cut positions in a JSON array by text search alone, without parsing. Evenly spaced offsets
 * give the starting points, and from each one the search runs forward to the next boundary between
 * objects, so slice lengths differ.
 */
#include "core/util/json_slices.h"

#include <algorithm>

namespace oxlen::json {

namespace {

bool isJsonSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

qsizetype nextObjectEnd(QByteArrayView bytes, qsizetype from) {
    const char* s = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype i = bytes.indexOf('}', from); i >= 0 && i < n; i = bytes.indexOf('}', i + 1)) {
        qsizetype j = i + 1;
        while (j < n && isJsonSpace(s[j])) ++j;
        if (j >= n || s[j] != ',') continue;
        ++j;
        while (j < n && isJsonSpace(s[j])) ++j;
        if (j < n && s[j] == '{') return i;
    }
    return -1;
}

}  // namespace

std::optional<ArraySlices> sliceObjectArray(QByteArrayView bytes, qsizetype wanted) {
    const qsizetype size = bytes.size();
    qsizetype open = 0;
    while (open < size && isJsonSpace(bytes[open])) ++open;
    if (open >= size || bytes[open] != '[') return std::nullopt;
    ArraySlices slices;
    slices.starts.push_back(open + 1);
    for (qsizetype k = 1; k < wanted; ++k) {
        // With 1000 bytes and 4 slices the searches start at 250, 500 and 750. Taking the last
        // start when it is further on stops a long object from giving the same cut twice.
        const qsizetype cut = nextObjectEnd(bytes, std::max(size * k / wanted, slices.starts.back()));
        if (cut < 0) break;
        slices.ends.push_back(cut + 1);
        slices.starts.push_back(bytes.indexOf('{', cut + 1));
    }
    slices.ends.push_back(size);
    if (slices.size() < 2) return std::nullopt;
    return slices;
}

}  // namespace oxlen::json
