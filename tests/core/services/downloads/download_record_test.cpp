/*
 * Checks the JSON form of finished and pending downloads in both directions. Written text is
 * compared literally, then parsed and read back to the same values. Reading is lenient about the
 * path and the time, where the clock passed in supplies a missing or unusable time, but strict
 * about the item and the owner, which can make the whole entry unreadable. Finished and pending
 * entries share that strict rule, so one table drives both readers.
 */
#include "core/services/downloads/download_record.h"

#include "core/util/format_error.h"
#include "core/util/iso_date.h"

#include "support/items.h"
#include "support/json_fixture.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;
using oxlen::test::JsonDoc;

namespace {

MediaItemPtr movie() {
    return test::movie("m1", {.name = "Film", .url = "http://h/movie/u/p/1.mkv"});
}

// The odd 456 milliseconds make a lost fraction visible in the round trip.
constexpr std::int64_t kFinishedMs = 1710504123456;  // 2024-03-15T12:02:03.456Z

TEST(DownloadRecord, JsonFormKeepsKeyOrderAndLeavesOutAMissingOwner) {
    const MediaItemPtr item = movie();
    const DownloadRecord owned({.item = item,
                                .filePath = "/home/u/.cache/oxlen/downloads/Film.mkv",
                                .createdAt = QDateTime::fromMSecsSinceEpoch(kFinishedMs, Qt::UTC),
                                .profileId = "src-1"});
    const QByteArray text = owned.toJson();
    const QByteArray itemJson = item->toJson();
    // Raw text is compared because parsing would hide the key order. The check stops at the
    // opening quote of createdAt, whose value depends on the time zone of the machine.
    ASSERT_TRUE(text.startsWith("{\"item\":" + itemJson +
                                ",\"filePath\":\"/home/u/.cache/oxlen/downloads/Film.mkv\","
                                "\"createdAt\":\""))
        << text.constData();
    EXPECT_TRUE(text.endsWith("\",\"profileId\":\"src-1\"}")) << text.constData();

    // The time is local, with milliseconds and without a zone, and reads back as the same moment.
    JsonDoc doc(text);
    ASSERT_TRUE(doc.ok());
    const QString created = json::textForm(*doc["createdAt"]);
    EXPECT_TRUE(created.endsWith(".456")) << created;
    EXPECT_FALSE(created.contains(u'Z') || created.contains(u'+')) << created;
    EXPECT_EQ(parseIsoDate(created)->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(parseIsoDate(created)->toMSecsSinceEpoch(), kFinishedMs);

    // The clock stands at 1 ms, far from kFinishedMs, so a reader that fell back to it would fail
    // the time check below.
    test::ManualClock clock(1);
    const DownloadRecord back = DownloadRecord::fromJson(doc.root(), clock);
    // Reading builds a new item, so the items are compared by value and not by pointer.
    EXPECT_EQ(*back.item(), *item);
    EXPECT_EQ(back.filePath(), owned.filePath());
    EXPECT_EQ(back.createdAt().toMSecsSinceEpoch(), kFinishedMs);
    EXPECT_EQ(back.profileId(), "src-1");

    const DownloadRecord unowned(
        {.item = item, .filePath = "/f", .createdAt = QDateTime::fromMSecsSinceEpoch(kFinishedMs)});
    // Without an owner the key is left out altogether, not written as null.
    EXPECT_FALSE(unowned.toJson().contains("profileId"));
    JsonDoc unownedDoc(unowned.toJson());
    const auto again = DownloadRecord::tryFromJson(unownedDoc.root(), clock);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->profileId(), std::nullopt);
}

TEST(DownloadRecord, ReadsFieldsLeniently) {
    // This value differs from kFinishedMs, so the rows show whether the time came from the text or
    // from the clock.
    test::ManualClock clock(1700000000000);
    // 15:02:03.456+03:00 less three hours is 12:02:03.456Z, the same moment as the first row. A
    // missing or null path reads as empty, and the number 12 becomes the text "12". 30 February
    // does not exist, so it gives the clock's time instead of rolling over into March.
    const struct {
        const char* json;
        const char* filePath;
        std::int64_t createdMs;
    } cases[] = {
        {R"({"item":{},"filePath":"/a","createdAt":"2024-03-15T12:02:03.456Z"})", "/a", kFinishedMs},
        {R"({"item":{},"createdAt":"2024-03-15T15:02:03.456+03:00"})", "", kFinishedMs},
        {R"({"item":{},"filePath":null,"createdAt":"not a date"})", "", 1700000000000},
        {R"({"item":{},"filePath":12,"createdAt":null})", "12", 1700000000000},
        {R"({"item":{},"createdAt":true})", "", 1700000000000},
        {R"({"item":{},"createdAt":"2024-02-30T10:00:00"})", "", 1700000000000},
    };
    for (const auto& c : cases) {
        JsonDoc doc(c.json);
        ASSERT_TRUE(doc.ok()) << c.json;
        const auto record = DownloadRecord::tryFromJson(doc.root(), clock);
        // An empty item object is enough for a readable record; no other field here can make it
        // fail.
        ASSERT_TRUE(record) << c.json;
        EXPECT_EQ(record->filePath(), c.filePath) << c.json;
        EXPECT_EQ(record->createdAt().toMSecsSinceEpoch(), c.createdMs) << c.json;
        EXPECT_EQ(record->item()->id(), "null") << c.json;  // the item reader's own defaults
    }
}

TEST(DownloadRecord, EntriesWithoutAnItemObjectOrWithANonTextOwnerAreUnreadable) {
    test::ManualClock clock;
    // A null owner equals a missing one, but 7, true or ["s"] refuses the whole entry; unlike
    // filePath, the owner is not converted to text. The item must be an object, so a string, an
    // array and null are refused, as is an array at the top level.
    const struct {
        const char* json;
        bool readable;
        // Compared for readable rows only.
        std::optional<QString> owner;
    } cases[] = {
        {R"({"item":{"id":"a"},"profileId":"s"})", true, "s"},
        {R"({"item":{"id":"a"},"profileId":null})", true, std::nullopt},
        {R"({"item":{"id":"a"}})", true, std::nullopt},
        {R"({"item":{"id":"a"},"profileId":7})", false, std::nullopt},
        {R"({"item":{"id":"a"},"profileId":true})", false, std::nullopt},
        {R"({"item":{"id":"a"},"profileId":["s"]})", false, std::nullopt},
        {R"({"item":"a","profileId":"s"})", false, std::nullopt},
        {R"({"item":[{"id":"a"}]})", false, std::nullopt},
        {R"({"item":null})", false, std::nullopt},
        {R"({"profileId":"s"})", false, std::nullopt},
        {R"([{"item":{}}])", false, std::nullopt},
    };
    for (const auto& c : cases) {
        JsonDoc doc(c.json);
        ASSERT_TRUE(doc.ok()) << c.json;
        const auto record = DownloadRecord::tryFromJson(doc.root(), clock);
        const auto pending = tryParsePendingDownload(doc.root());
        EXPECT_EQ(record.has_value(), c.readable) << c.json;
        EXPECT_EQ(pending.has_value(), c.readable) << c.json;
        if (!c.readable) {
            // Where tryFromJson returns an empty optional, fromJson throws for the same input.
            EXPECT_THROW(DownloadRecord::fromJson(doc.root(), clock), FormatError) << c.json;
            // Refused rows hold no values, so the dereferences below must not be reached.
            continue;
        }
        EXPECT_EQ(record->profileId(), c.owner) << c.json;
        EXPECT_EQ(pending->profileId, c.owner) << c.json;
        EXPECT_EQ(pending->item->id(), "a") << c.json;
    }
}

TEST(DownloadRecord, PendingEntryRoundTrips) {
    const MediaItemPtr item = movie();
    // Runs once with an owner and once without.
    for (const std::optional<QString>& owner : {std::optional<QString>("src-2"), std::optional<QString>()}) {
        const QByteArray text = pendingDownloadToJson({item, owner});
        // The text must match to the last brace: with an owner it ends in ,"profileId":"src-2"}
        // and without one the object closes right after the item.
        EXPECT_EQ(text, "{\"item\":" + item->toJson() + (owner ? ",\"profileId\":\"src-2\"}" : "}"));
        JsonDoc doc(text);
        const auto back = tryParsePendingDownload(doc.root());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back->item, *item);
        EXPECT_EQ(back->profileId, owner);
    }
}

}  // namespace
