/*
 * Puts programme lists into a sorted form without overlaps, and gives a source reference and a
 * loaded source the same key format, so that the guide service can tell whether a load still
 * belongs to the source it was asked for.
 */
#include "core/services/guide/tv_guide.h"

#include "core/util/async.h"

#include <QHashFunctions>

#include <algorithm>

namespace oxlen {

// Equal programmes must hash alike; QDateTime compares moments, so the times go in as epoch
// milliseconds.
size_t qHash(const TvProgram& program, size_t seed) {
    return qHashMulti(seed, program.title, program.start.toMSecsSinceEpoch(), program.end.toMSecsSinceEpoch(),
                      program.description);
}

TvPrograms normalizeTvPrograms(TvPrograms programs) {
    programs.erase(
        std::remove_if(programs.begin(), programs.end(), [](const TvProgram& p) { return !(p.start < p.end); }),
        programs.end());
    std::sort(programs.begin(), programs.end(), [](const TvProgram& a, const TvProgram& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.end < b.end;
    });
    TvPrograms kept;
    kept.reserve(programs.size());
    // With 10:00-11:00, 10:30-11:30 and 11:00-12:00 the second is dropped and the third stays:
    // starting right at the last kept end is no overlap.
    for (TvProgram& p : programs)
        if (kept.empty() || !(p.start < kept.back().end)) kept.push_back(std::move(p));
    return kept;
}

QString tvGuideSourceKindName(TvGuideSourceKind kind) {
    switch (kind) {
        case TvGuideSourceKind::xtream: return QStringLiteral("xtream");
        case TvGuideSourceKind::m3u: return QStringLiteral("m3u");
        case TvGuideSourceKind::none: break;
    }
    return QStringLiteral("none");
}

QString TvGuideSourceRef::key() const {
    return profileId + u':' + QString::number(generation);
}

QString TvGuideSourceRef::toText() const {
    return QStringLiteral("TvGuideSourceRef(") + tvGuideSourceKindName(kind) + u')';
}

QString TvGuideSource::key() const {
    return profileId + u':' + QString::number(generation);
}

QString TvGuideSource::toText() const {
    return QStringLiteral("TvGuideSource(") + tvGuideSourceKindName(kind) + u')';
}

// An empty list, unlike none, is a real answer: there is nothing to ask again for.
QFuture<TvAnswer> EmptyTvGuide::programsFor(const MediaItem&, const QDateTime&, const QDateTime&) {
    return readyFuture<TvAnswer>(TvPrograms{});
}

EmptyTvGuide& EmptyTvGuide::instance() {
    static EmptyTvGuide guide;
    return guide;
}

}  // namespace oxlen
