/*
 * Finds the points where a guide can be cut between children of its root element, and parses the
 * pieces on worker threads. The scanner is a state machine over bytes whose state survives from
 * one buffer to the next; its caller alternates scan(), which stops at a "<" directly inside the
 * root, with consume(), which steps over it. Each worker in the pool reads the prolog and then one
 * segment with a fresh expat parser. A segment stays in pending_ from submit() until takeOldest()
 * hands it back in submission order, while queue_ lists those no worker has started.
 */
#include "core/services/guide/xmltv_segments.h"

#include <cstring>

namespace oxlen::xmltv {

namespace {
constexpr size_t kMaxRootName = 64;

bool endsName(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>';
}
}  // namespace

// ---- TopLevelScanner

size_t TopLevelScanner::scan(const char* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        // Once scanning is over, the rest of the buffer is swallowed and pos_ stands still.
        if (done_) return n;
        switch (state_) {
            case State::content: {
                // Text: straight to the next "<".
                const void* lt = std::memchr(p + i, '<', n - i);
                if (!lt) {
                    pos_ += static_cast<std::int64_t>(n - i);
                    return n;
                }
                const size_t at = static_cast<size_t>(static_cast<const char*>(lt) - p);
                pos_ += static_cast<std::int64_t>(at - i);
                i = at;
                // pos_ and the state stay at this "<", so the caller must call consume() and go on
                // from the next byte; scanning from here again would stop at the same place.
                if (depth_ == 1) return i;
                consume();
                ++i;
                continue;
            }
            case State::startTag:
                // The root's name is collected in step(), so its bytes must go there one at a time
                // instead of through the skipping below.
                if (inRootName_) break;
                if (quote_) {
                    // An attribute value: straight to its closing quote.
                    const void* q = std::memchr(p + i, quote_, n - i);
                    const size_t at = q ? static_cast<size_t>(static_cast<const char*>(q) - p) : n;
                    pos_ += static_cast<std::int64_t>(at - i);
                    i = at;
                    if (at < n) {
                        quote_ = 0;
                        // The closing quote counts as the byte before what follows, so the slash
                        // in <a b="x/"> does not make the tag an empty one.
                        prev_ = p[i];
                        ++pos_;
                        ++i;
                    }
                    continue;
                } else {
                    // Up to a quote or the end of the tag.
                    size_t j = i;
                    while (j < n && p[j] != '"' && p[j] != '\'' && p[j] != '>') ++j;
                    // Remembers the last byte skipped, so that "/>" is recognised even when the
                    // buffer ends between its two characters.
                    if (j > i) prev_ = p[j - 1];
                    pos_ += static_cast<std::int64_t>(j - i);
                    i = j;
                    if (i < n) {
                        step(p[i]);
                        ++pos_;
                        ++i;
                    }
                    continue;
                }
            case State::endTag: {
                const void* gt = std::memchr(p + i, '>', n - i);
                const size_t at = gt ? static_cast<size_t>(static_cast<const char*>(gt) - p) : n;
                pos_ += static_cast<std::int64_t>(at - i);
                i = at;
                break;  // the ">" itself goes through step()
            }
            default: break;
        }
        if (i >= n) break;
        step(p[i]);
        ++pos_;
        ++i;
    }
    return n;
}

void TopLevelScanner::consume() {
    state_ = State::lt;
    ++pos_;
}

