/*
 * Turns the bytes of an XMLTV guide, plain or gzip, into programme lists for the wanted keys
 * within a time window. Pipeline decodes, repairs and caps the bytes and hands them to expat,
 * whose events drive ParseState. A channel element is tied to a key at its end tag and looked up
 * when a programme starts, so a name match helps only programmes that come after their channel.
 * XmltvReader has chunks pushed into it, while parseXmltvFile pulls them from disk; both end in
 * finish(), which sorts the lists and settles open ends. Damage or a reached cap stops the intake,
 * and what was gathered is still returned.
 */
#include "core/services/xmltv_parser.h"

#include "core/services/xmltv_keys.h"
#include "core/services/xmltv_time.h"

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
#include <unordered_map>

namespace oxlen {

qsizetype XmltvGuide::programmeCount() const {
    qsizetype n = 0;
    for (const XmltvChannel& channel : channels_) n += static_cast<qsizetype>(channel.programmes.size());
    return n;
}

// The pointer leads into channels_, so a later add() can leave it dangling when the vector grows.
const std::vector<XmltvProgram>* XmltvGuide::find(const QString& key) const {
    const auto it = index_.constFind(key);
    return it == index_.constEnd() ? nullptr : &channels_[static_cast<size_t>(*it)].programmes;
}

void XmltvGuide::add(QString key, std::vector<XmltvProgram> programmes) {
    // The first list under a key stays; a second one for the same key is dropped.
    if (index_.contains(key)) return;
    index_.insert(key, static_cast<qsizetype>(channels_.size()));
    channels_.push_back({std::move(key), std::move(programmes)});
}

namespace {

constexpr size_t kChunk = 256 * 1024;
// Marks a programme without a usable stop time until finish() puts the next start in its place.
constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::min();
// Distinct programme channel attributes remembered before the memo starts over.
constexpr size_t kMaxMemo = 100'000;

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Drops a trailing incomplete UTF-8 sequence left by a byte cap.
std::string_view wholeUtf8(std::string_view bytes) {
    size_t n = bytes.size();
    // Walks back over at most three bytes to the last lead byte. With E2 82 at the end, back = 1
    // is a continuation byte and back = 2 finds E2, which needs three bytes but has two, so both
    // go.
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(bytes[n - back]);
        if ((b & 0xC0) == 0x80) continue;
        const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (need > back) n -= back;
        break;
    }
    return bytes.substr(0, n);
}

QString leftTrimmed(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    return text.mid(i);
}

// Text collected from one element, bounded.
struct Capture {
    std::string bytes;
    bool truncated = false;
    bool moreTextAfterCap = false;  // non-blank text came after the cap

