#include "core/services/guide/xmltv_parser.h"

#include "core/services/guide/xmltv_segments.h"

#include <QFile>

#include <expat.h>
#include <simdjson.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace oxlen {

qsizetype XmltvGuide::programmeCount() const {
    qsizetype n = 0;
    for (const XmltvChannel& channel : channels_) n += static_cast<qsizetype>(channel.programmes.size());
    return n;
}

const std::vector<XmltvProgram>* XmltvGuide::find(const QString& key) const {
    const auto it = index_.constFind(key);
    return it == index_.constEnd() ? nullptr : &channels_[static_cast<size_t>(*it)].programmes;
}

void XmltvGuide::add(QString key, std::vector<XmltvProgram> programmes) {
    if (index_.contains(key)) return;
    index_.insert(key, static_cast<qsizetype>(channels_.size()));
    channels_.push_back({std::move(key), std::move(programmes)});
}

namespace {

using xmltv::ExpatEvents;
using xmltv::GuideBuilder;
using xmltv::Segment;
using xmltv::SegmentPool;
using xmltv::TopLevelScanner;

constexpr size_t kChunk = 256 * 1024;
// Declarations and document type re-parsed in front of every segment stay small.
constexpr size_t kMaxProlog = 64 * 1024;
// A segment that finds no place to be cut for this many segment sizes (and at least
// kMinSegmentLimit bytes) ends the cutting.
constexpr size_t kMaxSegmentFactor = 8;
constexpr size_t kMinSegmentLimit = 64 * 1024;

// Bytes of a UTF-8 sequence that starts with `lead`; 0 for a byte that starts none.
inline size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xC2) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF5) return 4;
    return 0;
}

// The accepted range of the byte after `lead`.
inline bool secondByteFits(unsigned char lead, unsigned char b) {
    switch (lead) {
        case 0xE0: return b >= 0xA0 && b <= 0xBF;
        case 0xED: return b >= 0x80 && b <= 0x9F;
        case 0xF0: return b >= 0x90 && b <= 0xBF;
        case 0xF4: return b >= 0x80 && b <= 0x8F;
        default: return b >= 0x80 && b <= 0xBF;
    }
}

// Trailing bytes that start a well-formed sequence the buffer does not finish.
size_t incompleteTail(const unsigned char* p, size_t n) {
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char b = p[n - back];
        if ((b & 0xC0) == 0x80) continue;
        const size_t need = sequenceLength(b);
        if (need <= back) return 0;
        if (back >= 2 && !secondByteFits(b, p[n - back + 1])) return 0;
        return back;  // a third byte, when there, is a plain continuation byte (checked above)
    }
    return 0;
}

// Replaces every maximal ill-formed subsequence by U+FFFD.
void repairUtf8(const unsigned char* p, size_t n, std::string& out) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    out.clear();
    out.reserve(n + 16);
    size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            size_t j = i + 1;
            while (j < n && p[j] < 0x80) ++j;
            out.append(reinterpret_cast<const char*>(p + i), j - i);
            i = j;
            continue;
        }
        const size_t need = sequenceLength(b);
        size_t got = 1;
        if (need > 1 && i + 1 < n && secondByteFits(b, p[i + 1])) {
            got = 2;
            while (got < need && i + got < n && (p[i + got] & 0xC0) == 0x80) ++got;
        }
        if (need > 1 && got == need) {
            out.append(reinterpret_cast<const char*>(p + i), need);
        } else {
            out.append(kReplacement, 3);
        }
        i += got;
    }
}

// UTF-16 code units of well-formed UTF-8.
std::int64_t utf16Units(const unsigned char* p, size_t n) {
    std::int64_t units = 0;
    for (size_t i = 0; i < n; ++i) units += ((p[i] & 0xC0) != 0x80) + (p[i] >= 0xF0);
    return units;
}

// One expat parser whose events go straight to the builder.
class LiveParser {
public:
    LiveParser(GuideBuilder& builder, std::int64_t maxTokenBytes)
        : parser_(XML_ParserCreate("UTF-8")), maxTokenBytes_(maxTokenBytes) {
        if (parser_) events_ = std::make_unique<ExpatEvents>(parser_, builder);
    }
    ~LiveParser() {
        events_.reset();
        if (parser_) XML_ParserFree(parser_);
    }
    LiveParser(const LiveParser&) = delete;
    LiveParser& operator=(const LiveParser&) = delete;

