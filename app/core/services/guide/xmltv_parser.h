#pragma once

// One streaming pass over an XMLTV guide (plain or gzip) that keeps only the programmes of the
// wanted channels inside a time window, a bounded number per channel. Neither the file's text
// nor a tree of it is ever held: bytes go through zlib and a UTF-8 repair step into expat in
// chunks, and only matched programmes are stored.

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace oxlen {

// The fixed bounds of a parse; tests use small ones.
struct XmltvLimits {
    int maxPerKey = 300;
    int leanFrom = 60'000;  // stored programmes from which lean mode holds
    int maxPerKeyLean = 12;
    int maxDescription = 300;  // UTF-16 code units
    int maxTitleBytes = 1024;  // UTF-8 bytes kept of a title or a display name
    int maxDisplayNames = 64;  // per channel
    // Guides above this size are cut into segments of about this many bytes that expat parses
    // on `segmentThreads` threads of the parse; 0 keeps one pass.
    int segmentBytes = 1 << 20;
    int segmentThreads = 4;
    // One markup token (a tag with its attributes, a comment) longer than this ends the reading
    // with what was read before it.
    std::int64_t maxTokenBytes = 1 << 20;
};

// One parse request.
struct XmltvJob {
    QString path;                                   // the guide file
    QSet<QString> idKeys;                           // "i:..." keys wanted
    QSet<QString> nameKeys;                         // "n:..." keys wanted (name and loose name keys)
    std::int64_t windowStart = 0;                   // epoch ms
    std::int64_t windowEnd = 0;                     // epoch ms
    std::int64_t maxChars = std::int64_t{1} << 30;  // decoded UTF-16 code units read at most
    XmltvLimits limits;
    // Set from another thread when nobody wants the result any more: the file reading stops.
    std::shared_ptr<const std::atomic<bool>> stop;
};

struct XmltvProgram {
    QString title;  // never empty from a parse
    std::int64_t start = 0;
    std::int64_t end = 0;
    QString description;  // at most limits.maxDescription code units; empty in lean mode

    friend bool operator==(const XmltvProgram&, const XmltvProgram&) = default;
};

struct XmltvChannel {
    QString key;
    std::vector<XmltvProgram> programmes;  // sorted by start, never empty in a result
};

// Guide key -> programmes, in the order in which the keys' lists were created.
class XmltvGuide {
public:
    const std::vector<XmltvChannel>& channels() const { return channels_; }
    bool isEmpty() const { return channels_.empty(); }
    qsizetype programmeCount() const;
    // The key's programmes, or nullptr.
    const std::vector<XmltvProgram>* find(const QString& key) const;
    // Adds a key at the end; a key that is there already keeps its first list.
    void add(QString key, std::vector<XmltvProgram> programmes);

private:
    std::vector<XmltvChannel> channels_;
    QHash<QString, qsizetype> index_;
};

// The guide file could not be opened or read.
class XmltvFileError : public std::exception {
public:
    const char* what() const noexcept override { return "xmltvFileUnreadable"; }
};

// The streaming reader behind parseXmltvFile, fed with the raw bytes of a guide in pieces of any
// size. Malformed XML, a damaged gzip stream, the character cap or an overlong token end the
// reading quietly; malformed UTF-8 becomes U+FFFD.
class XmltvReader {
public:
    explicit XmltvReader(const XmltvJob& job);
    ~XmltvReader();
    XmltvReader(const XmltvReader&) = delete;
    XmltvReader& operator=(const XmltvReader&) = delete;

    // False once reading has stopped; later bytes are ignored.
    bool feed(QByteArrayView bytes);
    // Ends the input and gives the programmes gathered.
    XmltvGuide finish();
    // Segments handed to other threads so far (0: one pass).
    int segmentCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Reads the job's file in one streaming pass. Throws XmltvFileError when the file cannot be
// opened or read; every later problem ends the parse with what was gathered.
XmltvGuide parseXmltvFile(const XmltvJob& job);

}  // namespace oxlen
