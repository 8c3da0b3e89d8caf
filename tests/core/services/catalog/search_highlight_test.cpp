#include "core/services/catalog/search_highlight.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

// Marked runs in brackets.
QString show(const std::vector<HighlightSpan>& spans) {
    QString out;
    for (const HighlightSpan& s : spans) out += s.marked ? "[" + s.text + "]" : s.text;
    return out;
}

TEST(SearchPalette, HighlightMarksEveryOccurrenceInTheTitle) {
    const struct {
        QString text;
        QStringList tokens;
        QString shown;
    } cases[] = {
        {"Haber Spor", {}, "Haber Spor"},
        {"", {"a"}, ""},
        {"Haber Spor", {"spor"}, "Haber [Spor]"},
        {"Haber Spor", {"haber", "spor"}, "[Haber] [Spor]"},
        {"banana", {"an"}, "b[anan]a"},                // every occurrence, not overlapping
        {"aaa", {"aa"}, "[aa]a"},                      // the search goes on after a match
        {"Çağrı Şahin", {"cagri"}, "[Çağrı] Şahin"},   // accents fold onto their letters
        {"Straße", {"strasse"}, "[Straße]"},           // ß folds to two units, both from one letter
        {"Stras\u00DFe", {"ss"}, "Stra[s\u00DF]e"},    // a token across a folded pair
        {"Cafe\u0301 x", {"cafe"}, "[Cafe]\u0301 x"},  // a combining mark folds to nothing
        {"Ab\u00A0cd", {"b c"}, "A[b\u00A0c]d"},       // blank code points fold to one space
        {"😀 Show", {"show"}, "😀 [Show]"},              // code points beyond the BMP stay whole
        {"Sport", {"zz"}, "Sport"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(desktopHighlight(c.text, c.tokens)), c.shown) << c.text.toStdString();
}

TEST(SearchPalette, HighlightRichTextEscapesEveryRun) {
    const auto spans = desktopHighlight("<b>Tom & Jerry</b>", {"tom"});
    EXPECT_EQ(desktopHighlightRichText(spans, "#FF78AA"),
              "&lt;b&gt;<font color=\"#FF78AA\"><b>Tom</b></font> &amp; Jerry&lt;/b&gt;");
}

}  // namespace
