#pragma once

// An Xtream account's catalog and the mapping of its list replies to items. Items carry
// oxlen-xtream:// references, never the server or the credentials.

#include "core/models/media.h"
#include "core/services/xtream/xtream_account.h"
#include "core/util/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <set>

namespace oxlen {

struct XtreamCatalog {
    MediaList live;
    MediaList movies;
    MediaList series;
    XtreamAccount account;
    std::set<MediaKind> missingKinds;  // add mode: the kinds whose list failed

    // live, then movies, then series.
    MediaList all() const;
};

// Category id → name, from a get_*_categories reply.
using XtreamCategories = QHash<QString, QString>;

namespace xtream {

// "oxlen-xtream://<live|movie|series>/<id>.<ext>"; episodes use the series form.
QString streamReference(MediaKind kind, const QString& streamId, const QString& extension);

// Not a list: empty. Blank ids or names are skipped; a later id replaces the earlier name.
XtreamCategories categoryMap(const std::optional<json::Element>& reply);

// The items of a get_live_streams, get_vod_streams or get_series reply, in server order;
// entries without a usable id are dropped. Throws the unexpected-reply error when the reply is
// not a list.
MediaList parseList(const std::optional<json::Element>& reply, MediaKind kind, const XtreamCategories& categories);

// Bodies of at least two of these are parsed in slices of about this size, on threads of their own.
inline constexpr qsizetype kListSliceBytes = 512 * 1024;

// A large list body parsed and mapped in slices on threads of their own; nothing when it does not
// cut cleanly into list elements (the caller then parses it whole).
std::optional<MediaList> parseListInSlices(const QByteArray& bytes, MediaKind kind, const XtreamCategories& categories,
                                           qsizetype sliceBytes);

// Decodes a list body and maps it. Throws the undecodable-reply or unexpected-reply error.
MediaList parseListJob(const QByteArray& bytes, const XtreamCategories& categories, MediaKind kind,
                       qsizetype sliceBytes = kListSliceBytes);

}  // namespace xtream

}  // namespace oxlen