    // False once expat has stopped, or once one unfinished token holds more than the bound: expat
    // scans a pending token again from its start on every call, so a huge attribute or comment
    // would cost time quadratic in its size.
    bool feed(const char* p, size_t n) {
        if (!parser_ || XML_Parse(parser_, p, static_cast<int>(n), XML_FALSE) == XML_STATUS_ERROR) return false;
        fed_ += static_cast<std::int64_t>(n);
        // Outside a handler this is where the pending token starts.
        const auto tokenStart = static_cast<std::int64_t>(XML_GetCurrentByteIndex(parser_));
        return tokenStart < 0 || fed_ - tokenStart <= maxTokenBytes_;
    }
    void end() {
        if (parser_) XML_Parse(parser_, nullptr, 0, XML_TRUE);
    }

private:
    XML_Parser parser_;
    std::int64_t maxTokenBytes_;
    std::int64_t fed_ = 0;
    std::unique_ptr<ExpatEvents> events_;
};

// Raw bytes -> (gunzip) -> UTF-8 repair -> character cap -> expat, in one pass or in segments.
class Pipeline {
public:
    explicit Pipeline(const XmltvJob& job)
        : job_(job),
          builder_(job_),
          main_(std::make_unique<LiveParser>(builder_, job.limits.maxTokenBytes)),
          maxChars_(job.maxChars) {
        buffer_.resize(kChunk + 8);
        const int threads = std::min(job_.limits.segmentThreads,
                                     std::max(0, static_cast<int>(std::thread::hardware_concurrency()) - 1));
        segmentBytes_ = threads > 0 && job_.limits.segmentBytes > 0 ? static_cast<size_t>(job_.limits.segmentBytes) : 0;
        threads_ = threads;
        if (segmentBytes_ == 0) mode_ = Mode::sequential;
    }

    ~Pipeline() {
        if (inflating_) inflateEnd(&zs_);
    }

    int segmentCount() const { return segmentCount_; }

    // No more input is taken.
    bool stopped() const { return inputStopped_ || failed_; }

    // Decides on gzip from the first two bytes of the input.
    void setCompressed(bool gzip) {
        decided_ = true;
        if (!gzip) return;
        std::memset(&zs_, 0, sizeof zs_);
        if (inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK) {
            inputStopped_ = true;
            return;
        }
        gzip_ = inflating_ = true;
    }

    void feed(const char* data, size_t n) {
        if (!decided_) {
            // Hold bytes until two are known.
            head_.append(data, n);
            if (head_.size() < 2) return;
            setCompressed(static_cast<unsigned char>(head_[0]) == 0x1F && static_cast<unsigned char>(head_[1]) == 0x8B);
            std::string held = std::move(head_);
            head_.clear();
            feed(held.data(), held.size());
            return;
        }
        if (gzip_) {
            inflateInput(reinterpret_cast<const unsigned char*>(data), n);
            return;
        }
        while (n > 0 && !stopped()) {
            const size_t take = std::min(n, kChunk);
            std::memcpy(decodedArea(), data, take);
            commitDecoded(take);
            data += take;
            n -= take;
        }
    }

    // Where the next decompressed (or plain) bytes go, kChunk at most.
    char* decodedArea() { return buffer_.data() + carry_; }

    void commitDecoded(size_t n) {
        if (stopped()) return;
        auto* p = reinterpret_cast<unsigned char*>(buffer_.data());
        const size_t len = carry_ + n;
        const size_t tail = incompleteTail(p, len);
        const size_t body = len - tail;
        if (simdjson::validate_utf8(buffer_.data(), body)) {
            deliver(p, body);
        } else {
            repairUtf8(p, body, repaired_);
            deliver(reinterpret_cast<const unsigned char*>(repaired_.data()), repaired_.size());
        }
        std::memmove(buffer_.data(), buffer_.data() + body, tail);
        carry_ = tail;
    }

    void inflateInput(const unsigned char* data, size_t n) {
        if (stopped() || n == 0) return;
        if (memberEnded_) {
            // Another member follows the one that ended with the previous input.
            memberEnded_ = false;
            if (inflateReset(&zs_) != Z_OK) {
                inputStopped_ = true;
                return;
            }
        }
        zs_.next_in = const_cast<unsigned char*>(data);
        zs_.avail_in = static_cast<uInt>(n);
        while (!stopped()) {
            zs_.next_out = reinterpret_cast<unsigned char*>(decodedArea());
            zs_.avail_out = static_cast<uInt>(kChunk);
            const int ret = inflate(&zs_, Z_NO_FLUSH);
            const size_t produced = kChunk - zs_.avail_out;
            if (produced > 0) commitDecoded(produced);
            if (ret == Z_STREAM_END) {
                if (zs_.avail_in == 0) {
                    memberEnded_ = true;
                    return;
                }
                if (inflateReset(&zs_) != Z_OK) inputStopped_ = true;
                continue;
            }
            if (ret == Z_BUF_ERROR || (ret == Z_OK && zs_.avail_in == 0 && zs_.avail_out != 0)) return;
            if (ret != Z_OK) {
                // Damaged: what came before it stands.
                inputStopped_ = true;
                return;
            }
        }
    }

