#include "core/services/xtream/xtream_catalog.h"
#include "core/services/xtream/xtream_json.h"

#include <gtest/gtest.h>

#include <functional>

using namespace oxlen;

namespace {

// Small slices, so that a test body is cut many times.
constexpr qsizetype kSlice = 24 * 1024;

// The whole document parsed at once, as the reference for the sliced parse of large bodies.
MediaList parsedWhole(const QByteArray& bytes, MediaKind kind, const XtreamCategories& categories) {
    simdjson::dom::parser parser;
    const auto root = xtream::decodeJson(parser, bytes);
    if (!root) throw SourceError::undecodableReply();
    return xtream::parseList(root, kind, categories);
}

QByteArray bigList(int count, const std::function<QByteArray(int)>& entry, const char* between = ",") {
    QByteArray out = " [";
    for (int i = 0; i < count; ++i) {
        if (i) out += between;
        out += entry(i);
    }
    out += "]\n";
    return out;
}

QByteArray plainEntry(int i) {
    return QStringLiteral(R"({"num":%1,"name":"Film %1 Işık","stream_id":%2,"stream_icon":"http://img/%1.jpg",)"
                          R"("rating":"%3.5","category_id":"%4","container_extension":"mkv","added":"1600000000"})")
        .arg(i)
        .arg(100000 + i)
        .arg(i % 10)
        .arg(i % 4)
        .toUtf8();
}

void expectSame(const MediaList& a, const MediaList& b, const char* label) {
    ASSERT_EQ(a.size(), b.size()) << label;
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i]->toJson(), b[i]->toJson()) << label << " item " << i;
}

TEST(XtreamListParse, LargeBodiesGiveWhatTheWholeDocumentGives) {
    const XtreamCategories categories{{"1", "Action"}, {"2", "2024"}, {"3", "Drama"}};
    const struct {
        const char* name;
        QByteArray body;
        bool mayFallBack = false;
    } cases[] = {
        {"plain", bigList(3000, plainEntry)},
        {"pretty-printed", bigList(3000, plainEntry, " ,\n  ")},
        // Texts and nested lists that look like element boundaries.
        {"boundaries inside texts and nested values",
         bigList(3000,
                 [](int i) {
                     QByteArray e = plainEntry(i);
                     e.chop(1);
                     if (i % 3 == 0) e += R"(,"plot":"a},{b \"},{\" c")";
                     if (i % 5 == 0) e += R"(,"backdrop_path":[{"u":"x"},{"u":"y"}])";
                     return e + "}";
                 }),
         true},
        {"elements that are not objects",
         bigList(3000, [](int i) { return i % 2 ? plainEntry(i) : QByteArray("[1,{}]"); }), true},
    };
    for (const auto& c : cases) {
        ASSERT_GT(c.body.size(), 8 * kSlice) << c.name;
        const MediaList whole = parsedWhole(c.body, MediaKind::movie, categories);
        // Where the slices parse, they give the same items; clean bodies always slice.
        if (const auto sliced = xtream::parseListInSlices(c.body, MediaKind::movie, categories, kSlice))
            expectSame(*sliced, whole, c.name);
        else
            EXPECT_TRUE(c.mayFallBack) << c.name;
        expectSame(xtream::parseListJob(c.body, categories, MediaKind::movie, kSlice), whole, c.name);
    }
}

TEST(XtreamListParse, LargeBodiesFailOrRepairAsTheWholeDocumentDoes) {
    QByteArray body = bigList(3000, plainEntry);
    ASSERT_GT(body.size(), 8 * kSlice);
    // Malformed UTF-8 late in the body: repaired, not fatal.
    QByteArray badUtf8 = body;
    badUtf8.replace(badUtf8.lastIndexOf("Film"), 4, "F\xffm ");
    const MediaList repaired = xtream::parseListJob(badUtf8, {}, MediaKind::movie, kSlice);
    ASSERT_EQ(repaired.size(), 3000u);
    EXPECT_TRUE(repaired.back()->name().contains(QChar(0xFFFD)));
    // An id beyond 64 bits reads as a real.
    QByteArray bigId = body;
    bigId.replace(bigId.lastIndexOf("\"stream_id\":") + 12, 6, "123456789012345678901234567");
    EXPECT_EQ(xtream::parseListJob(bigId, {}, MediaKind::movie, kSlice).size(), 3000u);
    // A rating beyond the range of a real: that rating is absent, every item stays.
    for (const QByteArray& huge : {QByteArray("1e400"), QByteArray("-1e400"), QByteArray(400, '7')}) {
        QByteArray hugeRating = body;
        hugeRating.replace(hugeRating.lastIndexOf("\"rating\":") + 9, 5, huge);
        const MediaList items = xtream::parseListJob(hugeRating, {}, MediaKind::movie, kSlice);
        ASSERT_EQ(items.size(), 3000u) << huge.left(8).toStdString();
        EXPECT_FALSE(items.back()->rating()) << huge.left(8).toStdString();
        EXPECT_TRUE(items.front()->rating());
    }
    // A cut document, trailing garbage, or a top-level object: the whole document's error.
    const struct {
        QByteArray body;
        SourceError error;
    } broken[] = {
        {body.left(body.size() - 3), SourceError::undecodableReply()},
        {body + "x", SourceError::undecodableReply()},
        {"{\"a\":" + body + "}", SourceError::unexpectedReply()},
    };
    for (const auto& b : broken) {
        try {
            xtream::parseListJob(b.body, {}, MediaKind::movie, kSlice);
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& e) {
            EXPECT_EQ(e, b.error);
        }
    }
}

}  // namespace
