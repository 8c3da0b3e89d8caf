/*
 * Marks matches by searching a folded copy of the text and mapping each hit back to the code
 * points it came from. desktopHighlight keeps that map in `origin` and the code points' bounds in
 * `starts`, then joins neighbours with equal marks into spans. desktopHighlightRichText turns such
 * spans into markup.
 */
#include "core/services/catalog/search_highlight.h"

#include "core/services/catalog/search_text.h"

namespace oxlen {

std::vector<HighlightSpan> desktopHighlight(const QString& text, const QStringList& tokens) {
    if (tokens.isEmpty() || text.isEmpty()) return {{text, false}};

    // The folded text and, per folded unit, the index of its code point; the code points' starts.
    QString folded;
    std::vector<int> origin;
    std::vector<qsizetype> starts;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString point = text.mid(i, width);
        // Folding a blank on its own would trim it to nothing and join the words around it.
        const QString fold = point.trimmed().isEmpty() ? QStringLiteral(" ") : normalizeForSearch(point);
        folded += fold;
        // An "ß" folds to "ss", so both units point at one code point and a hit on either marks
        // it.
        origin.insert(origin.end(), size_t(fold.size()), int(starts.size()));
        starts.push_back(i);
        i += width;
    }
    starts.push_back(text.size());

    std::vector<bool> marks(starts.size() - 1, false);
    for (const QString& token : tokens) {
        // An empty token would be found again at the same place forever.
        if (token.isEmpty()) continue;
        for (qsizetype at = folded.indexOf(token); at >= 0; at = folded.indexOf(token, at + token.size()))
            for (qsizetype u = at; u < at + token.size(); ++u) marks[size_t(origin[size_t(u)])] = true;
    }

    std::vector<HighlightSpan> spans;
    size_t runStart = 0;
    for (size_t p = 1; p <= marks.size(); ++p) {
        if (p < marks.size() && marks[p] == marks[runStart]) continue;
        spans.push_back({text.mid(starts[runStart], starts[p] - starts[runStart]), bool(marks[runStart])});
        runStart = p;
    }
    return spans;
}

QString desktopHighlightRichText(const std::vector<HighlightSpan>& spans, const QString& color) {
    QString out;
    for (const HighlightSpan& span : spans) {
        const QString escaped = span.text.toHtmlEscaped();
        // Both values go in with one arg() call, so a "%1" in the title stays text.
        if (span.marked)
            out += QStringLiteral("<font color=\"%1\"><b>%2</b></font>").arg(color.toHtmlEscaped(), escaped);
        else
            out += escaped;
    }
    return out;
}

}  // namespace oxlen