void TopLevelScanner::step(char c) {
    switch (state_) {
        case State::content: break;  // handled by scan()
        case State::lt:
            if (c == '/') {
                state_ = State::endTag;
            } else if (c == '!') {
                state_ = State::bang;
                bang_.clear();
            } else if (c == '?') {
                state_ = State::pi;
                run_ = 0;
            } else {
                state_ = State::startTag;
                quote_ = 0;
                prev_ = c;
                inRootName_ = !rootStarted_;
                if (inRootName_) rootName_.assign(1, c);
            }
            break;
        case State::bang: {
            bang_ += c;
            static const std::string cdata = "[CDATA[", doctype = "DOCTYPE";
            if (bang_ == "--") {
                state_ = State::comment;
                run_ = 0;
            } else if (bang_ == cdata) {
                state_ = State::cdata;
                run_ = 0;
            } else if (bang_ == doctype && !rootStarted_) {
                state_ = State::doctype;
                // bang_ may still be growing, so a prefix is accepted: "<!D" waits for more bytes,
                // while "<!X" fits nothing and ends the scanning. A DOCTYPE after the root's start
                // tag ends it too, one byte past the word.
                quote_ = 0;
            } else if (cdata.compare(0, bang_.size(), bang_) != 0 && doctype.compare(0, bang_.size(), bang_) != 0 &&
                       bang_ != "-") {
                done_ = true;
            }
            break;
        }
        case State::comment:
            // Tested before run_ is updated, so run_ counts the dashes just before this byte:
            // "-->" and "--->" both close. The opening dashes are not counted, so "<!-->" leaves
            // the comment open.
            if (c == '>' && run_ >= 2) state_ = State::content;
            run_ = c == '-' ? run_ + 1 : 0;
            break;
        case State::cdata:
            if (c == '>' && run_ >= 2) state_ = State::content;
            run_ = c == ']' ? run_ + 1 : 0;
            break;
        case State::pi:
            if (c == '>' && run_ >= 1) state_ = State::content;
            run_ = c == '?' ? 1 : 0;
            break;
        case State::startTag:
            if (quote_) {
                if (c == quote_) quote_ = 0;
                break;
            }
            // The byte that ends the name is also handled by the code below, so the ">" of <tv>
            // closes the tag at once.
            if (inRootName_) {
                if (endsName(c)) {
                    inRootName_ = false;
                } else if (rootName_.size() < kMaxRootName) {
                    rootName_ += c;
                } else {
                    done_ = true;
                }
            }
            if (c == '"' || c == '\'') {
                quote_ = c;
            } else if (c == '>') {
                const bool empty = prev_ == '/';
                state_ = State::content;
                if (!rootStarted_) {
                    rootStarted_ = true;
                    // scan() advances pos_ after step(), so one is added to include the ">": for
                    // <tv> at the start of the stream it is at 3 and the prolog is 4 bytes long.
                    prologEnd_ = pos_ + 1;
                    if (empty) done_ = true;
                }
                if (!empty) ++depth_;
            }
            prev_ = c;
            break;
        case State::endTag:
            if (c == '>') {
                state_ = State::content;
                // Names are not compared; depth alone decides which end tag closes the root.
                if (--depth_ <= 0) done_ = true;  // the root has ended
            }
            break;
        case State::doctype:
            if (c == '"' || c == '\'') {
                quote_ = c;
                state_ = State::doctypeQuote;
            } else if (c == '[') {
                state_ = State::subset;
            } else if (c == '>') {
                state_ = State::content;
            }
            break;
        case State::doctypeQuote:
            if (c == quote_) state_ = State::doctype;
            break;
        case State::subset: subsetChar(c); break;
        case State::subsetQuote:
            if (c == quote_) state_ = State::subset;
            break;
        case State::subsetLt:
            if (c == '!') {
                state_ = State::subsetLtBang;
            } else if (c == '?') {
                state_ = State::subsetPi;
                run_ = 0;
            } else {
                // Not a comment or an instruction, so the byte is judged as ordinary subset text;
                // a quote here still opens a literal.
                subsetChar(c);
            }
            break;
        case State::subsetLtBang:
            if (c == '-') {
                state_ = State::subsetLtBangDash;
            } else {
                subsetChar(c);
            }
            break;
        case State::subsetLtBangDash:
            if (c == '-') {
                state_ = State::subsetComment;
                run_ = 0;
            } else {
                subsetChar(c);
            }
            break;
        case State::subsetComment:
            if (c == '>' && run_ >= 2) state_ = State::subset;
            run_ = c == '-' ? run_ + 1 : 0;
            break;
        case State::subsetPi:
            if (c == '>' && run_ >= 1) state_ = State::subset;
            run_ = c == '?' ? 1 : 0;
            break;
    }
}

