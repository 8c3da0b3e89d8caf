#pragma once

// A short clip made by ffmpeg for the engine tests: a test pattern with a sine tone, 5 s, as one
// MPEG-TS file and as HLS with 1 s segments. Made once per test program in its own temporary folder.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace oxlen::test {

struct TestClip {
    QString folder;
    QString tsFile;        // clip.ts
    QString hlsPlaylist;   // hls/index.m3u8
    QStringList segments;  // file names in hls/, in playlist order
    bool ok = false;
    QString error;
};

// `ok` false with the error when ffmpeg failed. The picture is 320x240 at 25 frames a second.
const TestClip& testClip();

// 30 s of a small picture (160x120, 10 frames a second, no sound) with a key frame every second, as
// the bytes of one MPEG-TS file: long enough to resume inside it. Empty when ffmpeg failed.
const QByteArray& longTestClip();

}  // namespace oxlen::test
