#include "core/services/catalog/sort_text.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

QString u16(std::u16string_view text) {
    // Not QString::fromUtf16, which drops a leading U+FEFF.
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

TEST(SortKeyOf, TurkishAlphabetOrder) {
    // Each row is in ascending order.
    const std::vector<std::vector<std::u16string_view>> rows = {
        {u"Cem", u"Çay", u"Dil"},
        {u"Gül", u"Ğ", u"Hür"},
        {u"ılık", u"iç"},
        {u"Ok", u"Öz", u"Pul"},
        {u"Su", u"Şu", u"Tuz"},
        {u"Us", u"Üç", u"Vay"},
        {u"a", u"b", u"c", u"ç", u"d", u"e", u"f", u"g", u"ğ", u"h", u"ı", u"i", u"j", u"k", u"l", u"m",
         u"n", u"o", u"ö", u"p", u"q", u"r", u"s", u"ş", u"t", u"u", u"ü", u"v", u"w", u"x", u"y", u"z"},
        // Space, digits and punctuation below "a" come first; non-Latin letters after "z".
        {u"a b", u"a-", u"a1", u"ab", u"aß", u"az", u"aα"},
        {u"1", u"Ali", u"İlker", u"Zeki", u"Ωmega"},
    };
    for (const auto& row : rows)
        for (std::size_t i = 0; i + 1 < row.size(); ++i)
            EXPECT_LT(sortKeyOf(u16(row[i])), sortKeyOf(u16(row[i + 1])))
                << QString(u16(row[i])).toStdString() << " < " << QString(u16(row[i + 1])).toStdString();
}

TEST(SortKeyOf, EqualKeys) {
    const struct {
        std::u16string_view a;
        std::u16string_view b;
    } cases[] = {
        {u"I", u"ı"},  // capital I is dotless
        {u"İ", u"i"},
        {u"ISPARTA", u"ısparta"},
        {u"c\u0327", u"ç"},  // combining marks compose into the Turkish letters
        {u"S\u0327ule", u"şule"},
        {u"g\u0306", u"ğ"},
        {u"o\u0308", u"ö"},
        {u"U\u0308", u"ü"},
        {u"I\u0307", u"i"},
        {u"e\u0301", u"e"},  // other marks change nothing
        {u"é", u"e"},        // other accents fold
        {u"ß", u"ss"},
        {u"ß\u0327", u"ss"},        // a mark after a two-unit letter is dropped
        {u"\u0327c", u"c"},         // and one with nothing before it
        {u"a \u0327c", u"a c"},     // and one after white space
        {u"  ab \t", u"ab"},        // leading and trailing white space stays out
        {u"a \t\u00A0 b", u"a b"},  // an inner run counts as one space
        {u"\uFFFA", u"\uFFFF"},     // the top of the table is capped
    };
    for (const auto& c : cases) EXPECT_EQ(sortKeyOf(u16(c.a)), sortKeyOf(u16(c.b))) << QString(u16(c.a)).toStdString();
    EXPECT_EQ(sortKeyOf(""), "");
    EXPECT_EQ(sortKeyOf(" \t "), "");
}

TEST(SortTexts, OrdersByKeyThenRawText) {
    EXPECT_EQ(sortTexts({"abc", "Abc"}), QStringList({"Abc", "abc"}));
    EXPECT_EQ(
        sortTexts({u16(u"Şehir"), "Spor", u16(u"Çocuk"), "Zeka", u16(u"İzmir"), "Islak", "Haber", "1. Lig", "Cinema"}),
        QStringList(
            {"1. Lig", "Cinema", u16(u"Çocuk"), "Haber", "Islak", u16(u"İzmir"), "Spor", u16(u"Şehir"), "Zeka"}));
    EXPECT_TRUE(sortTexts({}).isEmpty());
}

}  // namespace
