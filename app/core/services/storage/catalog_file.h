#pragma once

// The catalog file's bytes: one JSON array of stored items, in catalog order. Blocking functions,
// for workers.
//
// A stored catalog holds no secret. Items come masked already where a path is plainly a stream
// path; what is left is a path that merely looks like one ("live/<user>/<pass>/..."), which stays
// in clear because the same shape is a plain CDN path. With the source's account at hand, a path
// segment that equals its user name or password is stored as a marker that reads as "***" and
// filled back on load. Markers: "%2A%2A%2A" the user name, "%2a%2a%2a" the password,
// "%2A%2A%2a" and "%2a%2a%2A" the same written with escapes (filled back fully escaped, which
// decodes to the same text). A segment that already is one of them,
// with any number of "%25" in front, gains one more "%25" on save and loses it on load, so every
// text comes back as it was.

#include "core/models/media.h"
#include "core/services/storage/source_credentials.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace oxlen::catalogfile {

QByteArray encode(const MediaList& items, const SourceCredentials& account);
// Throws CatalogReadException corrupt: not strict UTF-8, not JSON, not an array. Elements that
// are not objects are dropped.
MediaList decode(const QByteArray& bytes, const SourceCredentials& account);
// The same with slices of about `sliceBytes` (a file of four slices or more is read in slices), so
// that small files take the sliced read too.
MediaList decode(const QByteArray& bytes, const SourceCredentials& account, qsizetype sliceBytes);

// The file's items: what loading a catalog does on its worker. Throws CatalogReadException: io
// when the file cannot be read, corrupt as decode does.
MediaList load(const QString& path, const SourceCredentials& account);
struct LoadOptions {
    unsigned maxThreads = 8;         // the threads a large file is parsed on, at most
    bool* mayHoldMarkers = nullptr;  // set: whether the file may hold account markers
    bool raw = false;                // markers stay as stored, for fillAccount later
};
MediaList load(const QString& path, const SourceCredentials& account, const LoadOptions& options);
// The items of a raw load as a load with `account` gives them.
void fillAccount(MediaList& items, const SourceCredentials& account);

// The address as stored, and back.
QString hideAccountSegments(const QString& url, const SourceCredentials& account);
QString fillAccountSegments(const QString& url, const SourceCredentials& account);

// Writes `bytes` to path + ".tmp", flushes it to disk and renames it over `path`. On failure the
// ".tmp" file is removed (as far as it can be) and the old file stays; throws std::runtime_error.
void writeWhole(const QString& path, const QByteArray& bytes);
void writeWhole(const QString& path, const std::vector<QByteArray>& parts);
// Encodes and writes at once: a large catalog is encoded in chunks on several threads while the
// calling thread writes the finished ones in order. The same bytes as writeWhole of encode.
void save(const QString& path, const MediaList& items, const SourceCredentials& account);

}  // namespace oxlen::catalogfile
