/*
 * Tests two second chances for a stream that fails: a ts form of a live address and an http form
 * of an https one. Free functions decide who is eligible and rewrite the address, while two small
 * state objects grant each form once and tell when it has worked. Both objects follow the same
 * cycle: an attempt begins with a flag saying whether it uses the fallback form, then come
 * failures or progress, and a restart makes the form available again.
 */
#include "core/services/playback/stream_fallbacks.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// The output setting is empty by default, which leaves the fallback open; the table sets it to ts
// for a source that already asks for that form.
PlaylistProfile profileOf(PlaylistType type, std::optional<QString> liveOutput = std::nullopt) {
    PlaylistProfile profile;
    profile.id = QStringLiteral("p1");
    profile.type = type;
    profile.liveOutput = std::move(liveOutput);
    return profile;
}

// Id and name are fixed, so only kind and address can influence the result.
MediaItem itemOf(MediaKind kind, const QString& url) {
    MediaItemData data;
    data.id = QStringLiteral("1");
    data.name = QStringLiteral("Channel");
    data.kind = kind;
    data.url = url;
    return MediaItem(data);
}

TEST(StreamFallbacks, TheTsFormIsTriedOnlyForAnXtreamLiveHlsReference) {
    struct Case {
        const char* name;
        MediaKind kind;
        const char* url;
        std::optional<PlaylistProfile> profile;
        bool eligible;
    };
    const auto xtream = profileOf(PlaylistType::xtream);
    // All conditions must hold together: a live item, an internal reference whose host is "live",
    // a path ending in .m3u8 in either case, and an xtream source not already set to ts. The last
    // row ends in .m3u8 only inside its query; its path ends in .ts, so it does not qualify.
    const Case cases[] = {
        {"live hls", MediaKind::live, "oxlen-xtream://live/7.m3u8", xtream, true},
        {"upper-case extension", MediaKind::live, "oxlen-xtream://live/7.M3U8", xtream, true},
        {"nested path", MediaKind::live, "oxlen-xtream://live/a/7.m3u8", xtream, true},
        {"already ts", MediaKind::live, "oxlen-xtream://live/7.ts", xtream, false},
        {"source set to ts", MediaKind::live, "oxlen-xtream://live/7.m3u8",
         profileOf(PlaylistType::xtream, QStringLiteral("ts")), false},
        {"a film", MediaKind::movie, "oxlen-xtream://movie/7.m3u8", xtream, false},
        {"film host on a live item", MediaKind::live, "oxlen-xtream://movie/7.m3u8", xtream, false},
        {"plain address", MediaKind::live, "http://host/live/u/p/7.m3u8", xtream, false},
        {"m3u source", MediaKind::live, "oxlen-xtream://live/7.m3u8", profileOf(PlaylistType::m3u), false},
        {"portal source", MediaKind::live, "oxlen-xtream://live/7.m3u8", profileOf(PlaylistType::stb), false},
        {"no source", MediaKind::live, "oxlen-xtream://live/7.m3u8", std::nullopt, false},
        {"query after the extension", MediaKind::live, "oxlen-xtream://live/7.ts?x=.m3u8", xtream, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(liveTsFallbackEligible(itemOf(c.kind, QString::fromUtf8(c.url)), c.profile), c.eligible) << c.name;
}

TEST(StreamFallbacks, TheHttpFormChangesOnlyTheScheme) {
    // Port, bracketed host, query and fragment must survive letter for letter. The scheme is
    // matched without regard to case but needs the "//" after it, so "https:relative" comes back
    // unchanged, as do paths, plain text and the empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"https://tv.example:8443/live/u/p/7.ts?token=a&b=c#f", "http://tv.example:8443/live/u/p/7.ts?token=a&b=c#f"},
        {"https://[::1]:9000/x", "http://[::1]:9000/x"},
        {"HTTPS://tv.example/x", "http://tv.example/x"},
        {"http://tv.example/x", "http://tv.example/x"},
        {"/home/me/film.mkv", "/home/me/film.mkv"},
        {"not a url", "not a url"},
        {"https:relative", "https:relative"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(playbackHttpUrl(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(StreamFallbacks, EachFormIsGrantedOnceUntilPlaybackStartsAfresh) {
    LiveTsFallback ts;
    PlaybackHttpFallback http;
    // A false first argument refuses the form outright. This does not use up the grant, as the
    // requests below still succeed.
    EXPECT_FALSE(ts.fallBackOnFailure(false));
    EXPECT_FALSE(http.fallBackOnFailure(false, false));

    ts.beginAttempt(false);
    ASSERT_TRUE(ts.fallBackOnFailure(true));
    // True marks the attempt as already playing the fallback form, so a failure now has no further
    // ts form to offer.
    ts.beginAttempt(true);
    EXPECT_FALSE(ts.fallBackOnFailure(true)) << "the attempt already plays the ts form";
    // The two chances are independent: having used the ts form does not use up the http one. The
    // second argument passes on whether the attempt has played.
    ASSERT_TRUE(http.fallBackOnFailure(true, ts.progressed()));
    http.beginAttempt(true);
    EXPECT_FALSE(http.fallBackOnFailure(true, false));
    // Back on the plain forms the requests are still refused, so it is the remembered grant that
    // blocks them and not the form in use.
    ts.beginAttempt(false);
    http.beginAttempt(false);
    EXPECT_FALSE(ts.fallBackOnFailure(true)) << "tried";
    EXPECT_FALSE(http.fallBackOnFailure(true, false)) << "tried";

    // The restart clears both grants, which leaves progress as the only reason for the refusals
    // below.
    ts.restart();
    http.restart();
    ts.beginAttempt(false);
    // Five positions make four steps of 0.25 s, exactly one second, and that already counts as
    // having played.
    for (auto p = 0us; p <= 1000000us; p += 250000us) ts.position(p);
    ASSERT_TRUE(ts.progressed());
    EXPECT_FALSE(ts.fallBackOnFailure(true)) << "the attempt has played";
    EXPECT_FALSE(http.fallBackOnFailure(true, ts.progressed())) << "the attempt has played";
}

TEST(StreamFallbacks, TheWorkingFormIsToldOnceAfterASecondOfRealPlay) {
    LiveTsFallback ts;
    ts.beginAttempt(true);
    int told = 0;
    // A jump of a seek and a step back count nothing; small steps add up.
    for (const auto p : {0us, 5000000us, 4000000us, 4300000us, 4600000us, 4900000us}) told += ts.position(p) ? 1 : 0;
    EXPECT_EQ(told, 0);
    // The three small steps before this gave 0.9 s; this one adds the missing 0.1 s and tells
    // once. The half second after it must stay silent.
    told += ts.position(5000000us) ? 1 : 0;
    told += ts.position(5500000us) ? 1 : 0;
    EXPECT_EQ(told, 1);

    ts.beginAttempt(false);
    // Three seconds of real play in a plain attempt: the form told about is the fallback, so there
    // is nothing to tell.
    for (auto p = 0us; p <= 3000000us; p += 500000us) told += ts.position(p) ? 1 : 0;
    EXPECT_EQ(told, 1) << "a plain attempt tells nothing";

    PlaybackHttpFallback http;
    http.beginAttempt(true);
    // The http object does not measure positions; it is handed the verdict. A false one leaves the
    // single report unspent for the first true.
    EXPECT_FALSE(http.played(false));
    EXPECT_TRUE(http.played(true));
    EXPECT_FALSE(http.played(true));
    http.beginAttempt(false);
    EXPECT_FALSE(http.played(true));
}

}  // namespace
}  // namespace oxlen