// Handles a byte outside literals, comments and instructions. The last branch also drops a
// half-read "<" or "<!": after "<!E" the state is plain subset again, where quotes are still
// followed, so a "]" inside an entity value does not end the subset.
void TopLevelScanner::subsetChar(char c) {
    if (c == '"' || c == '\'') {
        quote_ = c;
        state_ = State::subsetQuote;
    } else if (c == '<') {
        state_ = State::subsetLt;
    } else if (c == ']') {
        state_ = State::doctype;
    } else {
        state_ = State::subset;
    }
}

// ---- SegmentPool

SegmentPool::SegmentPool(const XmltvJob& job, std::string prolog, int threads) : job_(job), prolog_(std::move(prolog)) {
    // The workers read job_ by reference, so the job must outlive the pool.
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

// Segments not yet started are dropped, but one being parsed runs to its end before join()
// returns. pending_ is destroyed after that, so a worker's raw pointer stays valid.
SegmentPool::~SegmentPool() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void SegmentPool::submit(std::unique_ptr<Segment> segment) {
    {
        std::lock_guard lock(mutex_);
        // The raw pointer must be taken before the next line moves the ownership away.
        queue_.push_back(segment.get());
        pending_.push_back(std::move(segment));
    }
    wake_.notify_one();
}

// Looks at the front alone: if the second segment finishes before the first, it stays here until
// the first has been taken.
std::unique_ptr<Segment> SegmentPool::takeOldest(bool wait) {
    std::unique_lock lock(mutex_);
    if (pending_.empty()) return nullptr;
    if (wait) {
        // The condition reads front() again at each wake-up, which relies on a single thread
        // taking segments.
        finished_.wait(lock, [&] { return pending_.front()->done; });
    } else if (!pending_.front()->done) {
        return nullptr;
    }
    std::unique_ptr<Segment> oldest = std::move(pending_.front());
    pending_.pop_front();
    return oldest;
}

void SegmentPool::work() {
    for (;;) {
        Segment* segment = nullptr;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || !queue_.empty(); });
            if (quit_) return;
            segment = queue_.front();
            queue_.pop_front();
        }
        // An exception leaving a thread would end the process. Here it costs the segment all its
        // items, whereas an expat error keeps those gathered before it. Either way done is set
        // below, or a waiting takeOldest() would not return.
        try {
            parse(*segment);
        } catch (...) {
            segment->items.clear();
            segment->error = true;
        }
        // Frees the text now, since the segment may wait long for its turn. No lock is needed,
        // because the taker leaves the segment alone until done is set.
        segment->bytes = std::string();
        {
            std::lock_guard lock(mutex_);
            segment->done = true;
        }
        finished_.notify_all();
    }
}

void SegmentPool::parse(Segment& segment) const {
    // The encoding given here overrides the one declared in the prolog.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) {
        segment.error = true;
        return;
    }
    {
        // The inner scope destroys the event handler before its parser is freed. Both calls below
        // pass XML_FALSE because the segment ends with the root still open, which expat would
        // report as an error in a final buffer.
        ExpatEvents events(parser, job_, segment.items);
        // The prolog puts the parser where the segment starts: in the root's content, with the
        // document type's declarations.
        if (XML_Parse(parser, prolog_.data(), static_cast<int>(prolog_.size()), XML_FALSE) == XML_STATUS_ERROR ||
            XML_Parse(parser, segment.bytes.data(), static_cast<int>(segment.bytes.size()), XML_FALSE) ==
                XML_STATUS_ERROR)
            segment.error = true;
    }
    XML_ParserFree(parser);
}

}  // namespace oxlen::xmltv
