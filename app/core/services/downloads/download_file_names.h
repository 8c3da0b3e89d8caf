#pragma once

// Where a download lives: its file name is computed from the owning source and the item alone,
// so every part of the downloads finds the same ".part" and final files without storing names.

#include "core/models/media.h"

#include <QString>

#include <optional>

namespace oxlen {

// 64-bit FNV-1a over UTF-16 code units, as signed lower-case hex padded to 16 characters.
QString downloadIdHash(const QString& text);

// Path and reserved characters to "_", white-space runs to one blank, other control characters to
// "_", trimmed; "oxlen-video" when nothing is left.
QString cleanDownloadName(const QString& text);

// `text` cleaned of path and reserved characters, cut so that text + "-" + id suffix fits in
// `maxLength`. Without `encodeStar` a "*" of the id stays as it is (older names only).
QString safeDownloadFileName(const QString& text, int maxLength, const QString& itemId, bool encodeStar = true);
// The same within `maxBytes` UTF-8 bytes as well.
QString safeDownloadFileName(const QString& text, int maxLength, qsizetype maxBytes, const QString& itemId,
                             bool encodeStar);

// At most 120 UTF-16 code units, and few enough UTF-8 bytes that the name with ".part.meta" still
// fits a file system's 255: source prefix, "<id>_<name>.<ext>", "-", id suffix.
QString downloadFileName(const MediaItem& item, const std::optional<QString>& sourceId, bool encodeStar = true);

// True only for a regular file (links followed) of at least one byte lying directly in `folder`
// (both with links resolved). Errors answer false.
bool isConfinedRegularFile(const QString& path, const QString& folder);

}  // namespace oxlen
