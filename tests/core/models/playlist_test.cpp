/*
 * Fixes how a playlist profile is written to JSON, read back and copied with changes, along with
 * the text forms of a few error and type values. Profiles come from sample() or from literal JSON
 * that readProfile parses. Written JSON is compared byte for byte, so key order and date format
 * count as part of the result. The copy test separates a field that is left out from one that is
 * given as absent.
 */
#include "core/models/playlist.h"
#include "core/models/playlist_json.h"
#include "core/models/saved_list.h"

#include "support/json_fixture.h"

#include <gtest/gtest.h>

using namespace oxlen;
using oxlen::test::JsonDoc;

namespace {

// A parse failure is reported with its text, but EXPECT_TRUE does not end the test, so the profile
// is still built from the root.
PlaylistProfile readProfile(const char* text) {
    JsonDoc doc(text);
    EXPECT_TRUE(doc.ok()) << text;
    return playlistProfileFromJson(doc.root());
}

// The 250 ms in updatedAt make the fraction visible in the output as ".250Z"; a whole second is
// written as ".000Z".
PlaylistProfile sample() {
    PlaylistProfile p{.id = "p1",
                      .name = "Ev",
                      .type = PlaylistType::xtream,
                      .endpoint = "http://h:8080",
                      .updatedAt = QDateTime(QDate(2024, 5, 1), QTime(12, 30, 0, 250), Qt::UTC)};
    return p;
}

// Fields that sample() leaves unset must add no keys at all, not even null ones.
TEST(PlaylistProfileJson, MinimalProfileWritesOnlyTheFiveKeys) {
    EXPECT_EQ(sample().toJson(), QByteArray(R"({"id":"p1","name":"Ev","type":"xtream","endpoint":"http://h:8080",)"
                                            R"("updatedAt":"2024-05-01T12:30:00.250Z"})"));
}

TEST(PlaylistProfileJson, FullProfileRoundTrips) {
    PlaylistProfile p = sample();
    p.expDate = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    p.isTrial = true;
    p.status = "Active";
    p.maxConnections = 2;
    // Zero is a value, not absence, so it must still be written as "activeConnections":0.
    p.activeConnections = 0;
    p.lastSyncedAt = QDateTime(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC);
    p.liveOutput = QString("ts");
    const QByteArray text = p.toJson();
    EXPECT_EQ(text, QByteArray(R"({"id":"p1","name":"Ev","type":"xtream","endpoint":"http://h:8080",)"
                               R"("updatedAt":"2024-05-01T12:30:00.250Z","expDate":"2025-01-02T03:04:05.000Z",)"
                               R"("isTrial":true,"status":"Active","maxConnections":2,"activeConnections":0,)"
                               R"("lastSyncedAt":"2024-06-01T00:00:00.000Z","liveOutput":"ts"})"));
    const PlaylistProfile back = readProfile(text.constData());
    // Writing the profile a second time compares every written field at once: one lost or changed
    // while reading would alter the text.
    EXPECT_EQ(back.toJson(), text);
    EXPECT_EQ(back.updatedAt, p.updatedAt);
}

TEST(PlaylistProfileJson, LenientReading) {
    // The JSON has no updatedAt, so reading must fill in a current time; the second taken off
    // leaves slack for the comparison.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const PlaylistProfile p = readProfile(
        R"({"type":"Stalker","isTrial":"true","liveOutput":"hls","maxConnections":"3","activeConnections":2.9,)"
        R"("expDate":"2025-02-03","lastSyncedAt":"not a date","status":null})");
    // A missing id reads as the four-letter text "null", while the null status below reads as
    // empty text.
    EXPECT_EQ(p.id, "null");
    EXPECT_EQ(p.name, "Yayın Listem");
    // "Stalker" names no known type and falls back to m3u, whereas "stb" is recognised in the last
    // check.
    EXPECT_EQ(p.type, PlaylistType::m3u);
    EXPECT_GE(p.updatedAt, before);
    // Text is not accepted as a boolean, so "true" gives false, yet the text "3" is accepted as a
    // number and 2.9 is cut to 2.
    EXPECT_FALSE(p.isTrial);
    EXPECT_FALSE(p.liveOutput.has_value());
    EXPECT_EQ(p.maxConnections, 3);
    EXPECT_EQ(p.activeConnections, 2);
    // Must hold before the dereference below; a date without a time is enough to give a value, but
    // "not a date" gives none.
    ASSERT_TRUE(p.expDate.has_value());
    EXPECT_EQ(p.expDate->date(), QDate(2025, 2, 3));
    EXPECT_FALSE(p.lastSyncedAt.has_value());
    EXPECT_EQ(p.status, "");
    EXPECT_EQ(readProfile(R"({"type":"stb"})").type, PlaylistType::stb);
}

TEST(PlaylistProfileCopyWith, NotGivenKeepsGivenAsAbsentClears) {
    PlaylistProfile p = sample();
    p.expDate = QDateTime::currentDateTime();
    p.maxConnections = 4;
    p.liveOutput = QString("ts");

    const PlaylistProfile kept = p.copyWith({.status = QString("x")});
    EXPECT_TRUE(kept.expDate.has_value());
    EXPECT_EQ(kept.maxConnections, 4);
    EXPECT_EQ(kept.name, "Ev");
    EXPECT_EQ(kept.status, "x");

    // A typed empty optional counts as given and clears the field; maxConnections is not
    // mentioned, so it stays 4.
    const PlaylistProfile cleared =
        p.copyWith({.expDate = std::optional<QDateTime>(), .liveOutput = std::optional<QString>()});
    EXPECT_FALSE(cleared.expDate.has_value());
    EXPECT_FALSE(cleared.liveOutput.has_value());
    EXPECT_EQ(cleared.maxConnections, 4);

    const PlaylistProfile set = p.copyWith({.maxConnections = std::optional<qint64>(9)});
    EXPECT_EQ(set.maxConnections, 9);
    EXPECT_EQ(set.id, "p1");
    EXPECT_EQ(set.type, PlaylistType::xtream);
}

TEST(UserListRecords, TextForms) {
    EXPECT_EQ(ExtraListException(ExtraListError::full).toText(), "ExtraListException(full)");
    EXPECT_STREQ(ExtraListException(ExtraListError::duplicateName).what(), "ExtraListException(duplicateName)");
    EXPECT_EQ(toText(ExtraListError::notFound), "ExtraListError.notFound");
    EXPECT_EQ(ExtraListRemoval{}.toText(), "ExtraListRemoval");
    EXPECT_EQ(toText(PlaylistType::stb), "PlaylistType.stb");
}

}  // namespace
