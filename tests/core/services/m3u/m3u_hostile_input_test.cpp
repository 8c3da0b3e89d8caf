#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/m3u/m3u_parser.h"

#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

// Parses and checks what holds for every playlist; the code of the failure, or "" on success.
QString parseChecked(const QByteArray& bytes, qsizetype* count = nullptr) {
    try {
        const M3uPlaylist playlist = parseM3uPlaylistUtf8(bytes);
        QSet<QString> ids;
        for (const MediaItemPtr& item : playlist.items) {
            EXPECT_FALSE(item->id().isEmpty());
            EXPECT_FALSE(item->name().isEmpty());
            EXPECT_FALSE(item->group().isEmpty());
            ids.insert(item->id());
        }
        EXPECT_EQ(ids.size(), qsizetype(playlist.items.size())) << "ids are not unique";
        EXPECT_FALSE(playlist.items.empty());
        if (count) *count = qsizetype(playlist.items.size());
        return QString();
    } catch (const M3uLoadException& e) {
        return e.code();
    }
}

QByteArray repeated(const QByteArray& piece, qsizetype times) {
    QByteArray out;
    out.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i) out += piece;
    return out;
}

// Each of these once made or could make a parser quadratic, unbounded or crash; they must end
// (the test's time limit catches a hang) with the stated result.
TEST(M3uHostileInput, LargeAndRepetitiveTexts) {
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* code;  // "" for a playlist
        qsizetype items;
    };
    const Case cases[] = {
        {"one long stream line", "http://h.example/" + QByteArray(2 << 20, 'a'), "", 1},
        {"one long #EXTINF line of attribute soup",
         "#EXTINF:-1 " + repeated("a=\"b\" c='d' e=f g= =h \"' ,", 200000) + "\nhttp://h.example/x.ts\n", "", 1},
        {"unclosed quotes", "#EXTINF:-1 " + repeated("a=\"b a='c ", 300000) + ",T\nhttp://h.example/x.ts\n", "", 1},
        {"#EXTINF lines without streams", repeated("#EXTINF:-1,x\n", 1000000), "noPlayableStream", 0},
        {"repeated header options",
         "http://h.example/x.ts|" + repeated("User-Agent=a%20b&Referer=%zz&x=", 60000) + "\n", "", 1},
        {"directive names inside one line", repeated("x#EXTINF \xc2\xa0", 500000) + "\nhttp://h.example/x.ts", "", 1},
        {"lone carriage returns", repeated("#EXTINF:-1,x\rhttp://h.example/x.ts\r\r", 30000), "", 30000},
        {"slashes and dots",
         "#EXTINF:-1 tvg-id=\"" + repeated("/live/a/", 30000) + "\"," + repeated("- ep ", 30000) +
             "\nhttp://h.example/" + repeated("./", 50000) + "x.mkv\n",
         "", 1},
        {"percent escapes",
         "#EXTINF:-1 tvg-id=\"" + repeated("%25", 50000) + "\",x\nhttp://h.example/" + repeated("%zz%4", 50000) + "?" +
             repeated("password=%2a&", 30000) + "\n",
         "", 1},
        {"NUL bytes and broken UTF-8",
         repeated(QByteArray("#EXTINF:-1,\0\xff\xc3", 14) + QByteArray("\nhttp://h/\xe2\x82\0\n", 14), 20000), "",
         20000},
        {"one stream many times", repeated("#EXTINF:-1 tvg-id=\"same\",Same\nhttp://h.example/same.ts\n", 20000), "",
         20000},
    };
    for (const Case& c : cases) {
        qsizetype items = 0;
        EXPECT_EQ(parseChecked(c.bytes, &items), QString::fromUtf8(c.code)) << c.what;
        EXPECT_EQ(items, c.items) << c.what;
    }
}

// Inputs the fuzzer found or that stress the same paths, kept as regression cases.
TEST(M3uHostileInput, RegressionCorpus) {
    const QDir dir(QStringLiteral(OXLEN_TEST_DATA_DIR "/m3u/fuzz"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QString code = parseChecked(file.readAll());
        EXPECT_TRUE(code.isEmpty() || code == "noPlayableStream" || code == "playlistTooLarge") << name << ": " << code;
    }
}

}  // namespace
