/*
 * Gives the player one set of string constants to pass to libmpv and to compare with the names in
 * its events, so a misspelling fails to compile instead of being refused at run time. Being
 * inline, each is a single object across the program. They are built during static initialisation,
 * before any namespace-scope constant that follows the include in the same source file, so such
 * constants may use them.
 */
#pragma once

// Every libmpv option, property, command, hook and value name the player uses, in one place.

#include <QString>

namespace oxlen::engine {

// Creation options.
inline const QString kIdle = QStringLiteral("idle");
// Holds an ended file open, paused at its end, so the end shows in the eof-reached property.
inline const QString kKeepOpen = QStringLiteral("keep-open");
inline const QString kAudioDisplay = QStringLiteral("audio-display");
// In seconds.
inline const QString kNetworkTimeout = QStringLiteral("network-timeout");
inline const QString kScale = QStringLiteral("scale");
inline const QString kDscale = QStringLiteral("dscale");
inline const QString kDither = QStringLiteral("dither");
inline const QString kCache = QStringLiteral("cache");
inline const QString kCacheOnDisk = QStringLiteral("cache-on-disk");
inline const QString kCacheDir = QStringLiteral("cache-dir");
// Exact seeks decode from the keyframe before the target up to the target itself; the frame-drop
// option decides whether frames on the way may be skipped.
inline const QString kHrSeek = QStringLiteral("hr-seek");
inline const QString kHrSeekFramedrop = QStringLiteral("hr-seek-framedrop");
inline const QString kCorrectDownscaling = QStringLiteral("correct-downscaling");
inline const QString kLinearDownscaling = QStringLiteral("linear-downscaling");
inline const QString kSigmoidUpscaling = QStringLiteral("sigmoid-upscaling");
inline const QString kHdrComputePeak = QStringLiteral("hdr-compute-peak");
// Allows a subtitle track to be picked when none matches the preferred languages.
inline const QString kSubsFallback = QStringLiteral("subs-fallback");
inline const QString kSubsWithMatchingAudio = QStringLiteral("subs-with-matching-audio");
inline const QString kOsc = QStringLiteral("osc");
inline const QString kOsdLevel = QStringLiteral("osd-level");
// The built-in URL resolver would start an outside program with the stream address.
inline const QString kYtdl = QStringLiteral("ytdl");
inline const QString kDemuxerMaxBytes = QStringLiteral("demuxer-max-bytes");
// Limits the data kept behind the playing position, which serves backward seeks without a new
// request; the option before it limits what is read ahead.
inline const QString kDemuxerMaxBackBytes = QStringLiteral("demuxer-max-back-bytes");
inline const QString kVo = QStringLiteral("vo");
inline const QString kHwdec = QStringLiteral("hwdec");
// The three track selectors take a track id, "auto" or "no".
inline const QString kVid = QStringLiteral("vid");
inline const QString kAid = QStringLiteral("aid");
inline const QString kSid = QStringLiteral("sid");
// Both take a comma-separated key=value list for FFmpeg: this one reaches the demuxer, the next
// one the stream's protocol. A write replaces the whole list.
inline const QString kDemuxerLavfO = QStringLiteral("demuxer-lavf-o");
inline const QString kStreamLavfO = QStringLiteral("stream-lavf-o");
inline const QString kSubAss = QStringLiteral("sub-ass");
// Hides the drawn subtitles only; sub-text goes on reporting the current line.
inline const QString kSubVisibility = QStringLiteral("sub-visibility");
inline const QString kSecondarySubVisibility = QStringLiteral("secondary-sub-visibility");
inline const QString kHttpHeaderFields = QStringLiteral("http-header-fields");
inline const QString kStart = QStringLiteral("start");
inline const QString kEnd = QStringLiteral("end");
inline const QString kKeepaspect = QStringLiteral("keepaspect");
// Only for tests and the benchmark: no display or sound device needed.
inline const QString kAo = QStringLiteral("ao");

// Followed properties (also set: pause, volume, speed).
inline const QString kPause = QStringLiteral("pause");
// In seconds, and unavailable while no file is loaded.
inline const QString kTimePos = QStringLiteral("time-pos");
inline const QString kDuration = QStringLiteral("duration");
inline const QString kPlaylistPlayingPos = QStringLiteral("playlist-playing-pos");
inline const QString kVolume = QStringLiteral("volume");
inline const QString kSpeed = QStringLiteral("speed");
// True whenever playback does not advance, so also during a pause or while buffering;
// paused-for-cache singles out the lack of data.
inline const QString kCoreIdle = QStringLiteral("core-idle");
inline const QString kPausedForCache = QStringLiteral("paused-for-cache");
// The timestamp up to which data is buffered, not the length of the buffer.
inline const QString kDemuxerCacheTime = QStringLiteral("demuxer-cache-time");
inline const QString kCacheBufferingState = QStringLiteral("cache-buffering-state");
inline const QString kAudioParams = QStringLiteral("audio-params");
inline const QString kAudioBitrate = QStringLiteral("audio-bitrate");
inline const QString kAudioDevice = QStringLiteral("audio-device");
inline const QString kAudioDeviceList = QStringLiteral("audio-device-list");
inline const QString kVideoParams = QStringLiteral("video-params");
inline const QString kTrackList = QStringLiteral("track-list");
inline const QString kEofReached = QStringLiteral("eof-reached");
inline const QString kIdleActive = QStringLiteral("idle-active");
inline const QString kSubText = QStringLiteral("sub-text");
inline const QString kSecondarySubText = QStringLiteral("secondary-sub-text");

// Commands and their arguments.
inline const QString kLoadfile = QStringLiteral("loadfile");
// The loadfile mode that stops the current file and plays the new one at once.
inline const QString kReplace = QStringLiteral("replace");
inline const QString kSeek = QStringLiteral("seek");
// Two seek flags joined by a plus: the target counts from the start of the file, and the seek does
// not stop at a keyframe.
inline const QString kAbsoluteExact = QStringLiteral("absolute+exact");
inline const QString kStop = QStringLiteral("stop");

// Hooks.
inline const QString kOnLoad = QStringLiteral("on_load");
// Runs before a file is closed, also when another one replaces it.
inline const QString kOnUnload = QStringLiteral("on_unload");

// Values.
inline const QString kYes = QStringLiteral("yes");
inline const QString kNo = QStringLiteral("no");
inline const QString kAuto = QStringLiteral("auto");
inline const QString kNone = QStringLiteral("none");
// As an output driver, it discards what it is given.
inline const QString kNull = QStringLiteral("null");
inline const QString kGpu = QStringLiteral("gpu");
// The video output that leaves drawing to the program through the render API.
inline const QString kLibmpv = QStringLiteral("libmpv");
inline const QString kBilinear = QStringLiteral("bilinear");
inline const QString kLogError = QStringLiteral("error");

// Track-list entry fields.
inline const QString kTrackId = QStringLiteral("id");
// Unique only among tracks of the same type, so an id needs its type beside it.
inline const QString kTrackType = QStringLiteral("type");
inline const QString kTrackTitle = QStringLiteral("title");
inline const QString kTrackLang = QStringLiteral("lang");
inline const QString kTrackCodec = QStringLiteral("codec");
inline const QString kTrackSelected = QStringLiteral("selected");
inline const QString kTrackAudio = QStringLiteral("audio");
inline const QString kTrackVideo = QStringLiteral("video");
inline const QString kTrackSub = QStringLiteral("sub");

}  // namespace oxlen::engine