    void clear() {
        bytes.clear();
        truncated = false;
        moreTextAfterCap = false;
    }
    void append(const char* s, size_t len, size_t cap) {
        // Leading blanks are skipped while nothing is stored, so indentation does not use up the
        // cap. The flag matters for a cap of 0, where the bytes stay empty even after the cut.
        if (bytes.empty() && !truncated) {
            while (len > 0 && isAsciiSpace(*s)) ++s, --len;
            if (len == 0) return;
        }
        if (truncated) {
            if (!moreTextAfterCap) moreTextAfterCap = std::any_of(s, s + len, [](char c) { return !isAsciiSpace(c); });
            return;
        }
        // Cannot wrap below zero: the stored bytes never exceed the cap, which stays the same for
        // the whole capture.
        const size_t room = cap - bytes.size();
        if (len <= room) {
            bytes.append(s, len);
            return;
        }
        bytes.append(s, room);
        truncated = true;
        moreTextAfterCap = std::any_of(s + room, s + len, [](char c) { return !isAsciiSpace(c); });
    }
    QString trimmedText() const { return QString::fromUtf8(wholeUtf8(bytes)).trimmed(); }
    // Trimmed, then its first `limit` code units (never half a surrogate pair).
    QString descriptionText(qsizetype limit) const {
        QString text = QString::fromUtf8(wholeUtf8(bytes));
        // When text follows the cut, a trailing blank separates words and stays. If only blanks
        // followed, the stored part is the whole text and both ends are trimmed.
        text = (truncated && moreTextAfterCap) ? leftTrimmed(text) : text.trimmed();
        qsizetype cut = limit;
        if (text.size() > cut) {
            if (text[cut - 1].isHighSurrogate()) --cut;
            text.truncate(cut);
        }
        return text;
    }
};

// The channel that a name key currently belongs to. An exact match may push out a loose one, and
// nothing pushes out an exact one.
struct NameOwner {
    std::string channelId;
    bool exact = false;
};

// One wanted key with the programmes stored for it. Its slot in keys_ is never removed, so its
// index stays valid for the whole parse.
struct KeyState {
    QString key;
    std::vector<XmltvProgram> programmes;
    std::int64_t createdSeq = -1;  // which creation of the list is current; -1: no list
};

// The events of one parse and what they leave behind.
class ParseState {
public:
    // Keeps references to the key sets of the job, which therefore has to outlive this object;
    // window and limits are copied.
    ParseState(const XmltvJob& job, XML_Parser parser)
        : idKeys_(job.idKeys),
          nameKeys_(job.nameKeys),
          windowStart_(job.windowStart),
          windowEnd_(job.windowEnd),
          limits_(job.limits),
          parser_(parser),
          // Enough bytes for the first maxDescription code units after trimming.
          descriptionBytes_(static_cast<size_t>(std::max(0, limits_.maxDescription)) * 4 + 4),
          titleBytes_(static_cast<size_t>(std::max(0, limits_.maxTitleBytes))) {}

    void start(const char* name, const char** atts) {
        switch (name[0]) {
            case 'c':
                if (std::strcmp(name, "channel") == 0) beginChannel(atts);
                return;
            case 'p':
                if (std::strcmp(name, "programme") == 0) beginProgramme(atts);
                return;
            case 'd':
                // channelId_ is set only between a channel's start and end tag, so a display-name
                // elsewhere, or in a channel without an id, is ignored.
                if (std::strcmp(name, "display-name") == 0 && channelId_ && !inProgramme_)
                    beginCapture(name, What::displayName);
                else if (std::strcmp(name, "desc") == 0 && inProgramme_ && key_ >= 0 && !hasDescription_)
                    beginCapture(name, What::description);
                return;
            case 't':
                // The first title and the first description win, and a programme already rejected
                // (key_ is -1) has none of its text collected.
                if (std::strcmp(name, "title") == 0 && inProgramme_ && key_ >= 0 && !hasTitle_)
                    beginCapture(name, What::title);
                return;
            default: return;
        }
    }

    void end(const char* name) {
        // Has to run before matchChannel() and endProgramme(), which read what the capture leaves.
        // Text of child elements is collected too, since only the matching end tag closes a
        // capture.
        if (what_ != What::none && captureName_ == name) endCapture();
        if (name[0] == 'c' && std::strcmp(name, "channel") == 0) {
            matchChannel();
        } else if (name[0] == 'p' && std::strcmp(name, "programme") == 0) {
            endProgramme();
        }
    }

    void text(const char* s, int len) {
        if (what_ == What::none || len <= 0) return;
        const size_t cap = what_ == What::description ? descriptionBytes_ : titleBytes_;
        target_->append(s, static_cast<size_t>(len), cap);
    }

