/*
 * Sorts a reply body into one of the outcomes and, when it is ok, extracts the payload. The body
 * is first compared with the short refusal texts, working on raw bytes so that a large body is not
 * decoded for it. Otherwise the JSON is read from the first brace on, and each step that fails
 * returns the record as it was created, with the outcome malformed.
 */
#include "core/services/stalker/stalker_envelope.h"

#include "core/util/text_scan.h"
#include "core/util/utf8.h"

namespace oxlen {

namespace {

// The length of `bytes` without a trailing run of white space (and digits, with `digits`), white
// space being what the decoded text's trim and "\s" take: ASCII white space and the UTF-8 forms of
// the Unicode spaces.
qsizetype trimmedEnd(QByteArrayView bytes, bool digits) {
    qsizetype end = bytes.size();
    // Compares with the bytes before the current end, which it sees shrink as the loop below cuts.
    // Space and digits may alternate: "Access denied. 12 34" ends up as "Access denied." when
    // digits are cut too.
    auto endsWith = [&](std::initializer_list<unsigned char> tail) {
        const auto n = static_cast<qsizetype>(tail.size());
        if (end < n) return false;
        qsizetype i = end - n;
        for (const unsigned char c : tail)
            if (static_cast<unsigned char>(bytes[i++]) != c) return false;
        return true;
    };
    while (end > 0) {
        const auto c = static_cast<unsigned char>(bytes[end - 1]);
        if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (digits && c >= '0' && c <= '9')) {
            --end;
            continue;
        }
        if (endsWith({0xC2, 0xA0}) || endsWith({0xC2, 0x85})) {
            end -= 2;
            continue;
        }
        bool three = endsWith({0xE1, 0x9A, 0x80}) || endsWith({0xE2, 0x80, 0xA8}) || endsWith({0xE2, 0x80, 0xA9}) ||
                     endsWith({0xE2, 0x80, 0xAF}) || endsWith({0xE2, 0x81, 0x9F}) || endsWith({0xE3, 0x80, 0x80}) ||
                     endsWith({0xEF, 0xBB, 0xBF});
        for (unsigned char last = 0x80; !three && last <= 0x8A; ++last) three = endsWith({0xE2, 0x80, last});
        if (!three) break;
        end -= 3;
    }
    return end;
}

qsizetype leadingAsciiSpace(QByteArrayView bytes) {
    qsizetype begin = 0;
    while (begin < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[begin]);
        if (c != ' ' && (c < 0x09 || c > 0x0D)) break;
        ++begin;
    }
    return begin;
}

std::optional<StalkerEnvelopeOutcome> refusal(QByteArrayView body) {
    const qsizetype end = trimmedEnd(body, true);
    // In a blank body the end is cut to 0 while the leading space spans everything; the minimum
    // keeps the length from going negative.
    const qsizetype begin = std::min(end, leadingAsciiSpace(body));
    // The longest refusal text; anything longer before its trailing digits is none of them.
    constexpr qsizetype kLongest = 64;
    if (end - begin > kLongest) return std::nullopt;
    // The whole text has to equal a refusal, so a payload that merely contains such words is not
    // taken for one.
    const QString text = trimmedText(decodeUtf8Lenient(body.sliced(begin, end - begin))).toLower();
    if (text == QLatin1String("authorization failed.") || text == QLatin1String("authorization failed"))
        return StalkerEnvelopeOutcome::authFailure;
    if (text == QLatin1String("access denied.") || text == QLatin1String("access denied"))
        return StalkerEnvelopeOutcome::accountBlocked;
    if (text == QLatin1String("unauthorized request.") || text == QLatin1String("unauthorized request"))
        return StalkerEnvelopeOutcome::macRejected;
    return std::nullopt;
}

}  // namespace

StalkerEnvelope parseStalkerEnvelope(const QByteArray& body) {
    StalkerEnvelope out;
    if (const auto refused = refusal(body)) {
        out.outcome = *refused;
        return out;
    }
    // Whatever a portal prints before the first brace is skipped. If that text itself holds a
    // brace, parsing starts there and the reply counts as malformed unless it parses.
    const qsizetype brace = body.indexOf('{');
    if (brace < 0) return out;
    const QByteArrayView tail = QByteArrayView(body).sliced(brace);
    const QByteArrayView json = tail.first(trimmedEnd(tail, false));
    const std::optional<StalkerJson> root = StalkerJson::parse(json);
    if (!root || !root->isObject()) return out;
    const auto map = root->object();
    // A missing "js" is malformed, whereas one that is present but null goes on and counts as ok.
    if (!json::field(*map, "js")) return out;
    out.js = root->member("js");
    out.outcome = StalkerEnvelopeOutcome::ok;
    return out;
}

}  // namespace oxlen
