#pragma once

// The patterns behind the series names and title keys of M3U catalogs. They keep the meaning of
// ECMAScript expressions without the Unicode flag (ASCII \w \d \b, the ECMAScript white space for
// \s, "." short of line terminators, "$" only at the very end, case-insensitive letters matched
// by their own simple case pair) whatever the engine's defaults. Compiled once per thread.

#include <QRegularExpression>
#include <QString>

namespace oxlen::m3u_patterns {

const QRegularExpression& providerPrefixName();
const QRegularExpression& providerPrefixLower();
const QRegularExpression& broadcast247AnyCase();
const QRegularExpression& broadcast247Lower();
const QRegularExpression& seasonEpisodeTail();
const QRegularExpression& seasonEpisodeTailLower();
const QRegularExpression& crossEpisodeTail();
const QRegularExpression& crossEpisodeTailLower();
const QRegularExpression& numberedEpisodeAfterSeparator();
const QRegularExpression& numberedEpisodeWordTail();
const QRegularExpression& episodeWordAfterSeparator();
const QRegularExpression& trailingSeparator();
const QRegularExpression& groupSeriesSuffix();
const QRegularExpression& seriesWordSuffix();
const QRegularExpression& colonSubtitle();
const QRegularExpression& parenYearSuffix();
const QRegularExpression& bareYearSuffix();
const QRegularExpression& punctuation();
const QRegularExpression& whitespaceRun();

// The PCRE2 form of an ECMAScript pattern of the kind used here (no Unicode flag): \s \d \w \b,
// ".", "$" and, when `caseless`, letters spelled out with their simple case pair.
QString ecmaToPcre(QStringView source, bool caseless);

// Replaces each unpaired surrogate by U+FFFD, one unit for one; true when there was one.
bool replaceLoneSurrogates(QString& text);

// Cuts the leftmost match of `pattern` out of `text` once; true when there was one.
bool removeFirstMatch(QString& text, const QRegularExpression& pattern);

}  // namespace oxlen::m3u_patterns
