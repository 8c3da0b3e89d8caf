/*
 * Turns expat's element and text events for an XMLTV document into a guide limited to the keys and
 * time window of a job. ExpatEvents tracks the open element and gathers its text in byte-capped
 * buffers; at the end of a channel or programme it either feeds a GuideBuilder directly or appends
 * an item to a list for GuideBuilder::apply. The builder maps channel ids to key indexes and
 * collects programmes under them. Channel mappings affect only programmes resolved later, so items
 * have to be applied in document order. finish() comes last, as it moves the collected programmes
 * out.
 */
#include "core/services/guide/xmltv_events.h"

#include "core/services/guide/xmltv_keys.h"
#include "core/services/guide/xmltv_time.h"
#include "core/util/text_scan.h"

#include <algorithm>
#include <cstring>

namespace oxlen::xmltv {

namespace {

// Distinct programme channel attributes remembered before the memo starts over.
constexpr size_t kMaxMemo = 100'000;

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Drops a trailing incomplete UTF-8 sequence left by a byte cap.
std::string_view wholeUtf8(std::string_view bytes) {
    // Looks back for the last lead byte and drops it if its sequence is cut short. For 'a' E2 82,
    // the lead E2 stands two bytes from the end but needs three, so both go and 'a' stays. A
    // complete four-byte character shows only continuation bytes in the three examined, and
    // nothing is cut.
    size_t n = bytes.size();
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
    while (i < text.size() && isTrimSpace(text[i].unicode())) ++i;
    return text.mid(i);
}

// expat passes names and values alternately, ended by a null name. The returned pointer belongs to
// expat and holds only during the handler call, so values needed later must be copied.
const char* attribute(const char** atts, const char* name) {
    for (; atts[0]; atts += 2)
        if (std::strcmp(atts[0], name) == 0) return atts[1];
    return nullptr;
}

}  // namespace

// ---- Capture

void Capture::clear() {
    bytes.clear();
    truncated = false;
    moreTextAfterCap = false;
}

// expat may deliver one text in several pieces, so this is called repeatedly. Leading white space
// does not count against the cap. With a cap of 4, "  abcdef" stores "abcd" and notes that more
// text follows, while "abcd  " is truncated without that note.
void Capture::append(const char* s, size_t len, size_t cap) {
    // With a cap of 0 the buffer can be empty and yet truncated, so both are tested.
    if (bytes.empty() && !truncated) {
        while (len > 0 && isAsciiSpace(*s)) ++s, --len;
        if (len == 0) return;
    }
    if (truncated) {
        if (!moreTextAfterCap) moreTextAfterCap = std::any_of(s, s + len, [](char c) { return !isAsciiSpace(c); });
        return;
    }
    // The cap must stay the same during a capture: the stored size then never exceeds it and this
    // subtraction cannot wrap.
    const size_t room = cap - bytes.size();
    if (len <= room) {
        bytes.append(s, len);
        return;
    }
    bytes.append(s, room);
    truncated = true;
    moreTextAfterCap = std::any_of(s + room, s + len, [](char c) { return !isAsciiSpace(c); });
}

QString Capture::trimmedText() const {
    return oxlen::trimmedText(QString::fromUtf8(wholeUtf8(bytes)));
}

QString Capture::descriptionText(qsizetype limit) const {
    QString text = QString::fromUtf8(wholeUtf8(bytes));
    // If text goes on after the cap, white space at the cut lies inside the description and is
    // kept; otherwise it is trailing and is trimmed.
    text = (truncated && moreTextAfterCap) ? leftTrimmed(text) : oxlen::trimmedText(text);
    qsizetype cut = std::max<qsizetype>(0, limit);
    if (text.size() > cut) {
        // Avoids half a surrogate pair: with a limit of 5 and a pair at positions 4 and 5, the
        // text is cut to 4 units.
        if (cut > 0 && text[cut - 1].isHighSurrogate()) --cut;
        text.truncate(cut);
    }
    return text;
}

// ---- GuideBuilder

GuideBuilder::GuideBuilder(const XmltvJob& job) : job_(job) {}

int GuideBuilder::intern(const QString& key) {
    const auto it = keyIndex_.constFind(key);
    if (it != keyIndex_.constEnd()) return *it;
    const int index = static_cast<int>(keys_.size());
    // The index stays valid for the builder's life, since keys are only appended; other tables
    // store it instead of the key.
    keys_.push_back({key, {}, -1});
    keyIndex_.insert(key, index);
    return index;
}

// The new version makes resolve() distrust its remembered last channel, whose key may just have
// changed.
void GuideBuilder::mapChannel(const std::string& channelId, int key) {
    channelKeys_[channelId] = key;
    ++mappingVersion_;
}

// Empties a key but keeps its index. Resetting createdSeq makes finish() pass over the order_
// entry recorded before.
void GuideBuilder::discard(int key) {
    KeyState& state = keys_[static_cast<size_t>(key)];
    count_ -= static_cast<std::int64_t>(state.programmes.size());
    state.programmes.clear();
    state.programmes.shrink_to_fit();
    state.createdSeq = -1;
}

// Tries the channel id first, then all names exactly, then all names loosely, and stops at the
// first match. Two channels with the same exact name share one key, but a loose match never joins
// a key that already has an owner by name.
void GuideBuilder::matchChannel(const std::string& id, const std::vector<QString>& names) {
    if (id.empty()) return;
    const QString idKey = xmltvChannelIdKey(QString::fromUtf8(id));
    if (job_.idKeys.contains(idKey)) {
        mapChannel(id, intern(idKey));
        return;
    }
    for (const QString& name : names) {
        const std::optional<QString> key = xmltvNameKey(name);
        if (!key || !job_.nameKeys.contains(*key)) continue;
        const int index = intern(*key);
        auto owner = owners_.find(index);
        if (owner == owners_.end()) {
            owners_.emplace(index, NameOwner{id, true});
        } else if (!owner->second.exact) {
            // An exact name beats a loose one: the loose owner and what it stored go.
            auto mapped = channelKeys_.find(owner->second.channelId);
            // The loose channel may have been mapped to another key since, by a later element with
            // the same id; that mapping must stay.
            if (mapped != channelKeys_.end() && mapped->second == index) channelKeys_.erase(mapped);
            discard(index);
            owner->second = NameOwner{id, true};
        }
        mapChannel(id, index);
        return;
    }
    for (const QString& name : names) {
        const std::optional<QString> key = xmltvLooseNameKey(name);
        if (!key || !job_.nameKeys.contains(*key)) continue;
        const int index = intern(*key);
        if (owners_.count(index)) continue;
        owners_.emplace(index, NameOwner{id, false});
        mapChannel(id, index);
        return;
    }
}

// Gives the key index for a programme's channel, or -1 when the channel is not wanted. Consecutive
// programmes of one channel are answered from the last lookup, without copying the name.
int GuideBuilder::resolve(std::string_view channel) {
    if (lastValid_ && lastVersion_ == mappingVersion_ && lastChannel_ == channel) return lastKey_;
    int key = -1;
    std::string id(channel);
    // Looked up before the memo, because the memo may hold -1 from a programme that came before
    // its channel element.
    if (auto it = channelKeys_.find(id); it != channelKeys_.end()) {
        key = it->second;
    } else if (auto memo = memo_.find(id); memo != memo_.end()) {
        key = memo->second;
    } else {
        const QString idKey = xmltvChannelIdKey(QString::fromUtf8(id));
        key = job_.idKeys.contains(idKey) ? intern(idKey) : -1;
        // Memo entries can be worked out again, so clearing them costs only time and bounds the
        // memory for files with very many ids.
        if (memo_.size() >= kMaxMemo) memo_.clear();
        memo_.emplace(id, key);
    }
    lastChannel_ = std::move(id);
    lastKey_ = key;
    lastVersion_ = mappingVersion_;
    lastValid_ = true;
    return key;
}

// Consumes the item: the texts are moved out when the store asks for them, so an item can be
// applied only once.
void GuideBuilder::apply(Item& item) {
    if (auto* channel = std::get_if<ChannelItem>(&item)) {
        matchChannel(channel->id, channel->names);
        return;
    }
    auto& p = std::get<ProgrammeItem>(item);
    const int key = resolve(p.channel);
    if (key < 0) return;
    store(
        key, p.start, p.stop, [&] { return std::move(p.title); }, [&] { return std::move(p.description); });
}

XmltvGuide GuideBuilder::finish() {
    XmltvGuide guide;
    for (const auto& [index, seq] : order_) {
        KeyState& state = keys_[static_cast<size_t>(index)];
        if (state.createdSeq != seq) continue;
        std::vector<XmltvProgram> list = std::move(state.programmes);
        // Sorting comes first because an open end is taken from the following programme in the
        // list.
        std::sort(list.begin(), list.end(),
                  [](const XmltvProgram& a, const XmltvProgram& b) { return a.start < b.start; });
        std::vector<XmltvProgram> kept;
        kept.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            XmltvProgram& p = list[i];
            if (p.end == kNoEnd) {
                // Until the next one starts; the last one, or one the next does not follow, goes.
                if (i + 1 == list.size()) continue;
                // A programme at 18:00 without an end, followed by one at 19:00, ends at 19:00. If
                // the next also starts at 18:00, the first is dropped, as it would have no length.
                const std::int64_t next = list[i + 1].start;
                if (next <= p.start || next <= job_.windowStart) continue;
                p.end = next;
            }
            kept.push_back(std::move(p));
        }
        if (!kept.empty()) guide.add(state.key, std::move(kept));
    }
    return guide;
}

