#include "core/services/m3u/m3u_kind.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

struct KindCase {
    const char* group;
    const char* name;
    const char* type;
    const char* url;
    MediaKind withType;  // inferKindWithType
    MediaKind plain;     // inferMediaKind with the same type
};

TEST(M3uKind, Table) {
    using K = MediaKind;
    const KindCase cases[] = {
        // The URL's path segments decide first.
        {"Filmler", "Film", "", "http://h/live/u/p/1.mp4", K::live, K::live},
        {"", "Film", "", "http://h/movie/u/p/1.mkv", K::movie, K::movie},
        {"", "Film", "", "http://h/movies/u/p/1.ts", K::live, K::live},
        {"", "Show S01E02", "", "http://h/series/u/p/1.mkv", K::episode, K::episode},
        {"", "Show", "", "http://h/SERIES/u/p/1.mkv", K::series, K::series},
        {"", "Show", "", "http://h/series/u/p/1", K::live, K::live},
        // Without a video extension everything is live, whatever the group says.
        {"Yerli Diziler", "Show", "", "http://h/x/1.ts", K::live, K::live},
        // Video files: the group words, then the episode marker.
        {"Yerli Dizi", "Show", "", "http://h/x/1.mkv", K::series, K::series},
        {"Yerli Dizi", "Show S01E02", "", "http://h/x/1.mkv", K::episode, K::episode},
        {"Aksiyon", "Show S01E02", "", "http://h/x/1.mkv", K::movie, K::movie},
        {"", "Film", "", "http://h/x/1.mp4", K::movie, K::movie},
        {"", "Show 1x05", "", "http://h/x/1.mp4", K::episode, K::episode},
        {"", "Show1x05", "", "http://h/x/1.mp4", K::movie, K::movie},
        {"", "Show s1 e5", "", "http://h/x/1.mp4", K::episode, K::episode},
        {"", "Show S123E1", "", "http://h/x/1.mp4", K::movie, K::movie},
        {"", "Show.S01E1234", "", "http://h/x/1.mp4", K::movie, K::movie},
        {"", "Show_S01E123-x", "", "http://h/x/1.mp4", K::episode, K::episode},
        {"", "Show", "", "http://h/x/1.MKV?token=1", K::movie, K::movie},
        {"", "Show", "", "http://h/x/1.mkv#t", K::movie, K::movie},
        {"", "Show", "", "http://h/x/1.mkv.gz", K::live, K::live},
        // Turkish letters fold, also in upper case.
        {"YERLİ DİZİLER", "Show", "", "http://h/x/1.mkv", K::series, K::series},
        {"Savaş", "Show S01E01", "", "http://h/x/1.mkv", K::movie, K::movie},
        {"", "Show", "VOD", "http://h/x/1.mkv", K::movie, K::movie},
        // Type hints.
        {"", "Show - Bölüm 3", "series", "http://h/x/1.ts", K::episode, K::live},
        {"", "Show", " Series ", "http://h/x/1.mkv", K::series, K::series},
        {"", "Show: ep", "series", "http://h/x/1.mkv", K::episode, K::series},
        {"", "Show", "episode", "http://h/live/1.ts", K::episode, K::live},
        // A series group with an episode word.
        {"Season Pack", "Show - Episode 4", "", "http://h/x/1.ts", K::episode, K::live},
        {"Season Pack", "Show episode4", "", "http://h/x/1.mkv", K::episode, K::series},
        {"Season Pack", "Showepisode4", "", "http://h/x/1.mkv", K::series, K::series},
        // The "|" header options are no part of the address.
        {"", "Film", "", "http://h.example/v/film.mp4|User-Agent=VLC", K::movie, K::movie},
        {"", "Show", "", "http://h/series/u/p/7.mkv|Referer=http://r.example/live/", K::series, K::series},
        {"", "Show S01E02", "", "http://h/series/u/p/7.mkv|Referer=http://r.example/", K::episode, K::episode},
        {"", "Film", "", "http://h/x/1.ts|User-Agent=a.mp4", K::live, K::live},
    };
    for (const KindCase& c : cases) {
        const QString group = QString::fromUtf8(c.group);
        const QString name = QString::fromUtf8(c.name);
        const QString type = QString::fromUtf8(c.type);
        const QString url = QString::fromUtf8(c.url);
        EXPECT_EQ(inferKindWithType(group, name, type, url), c.withType)
            << c.group << " | " << c.name << " | " << c.url;
        EXPECT_EQ(inferMediaKind(group, name, url, type), c.plain) << c.group << " | " << c.name << " | " << c.url;
        M3uKindCache cache;
        EXPECT_EQ(cache.inferKindWithType(group, name, type, url), c.withType) << c.name;
    }
}

TEST(M3uKind, EpisodeMarkersAndWords) {
    struct {
        const char* text;
        bool marker;
        bool word;
    } cases[] = {
        {"S01E02", true, false},    {"s1 e5", true, false},      {"x S01\tE02 y", true, false},
        {"1x05", true, false},      {"a-12x123-b", true, false}, {"123x05", false, false},
        {"s01e02x", false, false},  {"- bölüm 3", false, true},  {"dizi.bolum 12", false, true},
        {"yeni ep 7", false, true}, {"a: episode", false, true}, {"a_ep:", false, true},
        {"aep 3", false, false},    {"-episodes", false, false}, {"- BÖLÜM 3", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasEpisodeMarker(QString::fromUtf8(c.text)), c.marker) << c.text;
        EXPECT_EQ(hasEpisodeWord(QString::fromUtf8(c.text)), c.word) << c.text;
    }
}

TEST(M3uKind, Folding) {
    EXPECT_EQ(foldForKind(QString::fromUtf8("IŞIK Gölge ÇAĞ ünlü")), "isik golge cag unlu");
    EXPECT_EQ(foldForKind(QString::fromUtf8("DİZİ")), "dizi");
    EXPECT_EQ(foldForKind(QString::fromUtf8("ıi̇")), "ii");
}

}  // namespace
