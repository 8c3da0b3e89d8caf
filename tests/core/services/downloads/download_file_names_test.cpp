/*
 * Pins down the exact file names that downloads get and which paths count as a confined file. The
 * item helper builds a film from an id, a name and a URL, and the naming tests compare the
 * resulting text literally, so a change in format shows up here. A name runs in the order source
 * prefix, id, cleaned title, extension, id suffix. The last test works on real files in a
 * temporary directory.
 */
#include "core/services/downloads/download_file_names.h"

#include "support/items.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace oxlen;

namespace {

MediaItem item(const QString& id, const QString& name, const QString& url = QStringLiteral("http://h/v/1.mkv")) {
    return MediaItem(test::itemData(id, MediaKind::movie, {.name = name, .url = url}));
}

TEST(DownloadFileNames, NamesCarryTheSourcePrefixTheCleanedNameAndTheIdSuffix) {
    // The hash is signed hex, and its minus sign counts as a character: the prefix below is the
    // first eight, "-18e05de".
    EXPECT_EQ(downloadIdHash(QStringLiteral("abc")), QStringLiteral("-18e05de6fabea8b5"));
    const MediaItem film = item(QStringLiteral("movie-123"), QStringLiteral("Film: Part 2"));
    EXPECT_EQ(downloadFileName(film, QStringLiteral("abc")),
              QStringLiteral("-18e05de_movie-123_Film_ Part 2.mkv-movie-123"));
    EXPECT_EQ(downloadFileName(film, std::nullopt), QStringLiteral("movie-123_Film_ Part 2.mkv-movie-123"));
    // An empty source id counts as none, so no prefix and no stray underscore appear.
    EXPECT_EQ(downloadFileName(film, QString()), QStringLiteral("movie-123_Film_ Part 2.mkv-movie-123"));
}

TEST(DownloadFileNames, StarsLongIdsAndLongNames) {
    const MediaItem starred = item(QStringLiteral("a*b"), QStringLiteral("X"));
    // The readable part turns the star into "_", while the suffix percent-encodes it to "%2A" so
    // that the id stays recoverable. Passing false keeps the raw star in the suffix.
    EXPECT_EQ(downloadFileName(starred, std::nullopt), QStringLiteral("a_b_X.mkv-a%2Ab"));
    EXPECT_EQ(downloadFileName(starred, std::nullopt, false), QStringLiteral("a_b_X.mkv-a*b"));

    // 90 characters is the longest id written out in the suffix; from 91 on, its hash stands in
    // after "-id-".
    const QString id90(90, QLatin1Char('i'));
    const QString id91(91, QLatin1Char('i'));
    EXPECT_TRUE(downloadFileName(item(id90, QStringLiteral("X")), std::nullopt).endsWith(QLatin1Char('-') + id90));
    EXPECT_TRUE(downloadFileName(item(id91, QStringLiteral("X")), std::nullopt)
                    .endsWith(QStringLiteral("-id-") + downloadIdHash(id91)));

    const QString name =
        downloadFileName(item(QStringLiteral("m1"), QString(300, QLatin1Char('n'))), QStringLiteral("abc"));
    EXPECT_EQ(name.size(), 120);
    // The cut takes the end of the title and ".mkv" with it, but never the id suffix.
    EXPECT_TRUE(name.endsWith(QStringLiteral("n-m1")));

    const MediaItem turkish = item(QStringLiteral("ş1"), QStringLiteral("Çay  \t saati"));
    // Runs of blanks shrink to one space. The suffix encodes UTF-8 bytes, so "ş" gives %C5%9F.
    EXPECT_EQ(downloadFileName(turkish, std::nullopt), QStringLiteral("ş1_Çay saati.mkv-%C5%9F1"));
    EXPECT_EQ(safeDownloadFileName(QStringLiteral("  "), 120, QStringLiteral("x")), QStringLiteral("oxlen-video-x"));
}

TEST(DownloadFileNames, ControlCharactersAreReplacedAndNamesFitAFileSystemWithTheirPartFiles) {
    const MediaItem controls = item(QStringLiteral("c1"), QStringLiteral("A\u0001B\tC\nD\u007fE\u009fF"));
    // Tab and newline count as blanks and become spaces; the other control characters become "_".
    EXPECT_EQ(downloadFileName(controls, std::nullopt), QStringLiteral("c1_A_B C D_E_F.mkv-c1"));

    // A limit of 120 units is not enough here: 120 "€" would take 360 bytes. The ten bytes of
    // ".part.meta" leave 245 for the name.
    const struct {
        const char* what;
        QString letter;
    } cases[] = {{"two bytes", QStringLiteral("ş")},
                 {"three bytes", QStringLiteral("€")},
                 {"four bytes in two units", QStringLiteral("😀")}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const QString name =
            downloadFileName(item(QStringLiteral("m1"), t.letter.repeated(200)), QStringLiteral("abc"));
        // With ".part.meta" the name still fits the 255 bytes of a file name.
        EXPECT_LE((name + ".part.meta").toUtf8().size(), 255);
        EXPECT_LE(name.size(), 120);
        EXPECT_TRUE(name.endsWith(t.letter + QStringLiteral("-m1"))) << name.toStdString();
        // A cut inside the emoji's surrogate pair would leave half a character, which is invalid
        // UTF-16 and would not survive the trip through UTF-8.
        EXPECT_TRUE(name.isValidUtf16());
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);
    }
    // Short ASCII names are as before.
    EXPECT_EQ(downloadFileName(item(QStringLiteral("m2"), QString(300, QLatin1Char('n'))), std::nullopt).size(), 120);
}

TEST(DownloadFileNames, OnlyANonEmptyFileDirectlyInTheFolderIsConfined) {
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir(root).mkpath(QStringLiteral("sub"));
    // The file closes when the lambda returns, so its bytes are on disk before the checks look at
    // its size.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(root + "/full.mkv", "x");
    write(root + "/empty.mkv", "");
    write(root + "/sub/deep.mkv", "x");
    QFile::link(root + "/full.mkv", root + "/sub/link.mkv");
    EXPECT_TRUE(isConfinedRegularFile(root + "/full.mkv", root));
    EXPECT_FALSE(isConfinedRegularFile(root + "/empty.mkv", root));
    EXPECT_FALSE(isConfinedRegularFile(root + "/sub", root));
    // This file is regular and not empty, so its depth alone rules it out.
    EXPECT_FALSE(isConfinedRegularFile(root + "/sub/deep.mkv", root));
    EXPECT_FALSE(isConfinedRegularFile(root + "/missing.mkv", root));
    EXPECT_TRUE(isConfinedRegularFile(root + "/sub/link.mkv", root + "/sub"));
}

}  // namespace