    XmltvGuide finish() {
        XmltvGuide guide;
        // order_ can hold entries of lists that discard() emptied. A key created as 3, discarded
        // and created again as 8 appears twice; only the entry with 8 equals createdSeq, so the
        // key is output once, at its later place.
        for (const auto& [index, seq] : order_) {
            KeyState& state = keys_[static_cast<size_t>(index)];
            if (state.createdSeq != seq) continue;
            std::vector<XmltvProgram> list = std::move(state.programmes);
            std::sort(list.begin(), list.end(),
                      [](const XmltvProgram& a, const XmltvProgram& b) { return a.start < b.start; });
            std::vector<XmltvProgram> kept;
            kept.reserve(list.size());
            for (size_t i = 0; i < list.size(); ++i) {
                XmltvProgram& p = list[i];
                if (p.end == kNoEnd) {
                    // An open end becomes the next start. With the window starting at 100, a
                    // programme from 50 followed by one at 130 ends at 130; followed by one at 90
                    // it is over before the window and goes. The last one, or one that shares its
                    // start with the next, has no end to take and goes too.
                    if (i + 1 == list.size()) continue;
                    const std::int64_t next = list[i + 1].start;
                    if (next <= p.start || next <= windowStart_) continue;
                    p.end = next;
                }
                kept.push_back(std::move(p));
            }
            if (!kept.empty()) guide.add(state.key, std::move(kept));
        }
        return guide;
    }

private:
    enum class What { none, displayName, title, description };

    static const char* attribute(const char** atts, const char* name) {
        for (; atts[0]; atts += 2)
            if (std::strcmp(atts[0], name) == 0) return atts[1];
        return nullptr;
    }

    void beginCapture(const char* name, What what) {
        // An empty element captures nothing; its end event tells (see endCapture).
        what_ = what;
        captureName_ = name;
        target_ = what == What::title ? &title_ : what == What::description ? &description_ : &name_;
        target_->clear();
        XML_SetCharacterDataHandler(parser_, &ParseState::onText);
    }

    // An element written as a single empty tag counts as absent, so a later title can still be
    // taken. A start tag directly followed by its end tag counts as present: it sets hasTitle_,
    // and endProgramme() then drops the programme for its empty title.
    void endCapture() {
        const What what = what_;
        what_ = What::none;
        XML_SetCharacterDataHandler(parser_, nullptr);
        // The end event of an empty element spans no bytes.
        if (XML_GetCurrentByteCount(parser_) == 0 && target_->bytes.empty()) return;
        // Titles and descriptions stay bytes until their programme is stored.
        switch (what) {
            case What::displayName: {
                QString name = name_.trimmedText();
                if (!name.isEmpty() && displayNames_.size() < static_cast<size_t>(limits_.maxDisplayNames))
                    displayNames_.push_back(std::move(name));
                break;
            }
            case What::title: hasTitle_ = true; break;
            case What::description: hasDescription_ = true; break;
            case What::none: break;
        }
    }

    void beginChannel(const char** atts) {
        const char* id = attribute(atts, "id");
        channelId_ = id ? std::optional<std::string>(id) : std::nullopt;
        displayNames_.clear();
    }

    // Gives a key its fixed index in keys_. The push can move the vector, so no KeyState reference
    // may be held across this call.
    int intern(const QString& key) {
        const auto it = keyIndex_.constFind(key);
        if (it != keyIndex_.constEnd()) return *it;
        const int index = static_cast<int>(keys_.size());
        keys_.push_back({key, {}, -1});
        keyIndex_.insert(key, index);
        return index;
    }

    void mapChannel(const std::string& channelId, int key) {
        channelKeys_[channelId] = key;
        ++mappingVersion_;
    }

    void discard(int key) {
        KeyState& state = keys_[static_cast<size_t>(key)];
        count_ -= static_cast<std::int64_t>(state.programmes.size());
        state.programmes.clear();
        state.programmes.shrink_to_fit();
        // The old entry in order_ stays but no longer matches; the next stored programme starts a
        // new creation.
        state.createdSeq = -1;
    }

