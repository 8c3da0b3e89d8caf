/*
 * Runs the ffmpeg program to generate test media from its synthetic sources and hands the results
 * out as references to function-local statics. The first call of each accessor blocks while ffmpeg
 * works; later calls get the stored result, a failure included, so nothing is tried twice. Errors
 * travel as data: run() fills a string, testClip() passes it on in the clip, and longTestClip()
 * reduces it to an empty array.
 */
#include "support/test_clip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace oxlen::test {

namespace {

bool run(const QStringList& args, QString* error) {
    QProcess ffmpeg;
    // Joins stderr to stdout so that readAll() below picks up ffmpeg's error text.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForStarted(10000)) {
        *error = QStringLiteral("ffmpeg did not start");
        return false;
    }
    // A run past 60 s counts as failed, like a non-zero exit. The error keeps the last 2000 bytes
    // of output.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        *error = QString::fromUtf8(ffmpeg.readAll().right(2000));
        return false;
    }
    return true;
}

TestClip make() {
    // Static because the clip holds only paths: a plain local would delete the folder when make()
    // returns.
    static QTemporaryDir dir;
    TestClip clip;
    clip.folder = dir.path();
    clip.tsFile = dir.filePath(QStringLiteral("clip.ts"));
    QDir(dir.path()).mkpath(QStringLiteral("hls"));
    clip.hlsPlaylist = dir.filePath(QStringLiteral("hls/index.m3u8"));
    const QStringList input{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                            QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc=size=320x240:rate=25:duration=5"), QStringLiteral("-f"),
                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=5"),
                            // A key frame every second, so that every HLS segment starts with one.
                            QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-g"),
                            QStringLiteral("25"), QStringLiteral("-q:v"), QStringLiteral("4"), QStringLiteral("-c:a"),
                            QStringLiteral("mp2"), QStringLiteral("-b:a"), QStringLiteral("128k")};
    // The same inputs and codecs are encoded twice, once per output; here the .ts extension
    // selects the container.
    if (!run(input + QStringList{clip.tsFile}, &clip.error)) return clip;
    const QStringList hls{QStringLiteral("-f"),
                          QStringLiteral("hls"),
                          QStringLiteral("-hls_time"),
                          QStringLiteral("1"),
                          QStringLiteral("-hls_list_size"),
                          QStringLiteral("0"),
                          QStringLiteral("-hls_playlist_type"),
                          QStringLiteral("vod"),
                          QStringLiteral("-hls_segment_filename"),
                          dir.filePath(QStringLiteral("hls/seg%d.ts")),
                          clip.hlsPlaylist};
    if (!run(input + hls, &clip.error)) return clip;
    QFile playlist(clip.hlsPlaylist);
    if (!playlist.open(QIODevice::ReadOnly)) {
        clip.error = QStringLiteral("no playlist");
        return clip;
    }
    // Lines starting with '#' are playlist tags; what remains are the segment names, such as
    // seg0.ts, in playing order.
    for (const QByteArray& line : playlist.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#')) clip.segments.append(QString::fromUtf8(line.trimmed()));
    }
    // The one place that sets ok, so every early return above leaves it false.
    clip.ok = !clip.segments.isEmpty();
    if (!clip.ok) clip.error = QStringLiteral("no segments");
    return clip;
}

}  // namespace

const TestClip& testClip() {
    static const TestClip clip = make();
    return clip;
}

const QByteArray& longTestClip() {
    static const QByteArray bytes = [] {
        // The file is read into memory, so callers never depend on this folder.
        static QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("long.ts"));
        QString error;
        if (!run({"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc=size=160x120:rate=10:duration=30", "-c:v", "mpeg2video", "-g", "10", "-q:v", "8", file},
                 &error))
            return QByteArray();
        QFile clip(file);
        return clip.open(QIODevice::ReadOnly) ? clip.readAll() : QByteArray();
    }();
    return bytes;
}

}  // namespace oxlen::test
