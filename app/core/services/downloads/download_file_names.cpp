/*
 * Computes download file names from the owner, the item's id, name and extension, without touching
 * the disk except in the final confinement check. downloadFileName joins a hashed owner prefix,
 * the cleaned text and an id suffix, and gives safeDownloadFileName only the room the prefix
 * leaves. The results must stay stable, since files already on disk are found again by computing
 * the same name.
 */
#include "core/services/downloads/download_file_names.h"

#include "core/services/catalog/download_extension.h"
#include "core/util/percent_encoding.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace oxlen {

QString downloadIdHash(const QString& text) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 0x100000001b3ULL;
    }
    // The sign is written before the padding, so a value of -1 becomes "00000000000000-1". A
    // negative value with 16 hex digits comes out 17 characters long, as padding never cuts.
    const auto value = static_cast<qint64>(hash);
    QString hex =
        value < 0 ? QStringLiteral("-") + QString::number(-static_cast<quint64>(hash), 16) : QString::number(value, 16);
    return hex.rightJustified(16, QLatin1Char('0'));
}

namespace {

// The longest name whose ".part.meta" file a file system still takes (255 bytes).
constexpr qsizetype kMaxNameBytes = 255 - 10;

// Counts without encoding: "a" is 1 byte, "é" 2 and an emoji stored as a surrogate pair 4. A lone
// surrogate counts as 3.
qsizetype utf8Length(QStringView text) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// Cuts to at most `units` code units without splitting a surrogate pair.
void truncateUnits(QString& text, qsizetype units) {
    units = std::max<qsizetype>(units, 0);
    if (text.size() <= units) return;
    if (units > 0 && text[units - 1].isHighSurrogate()) --units;
    text.truncate(units);
}

QString sourcePrefix(const std::optional<QString>& sourceId) {
    if (!sourceId || sourceId->isEmpty()) return {};
    return downloadIdHash(*sourceId).left(8) + QLatin1Char('_');
}

}  // namespace

QString cleanDownloadName(const QString& text) {
    QString cleaned = text;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|")) cleaned.replace(c, QLatin1Char('_'));
    // Runs before the control character pass because tabs and line breaks are both white space and
    // control characters: "a:b\t c" becomes "a_b c", not "a_b_ c".
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    cleaned.replace(spaces, QStringLiteral(" "));
    for (QChar& c : cleaned)
        if (c.category() == QChar::Other_Control) c = QLatin1Char('_');
    cleaned = cleaned.trimmed();
    return cleaned.isEmpty() ? QStringLiteral("oxlen-video") : cleaned;
}

QString safeDownloadFileName(const QString& text, int maxLength, const QString& itemId, bool encodeStar) {
    return safeDownloadFileName(text, maxLength, kMaxNameBytes, itemId, encodeStar);
}

QString safeDownloadFileName(const QString& text, int maxLength, qsizetype maxBytes, const QString& itemId,
                             bool encodeStar) {
    QString cleaned = cleanDownloadName(text);
    QString suffix = encodeUriComponent(itemId);
    if (encodeStar) suffix.replace(QLatin1Char('*'), QStringLiteral("%2A"));
    // The star is replaced before this check, so each one counts as three characters. A long id
    // shrinks to "id-" and its hash, at most 20 characters.
    if (suffix.size() > 90) suffix = QStringLiteral("id-") + downloadIdHash(itemId);
    // Only the text is cut, never the suffix, so the id stays in the name. With a limit of 120 and
    // the id "42", 117 units are left for the text; negative room counts as 0.
    truncateUnits(cleaned, maxLength - (suffix.size() + 1));
    // The suffix is ASCII: what is left of the bytes is the text's.
    const qsizetype byteRoom = maxBytes - (suffix.size() + 1);
    while (!cleaned.isEmpty() && utf8Length(cleaned) > byteRoom) truncateUnits(cleaned, cleaned.size() - 1);
    return cleaned + QLatin1Char('-') + suffix;
}

QString downloadFileName(const MediaItem& item, const std::optional<QString>& sourceId, bool encodeStar) {
    const QString prefix = sourcePrefix(sourceId);
    const QString text =
        item.id() + QLatin1Char('_') + item.name() + QLatin1Char('.') + downloadExtensionFor(item.url());
    // A prefix is 9 ASCII characters, so the rest gets 111 units and 236 bytes; without an owner
    // it gets 120 and 245.
    return prefix +
           safeDownloadFileName(text, int(120 - prefix.size()), kMaxNameBytes - prefix.size(), item.id(), encodeStar);
}

bool isConfinedRegularFile(const QString& path, const QString& folder) {
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile() || file.size() < 1) return false;
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString expected = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath answers an empty string for a path that does not exist; without the first
    // test two missing folders would compare equal.
    return !parent.isEmpty() && parent == expected;
}

}  // namespace oxlen