    void matchChannel() {
        std::optional<std::string> id = std::move(channelId_);
        // A moved-from optional still holds a value, so the reset is what closes the channel.
        channelId_.reset();
        if (!id || id->empty()) return;
        const QString idKey = xmltvChannelIdKey(QString::fromUtf8(*id));
        // An id match beats any name and needs no owner: channels whose ids give the same key all
        // feed one list.
        if (idKeys_.contains(idKey)) {
            mapChannel(*id, intern(idKey));
            return;
        }
        for (const QString& name : displayNames_) {
            const std::optional<QString> key = xmltvNameKey(name);
            if (!key || !nameKeys_.contains(*key)) continue;
            const int index = intern(*key);
            auto owner = owners_.find(index);
            if (owner == owners_.end()) {
                owners_.emplace(index, NameOwner{*id, true});
            } else if (!owner->second.exact) {
                // A loose match gives way to an exact one. If channel A held the key loosely with
                // 40 programmes and B now matches exactly, A's mapping is erased, the 40 are
                // dropped and B's programmes start a new list. An owner that is exact already
                // stays, and B is mapped beside it to the same list.
                auto mapped = channelKeys_.find(owner->second.channelId);
                // Erased only if it still leads to this key, as a repeated channel element may
                // have mapped the id elsewhere since.
                if (mapped != channelKeys_.end() && mapped->second == index) channelKeys_.erase(mapped);
                discard(index);
                owner->second = NameOwner{*id, true};
            }
            mapChannel(*id, index);
            return;
        }
        for (const QString& name : displayNames_) {
            const std::optional<QString> key = xmltvLooseNameKey(name);
            if (!key || !nameKeys_.contains(*key)) continue;
            const int index = intern(*key);
            // A loose match takes only a key that nobody holds; otherwise the channel's next name
            // gets its chance.
            if (owners_.count(index)) continue;
            owners_.emplace(index, NameOwner{*id, false});
            mapChannel(*id, index);
            return;
        }
    }

    // The guide key of a programme's channel attribute, or -1.
    int resolve(const char* channel) {
        // Saves the lookups when consecutive programmes name the same channel. mapChannel() raises
        // the version, which forces a fresh look, as the channel may now lead to another key.
        if (lastValid_ && lastVersion_ == mappingVersion_ && lastChannel_ == channel) return lastKey_;
        int key = -1;
        std::string id(channel);
        // Mappings are asked before the memo, so a remembered -1 cannot hide a channel that is
        // mapped later.
        if (auto it = channelKeys_.find(id); it != channelKeys_.end()) {
            key = it->second;
        } else if (auto memo = memo_.find(id); memo != memo_.end()) {
            key = memo->second;
        } else {
            // A programme can match by id without any channel element. The answer depends on the
            // fixed set of id keys alone, so the memo needs no version.
            const QString idKey = xmltvChannelIdKey(QString::fromUtf8(id));
            key = idKeys_.contains(idKey) ? intern(idKey) : -1;
            if (memo_.size() >= kMaxMemo) memo_.clear();
            memo_.emplace(id, key);
        }
        lastChannel_ = std::move(id);
        lastKey_ = key;
        lastVersion_ = mappingVersion_;
        lastValid_ = true;
        return key;
    }

    void beginProgramme(const char** atts) {
        inProgramme_ = true;
        hasTitle_ = hasDescription_ = false;
        // Stays -1 on each early return below, which makes the title, description and end handlers
        // skip this programme.
        key_ = -1;
        const char* channel = attribute(atts, "channel");
        if (!channel) return;
        const int key = resolve(channel);
        if (key < 0) return;
        const char* startText = attribute(atts, "start");
        const char* stopText = attribute(atts, "stop");
        const std::optional<std::int64_t> start = startText ? parseXmltvTimeUtf8(startText) : std::nullopt;
        // The window includes its start and excludes its end. With 100 to 200, programmes from 50
        // to 100 and from 200 on are dropped, while 50 to 101 and 199 to 300 stay. A stop that is
        // missing or cannot be parsed leaves the end open.
        if (!start || *start >= windowEnd_) return;
        const std::optional<std::int64_t> stop = stopText ? parseXmltvTimeUtf8(stopText) : std::nullopt;
        if (stop && (*stop <= *start || *stop <= windowStart_)) return;
        key_ = key;
        start_ = *start;
        stop_ = stop.value_or(kNoEnd);
    }

