#pragma once

// The programme guide as the live views see it: which programmes a live channel shows between
// two moments, and the sources a guide can come from.

#include "core/models/media.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace oxlen {

struct TvProgram {
    QString title;
    QDateTime start;
    QDateTime end;
    QString description;

    bool operator==(const TvProgram& other) const = default;
};

size_t qHash(const TvProgram& program, size_t seed = 0);

using TvPrograms = std::vector<TvProgram>;
// A list of programmes, or none: no answer for this request (the guide was disposed, the
// source changed meanwhile or the request was dropped); the caller may ask again later.
using TvAnswer = std::optional<TvPrograms>;

// The programmes whose start is before their end, sorted by start then end, without overlaps
// (a programme that starts before the end of the last one kept is dropped).
TvPrograms normalizeTvPrograms(TvPrograms programs);

enum class TvGuideSourceKind { xtream, m3u, none };

QString tvGuideSourceKindName(TvGuideSourceKind kind);  // "xtream"

// The source a guide follows: the active profile and its generation when the reference was made.
struct TvGuideSourceRef {
    QString profileId;
    qint64 generation = 0;
    TvGuideSourceKind kind = TvGuideSourceKind::none;

    // "<profile id>:<generation>"
    QString key() const;
    QString toText() const;  // "TvGuideSourceRef(xtream)"
    bool operator==(const TvGuideSourceRef& other) const = default;
};

// A source with its access data. Its text form shows neither the address nor the access data.
struct TvGuideSource {
    QString profileId;
    qint64 generation = 0;
    TvGuideSourceKind kind = TvGuideSourceKind::none;
    QString server;  // xtream
    QString username;
    QString password;
    QString m3uUrl;  // m3u

    QString key() const;
    QString toText() const;  // "TvGuideSource(xtream)"
};

class TvGuide {
public:
    virtual ~TvGuide() = default;
    // The programmes of the item's channel that overlap from .. to, sorted by start and free of
    // overlaps, or none (see TvAnswer).
    virtual QFuture<TvAnswer> programsFor(const MediaItem& item, const QDateTime& from, const QDateTime& to) = 0;
};

// A guide that answers every question with an empty list.
class EmptyTvGuide final : public TvGuide {
public:
    QFuture<TvAnswer> programsFor(const MediaItem& item, const QDateTime& from, const QDateTime& to) override;
    static EmptyTvGuide& instance();
};

}  // namespace oxlen
