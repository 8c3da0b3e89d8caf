/*
 * Cuts prefixes, suffixes and episode tails out of titles, mostly with ECMAScript patterns
 * rewritten in PCRE syntax. Each pattern function builds its object on a thread's first call and
 * returns that same object afterwards. removeFirst takes one of two routes: a plain scan whose
 * result truncates the text, or a pre-test followed by the engine, which may start past the
 * beginning of the text. Either route has to agree with the pattern's source, so a changed source
 * needs its scan or pre-test changed with it.
 */
#include "core/services/catalog/m3u_title_patterns.h"

#include "core/util/text_scan.h"

#include <algorithm>

namespace oxlen::m3u_patterns {

namespace {

// Ranges without brackets, so that \s can be spliced into an open class or wrapped as a class of
// its own.
const QLatin1StringView kSpaceClass(
    R"(\x{09}-\x{0D}\x{20}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})");
const QLatin1StringView kWordClass("A-Za-z0-9_");

// Writes both cases of a letter instead of using the engine's caseless option, whose Unicode
// folding would also let k match the Kelvin sign U+212A. An ü becomes [Üü], or just Üü when a
// class is already open, since a further ] would close that class early.
void appendCaseless(QString& out, QChar c, bool inClass) {
    const QChar upper = c.toUpper();
    const QChar lower = c.toLower();
    if (upper == lower) {
        out += c;
        return;
    }
    if (!inClass) out += u'[';
    out += upper;
    out += lower;
    if (!inClass) out += u']';
}

}  // namespace

QString ecmaToPcre(QStringView source, bool caseless) {
    QString out;
    bool inClass = false;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        // A backslash takes the next unit with it, so \( never reaches the group case below. A
        // lone one at the end is copied as it is.
        if (c == u'\\' && i + 1 < source.size()) {
            const QChar e = source[++i];
            switch (e.unicode()) {
                case u's': out += inClass ? QString(kSpaceClass) : u'[' + QString(kSpaceClass) + u']'; break;
                case u'd': out += inClass ? QStringLiteral("0-9") : QStringLiteral("[0-9]"); break;
                case u'w': out += inClass ? QString(kWordClass) : u'[' + QString(kWordClass) + u']'; break;
                case u'b':
                    // An ASCII-only boundary whatever the engine's options: ü counts as no word
                    // character, so a boundary lies between the p and the ü of "pü".
                    out += QStringLiteral("(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))");
                    break;
                default:
                    out += u'\\';
                    out += e;
                    break;
            }
            continue;
        }
        // Within a class "." and "$" are literal, as in [-_.:], and must not be expanded.
        if (inClass) {
            if (c == u']') inClass = false;
            if (caseless && c.isLetter())
                appendCaseless(out, c, true);
            else
                out += c;
            continue;
        }
        switch (c.unicode()) {
            case u'[':
                inClass = true;
                out += c;
                break;
            case u'.': out += QStringLiteral(R"([^\n\r\x{2028}\x{2029}])"); break;
            // The engine's "$" would also match before a final line feed.
            case u'$': out += QStringLiteral(R"(\z)"); break;
            case u'(':
                // Groups only group here; none is read back.
                if (i + 1 < source.size() && source[i + 1] == u'?')
                    out += c;
                else
                    out += QStringLiteral("(?:");
                break;
            default:
                if (caseless && c.isLetter())
                    appendCaseless(out, c, false);
                else
                    out += c;
                break;
        }
    }
    return out;
}