// ---- ExpatEvents

ExpatEvents::ExpatEvents(XML_Parser parser, GuideBuilder& builder)
    : parser_(parser),
      job_(builder.job()),
      builder_(&builder),
      // Enough bytes for the first maxDescription code units after trimming.
      descriptionBytes_(static_cast<size_t>(std::max(0, job_.limits.maxDescription)) * 4 + 4),
      titleBytes_(static_cast<size_t>(std::max(0, job_.limits.maxTitleBytes))) {
    install();
}

// This mode only collects items: no builder is set, which is how the handlers tell the modes
// apart, and keys are resolved later in apply(). The list must outlive this object.
ExpatEvents::ExpatEvents(XML_Parser parser, const XmltvJob& job, std::vector<Item>& items)
    : parser_(parser),
      job_(job),
      items_(&items),
      descriptionBytes_(static_cast<size_t>(std::max(0, job_.limits.maxDescription)) * 4 + 4),
      titleBytes_(static_cast<size_t>(std::max(0, job_.limits.maxTitleBytes))) {
    install();
}

void ExpatEvents::install() {
    // Nothing outside the document is ever read: no parameter entities, no external entity
    // handler. expat's own amplification limits stay as they are.
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
#ifdef OXLEN_EXPAT_REPARSE_DEFERRAL
    // Every event as soon as its bytes are there, as with older expat: the token bound reads
    // where the pending token starts, and a parser dropped at a cut keeps nothing back.
    XML_SetReparseDeferralEnabled(parser_, XML_FALSE);
#endif
    XML_SetUserData(parser_, this);
    // The parser now holds a pointer to this object, which must stay at its address while parsing.
    // The text handler is left out here, as it is set only during a capture.
    XML_SetElementHandler(parser_, &ExpatEvents::onStart, &ExpatEvents::onEnd);
}

