/*
 * Builds XMLTV text around one fixed moment, feeds it to the reader and turns the resulting guide
 * back into short text that a test can compare. Programme and channel elements are joined by the
 * caller, wrapped by document(), and then optionally compressed with gzip() or stored with
 * writeFile(). Times go in as minutes relative to kNow and come out of render() in the same unit,
 * so expectations need no calendar arithmetic.
 */
#pragma once

// Small XMLTV documents for the parser tests, written to real files.

#include "core/services/guide/xmltv_parser.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

#include <zlib.h>

#include <gtest/gtest.h>

namespace oxlen::test {

// 15 March 2024, 12:00 UTC: "now" of the fixtures.
inline constexpr std::int64_t kNow = 1710504000000;
inline constexpr std::int64_t kHour = 3600 * 1000;

// XMLTV time text of kNow + `minutes`.
inline QByteArray at(int minutes, const char* offset = " +0000") {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(kNow + std::int64_t{minutes} * 60000, Qt::UTC);
    return t.toString(u"yyyyMMddHHmmss"_qs).toLatin1() + offset;
}

// Title and extra go in unescaped, so a caller can pass markup or entities and must escape plain
// text itself.
inline QByteArray programme(const char* channel, int fromMinutes, int toMinutes, const QByteArray& title,
                            const QByteArray& extra = {}) {
    return "<programme start=\"" + at(fromMinutes) + "\" stop=\"" + at(toMinutes) + "\" channel=\"" + channel +
           "\"><title lang=\"tr\">" + title + "</title>" + extra + "</programme>\n";
}

inline QByteArray channel(const char* id, const QByteArray& displayName) {
    return QByteArray("<channel id=\"") + id + "\"><display-name>" + displayName + "</display-name></channel>\n";
}

inline QByteArray document(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n" + body + "</tv>\n";
}

inline QByteArray gzip(const QByteArray& bytes) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of the zlib
    // ones. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Room for the worst case lets the single Z_FINISH call below reach the end of the stream; the
    // buffer is cut to the real size afterwards.
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(bytes.size()))) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The file is flushed and closed when `file` goes out of scope, so the caller can read it at
    // once.
    return path;
}

// Keys are inserted exactly as given. The window runs from 10:00 on 15 March to 12:00 UTC on 16
// March.
inline XmltvJob windowJob(QStringList ids, QStringList names = {}) {
    XmltvJob job;
    for (const QString& id : ids) job.idKeys.insert(id);
    for (const QString& name : names) job.nameKeys.insert(name);
    job.windowStart = kNow - 2 * kHour;
    job.windowEnd = kNow + 24 * kHour;
    return job;
}

// "key: title@startMin-endMin; ..." with minutes relative to kNow; descriptions in brackets when set.
inline QString render(const XmltvGuide& guide) {
    QStringList lines;
    for (const XmltvChannel& ch : guide.channels()) {
        QStringList items;
        for (const XmltvProgram& p : ch.programmes) {
            // Division drops part minutes towards zero, so a start 30 seconds before kNow shows as
            // 0.
            QString item = p.title + u'@' + QString::number((p.start - kNow) / 60000) + u'-' +
                           QString::number((p.end - kNow) / 60000);
            if (!p.description.isEmpty()) item += u'[' + p.description + u']';
            items << item;
        }
        lines << ch.key + u": "_qs + items.join(u"; "_qs);
    }
    return lines.join(u'\n');
}

// With a positive piece the last feed may be shorter: 10 bytes in pieces of 4 arrive as 4, 4 and
// 2. Otherwise everything goes in one feed.
inline XmltvGuide parseBytes(const XmltvJob& job, const QByteArray& bytes, qsizetype piece = 0) {
    XmltvReader reader(job);
    if (piece <= 0) {
        reader.feed(bytes);
    } else {
        for (qsizetype i = 0; i < bytes.size(); i += piece)
            reader.feed(QByteArrayView(bytes).sliced(i, std::min(piece, bytes.size() - i)));
    }
    return reader.finish();
}

}  // namespace oxlen::test
