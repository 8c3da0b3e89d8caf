#pragma once

// Inside the XMLTV reader: a large guide is cut, between two children of its root element, into
// segments that expat parses on a few threads of their own; their items are applied in document
// order by the reading thread, so the result is the one of a single pass.

#include "core/services/guide/xmltv_events.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oxlen::xmltv {

// Follows the markup of a stream just far enough to know where the content of the root element
// is: comments, CDATA, processing instructions, the document type with its internal subset,
// tags with quoted attribute values, and the element depth.
class TopLevelScanner {
public:
    // Scans until a "<" in the content of the root element (depth 1) and returns its index
    // without stepping over it; n when there is none in these bytes.
    size_t scan(const char* p, size_t n);
    // Steps over the "<" at which scan() stopped.
    void consume();

    bool rootStarted() const { return rootStarted_; }
    // Bytes before the root's content: declaration, document type and the root's start tag.
    std::int64_t prologEnd() const { return prologEnd_; }
    const std::string& rootName() const { return rootName_; }
    // No more points to cut at: the root has ended, or the markup is something this scanner
    // does not follow (expat will judge it).
    bool done() const { return done_; }

private:
    enum class State {
        content,
        lt,
        bang,
        comment,
        cdata,
        pi,
        startTag,
        endTag,
        doctype,
        doctypeQuote,
        subset,
        subsetQuote,
        subsetLt,
        subsetLtBang,
        subsetLtBangDash,
        subsetComment,
        subsetPi,
    };

    void step(char c);
    void subsetChar(char c);

    State state_ = State::content;
    int depth_ = 0;
    std::int64_t pos_ = 0;  // absolute position of the next byte
    bool rootStarted_ = false;
    bool done_ = false;
    std::int64_t prologEnd_ = 0;
    std::string rootName_;
    bool inRootName_ = false;
    std::string bang_;
    char quote_ = 0;
    char prev_ = 0;
    int run_ = 0;  // dashes, brackets or question marks seen in a row
};

struct Segment {
    std::string bytes;
    std::vector<Item> items;
    bool error = false;  // expat stopped inside it: its items are all there is
    bool done = false;
};

// Threads that parse segments into items, first in, first out.
class SegmentPool {
public:
    SegmentPool(const XmltvJob& job, std::string prolog, int threads);
    ~SegmentPool();
    SegmentPool(const SegmentPool&) = delete;
    SegmentPool& operator=(const SegmentPool&) = delete;

    void submit(std::unique_ptr<Segment> segment);
    // The oldest segment once it is parsed: waits for it when `wait`, else nullptr while it is
    // not done (or when there is none).
    std::unique_ptr<Segment> takeOldest(bool wait);
    size_t pending() const { return pending_.size(); }
    const std::string& prolog() const { return prolog_; }

private:
    void work();
    void parse(Segment& segment) const;

    const XmltvJob& job_;
    const std::string prolog_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<std::unique_ptr<Segment>> pending_;  // in document order; owned here
    std::deque<Segment*> queue_;                    // not yet started
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace oxlen::xmltv
