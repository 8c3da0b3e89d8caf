#pragma once

#include <QByteArray>
#include <QString>

#include <rapidjson/writer.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace oxlen::json {

using Element = simdjson::dom::element;
using Object = simdjson::dom::object;
using Array = simdjson::dom::array;
// The output of the writer: RapidJSON's own StringBuffer does pointer arithmetic on a null stack
// before its first allocation (undefined behaviour the sanitizers report), so bytes go straight
// into a QByteArray.
class Buffer {
public:
    using Ch = char;
    Buffer() = default;
    // Writes into the room of `storage` (its bytes are dropped): a large buffer used again is not
    // allocated and faulted in again.
    explicit Buffer(QByteArray storage) : bytes_(std::move(storage)) {
        bytes_.resize(bytes_.capacity());
        data_ = bytes_.data();
        room_ = bytes_.size();
    }
    // Bytes are written through a pointer into room made ahead: a QByteArray append per
    // character was most of the cost of writing a catalog.
    void Put(char c) {
        if (size_ >= room_) grow();
        data_[size_++] = c;
    }
    void Flush() {}
    // The bytes so far. The next Put makes room again, so a caller's copy is never written to.
    const QByteArray& bytes() const {
        bytes_.resize(size_);
        room_ = 0;
        return bytes_;
    }
    qsizetype size() const { return size_; }
    void clear() { size_ = 0; }
    // The bytes from `from` on, valid until the next Put.
    QByteArrayView view(qsizetype from) const { return QByteArrayView(data_ + from, size_ - from); }
    // Room for `size` bytes in all, made at once (a large output grown step by step is copied
    // and faulted in again at every step).
    void reserve(qsizetype size) {
        if (size <= room_) return;
        bytes_.resize(std::max(size, size_));
        data_ = bytes_.data();
        room_ = bytes_.size();
    }
    // Drops the bytes after the first `size`.
    void truncate(qsizetype size) { size_ = std::min(size_, size); }

private:
    void grow() {
        bytes_.resize(std::max<qsizetype>(256, 2 * size_));
        data_ = bytes_.data();
        room_ = bytes_.size();
    }
    mutable QByteArray bytes_;
    char* data_ = nullptr;
    qsizetype size_ = 0;
    mutable qsizetype room_ = 0;
};

using Writer = rapidjson::Writer<Buffer>;

// simdjson needs SIMDJSON_PADDING readable bytes after the input; this copies when the buffer
// lacks them. The document lives as long as the parser.
simdjson::simdjson_result<Element> parse(simdjson::dom::parser& parser, const QByteArray& bytes);

// The value of a key, or nothing when the key is missing. With repeated keys the last one
// counts, as in the decoders the stored data was written for.
std::optional<Element> field(Object object, std::string_view key);
std::optional<Element> field(Element element, std::string_view key);

bool isNull(const std::optional<Element>& value);
QString toQString(std::string_view utf8);

// The text form of a value: a text unchanged, a number in its usual decimal form ("42",
// "7.5", an integral real as "2.0"), true or false, "null" for null; lists and objects as
// compact JSON.
QString textForm(Element value);
// Text form, or `fallback` when the value is missing or null.
QString textOr(const std::optional<Element>& value, const QString& fallback);
// The value when it is a text, else nothing.
std::optional<QString> stringValue(const std::optional<Element>& value);

// Tolerant integer: an integer unchanged, another number truncated toward zero, a text
// trimmed and parsed (sign, "0x" form); anything else, and any value out of 64-bit range, is
// nothing.
std::optional<std::int64_t> intValue(const std::optional<Element>& value);
// A JSON number that is a whole number (an integer, or a finite real without fraction) within
// 64 bits; nothing for every other value, texts included.
std::optional<std::int64_t> wholeNumber(const std::optional<Element>& value);
// Tolerant real: a number, or a numeric text.
std::optional<double> realValue(const std::optional<Element>& value);
// Tolerant flag: true for true, a number equal to 1, a text "1" or "true" (trimmed, any case).
bool flagValue(const std::optional<Element>& value);

// Writing.
void writeString(Writer& writer, QStringView text);
// The same for a text that is already UTF-8.
void writeUtf8String(Writer& writer, QByteArrayView utf8);
void writeKey(Writer& writer, std::string_view key);
QByteArray toBytes(const Buffer& buffer);

}  // namespace oxlen::json
