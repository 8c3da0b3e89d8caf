/*
 * Derives a detail page's header texts from the item and its optional details, keeping no state,
 * so that equal input in the same language gives equal values to compare.
 */
#include "features/desktop/detail/detail_header_values.h"

#include "core/services/tv/tv_labels.h"
#include "l10n/app_localizations.h"
#include "l10n/display_format.h"

#include <QVariantMap>

namespace oxlen {

DetailHeaderValues detailHeaderValues(const AppLocalizations& l10n, const MediaItem& item) {
    DetailHeaderValues out;
    out.name = displayName(l10n, item.name());
    // The style follows the cleaned title, so the cleaning must come first. The quality is read
    // from the item's raw name instead, not from the cleaned text.
    out.title = desktopCleanTitle(out.name);
    out.titleStyle = desktopTitleStyle(out.title);
    const std::optional<double> rating = item.rating();
    if (rating && *rating > 0) out.rating = QString::number(*rating, 'f', 1);
    out.quality = desktopChannelQuality(item.name()).value_or(QString());
    return out;
}

QString detailEyebrow(const AppLocalizations& l10n, const QString& kindLabel, const QString& genre) {
    const QString kind = upperForLocale(kindLabel, l10n.localeName());
    return genre.isEmpty() ? kind : kind + QStringLiteral(" · ") + genre;
}

QVariantList detailCredits(const AppLocalizations& l10n, const std::optional<XtreamDetails>& details) {
    QVariantList out;
    if (!details) return out;
    auto add = [&out](const QString& label, const QString& value) {
        if (!value.trimmed().isEmpty()) out << QVariantMap{{"label", label}, {"value", value.trimmed()}};
    };
    add(l10n.detailDirector(), details->director);
    add(l10n.detailCast(), details->cast);
    return out;
}

// `field` names the fallback, as in &XtreamDetails::plot for a description. Only an empty `own`
// falls back; one made of spaces counts as text.
QString itemOrDetails(const QString& own, const std::optional<XtreamDetails>& details, QString XtreamDetails::*field) {
    if (!own.isEmpty()) return own;
    return details ? (*details).*field : QString();
}

}  // namespace oxlen
