/*
 * Runs a table of URLs through downloadExtensionFor and compares the lower-case extension, with
 * "mp4" as the answer when the path offers none that is usable.
 */
#include "core/services/catalog/download_extension.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

// Endings of two ("ts") to four characters ("m3u8", "webm") are taken; those of one or six
// characters, or with a hyphen, fall back. A trailing slash makes "dir.mkv" a directory, so its
// ending doesn't count.
TEST(DownloadExtension, ExtensionComesFromTheEndOfThePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://host/movie/12.MKV", "mkv"},
        {"oxlen-xtream://live/7.ts", "ts"},
        {"http://host/get.php?x=1", "mp4"},
        {"http://host/a/b", "mp4"},
        {"http://host/a.abcdef", "mp4"},
        {"::not a url", "mp4"},
        {"http://host/a.m3u8?token=1", "m3u8"},
        // The query and the fragment never give the extension; "php" in any case is none.
        {"http://host/play?file=a.mkv", "mp4"},
        {"http://host/v.avi#t=1.mkv", "avi"},
        {"http://host/api.PHP", "mp4"},
        {"http://host/a.x", "mp4"},
        {"http://host/a.webm", "webm"},
        {"http://host/a.mp-4", "mp4"},
        {"http://host/dir.mkv/", "mp4"},
        {"", "mp4"},
    };
    for (const auto& [url, extension] : cases)
        EXPECT_EQ(downloadExtensionFor(QString::fromUtf8(url)), QString::fromUtf8(extension)) << url;
}

}  // namespace
