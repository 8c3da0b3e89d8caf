#pragma once

// The patterns behind the series names and title keys of M3U catalogs. They keep the meaning of
// ECMAScript expressions without the Unicode flag (ASCII \w \d \b, the ECMAScript white space for
// \s, "." short of line terminators, "$" only at the very end, case-insensitive letters matched
// by their own simple case pair) whatever the engine's defaults. Compiled once per thread.

#include <QRegularExpression>
#include <QString>

namespace oxlen::m3u_patterns {

// One pattern and a cheap test that is true whenever the pattern can match (so the engine runs
// only on titles that hold the characters a match needs).
class TitlePattern {
public:
    using PreTest = bool (*)(QStringView);
    // The start of the leftmost match of a pattern that always runs to the end of the text, or -1.
    using TailScan = qsizetype (*)(QStringView);
    // For a pattern that ends in ".*$" or ".+$": whether a character may stand in its match before
    // the text's last line terminator. Such a match runs past that terminator, so the engine starts
    // at the run of these characters that ends there, not at every earlier candidate (each of which
    // would scan on to the terminator in vain).
    using BeforeLineEnd = bool (*)(char16_t);
    TitlePattern(QStringView ecmaSource, bool caseless, PreTest preTest, BeforeLineEnd beforeLineEnd = nullptr);
    // A hot pattern found by a plain scan; `ecmaSource` stays the reference it must agree with.
    TitlePattern(QStringView ecmaSource, bool caseless, TailScan scan);

    // Cuts the leftmost match out of `text` once; true when there was one.
    bool removeFirst(QString& text) const;
    // False only when the pattern cannot match `text` (the pre-test, or the scan).
    bool mayMatch(QStringView text) const { return scan_ ? scan_(text) >= 0 : preTest_(text); }
    bool isScanned() const { return scan_ != nullptr; }
    const QRegularExpression& regex() const { return regex_; }

private:
    QRegularExpression regex_;
    PreTest preTest_ = nullptr;
    TailScan scan_ = nullptr;
    BeforeLineEnd beforeLineEnd_ = nullptr;
};

const TitlePattern& providerPrefixName();
const TitlePattern& providerPrefixLower();
const TitlePattern& broadcast247AnyCase();
const TitlePattern& broadcast247Lower();
const TitlePattern& seasonEpisodeTail();
const TitlePattern& seasonEpisodeTailLower();
const TitlePattern& crossEpisodeTail();
const TitlePattern& crossEpisodeTailLower();
const TitlePattern& numberedEpisodeAfterSeparator();
const TitlePattern& numberedEpisodeWordTail();
const TitlePattern& episodeWordAfterSeparator();
const TitlePattern& trailingSeparator();
const TitlePattern& groupSeriesSuffix();
const TitlePattern& seriesWordSuffix();
const TitlePattern& colonSubtitle();
const TitlePattern& parenYearSuffix();
const TitlePattern& bareYearSuffix();

// "[^\w\s]" removed everywhere, then each "\s+" made one space, then trimmed: the end of every
// title key, as a plain scan.
QString keepWordsAndSingleSpaces(QStringView text);

// The PCRE2 form of an ECMAScript pattern of the kind used here (no Unicode flag): \s \d \w \b,
// ".", "$" and, when `caseless`, letters spelled out with their simple case pair.
QString ecmaToPcre(QStringView source, bool caseless);

// Replaces each unpaired surrogate by U+FFFD, one unit for one; true when there was one.
bool replaceLoneSurrogates(QString& text);

}  // namespace oxlen::m3u_patterns