    XmltvGuide finish() {
        if (!decided_ && !head_.empty()) {
            setCompressed(false);
            std::string held = std::move(head_);
            feed(held.data(), held.size());
        }
        if (!stopped() && carry_ > 0) {
            // An unfinished sequence at the very end.
            static const unsigned char kReplacement[] = {0xEF, 0xBF, 0xBD};
            carry_ = 0;
            deliver(kReplacement, 3);
        }
        inputStopped_ = true;
        if (mode_ == Mode::segmented && !failed_) {
            if (segment_ && !segment_->bytes.empty()) {
                pool_->submit(std::move(segment_));
                ++segmentCount_;
            }
            if (pool_) drain(true);
        }
        // The main parser still reading its part may hold its last tokens until the end (expat's
        // reparse deferral): what was delivered up to the end or the cap is all parsed.
        if (main_ && !failed_) main_->end();
        pool_.reset();
        main_.reset();
        return builder_.finish();
    }

private:
    enum class Mode { prolog, segmented, sequential };

    void deliver(const unsigned char* p, size_t n) {
        if (stopped() || n == 0) return;
        const std::int64_t units = utf16Units(p, n);
        size_t take = n;
        bool capped = false;
        if (chars_ + units > maxChars_) {
            // Up to the cap, on a character boundary.
            size_t i = 0;
            std::int64_t c = chars_;
            while (i < n) {
                const size_t len = std::max<size_t>(1, sequenceLength(p[i]));
                const int u = len == 4 ? 2 : 1;
                if (c + u > maxChars_) break;
                c += u;
                i += len;
            }
            take = i;
            chars_ = c;
            capped = true;
        } else {
            chars_ += units;
        }
        if (take > 0) route(reinterpret_cast<const char*>(p), take);
        if (capped) inputStopped_ = true;
    }

    void feedLive(const char* p, size_t n) {
        if (n > 0 && !failed_ && !main_->feed(p, n)) failed_ = true;
    }

    // Sends decoded bytes to the parser of the part of the document they belong to.
    void route(const char* p, size_t n) {
        size_t from = 0, scanAt = 0;
        while (!failed_ && mode_ != Mode::sequential) {
            const size_t at = scanAt + scanner_.scan(p + scanAt, n - scanAt);
            if (mode_ == Mode::prolog) {
                feedLive(p + from, at - from);
                prolog_.append(p + from, std::min(at - from, kMaxProlog + 1));
                prologFed_ += at - from;
                from = at;
                if (scanner_.rootStarted()) {
                    startSegments();
                } else if (scanner_.done() || prolog_.size() > kMaxProlog) {
                    mode_ = Mode::sequential;
                }
                if (mode_ != Mode::segmented) break;
            }
            if (at >= n) break;
            // A "<" in the root's content: a place to cut.
            if (segmentSize_ + (at - from) >= segmentBytes_) {
                emit(p + from, at - from);
                from = at;
                if (mode_ != Mode::segmented) break;
                cut();
            }
            scanner_.consume();
            scanAt = at + 1;
        }
        if (failed_) return;
        if (mode_ == Mode::sequential) {
            feedLive(p + from, n - from);
        } else {
            emit(p + from, n - from);
        }
    }

    void startSegments() {
        const auto end = static_cast<size_t>(scanner_.prologEnd());
        const std::string& root = scanner_.rootName();
        const bool rootIsItem =
            root == "channel" || root == "programme" || root == "display-name" || root == "title" || root == "desc";
        if (scanner_.done() || end > kMaxProlog || end > prolog_.size() || rootIsItem) {
            mode_ = Mode::sequential;
            prolog_.clear();
            return;
        }
        mode_ = Mode::segmented;
        segmentSize_ = prologFed_ - end;  // content bytes the main parser had already
        prolog_.resize(end);
    }

    // Bytes of the current segment: the main parser's own first one, later ones for the pool.
    void emit(const char* p, size_t n) {
        if (n == 0) return;
        segmentSize_ += n;
        if (!segment_) {
            feedLive(p, n);
            return;
        }
        segment_->bytes.append(p, n);
        if (segment_->bytes.size() > std::max(kMaxSegmentFactor * segmentBytes_, kMinSegmentLimit)) finishInOnePass();
    }

