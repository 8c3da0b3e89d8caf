/*
 * Cleans labels for display and finds a quality tag in channel names. The label is cut by moving
 * two indexes inwards over its code points until each meets something that is not decoration, so
 * decoration between words stays. The quality search works on the name it is given and does no
 * stripping itself.
 */
#include "core/services/tv/tv_labels.h"

#include <QRegularExpression>

#include <array>
#include <vector>

namespace oxlen {

namespace {
bool isSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0xFEFF;
}

// White space counts as decoration, so mixed runs such as "## | " go in one sweep.
bool isDecoration(char32_t c) {
    if (c >= 0x2500 && c <= 0x25FF) return true;
    if (c == 0x2605 || c == 0x2606) return true;
    switch (c) {
        case U'-':
        case U'=':
        case U'_':
        case U'*':
        case U'~':
        case U'#':
        case U'|':
        case U'\u2022':
        case U'\u00B7':
        case U':':
        case U'>':
        case U'<': return true;
        default: return isSpace(c);
    }
}

bool isVariationSelector(char32_t c) {
    return c == 0xFE0E || c == 0xFE0F;
}
}  // namespace

QString tvDisplayLabel(const QString& label) {
    // Code points rather than UTF-16 units, so a cut cannot split a surrogate pair.
    const std::vector<char32_t> cps = [&] {
        std::vector<char32_t> out;
        out.reserve(size_t(label.size()));
        for (char32_t c : label.toUcs4()) out.push_back(c);
        return out;
    }();
    size_t begin = 0;
    bool afterDecoration = false;
    while (begin < cps.size()) {
        if (isDecoration(cps[begin])) {
            // A variation selector is dropped only directly after a decoration character, whose
            // look it modifies. Clearing the flag afterwards means a second selector in a row ends
            // the run.
            afterDecoration = true;
        } else if (afterDecoration && isVariationSelector(cps[begin])) {
            afterDecoration = false;
        } else {
            break;
        }
        ++begin;
    }
    size_t end = cps.size();
    while (end > begin) {
        if (isDecoration(cps[end - 1])) {
            --end;
        } else if (isVariationSelector(cps[end - 1]) && end - 1 > begin && isDecoration(cps[end - 2])) {
            // Seen from the end, the selector comes before its character, so both go together. A
            // selector that follows ordinary text stays with that text.
            end -= 2;
        } else {
            break;
        }
    }
    // Nothing but decoration was found, so the label is kept rather than shown as empty. Otherwise
    // "## HD ##" ends with begin 3 and end 5, which gives "HD".
    if (begin >= end) return label.trimmed();
    if (begin == 0 && end == cps.size()) return label;
    return QString::fromUcs4(cps.data() + begin, qsizetype(end - begin));
}

std::optional<QString> desktopChannelQuality(const QString& name) {
    static const std::array<QString, 5> tokens = {QStringLiteral("4K"), QStringLiteral("UHD"), QStringLiteral("FHD"),
                                                  QStringLiteral("HD"), QStringLiteral("SD")};
    static const std::array<QRegularExpression, 5> patterns = [] {
        std::array<QRegularExpression, 5> out;
        for (size_t i = 0; i < tokens.size(); ++i)
            out[i] = QRegularExpression(
                QStringLiteral("(?<![\\p{L}\\p{N}])") + tokens[i] + QStringLiteral("(?![\\p{L}\\p{N}])"),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        return out;
    }();
    // The order of the tokens decides, not the position in the name: "News HD 4K" gives "4K".
    for (size_t i = 0; i < tokens.size(); ++i)
        if (patterns[i].match(name).hasMatch()) return tokens[i];
    return std::nullopt;
}

}  // namespace oxlen
