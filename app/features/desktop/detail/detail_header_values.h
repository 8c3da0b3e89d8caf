#pragma once

// What both detail pages give their header from the item and its details: the cleaned title with
// its size, the rating, the quality tag, the eyebrow and the credits.

#include "core/models/media.h"
#include "core/services/catalog/desktop_detail_format.h"
#include "core/services/xtream/xtream_details.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace oxlen {

class AppLocalizations;

struct DetailHeaderValues {
    QString name;   // the display name
    QString title;  // cleaned
    DesktopTitleStyle titleStyle;
    QString rating;   // one decimal; empty for none or 0
    QString quality;  // empty for none
    bool operator==(const DetailHeaderValues&) const = default;
};

DetailHeaderValues detailHeaderValues(const AppLocalizations& l10n, const MediaItem& item);

// The kind label upper-cased for the language, then " · " and the genre when there is one.
QString detailEyebrow(const AppLocalizations& l10n, const QString& kindLabel, const QString& genre);

// ("Director", …) and ("Cast", …) as { label, value } maps, the pairs with a value only.
QVariantList detailCredits(const AppLocalizations& l10n, const std::optional<XtreamDetails>& details);

// The item's own text when not empty, else the details' one.
QString itemOrDetails(const QString& own, const std::optional<XtreamDetails>& details, QString XtreamDetails::*field);

}  // namespace oxlen