void ExpatEvents::start(const char* name, const char** atts) {
    switch (name[0]) {
        case 'c':
            if (std::strcmp(name, "channel") == 0) {
                const char* id = attribute(atts, "id");
                // A channel without an id leaves this empty, so its display names are not captured
                // and endChannel() drops it.
                channelId_ = id ? std::optional<std::string>(id) : std::nullopt;
                displayNames_.clear();
            }
            return;
        case 'p':
            if (std::strcmp(name, "programme") == 0) beginProgramme(atts);
            return;
        case 'd':
            if (std::strcmp(name, "display-name") == 0 && channelId_ && !inProgramme_)
                beginCapture(name, What::displayName);
            else if (std::strcmp(name, "desc") == 0 && inProgramme_ && key_ >= 0 && !hasDescription_)
                beginCapture(name, What::description);
            return;
        case 't':
            // The first captured title counts and later ones are ignored. For a programme already
            // rejected, key_ is negative and no text is gathered.
            if (std::strcmp(name, "title") == 0 && inProgramme_ && key_ >= 0 && !hasTitle_)
                beginCapture(name, What::title);
            return;
        default: return;
    }
}

void ExpatEvents::end(const char* name) {
    // The capture ends only at an end tag with its own name, so text inside other nested elements
    // is gathered as well.
    if (what_ != What::none && captureName_ == name) endCapture();
    if (name[0] == 'c' && std::strcmp(name, "channel") == 0) {
        endChannel();
    } else if (name[0] == 'p' && std::strcmp(name, "programme") == 0) {
        endProgramme();
    }
}

void ExpatEvents::text(const char* s, int len) {
    if (what_ == What::none || len <= 0) return;
    // Display names share the byte cap of titles.
    target_->append(s, static_cast<size_t>(len), what_ == What::description ? descriptionBytes_ : titleBytes_);
}

