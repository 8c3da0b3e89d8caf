#include "core/services/xtream/xtream_json.h"

#include "core/util/utf8.h"

#include <charconv>
#include <cstdint>

namespace oxlen::xtream {

namespace {

bool fitsInteger(std::string_view token) {
    const bool negative = !token.empty() && token.front() == '-';
    if (negative) {
        std::int64_t v = 0;
        auto r = std::from_chars(token.data(), token.data() + token.size(), v);
        return r.ec == std::errc() && r.ptr == token.data() + token.size();
    }
    std::uint64_t v = 0;
    auto r = std::from_chars(token.data(), token.data() + token.size(), v);
    return r.ec == std::errc() && r.ptr == token.data() + token.size();
}

// Gives every integer literal outside strings that does not fit 64 bits a ".0", so that it reads
// as a real. Nothing when there is none.
std::optional<QByteArray> widenBigIntegers(const QByteArray& bytes) {
    QByteArray out;
    bool changed = false;
    qsizetype copied = 0;
    bool inString = false;
    const qsizetype n = bytes.size();
    const char* s = bytes.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = s[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        qsizetype end = i;
        bool integral = true;
        while (end < n) {
            const char d = s[end];
            if (d == '.' || d == 'e' || d == 'E' || d == '+') integral = false;
            else if (d != '-' && (d < '0' || d > '9')) break;
            ++end;
        }
        if (integral && !fitsInteger(std::string_view(s + i, static_cast<size_t>(end - i)))) {
            out.append(s + copied, end - copied);
            out.append(".0");
            copied = end;
            changed = true;
        }
        i = end - 1;
    }
    if (!changed) return std::nullopt;
    out.append(s + copied, n - copied);
    return out;
}

}  // namespace

std::optional<json::Element> decodeJson(simdjson::dom::parser& parser, const QByteArray& bytes) {
    auto result = json::parse(parser, bytes);
    if (result.error() == simdjson::SUCCESS) return result.value();
    QByteArray repaired = bytes;
    auto error = result.error();
    if (error == simdjson::UTF8_ERROR) {
        repaired = decodeUtf8Lenient(bytes).toUtf8();
        auto again = json::parse(parser, repaired);
        if (again.error() == simdjson::SUCCESS) return again.value();
        error = again.error();
    }
    if (error == simdjson::NUMBER_ERROR) {
        if (auto widened = widenBigIntegers(repaired)) {
            auto again = json::parse(parser, *widened);
            if (again.error() == simdjson::SUCCESS) return again.value();
        }
    }
    return std::nullopt;
}

bool isBlank(const QByteArray& bytes) {
    for (char c : bytes)
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') return false;
    return true;
}

}  // namespace oxlen::xtream
