#pragma once

// Inside the XMLTV reader: what the expat events of a guide mean. `GuideBuilder` holds what a
// parse keeps (channel matches, programme lists, counts); `ExpatEvents` turns the events of one
// expat parser into builder calls, either at once (live) or as items that a builder applies
// later in document order (record, for the segments parsed on other threads).

#include "core/services/guide/xmltv_parser.h"

#include <expat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace oxlen::xmltv {

inline constexpr std::int64_t kNoEnd = INT64_MIN;

// Text collected from one element, bounded.
struct Capture {
    std::string bytes;
    bool truncated = false;
    bool moreTextAfterCap = false;  // non-blank text came after the cap

    void clear();
    void append(const char* s, size_t len, size_t cap);
    QString trimmedText() const;
    // Trimmed, then its first `limit` code units (never half a surrogate pair).
    QString descriptionText(qsizetype limit) const;
};

struct ChannelItem {
    std::string id;
    std::vector<QString> names;
};

struct ProgrammeItem {
    std::string channel;
    std::int64_t start = 0;
    std::int64_t stop = kNoEnd;
    QString title;  // trimmed, maybe empty
    QString description;
};

using Item = std::variant<ChannelItem, ProgrammeItem>;

class GuideBuilder {
public:
    explicit GuideBuilder(const XmltvJob& job);

    const XmltvJob& job() const { return job_; }

    // The end of a channel element with an id.
    void matchChannel(const std::string& id, const std::vector<QString>& names);
    // The guide key of a programme's channel attribute, or -1.
    int resolve(std::string_view channel);
    // Stores a programme of `key` unless its list is full. `title()` gives its trimmed title
    // (nothing is stored when empty), `description()` its description (asked only when kept).
    template <class Title, class Description>
    void store(int key, std::int64_t start, std::int64_t stop, Title&& title, Description&& description);
    void apply(Item& item);

    XmltvGuide finish();

private:
    struct KeyState {
        QString key;
        std::vector<XmltvProgram> programmes;
        std::int64_t createdSeq = -1;  // which creation of the list is current; -1: none
    };
    struct NameOwner {
        std::string channelId;
        bool exact = false;
    };

    int intern(const QString& key);
    void mapChannel(const std::string& channelId, int key);
    void discard(int key);
    bool isLean() const { return count_ >= job_.limits.leanFrom; }

    const XmltvJob& job_;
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
};

template <class Title, class Description>
void GuideBuilder::store(int key, std::int64_t start, std::int64_t stop, Title&& title, Description&& description) {
    const bool lean = isLean();
    KeyState& state = keys_[static_cast<size_t>(key)];
    const int limit = lean ? job_.limits.maxPerKeyLean : job_.limits.maxPerKey;
    if (static_cast<std::int64_t>(state.programmes.size()) >= limit) return;
    QString text = title();
    if (text.isEmpty()) return;
    if (state.createdSeq < 0) {
        state.createdSeq = nextSeq_++;
        order_.emplace_back(key, state.createdSeq);
    }
    state.programmes.push_back({std::move(text), start, stop, lean ? QString() : description()});
    ++count_;
}

// The handlers of one expat parser.
class ExpatEvents {
public:
    // Live: events go to the builder as they come.
    ExpatEvents(XML_Parser parser, GuideBuilder& builder);
    // Record: events become items; every programme in the window counts as wanted. A
    // programme's key is then found when its item is applied rather than at its start; nothing
    // can change it in between, since a channel that ends inside a programme also started there
    // and so has no display names, and its id alone maps it only to the key its id already
    // resolves to.
    ExpatEvents(XML_Parser parser, const XmltvJob& job, std::vector<Item>& items);

private:
    enum class What { none, displayName, title, description };

    void install();
    void start(const char* name, const char** atts);
    void end(const char* name);
    void text(const char* s, int len);
    void beginCapture(const char* name, What what);
    void endCapture();
    void beginProgramme(const char** atts);
    void endProgramme();
    void endChannel();

    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** atts);
    static void XMLCALL onEnd(void* self, const XML_Char* name);
    static void XMLCALL onText(void* self, const XML_Char* s, int len);

    XML_Parser parser_;
    const XmltvJob& job_;
    GuideBuilder* builder_ = nullptr;     // live
    std::vector<Item>* items_ = nullptr;  // record
    const size_t descriptionBytes_;
    const size_t titleBytes_;

    std::optional<std::string> channelId_;
    std::vector<QString> displayNames_;

    bool inProgramme_ = false;
    int key_ = -1;
    std::string programmeChannel_;  // record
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

}  // namespace oxlen::xmltv
