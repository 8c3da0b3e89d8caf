#pragma once

// A JSON value of a portal reply together with the document it lives in, so that replies can be
// handed on (from a worker, between pages) without copying into other types.

#include "core/services/xtream/xtream_json.h"
#include "core/util/json.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>
#include <string_view>

namespace oxlen {

class StalkerJson {
public:
    // No value.
    StalkerJson() = default;
    StalkerJson(std::shared_ptr<const simdjson::dom::parser> document, json::Element element)
        : document_(std::move(document)), element_(element) {}

    // The value of a whole JSON text, or nothing when it does not decode. Read as the Xtream replies
    // are: malformed UTF-8 as replacement characters, an integer beyond 64 bits as a real and a
    // number beyond a real (1e400) as null, so one odd field never costs the whole reply.
    static std::optional<StalkerJson> parse(QByteArrayView utf8);

    // Missing or JSON null.
    bool isNone() const { return !element_ || element_->is_null(); }
    const std::optional<json::Element>& value() const { return element_; }
    std::optional<json::Object> object() const;
    std::optional<json::Array> array() const;
    bool isObject() const { return object().has_value(); }
    // The member's value (nothing when missing or when this is no object), in the same document.
    StalkerJson member(std::string_view key) const;
    // The entries of a list, in order; empty when this is no list.
    QList<StalkerJson> entries() const;
    // Compact JSON text; empty for no value.
    QByteArray toJson() const;

private:
    std::shared_ptr<const simdjson::dom::parser> document_;
    std::optional<json::Element> element_;
};

inline std::optional<StalkerJson> StalkerJson::parse(QByteArrayView utf8) {
    auto parser = std::make_shared<simdjson::dom::parser>();
    const auto root = xtream::decodeJson(*parser, QByteArray::fromRawData(utf8.data(), utf8.size()));
    if (!root) return std::nullopt;
    return StalkerJson(std::move(parser), *root);
}

inline std::optional<json::Object> StalkerJson::object() const {
    json::Object out;
    if (!element_ || element_->get(out) != simdjson::SUCCESS) return std::nullopt;
    return out;
}

inline std::optional<json::Array> StalkerJson::array() const {
    json::Array out;
    if (!element_ || element_->get(out) != simdjson::SUCCESS) return std::nullopt;
    return out;
}

inline StalkerJson StalkerJson::member(std::string_view key) const {
    const auto map = object();
    if (!map) return {};
    const auto found = json::field(*map, key);
    if (!found) return {};
    return StalkerJson(document_, *found);
}

inline QList<StalkerJson> StalkerJson::entries() const {
    QList<StalkerJson> out;
    const auto list = array();
    if (!list) return out;
    out.reserve(static_cast<qsizetype>(list->size()));
    for (json::Element entry : *list) out.append(StalkerJson(document_, entry));
    return out;
}

inline QByteArray StalkerJson::toJson() const {
    if (!element_) return {};
    const std::string text = simdjson::minify(*element_);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace oxlen
