#include "core/services/playback/engine_text.h"

#include "core/services/catalog/url_secrets.h"
#include "core/util/log.h"
#include "core/util/percent_encoding.h"

#include <QRegularExpression>

#include <algorithm>

namespace oxlen {

namespace {

const QString kMarker = QStringLiteral("***");

// Shorter secrets are hidden only where they make up a whole part of an address: as free text
// they would hide every word that contains them.
constexpr qsizetype kFreeTextSecretLength = 4;

bool isSecret(QStringView part, const QStringList& secrets) {
    if (part.isEmpty() || part == kMarker) return false;
    const QString decoded = percentDecodeOrRaw(part);
    return std::any_of(secrets.begin(), secrets.end(),
                       [&](const QString& secret) { return secret == part || secret == decoded; });
}

// The parts of an address between its delimiters that are one of the secrets.
QString maskSecretParts(const QString& url, const QStringList& secrets) {
    if (secrets.isEmpty()) return url;
    static const QString delimiters = QStringLiteral("/?#&=@:;,");
    const qsizetype start = url.indexOf(QLatin1StringView("://"));
    QString out = url.left(start < 0 ? 0 : start + 3);
    qsizetype from = out.size();
    while (from <= url.size()) {
        qsizetype end = from;
        while (end < url.size() && !delimiters.contains(url[end])) ++end;
        const QStringView part = QStringView(url).mid(from, end - from);
        out += isSecret(part, secrets) ? QStringView(kMarker) : part;
        if (end < url.size()) out += url[end];
        from = end + 1;
    }
    return out;
}

// Characters an address in a sentence ends on that belong to the sentence.
qsizetype withoutTrailingPunctuation(QStringView url) {
    qsizetype end = url.size();
    while (end > 0 && QStringView(u".,;:!?)]}").contains(url[end - 1])) --end;
    return end;
}

}  // namespace

QString maskEngineText(const QString& text, const QStringList& secrets) {
    static const QRegularExpression url(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s'"<>]+)"));
    QString out;
    qsizetype last = 0;
    for (auto it = url.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QStringView found = QStringView(text).mid(match.capturedStart(), match.capturedLength());
        const qsizetype end = withoutTrailingPunctuation(found);
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += maskSecretParts(maskUrlForLog(found.left(end).toString()), secrets);
        out += found.mid(end);
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);

    // Longest first, so that no part of a longer secret is left beside the marker of a shorter one.
    QStringList forms;
    for (const QString& secret : secrets) {
        if (secret.size() < kFreeTextSecretLength) continue;
        forms << secret << encodeUriComponent(secret) << encodeQueryComponent(secret) << encodePathSegment(secret);
    }
    std::sort(forms.begin(), forms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    forms.removeDuplicates();
    for (const QString& form : forms) out.replace(form, kMarker);
    return maskMacLikeValues(out);
}

}  // namespace oxlen
