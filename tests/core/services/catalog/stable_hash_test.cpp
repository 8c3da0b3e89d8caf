#include "core/services/catalog/stable_hash.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

TEST(StableHash, Vectors) {
    EXPECT_EQ(stableHash64(u""), "cbf29ce484222325");
    EXPECT_EQ(stableHash64(u"abc"), "e71fa2190541574b");
    EXPECT_EQ(legacySignedStableHash64(u"abc"), "-18e05de6fabea8b5");
    EXPECT_EQ(legacyStringHash(u""), 1);
    EXPECT_EQ(legacyStringHash(u"abc"), 756227931);
}

TEST(StableHash, HashesUtf8BytesAndUnpairedSurrogatesAsReplacement) {
    // "ğ" is C4 9F in UTF-8: compare with a hand-rolled FNV-1a over those bytes.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char b : {0xC4, 0x9F}) {
        h ^= b;
        h *= 0x100000001b3ULL;
    }
    EXPECT_EQ(stableHash64Value(u"ğ"), h);
    const QString lone(QChar(0xD800));
    EXPECT_EQ(stableHash64(lone), stableHash64(QString(QChar(0xFFFD))));
    const QString loneLow(QChar(0xDC00));
    EXPECT_EQ(stableHash64(loneLow), stableHash64(QString(QChar(0xFFFD))));
    // A surrogate pair is one four-byte character.
    EXPECT_EQ(stableHash64(QString::fromUtf8("😀")), stableHash64(QString::fromUcs4(U"\U0001F600", 1)));
    EXPECT_NE(stableHash64(QString::fromUtf8("😀")), stableHash64(QString(2, QChar(0xFFFD))));
}

TEST(StableHash, SignedFormAgreesWhenTheTopBitIsClear) {
    int positive = 0, negative = 0;
    for (int i = 0; i < 500; ++i) {
        const QString text = QString::number(i) + QStringLiteral("-x");
        const QString plain = stableHash64(text);
        const QString signedForm = legacySignedStableHash64(text);
        if ((stableHash64Value(text) >> 63) == 0) {
            ++positive;
            EXPECT_EQ(signedForm, plain);
        } else {
            ++negative;
            EXPECT_TRUE(signedForm.contains(u'-')) << signedForm.toStdString();
            EXPECT_GE(signedForm.size(), 16);
            // Padding zeros stand before the sign.
            const qsizetype minus = signedForm.indexOf(u'-');
            for (qsizetype k = 0; k < minus; ++k) EXPECT_EQ(signedForm[k], u'0');
            bool ok = false;
            const qulonglong magnitude = signedForm.mid(minus + 1).toULongLong(&ok, 16);
            ASSERT_TRUE(ok);
            EXPECT_EQ(~stableHash64Value(text) + 1, magnitude);
        }
    }
    EXPECT_GT(positive, 0);
    EXPECT_GT(negative, 0);
}

TEST(StableHash, LegacyStringHashCountsUtf16CodeUnits) {
    const QString astral = QString::fromUcs4(U"\U0001F600", 1);
    ASSERT_EQ(astral.size(), 2);
    const QString units = QString(astral[0]) + astral[1];
    EXPECT_EQ(legacyStringHash(astral), legacyStringHash(units));
    for (const char* s : {"a", "kanal", "Şehir TV", "x/y?z"}) {
        const int h = legacyStringHash(QString::fromUtf8(s));
        EXPECT_GE(h, 1);
        EXPECT_LE(h, 0x3fffffff);
    }
}

}  // namespace