void ExpatEvents::beginCapture(const char* name, What what) {
    what_ = what;
    captureName_ = name;
    target_ = what == What::title ? &title_ : what == What::description ? &description_ : &name_;
    target_->clear();
    // Installed only while something is captured, so expat makes no text calls for the rest of the
    // document.
    XML_SetCharacterDataHandler(parser_, &ExpatEvents::onText);
}

void ExpatEvents::endCapture() {
    const What what = what_;
    what_ = What::none;
    XML_SetCharacterDataHandler(parser_, nullptr);
    // An empty element captures nothing: its end event spans no bytes.
    if (XML_GetCurrentByteCount(parser_) == 0 && target_->bytes.empty()) return;
    // Titles and descriptions stay bytes until their programme is stored.
    switch (what) {
        case What::displayName: {
            QString name = name_.trimmedText();
            if (!name.isEmpty() && displayNames_.size() < static_cast<size_t>(std::max(0, job_.limits.maxDisplayNames)))
                displayNames_.push_back(std::move(name));
            break;
        }
        case What::title: hasTitle_ = true; break;
        case What::description: hasDescription_ = true; break;
        case What::none: break;
    }
}

void ExpatEvents::endChannel() {
    std::optional<std::string> id = std::move(channelId_);
    // A moved-from optional still counts as set; without the reset, a display-name after the
    // channel would be captured.
    channelId_.reset();
    if (!id || id->empty()) return;
    if (builder_) {
        builder_->matchChannel(*id, displayNames_);
    } else {
        items_->push_back(ChannelItem{std::move(*id), displayNames_});
    }
}

// key_ stays -1 until every test has passed, and the later handlers read that as "skip this
// programme". Rejecting here spares the work of gathering its texts.
void ExpatEvents::beginProgramme(const char** atts) {
    inProgramme_ = true;
    hasTitle_ = hasDescription_ = false;
    key_ = -1;
    const char* channel = attribute(atts, "channel");
    if (!channel) return;
    // Without a builder, 0 merely marks the programme as wanted; the real key is found when the
    // item is applied.
    int key = 0;
    if (builder_) {
        key = builder_->resolve(channel);
        if (key < 0) return;
    }
    const char* startText = attribute(atts, "start");
    const char* stopText = attribute(atts, "stop");
    const std::optional<std::int64_t> start = startText ? parseXmltvTimeUtf8(startText) : std::nullopt;
    if (!start || *start >= job_.windowEnd) return;
    const std::optional<std::int64_t> stop = stopText ? parseXmltvTimeUtf8(stopText) : std::nullopt;
    // The window's edges are exclusive: with a window from 10:00, a programme from 09:00 to 10:00
    // goes and one from 09:30 to 10:30 stays.
    if (stop && (*stop <= *start || *stop <= job_.windowStart)) return;
    key_ = key;
    start_ = *start;
    // A missing or unreadable stop time does not reject the programme; finish() derives its end
    // from the next one.
    stop_ = stop.value_or(kNoEnd);
    if (items_) programmeChannel_ = channel;
}

void ExpatEvents::endProgramme() {
    inProgramme_ = false;
    const int key = key_;
    key_ = -1;
    if (key < 0 || !hasTitle_) return;
    const int maxDescription = job_.limits.maxDescription;
    // The texts are passed as functions, so bytes are converted to strings only if the store calls
    // them.
    if (builder_) {
        builder_->store(
            key, start_, stop_, [&] { return title_.trimmedText(); },
            [&] { return hasDescription_ ? description_.descriptionText(maxDescription) : QString(); });
        return;
    }
    QString title = title_.trimmedText();
    // In item mode a blank title is dropped here, before an item is made for it.
    if (title.isEmpty()) return;
    items_->push_back(ProgrammeItem{std::move(programmeChannel_), start_, stop_, std::move(title),
                                    hasDescription_ ? description_.descriptionText(maxDescription) : QString()});
}

void XMLCALL ExpatEvents::onStart(void* self, const XML_Char* name, const XML_Char** atts) {
    static_cast<ExpatEvents*>(self)->start(name, atts);
}

void XMLCALL ExpatEvents::onEnd(void* self, const XML_Char* name) {
    static_cast<ExpatEvents*>(self)->end(name);
}

void XMLCALL ExpatEvents::onText(void* self, const XML_Char* s, int len) {
    static_cast<ExpatEvents*>(self)->text(s, len);
}

}  // namespace oxlen::xmltv
