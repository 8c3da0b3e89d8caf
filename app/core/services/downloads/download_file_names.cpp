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
    const auto value = static_cast<qint64>(hash);
    QString hex =
        value < 0 ? QStringLiteral("-") + QString::number(-static_cast<quint64>(hash), 16) : QString::number(value, 16);
    return hex.rightJustified(16, QLatin1Char('0'));
}

namespace {

QString cleanName(const QString& text) {
    QString cleaned = text;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|")) cleaned.replace(c, QLatin1Char('_'));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    cleaned.replace(spaces, QStringLiteral(" "));
    cleaned = cleaned.trimmed();
    return cleaned.isEmpty() ? QStringLiteral("oxlen-video") : cleaned;
}

QString sourcePrefix(const std::optional<QString>& sourceId) {
    if (!sourceId || sourceId->isEmpty()) return {};
    return downloadIdHash(*sourceId).left(8) + QLatin1Char('_');
}

}  // namespace

QString safeDownloadFileName(const QString& text, int maxLength, const QString& itemId, bool encodeStar) {
    QString cleaned = cleanName(text);
    QString suffix = encodeUriComponent(itemId);
    if (encodeStar) suffix.replace(QLatin1Char('*'), QStringLiteral("%2A"));
    if (suffix.size() > 90) suffix = QStringLiteral("id-") + downloadIdHash(itemId);
    const qsizetype room = maxLength - (suffix.size() + 1);
    if (cleaned.size() > room) cleaned.truncate(std::max<qsizetype>(room, 0));
    return cleaned + QLatin1Char('-') + suffix;
}

QString downloadFileName(const MediaItem& item, const std::optional<QString>& sourceId, bool encodeStar) {
    const QString prefix = sourcePrefix(sourceId);
    const QString text =
        item.id() + QLatin1Char('_') + item.name() + QLatin1Char('.') + downloadExtensionFor(item.url());
    return prefix + safeDownloadFileName(text, int(120 - prefix.size()), item.id(), encodeStar);
}

bool isConfinedRegularFile(const QString& path, const QString& folder) {
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile() || file.size() < 1) return false;
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString expected = QFileInfo(folder).canonicalFilePath();
    return !parent.isEmpty() && parent == expected;
}

}  // namespace oxlen
