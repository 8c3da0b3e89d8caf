/*
 * Builds display texts for the detail screens out of a media item, the optionally loaded details
 * and the localized texts. The functions keep no state, so a caller asks again once the details
 * arrive. Where both sources offer a text, the item's own wins and the details only fill a gap.
 */
#include "features/catalog/catalog_detail_texts.h"

#include "core/services/library/episode_navigation.h"
#include "core/services/library/series_resume_target.h"
#include "l10n/app_texts.h"

#include <QStringList>
#include <QVariantMap>

namespace oxlen {

namespace {

QString genreOf(const MediaItem& item, const OptionalDetails& details) {
    const QString own = item.genre();
    if (!own.isEmpty()) return own;
    return details ? details->genre : QString();
}

// Empty parts go before joining, so a missing one leaves no doubled separator: "2020", "" and "95
// min" give two parts with one bullet between them.
QString joined(const QStringList& parts, const QString& separator) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty()) kept << part;
    return kept.join(separator);
}

}  // namespace

// Tests the same fields that catalogDescription() and catalogCredits() read, so it is true exactly
// when one of them has something to show. A field added there belongs here too.
bool hasCatalogDetailsInfo(const MediaItem& item, const OptionalDetails& details) {
    if (!item.description().isEmpty()) return true;
    if (!details) return false;
    return !details->plot.isEmpty() || !details->director.isEmpty() || !details->cast.isEmpty() ||
           !details->releaseDate.isEmpty();
}

QString movieHeaderMeta(const AppTexts& texts, const MediaItem& item, const OptionalDetails& details) {
    QString duration = item.duration();
    if (duration.isEmpty() && details && details->runtimeMinutes)
        duration = texts.durationMinutes(QString::number(*details->runtimeMinutes));
    return joined({item.year(), genreOf(item, details), duration}, QStringLiteral(" • "));
}

QString seriesHeaderMeta(const AppTexts& texts, const MediaItem& item, const OptionalDetails& details,
                         std::optional<int> seasonCount) {
    // An unknown season count becomes an empty part, which joined() drops.
    return joined(
        {item.year(), genreOf(item, details), seasonCount ? texts.seriesSeasonCount(*seasonCount) : QString()},
        QStringLiteral(" · "));
}

QString catalogRatingText(const MediaItem& item) {
    const std::optional<double> rating = item.rating();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // ratings.
    if (!rating || !(*rating > 0)) return {};
    return QStringLiteral("★ ") + QString::number(*rating, 'f', 1);
}

QString catalogDescription(const MediaItem& item, const OptionalDetails& details) {
    const QString own = item.description();
    if (!own.isEmpty()) return own;
    return details ? details->plot : QString();
}

QVariantList catalogCredits(const AppTexts& texts, const OptionalDetails& details) {
    QVariantList out;
    if (!details) return out;
    // A credit without a value gets no entry, so the list holds between zero and three.
    const auto add = [&out](const QString& label, const QString& value) {
        if (value.isEmpty()) return;
        out << QVariantMap{{QStringLiteral("label"), label},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("labelHtml"), label.toHtmlEscaped()},
                           {QStringLiteral("valueHtml"), value.toHtmlEscaped()}};
    };
    add(texts.detailDirector(), details->director);
    add(texts.detailCast(), details->cast);
    add(texts.detailReleaseDate(), details->releaseDate);
    return out;
}

QString catalogEpisodeCode(const AppTexts& texts, const MediaItem& episode, const EpisodeGroups& groups) {
    // The season is parsed from the episode itself, while the number comes from the groups, as it
    // does for the number shown in the episode rows.
    return texts.episodeCode(QString::number(EpisodeNavigation::parseSeasonNumber(episode)),
                             QString::number(groups.numberOf(episode)));
}

}  // namespace oxlen
