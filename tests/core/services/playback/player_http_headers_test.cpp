/*
 * Covers the two steps that take an item's headers to the engine: overlaying them on a fixed set,
 * then turning the result into "Name: value" fields. The first step decides which value wins and
 * in what order, the second leaves out what cannot be sent as one header line.
 */
#include "core/services/playback/player_http_headers.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

const QString kStbAgent = QStringLiteral(
    "Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 rev: 250 "
    "Safari/533.3");

TEST(PlayerHttpHeaders, TheItemsHeadersOverlayTheFixedOnes) {
    struct Case {
        const char* what;
        MediaHeaders own;
        MediaHeaders expected;
    };
    // A matching name takes over the fixed entry's place, so User-Agent stays first even when the
    // item lists Referer before it. Since case matters, "user-agent" is added as a fourth entry
    // instead of replacing anything.
    const Case cases[] = {
        {"no headers: the fixed three in order",
         {},
         {{"User-Agent", "OXLEN/1.0 (IPTV client)"}, {"Accept", "*/*"}, {"Icy-MetaData", "1"}}},
        {"a user agent replaces the fixed one in its place; Referer comes after Icy-MetaData",
         {{"Referer", "http://a.example/"}, {"User-Agent", "VLC/3.0"}},
         {{"User-Agent", "VLC/3.0"}, {"Accept", "*/*"}, {"Icy-MetaData", "1"}, {"Referer", "http://a.example/"}}},
        {"a set-top-box item goes with its agent",
         {{"User-Agent", kStbAgent}},
         {{"User-Agent", kStbAgent}, {"Accept", "*/*"}, {"Icy-MetaData", "1"}}},
        {"names are compared exactly",
         {{"user-agent", "x"}},
         {{"User-Agent", "OXLEN/1.0 (IPTV client)"}, {"Accept", "*/*"}, {"Icy-MetaData", "1"}, {"user-agent", "x"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(playerHttpHeaders(c.own), c.expected) << c.what;
}

TEST(PlayerHttpHeaders, OnlySendableHeadersBecomeEngineFields) {
    // Line breaks or a NUL in a value, and a space, a colon or nothing at all as a name, drop the
    // whole entry; no attempt is made to repair it. Commas and semicolons in values pass
    // unchanged.
    const MediaHeaders headers{
        {"User-Agent", kStbAgent},
        {"Cookie", "mac=00:1A:79:00:00:01; stb_lang=en"},
        {"X-Evil", "v\r\nX-Injected: 1"},
        {"X-Lf", "a\nb"},
        {"X-Nul", QString("a") + QChar(0) + "b"},
        {"Bad Name", "x"},
        {"X:Colon", "x"},
        {"", "x"},
        {"X-List", "a, b, c"},
    };
    EXPECT_EQ(
        engineHeaderFields(headers),
        (QStringList{"User-Agent: " + kStbAgent, "Cookie: mac=00:1A:79:00:00:01; stb_lang=en", "X-List: a, b, c"}));
}

}  // namespace
}  // namespace oxlen