    void cut() {
        if (!segment_) {
            // Its part ends here: nothing of it may stay inside expat.
            main_->end();
            main_.reset();
            pool_ = std::make_unique<SegmentPool>(job_, prolog_, threads_);
        } else {
            pool_->submit(std::move(segment_));
            ++segmentCount_;
            drain(false);
            while (!failed_ && pool_->pending() > static_cast<size_t>(2 * threads_)) drainOne(true);
        }
        segment_ = std::make_unique<Segment>();
        segment_->bytes.reserve(segmentBytes_ + segmentBytes_ / 4);
        segmentSize_ = 0;
    }

    // Too long without a place to cut: the rest goes through one live parser.
    void finishInOnePass() {
        drain(true);
        std::unique_ptr<Segment> rest = std::move(segment_);
        pool_.reset();
        mode_ = Mode::sequential;
        if (failed_) return;
        main_ = std::make_unique<LiveParser>(builder_, job_.limits.maxTokenBytes);
        if (!main_->feed(prolog_.data(), prolog_.size()) || !main_->feed(rest->bytes.data(), rest->bytes.size()))
            failed_ = true;
    }

    void drain(bool wait) {
        while (!failed_ && pool_ && pool_->pending() > 0)
            if (!drainOne(wait)) return;
    }

    bool drainOne(bool wait) {
        std::unique_ptr<Segment> segment = pool_->takeOldest(wait);
        if (!segment) return false;
        if (failed_) return true;
        for (xmltv::Item& item : segment->items) builder_.apply(item);
        if (segment->error) failed_ = true;
        return true;
    }

    XmltvJob job_;
    GuideBuilder builder_;
    std::unique_ptr<LiveParser> main_;
    std::int64_t maxChars_;
    std::int64_t chars_ = 0;
    bool inputStopped_ = false;  // no more input: the cap, damage, or the end
    bool failed_ = false;        // expat stopped: nothing after that point counts
    bool decided_ = false;
    bool gzip_ = false;
    bool inflating_ = false;
    bool memberEnded_ = false;
    z_stream zs_{};
    std::string head_;
    std::vector<char> buffer_;
    size_t carry_ = 0;
    std::string repaired_;

    Mode mode_ = Mode::prolog;
    size_t segmentBytes_ = 0;
    int threads_ = 0;
    TopLevelScanner scanner_;
    std::string prolog_;
    size_t prologFed_ = 0;
    size_t segmentSize_ = 0;
    std::unique_ptr<Segment> segment_;  // none while the main parser has the first segment
    std::unique_ptr<SegmentPool> pool_;
    int segmentCount_ = 0;
};

}  // namespace

struct XmltvReader::Impl {
    explicit Impl(const XmltvJob& job) : pipeline(job) {}
    Pipeline pipeline;
};

XmltvReader::XmltvReader(const XmltvJob& job) : impl_(std::make_unique<Impl>(job)) {}
XmltvReader::~XmltvReader() = default;

bool XmltvReader::feed(QByteArrayView bytes) {
    if (!impl_->pipeline.stopped() && !bytes.isEmpty())
        impl_->pipeline.feed(bytes.data(), static_cast<size_t>(bytes.size()));
    return !impl_->pipeline.stopped();
}

XmltvGuide XmltvReader::finish() {
    return impl_->pipeline.finish();
}

int XmltvReader::segmentCount() const {
    return impl_->pipeline.segmentCount();
}

XmltvGuide parseXmltvFile(const XmltvJob& job) {
    bool gzip = false;
    {
        QFile probe(job.path);
        if (!probe.open(QIODevice::ReadOnly)) throw XmltvFileError();
        char head[2];
        const qint64 got = probe.read(head, 2);
        if (got < 0) throw XmltvFileError();
        gzip = got == 2 && static_cast<unsigned char>(head[0]) == 0x1F && static_cast<unsigned char>(head[1]) == 0x8B;
    }
    QFile file(job.path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) throw XmltvFileError();

    Pipeline pipeline(job);
    pipeline.setCompressed(gzip);
    const auto stopRequested = [&job] { return job.stop && job.stop->load(std::memory_order_relaxed); };
    if (gzip) {
        std::vector<char> input(64 * 1024);
        while (!pipeline.stopped() && !stopRequested()) {
            const qint64 got = file.read(input.data(), static_cast<qint64>(input.size()));
            if (got <= 0) break;
            pipeline.inflateInput(reinterpret_cast<const unsigned char*>(input.data()), static_cast<size_t>(got));
        }
    } else {
        while (!pipeline.stopped() && !stopRequested()) {
            const qint64 got = file.read(pipeline.decodedArea(), static_cast<qint64>(kChunk));
            if (got <= 0) break;
            pipeline.commitDecoded(static_cast<size_t>(got));
        }
    }
    return pipeline.finish();
}

}  // namespace oxlen
