#pragma once

#include "core/util/json.h"

#include <QByteArray>

#include <memory>
#include <string>

namespace oxlen::test {

// Parses a JSON text for a test and keeps the document alive as long as the fixture.
class JsonDoc {
public:
    explicit JsonDoc(const QByteArray& text) : bytes_(text) {
        auto result = json::parse(parser_, bytes_);
        ok_ = result.error() == simdjson::SUCCESS;
        if (ok_) root_ = result.value();
    }
    explicit JsonDoc(const char* text) : JsonDoc(QByteArray(text)) {}
    bool ok() const { return ok_; }
    json::Element root() const { return root_; }
    // The member `key` of the root object, as the lenient readers take it.
    std::optional<json::Element> operator[](std::string_view key) const { return json::field(root_, key); }

private:
    QByteArray bytes_;
    simdjson::dom::parser parser_;
    json::Element root_;
    bool ok_ = false;
};

}  // namespace oxlen::test