    void endProgramme() {
        inProgramme_ = false;
        const int key = key_;
        key_ = -1;
        if (key < 0 || !hasTitle_) return;
        // Once the total reaches leanFrom, the per-key limit changes to maxPerKeyLean and
        // descriptions are left out; what is already stored is not cut back.
        const bool lean = count_ >= limits_.leanFrom;
        KeyState& state = keys_[static_cast<size_t>(key)];
        const auto limit = static_cast<size_t>(std::max(0, lean ? limits_.maxPerKeyLean : limits_.maxPerKey));
        if (state.programmes.size() >= limit) return;
        QString title = title_.trimmedText();
        if (title.isEmpty()) return;
        if (state.createdSeq < 0) {
            state.createdSeq = nextSeq_++;
            order_.emplace_back(key, state.createdSeq);
        }
        state.programmes.push_back(
            {std::move(title), start_, stop_,
             lean || !hasDescription_ ? QString() : description_.descriptionText(limits_.maxDescription)});
        ++count_;
    }

    static void XMLCALL onText(void* self, const XML_Char* s, int len) { static_cast<ParseState*>(self)->text(s, len); }

    const QSet<QString>& idKeys_;
    const QSet<QString>& nameKeys_;
    const std::int64_t windowStart_;
    const std::int64_t windowEnd_;
    const XmltvLimits limits_;
    XML_Parser parser_;
    // A UTF-16 unit takes at most three bytes in UTF-8, so four per unit plus 4 is ample: a limit
    // of 200 gives 804.
    const size_t descriptionBytes_;
    const size_t titleBytes_;

    std::vector<KeyState> keys_;
    QHash<QString, int> keyIndex_;
    std::vector<std::pair<int, std::int64_t>> order_;  // (key, creation) in creation order
    std::int64_t nextSeq_ = 0;
    std::int64_t count_ = 0;

    std::unordered_map<std::string, int> channelKeys_;  // XMLTV channel id -> key
    std::unordered_map<int, NameOwner> owners_;         // name key -> the channel holding it
    std::unordered_map<std::string, int> memo_;         // channel attribute -> wanted id key or -1
    std::uint64_t mappingVersion_ = 0;
    std::string lastChannel_;
    int lastKey_ = -1;
    std::uint64_t lastVersion_ = 0;
    bool lastValid_ = false;

    std::optional<std::string> channelId_;
    std::vector<QString> displayNames_;

    bool inProgramme_ = false;
    int key_ = -1;
    std::int64_t start_ = 0;
    std::int64_t stop_ = kNoEnd;
    bool hasTitle_ = false;
    bool hasDescription_ = false;

    What what_ = What::none;
    std::string captureName_;
    Capture* target_ = nullptr;
    Capture name_;
    Capture title_;
    Capture description_;
};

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
    // Four leads narrow the range: E0 and F0 to keep out overlong forms, ED to keep out
    // surrogates, F4 to stay within U+10FFFF.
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
    // Looks for the last lead byte among the final three. F0 9F 98 gives 3, to be held until the
    // fourth byte arrives. E0 80 gives 0, because 80 can never follow E0, and is left to the
    // repair.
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
        // Counts the bytes that fit and is at least 1, so the loop moves on whatever comes. E2 82
        // 41 stops at 2 of 3: one U+FFFD replaces both bytes and 41 is read next as a plain
        // letter. FF has a need of 0 and becomes one U+FFFD by itself.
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
    // Each byte that is no continuation counts one, and a four-byte lead one more for its
    // surrogate pair: a letter, a euro sign and an emoji give 1 + 1 + 2 = 4.
    for (size_t i = 0; i < n; ++i) units += ((p[i] & 0xC0) != 0x80) + (p[i] >= 0xF0);
    return units;
}

