// The text functions of search, sort and series keys on arbitrary UTF-16 (lone surrogates
// included): no crash, and the properties the catalog relies on.
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/catalog/search_text.h"
#include "core/services/catalog/sort_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace oxlen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t half = size / 2;
    QString text(static_cast<qsizetype>(half / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, (half / 2) * 2);
    QString other(static_cast<qsizetype>((size - half) / 2), Qt::Uninitialized);
    std::memcpy(other.data(), data + half, ((size - half) / 2) * 2);

    const QString normal = normalizeForSearch(text);
    if (normalizeForSearch(normal) != normal) std::abort();
    for (const QString& token : searchTokens(normal))
        if (token.isEmpty() || token.contains(u' ')) std::abort();
    matchesSearchTokens(normal + QChar(kSearchKeySeparator) + normalizeForSearch(other),
                        searchTokens(normalizeForSearch(other)));

    const QString a = sortKeyOf(text);
    const QString b = sortKeyOf(other);
    if (sortTexts({text, other}).size() != 2) std::abort();
    (void)(a < b);

    // Series keys hold only ASCII word characters and single inner spaces.
    const QString key = canonicalSeriesKey(m3uSeriesName(text, other));
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t c = key[i].unicode();
        const bool word = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (!word && !(c == u' ' && i > 0 && i + 1 < key.size() && key[i - 1] != u' ')) std::abort();
    }
    const QString meta = normalizeForMetadataMatching(text);
    for (QChar c : meta)
        if (c.unicode() > 0x7F) std::abort();
    return 0;
}
