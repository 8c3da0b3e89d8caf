/*
 * Checks the process-wide table that gives a short text one index, and the media items whose
 * addresses and groups must read back unchanged whether or not the table could take part of them.
 * The first tests use indexOf and piece directly, alone and from parallel work. The later ones
 * build MediaItem values from MediaItemData and compare the texts and the items. The table
 * outlives a single test, so one that fills it affects whatever runs after it in the same process.
 */
#include "core/models/shared_text_pieces.h"
#include "core/models/media.h"
#include "core/util/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace oxlen;

namespace {

TEST(SharedTextPieces, OneIndexPerTextForTheWholeProcess) {
    const int a = SharedTextPieces::indexOf("http://pieces.example/");
    ASSERT_GE(a, 0);
    EXPECT_EQ(SharedTextPieces::indexOf(QByteArray("http://pieces.example/")), a);
    EXPECT_EQ(SharedTextPieces::piece(a), QByteArrayView("http://pieces.example/"));
    EXPECT_NE(SharedTextPieces::indexOf("http://other.example/"), a);
    // -1 means the text gets no index. That covers empty text and text over the length limit: 255
    // bytes are accepted, 256 are not.
    EXPECT_EQ(SharedTextPieces::indexOf(""), -1);
    EXPECT_EQ(SharedTextPieces::indexOf(QByteArray(256, 'x')), -1);
    EXPECT_GE(SharedTextPieces::indexOf(QByteArray(255, 'x')), 0);
    // Indexes outside the table, on either side, give an empty piece, so the -1 from indexOf can
    // be passed straight to piece.
    EXPECT_TRUE(SharedTextPieces::piece(-1).isEmpty());
    EXPECT_TRUE(SharedTextPieces::piece(SharedTextPieces::kCapacity).isEmpty());
}

TEST(SharedTextPieces, ThreadsAgreeOnTheIndexOfEachText) {
    constexpr int kTexts = 64;
    std::atomic<int> seen[kTexts];
    // -2 marks a text not looked up yet; -1 would not do, because indexOf can return it.
    for (auto& s : seen) s = -2;
    std::atomic<bool> disagree{false};
    // 64 * 64 = 4096 lookups over 64 texts, so each text is asked for 64 times, by ranges that may
    // run at the same time.
    parallelFor(64 * kTexts, 7, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const int t = int(i % kTexts);
            const int index = SharedTextPieces::indexOf(QByteArray("group ") + QByteArray::number(t));
            int expected = -2;
            // The first lookup of a text swaps -2 for its index. Later swaps fail and load the
            // stored index into expected, which must equal the one just received.
            if (!seen[t].compare_exchange_strong(expected, index) && expected != index) disagree = true;
        }
    });
    EXPECT_FALSE(disagree);
    // Agreement alone would also hold if every lookup gave -1; reading the piece back proves that
    // the index leads to its own text.
    for (int t = 0; t < kTexts; ++t)
        EXPECT_EQ(SharedTextPieces::piece(seen[t]), QByteArray("group ") + QByteArray::number(t));
}

// Runs in a process of its own (one test per process), so filling the table harms no other test.
TEST(SharedTextPieces, AFullTableStoresTextsWhole) {
    // Adds new texts until one is refused. The bound in the body ends the loop with a failure if
    // the table takes more than its capacity.
    for (int i = 0; SharedTextPieces::indexOf(QByteArray("http://full-") + QByteArray::number(i) + ".example/") >= 0;
         ++i)
        ASSERT_LT(i, SharedTextPieces::kCapacity);
    EXPECT_EQ(SharedTextPieces::indexOf("http://after.example/"), -1);
    const QString url = QStringLiteral("http://after.example/live/1.ts");
    // Two items built separately from equal data must compare equal even though no new piece can
    // be shared.
    const MediaItem a = MediaItemData{.id = "a", .url = url, .group = QStringLiteral("Yeni grup")};
    const MediaItem b = MediaItemData{.id = "a", .url = url, .group = QStringLiteral("Yeni grup")};
    EXPECT_EQ(a.url(), url);
    EXPECT_EQ(a.group(), QStringLiteral("Yeni grup"));
    EXPECT_EQ(a, b);
    // Pieces given before the table filled are still used.
    const MediaItem c = MediaItemData{.id = "c", .url = QStringLiteral("http://full-3.example/x")};
    EXPECT_EQ(c.url(), QStringLiteral("http://full-3.example/x"));
}

TEST(MediaItemAddresses, EveryShapeReadsBackWholeAndEqualTextsGiveEqualItems) {
    const char* urls[] = {
        "http://provider.example:8080/live/u/p/1.ts",
        "http://a.bc/",  // the address is all piece
        "http://a.b/x",  // too short to share
        "http://host.example",
        "rtmp://ünï.example/path/ğ.ts",
        "oxlen-xtream://movie/12.mkv",
        "://odd/",
        "relative/path.ts",
        "file:///home/u/film.mkv",
        "",
    };
    for (const char* u : urls) {
        const QString url = QString::fromUtf8(u);
        // The same text goes into all three fields, so the group is tried with address shapes too,
        // and empty text is tried everywhere.
        const MediaItemData d{.id = "i", .url = url, .imageUrl = url, .group = url};
        const MediaItem a = d;
        const MediaItem b = d;
        EXPECT_EQ(a.url(), url) << u;
        EXPECT_EQ(a.imageUrl(), url) << u;
        EXPECT_EQ(a.group(), url) << u;
        EXPECT_EQ(a.isPlayable(), !url.isEmpty()) << u;
        EXPECT_EQ(a, b) << u;
        EXPECT_EQ(a.data().url, url) << u;
        // Changing the id must carry the other texts over whole, however they are stored.
        const MediaItem renamed = a.copyWith({.id = QStringLiteral("other")});
        EXPECT_EQ(renamed.url(), url) << u;
        EXPECT_EQ(renamed.group(), url) << u;
    }
    // 300 characters exceed the 255-byte limit for a piece, so this group cannot be shared as one.
    const MediaItem longGroup = MediaItemData{.group = QString(300, u'g')};
    EXPECT_EQ(longGroup.group(), QString(300, u'g'));
}

}  // namespace