// Raw bytes -> (gunzip) -> UTF-8 repair -> character cap -> expat -> ParseState.
class Pipeline {
public:
    explicit Pipeline(const XmltvJob& job)
        : parser_(XML_ParserCreate("UTF-8")), state_(job, parser_), maxChars_(job.maxChars) {
        // Room for a full chunk behind the carried bytes, of which incompleteTail() leaves three
        // at most.
        buffer_.resize(kChunk + 8);
        if (!parser_) {
            stopped_ = true;
            return;
        }
        // Nothing outside the document is ever read: no parameter entities, no external entity
        // handler. expat's own amplification limits stay as they are.
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
        // expat keeps the address of state_, so a Pipeline must stay where it was built.
        XML_SetUserData(parser_, &state_);
        XML_SetElementHandler(parser_, &Pipeline::onStart, &Pipeline::onEnd);
    }

    ~Pipeline() {
        if (inflating_) inflateEnd(&zs_);
        if (parser_) XML_ParserFree(parser_);
    }

    bool stopped() const { return stopped_; }

    // Decides on gzip from the first two bytes of the input.
    void setCompressed(bool gzip) {
        decided_ = true;
        if (!gzip) return;
        std::memset(&zs_, 0, sizeof zs_);
        if (inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK) {
            stopped_ = true;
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
            // The held bytes are moved out before they go round again; decided_ is true by now, so
            // the second call takes the normal path.
            std::string held = std::move(head_);
            head_.clear();
            feed(held.data(), held.size());
            return;
        }
        if (gzip_) {
            inflateInput(reinterpret_cast<const unsigned char*>(data), n);
            return;
        }
        while (n > 0 && !stopped_) {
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
        if (stopped_) return;
        auto* p = reinterpret_cast<unsigned char*>(buffer_.data());
        const size_t len = carry_ + n;
        // A character split by a chunk border is no error. With E2 82 at the end, only what comes
        // before is delivered; the two bytes move to the front of the buffer, and an AC at the
        // start of the next chunk completes them.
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
        if (stopped_ || n == 0) return;
        if (memberEnded_) {
            // Another member follows the one that ended with the previous input.
            memberEnded_ = false;
            if (inflateReset(&zs_) != Z_OK) {
                stopped_ = true;
                return;
            }
        }
        zs_.next_in = const_cast<unsigned char*>(data);
        zs_.avail_in = static_cast<uInt>(n);
        while (!stopped_) {
            zs_.next_out = reinterpret_cast<unsigned char*>(decodedArea());
            zs_.avail_out = static_cast<uInt>(kChunk);
            const int ret = inflate(&zs_, Z_NO_FLUSH);
            const size_t produced = kChunk - zs_.avail_out;
            // Runs before the status is checked, so bytes decoded ahead of an error still reach
            // the parser.
            if (produced > 0) commitDecoded(produced);
            if (ret == Z_STREAM_END) {
                // Another member may follow; anything else after it is damage.
                if (zs_.avail_in == 0) {
                    // Whether another member comes is unknown until more input arrives, so the
                    // reset is left to the next call.
                    memberEnded_ = true;
                    return;
                }
                // The reset leaves the input pointers alone, so the next round reads on in the
                // same input.
                if (inflateReset(&zs_) != Z_OK) stopped_ = true;
                continue;
            }
            // This input is done only when the output was not filled: behind a full output zlib
            // may still hold decoded bytes, so the loop goes round again. Z_BUF_ERROR says that no
            // progress was possible, which is no damage.
            if (ret == Z_BUF_ERROR || (ret == Z_OK && zs_.avail_in == 0 && zs_.avail_out != 0)) return;
            if (ret != Z_OK) {
                stopped_ = true;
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
        if (!stopped_) {
            if (carry_ > 0) {
                // An unfinished sequence at the very end.
                static const unsigned char kReplacement[] = {0xEF, 0xBF, 0xBD};
                carry_ = 0;
                deliver(kReplacement, 3);
            }
            // Tells expat that the input is complete. The result is ignored: a cut-off document
            // keeps the programmes that ended before the cut.
            if (!stopped_) XML_Parse(parser_, nullptr, 0, XML_TRUE);
        }
        stopped_ = true;
        return state_.finish();
    }

private:
    void deliver(const unsigned char* p, size_t n) {
        if (stopped_ || n == 0) return;
        const std::int64_t units = utf16Units(p, n);
        size_t take = n;
        // With a cap of 10 and 8 already used, a letter, an emoji and a letter would make 12. The
        // first letter brings the count to 9 and the emoji would make 11, so only that letter is
        // passed on.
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
            // Set before the parse below, which still gets the shortened text.
            stopped_ = true;
        } else {
            chars_ += units;
        }
        if (take > 0 &&
            XML_Parse(parser_, reinterpret_cast<const char*>(p), static_cast<int>(take), XML_FALSE) == XML_STATUS_ERROR)
            stopped_ = true;
    }

    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** atts) {
        static_cast<ParseState*>(self)->start(name, atts);
    }
    static void XMLCALL onEnd(void* self, const XML_Char* name) { static_cast<ParseState*>(self)->end(name); }

    XML_Parser parser_;
    // Declared after parser_, because its constructor takes the created parser.
    ParseState state_;
    std::int64_t maxChars_;
    std::int64_t chars_ = 0;
    bool stopped_ = false;
    bool decided_ = false;
    bool gzip_ = false;
    bool inflating_ = false;
    bool memberEnded_ = false;
    z_stream zs_{};
    std::string head_;
    std::vector<char> buffer_;
    size_t carry_ = 0;
    std::string repaired_;
};

}  // namespace

