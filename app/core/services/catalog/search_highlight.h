#pragma once

// The parts of a title that a search query matched, for drawing them marked.

#include <QString>
#include <QStringList>

#include <vector>

namespace oxlen {

struct HighlightSpan {
    QString text;
    bool marked = false;
    friend bool operator==(const HighlightSpan&, const HighlightSpan&) = default;
};

// The text cut into runs of code points that the (normalised) tokens matched and runs they did
// not. The text is folded code point by code point as the search folds it, so a match in the
// folded text marks the code points it came from; every occurrence of every token is marked.
std::vector<HighlightSpan> desktopHighlight(const QString& text, const QStringList& tokens);

// The spans as Qt's styled text: every run HTML-escaped, the marked ones bold in `color`.
QString desktopHighlightRichText(const std::vector<HighlightSpan>& spans, const QString& color);

}  // namespace oxlen
