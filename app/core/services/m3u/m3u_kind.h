#pragma once

// Kind inference of M3U entries: live channel, movie, series or episode, from the stream URL,
// the group, the name and the playlist's type hint.

#include "core/models/media.h"

#include <QHash>
#include <QString>
#include <QStringView>

namespace oxlen {

// The URL decides first (a live/movie/series path segment, a video file extension); the group
// words and the name's episode marker decide among video files.
MediaKind inferMediaKind(QStringView group, QStringView name, QStringView url, QStringView type = {});

// The parser's rule: the type hints "series" and "episode" and a series group with an episode
// name come before inferMediaKind.
MediaKind inferKindWithType(QStringView group, QStringView name, QStringView type, QStringView url);

// The same rules with the group tests remembered per group text: one per parser chunk, not
// shared between threads.
class M3uKindCache {
public:
    MediaKind inferMediaKind(const QString& group, QStringView name, QStringView url, QStringView type = {});
    MediaKind inferKindWithType(const QString& group, QStringView name, QStringView type, QStringView url);

    struct GroupTests {
        bool lowerHasSeriesWord = false;  // the lower-cased group holds series/dizi/sezon/season
        int foldedWords = 0;              // the folded "type group" text: 0 none, 1 series, 2 movie
    };

private:
    GroupTests tests(const QString& group, QStringView type);
    QHash<QString, GroupTests> byGroup_;  // for the empty type
};

// "S01E02", "s1 e5" or "1x05" as a word of its own.
bool hasEpisodeMarker(QStringView name);
// "- Bölüm 3", ".ep 4", "_episode:" and the like in a lower-cased name.
bool hasEpisodeWord(QStringView lowerCaseName);

// Lower case (language-independent) with the Turkish letters ı ş ğ ü ö ç folded to their
// ASCII look-alikes; "İ" folds to "i".
QString foldForKind(QStringView text);

}  // namespace oxlen