struct XmltvReader::Impl {
    explicit Impl(const XmltvJob& job) : pipeline(job) {}
    Pipeline pipeline;
};

XmltvReader::XmltvReader(const XmltvJob& job) : impl_(std::make_unique<Impl>(job)) {}
XmltvReader::~XmltvReader() = default;

// False means that more input is pointless, be it after damage or because the character cap was
// reached; finish() still gives what was gathered.
bool XmltvReader::feed(QByteArrayView bytes) {
    if (!impl_->pipeline.stopped() && !bytes.isEmpty())
        impl_->pipeline.feed(bytes.data(), static_cast<size_t>(bytes.size()));
    return !impl_->pipeline.stopped();
}

XmltvGuide XmltvReader::finish() {
    return impl_->pipeline.finish();
}

XmltvGuide parseXmltvFile(const XmltvJob& job) {
    bool gzip = false;
    {
        // A separate handle reads the two signature bytes, so the main one below starts at the
        // beginning of the file.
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
    if (gzip) {
        std::vector<char> input(64 * 1024);
        while (!pipeline.stopped()) {
            const qint64 got = file.read(input.data(), static_cast<qint64>(input.size()));
            // A read error ends the loop like the end of the file; only a failure to open or to
            // probe throws.
            if (got <= 0) break;
            pipeline.inflateInput(reinterpret_cast<const unsigned char*>(input.data()), static_cast<size_t>(got));
        }
    } else {
        while (!pipeline.stopped()) {
            // Reads straight behind the carried bytes, which spares the copy that feed() makes.
            const qint64 got = file.read(pipeline.decodedArea(), static_cast<qint64>(kChunk));
            if (got <= 0) break;
            pipeline.commitDecoded(static_cast<size_t>(got));
        }
    }
    return pipeline.finish();
}

}  // namespace oxlen