namespace {

bool isWordUnit(char16_t c) {
    return isAsciiAlnum(c) || c == u'_';
}

// White space at the end is passed over because the suffix patterns allow \s* there. Empty or
// blank text gives 0, which no pre-test below accepts.
char16_t lastNonSpace(QStringView t) {
    for (qsizetype i = t.size() - 1; i >= 0; --i)
        if (!isEcmaSpace(t[i].unicode())) return t[i].unicode();
    return 0;
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool containsAny(QStringView t, QStringView units) {
    for (QChar c : t)
        if (units.contains(c)) return true;
    return false;
}

bool containsDigit(QStringView t) {
    for (QChar c : t)
        if (isDigit(c.unicode())) return true;
    return false;
}

bool startsWithOneOf(QStringView t, QStringView firsts) {
    return t.size() >= 2 && firsts.contains(t[0]);
}

bool hasLoneSurrogate(QStringView t) {
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (!QChar::isSurrogate(c)) continue;
        if (QChar::isHighSurrogate(c) && i + 1 < t.size() && QChar::isLowSurrogate(t[i + 1].unicode())) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

bool isSeparator(char16_t c) {
    return c == u'-' || c == u'_' || c == u'.' || c == u':';
}

bool isSpaceOrSeparator(char16_t c) {
    return isEcmaSpace(c) || isSeparator(c);
}

bool isSpaceOrColon(char16_t c) {
    return isEcmaSpace(c) || c == u':';
}

// Any letter, so every spelling of the caseless words is covered (digits are not).
bool isSpaceSeparatorOrLetter(char16_t c) {
    return isSpaceOrSeparator(c) || QChar::isLetter(c);
}

// The same four units that the translated "." excludes; the scans rely on that agreement.
bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// The last line terminator of the text, or -1: ".*$" matches from there on only.
qsizetype lastLineTerminator(QStringView t) {
    for (qsizetype i = t.size() - 1; i >= 0; --i)
        if (isLineTerminator(t[i].unicode())) return i;
    return -1;
}

// Gives back `end` itself when no white space precedes it, which the `lower` scans read as a
// failed \s+.
qsizetype spaceRunStart(QStringView t, qsizetype end) {
    while (end > 0 && isEcmaSpace(t[end - 1].unicode())) --end;
    return end;
}

// "\s*[sS]\d{1,2}\s*[eE]\d{1,3}.*$", or with `lower` "\s+s\d{1,2}\s*e\d{1,3}.*$".
qsizetype seasonEpisodeTailStart(QStringView t, bool lower) {
    // In "Dark S01E02" the S stands at 5 and the E at 8, and the white space before the S moves
    // the start back to 4, leaving "Dark". Candidates are tried from the left, so the first that
    // passes is the leftmost match.
    const qsizetype n = t.size();
    const qsizetype lineEnd = lastLineTerminator(t);
    // The shortest match, s1e1, takes four units, so k + 3 must still be inside the text.
    for (qsizetype k = 0; k + 3 < n; ++k) {
        const char16_t c = t[k].unicode();
        if (c != u's' && (lower || c != u'S')) continue;
        // Exactly one or two digits: a third would stand where the "e" or a space must be.
        qsizetype i = k + 1;
        while (i < n && i - k <= 3 && isDigit(t[i].unicode())) ++i;
        const qsizetype digits = i - k - 1;
        if (digits < 1 || digits > 2) continue;
        while (i < n && isEcmaSpace(t[i].unicode())) ++i;
        if (i >= n || !(t[i] == u'e' || (!lower && t[i] == u'E'))) continue;
        if (i + 1 >= n || !isDigit(t[i + 1].unicode())) continue;
        // The free tail starts no earlier than i + 2, after the "e" and one digit. A line
        // terminator from there on stops ".*" short of "$"; one before it can still be matched by
        // \s*.
        if (i + 2 <= lineEnd) continue;
        const qsizetype start = spaceRunStart(t, k);
        // The lower-case form asks for \s+, so the "s" inside a word such as "abs1e1" is passed
        // over.
        if (lower && start == k) continue;
        return start;
    }
    return -1;
}

// "\s*\d{1,2}x\d{1,3}.*$" without regard to case, or with `lower` "\s+\d{1,2}x\d{1,3}.*$".
qsizetype crossEpisodeTailStart(QStringView t, bool lower) {
    const qsizetype n = t.size();
    const qsizetype lineEnd = lastLineTerminator(t);
    for (qsizetype j = 1; j + 1 < n; ++j) {
        const char16_t c = t[j].unicode();
        if (c != u'x' && (lower || c != u'X')) continue;
        if (!isDigit(t[j - 1].unicode()) || !isDigit(t[j + 1].unicode())) continue;
        // The tail may begin after one digit behind the "x", so a line terminator at j + 2 or
        // later rules this candidate out.
        if (j + 2 <= lineEnd) continue;
        qsizetype digits = 0;
        while (digits < 3 && j - 1 - digits >= 0 && isDigit(t[j - 1 - digits].unicode())) ++digits;
        // Two digits at most go before the "x"; with more the match starts inside the number.
        if (digits == 3) {
            if (lower) continue;
            // In "Movie 1080x720" the x is at 10, so the cut falls at 8 and "Movie 10" remains.
            return j - 2;
        }
        const qsizetype start = spaceRunStart(t, j - digits);
        if (lower && start == j - digits) continue;
        return start;
    }
    return -1;
}

}  // namespace

// preTest_ stays null here, so scan_ must be looked at first, as removeFirst and mayMatch do.
TitlePattern::TitlePattern(QStringView ecmaSource, bool caseless, TailScan scan)
    : regex_(ecmaToPcre(ecmaSource, caseless)), scan_(scan) {}

TitlePattern::TitlePattern(QStringView ecmaSource, bool caseless, PreTest preTest, BeforeLineEnd beforeLineEnd)
    : regex_(ecmaToPcre(ecmaSource, caseless)), preTest_(preTest), beforeLineEnd_(beforeLineEnd) {
    // Compiles at construction rather than at the first match. An invalid source is caught only in
    // builds with assertions on.
    regex_.optimize();
    Q_ASSERT(regex_.isValid());
}

bool TitlePattern::removeFirst(QString& text) const {
    if (scan_) {
        const qsizetype start = scan_(text);
        if (start < 0) return false;
        text.truncate(start);
        return true;
    }
    if (!preTest_(text)) return false;
    qsizetype from = 0;
    // In "a:b:\nc" colonSubtitle starts at 3, the second colon: from the first one ".+" would stop
    // at the line feed. The cut leaves "a:b".
    if (beforeLineEnd_) {
        // A terminator is white space, which no predicate refuses: the walk starts before it.
        from = lastLineTerminator(text);
        while (from > 0 && beforeLineEnd_(text[from - 1].unicode())) --from;
        // Text without a line terminator gave -1 and is searched from its start.
        from = std::max<qsizetype>(from, 0);
    }
    QRegularExpressionMatch m;
    if (hasLoneSurrogate(text)) {
        // The engine refuses malformed UTF-16; a lone surrogate is an "other" character to every
        // pattern here, as U+FFFD is, and the replacement keeps every offset.
        QString subject = text;
        replaceLoneSurrogates(subject);
        m = regex_.match(subject, from);
    } else {
        m = regex_.match(text, from);
    }
    if (!m.hasMatch()) return false;
    text.remove(m.capturedStart(), m.capturedLength());
    return true;
}

// `u"" source` joins the raw literal into a UTF-16 one. Commas in a lambda passed here must lie
// within parentheses, as braces do not shield them from the preprocessor. The returned reference
// belongs to the calling thread and must not outlive it.
#define OXLEN_PATTERN(name, source, caseless, preTest)                           \
    const TitlePattern& name() {                                                 \
        thread_local const TitlePattern compiled(u"" source, caseless, preTest); \
        return compiled;                                                         \
    }

#define OXLEN_LINE_TAIL(name, source, caseless, preTest, beforeLineEnd)                         \
    const TitlePattern& name() {                                                                \
        thread_local const TitlePattern compiled(u"" source, caseless, preTest, beforeLineEnd); \
        return compiled;                                                                        \
    }

// The lambda returns qsizetype rather than bool, which is what selects the TailScan constructor.
#define OXLEN_TAIL(name, source, caseless, scan)                              \
    const TitlePattern& name() {                                              \
        thread_local const TitlePattern compiled(u"" source, caseless, scan); \
        return compiled;                                                      \
    }

// Diamant, or a country code with the separator or white space after it.
OXLEN_PATTERN(providerPrefixName, R"(^(Diamant\s+Dizi|TR|UK|US|DE|FR|ES|IT)\s*[:|-]\s*)", true, [](QStringView t) {
    if (t.size() < 3) return false;
    if (t.left(7).compare(u"diamant", Qt::CaseInsensitive) == 0) return true;
    // "TR: Dark" passes and "Trap" fails on its third unit. "It follows" passes too, and the
    // engine then refuses it for lack of a separator.
    return startsWithOneOf(t, u"DdTtUuFfEeIi") && (isEcmaSpace(t[2].unicode()) || QStringView(u":|-").contains(t[2]));
})
OXLEN_PATTERN(providerPrefixLower, R"(^(diamant\s+dizi|tr|uk|us|de|fr|es|it)\s*[:|-]?\s*)", false, [](QStringView t) {
    if (t.startsWith(u"diamant")) return true;
    const QStringView two = t.left(2);
    return two == u"tr" || two == u"uk" || two == u"us" || two == u"de" || two == u"fr" || two == u"es" || two == u"it";
})
// Every marker ends in 7 or 4.
OXLEN_PATTERN(broadcast247AnyCase, R"(\s+(24/7|24-7|247|7/24)\s*$)", true,
              [](QStringView t) { return lastNonSpace(t) == u'7' || lastNonSpace(t) == u'4'; })
OXLEN_PATTERN(broadcast247Lower, R"(\s+(24/7|24-7|247|7/24)\s*$)", false,
              [](QStringView t) { return lastNonSpace(t) == u'7' || lastNonSpace(t) == u'4'; })
OXLEN_TAIL(seasonEpisodeTail, R"(\s*[sS]\d{1,2}\s*[eE]\d{1,3}.*$)", false,
           [](QStringView t) { return seasonEpisodeTailStart(t, false); })
OXLEN_TAIL(seasonEpisodeTailLower, R"(\s+s\d{1,2}\s*e\d{1,3}.*$)", false,
           [](QStringView t) { return seasonEpisodeTailStart(t, true); })
OXLEN_TAIL(crossEpisodeTail, R"(\s*\d{1,2}x\d{1,3}.*$)", true,
           [](QStringView t) { return crossEpisodeTailStart(t, false); })
OXLEN_TAIL(crossEpisodeTailLower, R"(\s+\d{1,2}x\d{1,3}.*$)", false,
           [](QStringView t) { return crossEpisodeTailStart(t, true); })
// Before the line end these matches hold at most white space, separators and the word: the
// number comes after it.
OXLEN_LINE_TAIL(
    numberedEpisodeAfterSeparator, R"(\s*[-_.:]+\s*(bölüm|episode|ep|sezon|season)\s*\d+.*$)", true,
    [](QStringView t) { return containsAny(t, u"-_.:") && containsDigit(t); }, isSpaceSeparatorOrLetter)
// bölüm has an ü, episode and ep a p.
OXLEN_LINE_TAIL(
    numberedEpisodeWordTail, R"(\s+(bölüm|episode|ep)\s+\d+.*$)", true,
    [](QStringView t) { return containsAny(t, u"pPüÜ") && containsDigit(t); }, isSpaceSeparatorOrLetter)
// bolum adds a u. The word itself comes after the line end.
OXLEN_LINE_TAIL(
    episodeWordAfterSeparator, R"(\s*[-_.:]+\s*(bölüm|episode|ep|bolum)\b.*$)", true,
    [](QStringView t) { return containsAny(t, u"-_.:") && containsAny(t, u"pPüÜuU"); }, isSpaceOrSeparator)
OXLEN_PATTERN(trailingSeparator, R"(\s*[-_.:]+\s*$)", false,
              [](QStringView t) { return QStringView(u"-_.:").contains(QChar(lastNonSpace(t))); })
// dizileri and dizi end in i, series in s, sezon and season in n.
OXLEN_PATTERN(groupSeriesSuffix, R"(\s*(dizileri|dizi|series|sezon|season)\s*$)", true,
              [](QStringView t) { return QStringView(u"iIsSnN").contains(QChar(lastNonSpace(t))); })
OXLEN_PATTERN(seriesWordSuffix, R"(\s+(series|dizi|dizileri|sezon|season)\s*$)", false,
              [](QStringView t) { return QStringView(u"isn").contains(QChar(lastNonSpace(t))); })
OXLEN_LINE_TAIL(
    colonSubtitle, R"(\s*:\s*.+$)", false, [](QStringView t) { return t.contains(u':'); }, isSpaceOrColon)
OXLEN_PATTERN(parenYearSuffix, R"(\s*\(\d{4}\)\s*$)", false, [](QStringView t) { return lastNonSpace(t) == u')'; })
OXLEN_PATTERN(bareYearSuffix, R"(\s+\d{4}\s*$)", false, [](QStringView t) { return isDigit(lastNonSpace(t)); })

#undef OXLEN_PATTERN
#undef OXLEN_LINE_TAIL
#undef OXLEN_TAIL

QString keepWordsAndSingleSpaces(QStringView text) {
    // "Dark  - S.2" gives "Dark S2": a dropped unit neither opens a gap nor closes one.
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (isWordUnit(c)) {
            // The space is written only once another word unit follows, so the result has none at
            // either end.
            if (space && !out.isEmpty()) out += u' ';
            space = false;
            out += ch;
        } else if (isEcmaSpace(c)) {
            space = true;
        }
    }
    return out;
}

bool replaceLoneSurrogates(QString& text) {
    bool replaced = false;
    const qsizetype n = text.size();
    // Reading through a const pointer leaves a shared buffer shared when nothing needs replacing.
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        if (!QChar::isSurrogate(s[i])) continue;
        if (QChar::isHighSurrogate(s[i]) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            ++i;
            continue;
        }
        if (!replaced) {
            text.detach();
            // Detaching may move the text to a new buffer, so the pointer is taken again.
            s = reinterpret_cast<const char16_t*>(text.constData());
            replaced = true;
        }
        text[i] = QChar(QChar::ReplacementCharacter);
    }
    return replaced;
}

}  // namespace oxlen::m3u_patterns
