/*
 * Holds the regular expressions that cut prefixes, suffixes and episode tails from titles, written
 * in ECMAScript syntax and run by Qt's PCRE engine. ecmaToPcre rewrites each source so that
 * classes, anchors and case folding keep their ECMAScript meaning, compile builds the result, and
 * OXLEN_PATTERN wraps it in an accessor. removeFirstMatch applies one pattern to a text, after
 * replaceLoneSurrogates has made a copy the engine accepts.
 */
#include "core/services/m3u_title_patterns.h"

namespace oxlen::m3u_patterns {

namespace {

// Both classes are stored without brackets, so they can be inserted into a class that is already
// open, as in [^\w\s].
const QLatin1StringView kSpaceClass(
    R"(\x{09}-\x{0D}\x{20}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})");
// ASCII only, as in ECMAScript, so a letter such as ö is not a word character here or in the \b
// expansion.
const QLatin1StringView kWordClass("A-Za-z0-9_");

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

// Walks the source once, tracking whether it is inside brackets. Caseless sources must not put a
// letter range in brackets, since each letter is expanded on its own and a-z would become Aa-Zz.
QString ecmaToPcre(QStringView source, bool caseless) {
    QString out;
    bool inClass = false;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'\\' && i + 1 < source.size()) {
            // Consumes the escaped character too, so an escaped bracket or parenthesis never
            // reaches the cases below that give it a meaning.
            const QChar e = source[++i];
            switch (e.unicode()) {
                case u's': out += inClass ? QString(kSpaceClass) : u'[' + QString(kSpaceClass) + u']'; break;
                case u'd': out += inClass ? QStringLiteral("0-9") : QStringLiteral("[0-9]"); break;
                case u'w': out += inClass ? QString(kWordClass) : u'[' + QString(kWordClass) + u']'; break;
                case u'b':
                    // A word boundary written as two lookarounds over the ASCII class: the end of
                    // a word or the start of one.
                    out += QStringLiteral("(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))");
                    break;
                default:
                    out += u'\\';
                    out += e;
                    break;
            }
            continue;
        }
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
            // The dot excludes the four ECMAScript line terminators, whatever newline setting PCRE
            // was built with.
            case u'.': out += QStringLiteral(R"([^\n\r\x{2028}\x{2029}])"); break;
            // A plain $ in PCRE also matches before a final newline; \z matches only at the very
            // end.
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

QRegularExpression compile(QStringView ecmaSource, bool caseless) {
    QRegularExpression re(ecmaToPcre(ecmaSource, caseless));
    re.optimize();
    // Checked in debug builds only. Elsewhere an invalid pattern simply never matches, and
    // removeFirstMatch returns false.
    Q_ASSERT(re.isValid());
    return re;
}

}  // namespace

// Each thread compiles its own copy on first use, so threads share no pattern object. The u""
// prefix makes the whole literal UTF-16, which keeps letters such as ö intact.
#define OXLEN_PATTERN(name, source, caseless)                                           \
    const QRegularExpression& name() {                                                  \
        thread_local const QRegularExpression compiled = compile(u"" source, caseless); \
        return compiled;                                                                \
    }

// The last argument turns on case folding. Lower variants are compiled without it, so those with
// letters expect text that is already lower-case. With providerPrefixName, "TR: Kanal" loses "TR:
// " and leaves "Kanal".
OXLEN_PATTERN(providerPrefixName, R"(^(Diamant\s+Dizi|TR|UK|US|DE|FR|ES|IT)\s*[:|-]\s*)", true)
OXLEN_PATTERN(providerPrefixLower, R"(^(diamant\s+dizi|tr|uk|us|de|fr|es|it)\s*[:|-]?\s*)", false)
OXLEN_PATTERN(broadcast247AnyCase, R"(\s+(24/7|24-7|247|7/24)\s*$)", true)
OXLEN_PATTERN(broadcast247Lower, R"(\s+(24/7|24-7|247|7/24)\s*$)", false)
OXLEN_PATTERN(seasonEpisodeTail, R"(\s*[sS]\d{1,2}\s*[eE]\d{1,3}.*$)", false)
OXLEN_PATTERN(seasonEpisodeTailLower, R"(\s+s\d{1,2}\s*e\d{1,3}.*$)", false)
OXLEN_PATTERN(crossEpisodeTail, R"(\s*\d{1,2}x\d{1,3}.*$)", true)
OXLEN_PATTERN(crossEpisodeTailLower, R"(\s+\d{1,2}x\d{1,3}.*$)", false)
OXLEN_PATTERN(numberedEpisodeAfterSeparator, R"(\s*[-_.:]+\s*(bölüm|episode|ep|sezon|season)\s*\d+.*$)", true)
OXLEN_PATTERN(numberedEpisodeWordTail, R"(\s+(bölüm|episode|ep)\s+\d+.*$)", true)
OXLEN_PATTERN(episodeWordAfterSeparator, R"(\s*[-_.:]+\s*(bölüm|episode|ep|bolum)\b.*$)", true)
OXLEN_PATTERN(trailingSeparator, R"(\s*[-_.:]+\s*$)", false)
OXLEN_PATTERN(groupSeriesSuffix, R"(\s*(dizileri|dizi|series|sezon|season)\s*$)", true)
OXLEN_PATTERN(seriesWordSuffix, R"(\s+(series|dizi|dizileri|sezon|season)\s*$)", false)
OXLEN_PATTERN(colonSubtitle, R"(\s*:\s*.+$)", false)
OXLEN_PATTERN(parenYearSuffix, R"(\s*\(\d{4}\)\s*$)", false)
OXLEN_PATTERN(bareYearSuffix, R"(\s+\d{4}\s*$)", false)
OXLEN_PATTERN(punctuation, R"([^\w\s])", false)
OXLEN_PATTERN(whitespaceRun, R"(\s+)", false)

#undef OXLEN_PATTERN

bool replaceLoneSurrogates(QString& text) {
    bool replaced = false;
    const qsizetype n = text.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        if (!QChar::isSurrogate(s[i])) continue;
        // A valid pair is kept and both halves are skipped; without the extra step the low half
        // would be taken for a lone one.
        if (QChar::isHighSurrogate(s[i]) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            ++i;
            continue;
        }
        if (!replaced) {
            // Detaching can move the buffer, so the raw pointer is fetched again. Text without
            // lone surrogates is never copied.
            text.detach();
            s = reinterpret_cast<const char16_t*>(text.constData());
            replaced = true;
        }
        text[i] = QChar(QChar::ReplacementCharacter);
    }
    return replaced;
}

bool removeFirstMatch(QString& text, const QRegularExpression& pattern) {
    // The engine refuses malformed UTF-16; a lone surrogate is an "other" character to every
    // pattern here, as U+FFFD is, and the replacement keeps every offset.
    QString subject = text;
    replaceLoneSurrogates(subject);
    const QRegularExpressionMatch m = pattern.match(subject);
    if (!m.hasMatch()) return false;
    // The offsets come from the repaired copy but cut the original, whose remaining characters
    // stay as they were. For "Show (2020)" and parenYearSuffix the match starts at 4 with length
    // 7, leaving "Show".
    text.remove(m.capturedStart(), m.capturedLength());
    return true;
}

}  // namespace oxlen::m3u_patterns
