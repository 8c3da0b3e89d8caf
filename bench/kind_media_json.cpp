// oxlen-bench media-json FILE: reads a JSON array of stored items (the catalog file's form).
#include "bench_kind.h"

#include "core/models/media_json.h"
#include "core/util/json.h"

#include <cstdio>

namespace oxlen::bench {
namespace {

int run(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench media-json FILE [--json]\n");
        return 2;
    }
    const QByteArray bytes = readFileOrExit(args.positional[0]);
    // Parses the bytes from scratch on every call, so a timed run covers both the JSON parse and
    // the building of items. With a null `out` each item is released before the next is built.
    auto readAll = [&](MediaList* out) -> std::int64_t {
        // Owns the memory that `array` and its elements point into, so it has to outlive the loop.
        simdjson::dom::parser parser;
        auto doc = json::parse(parser, bytes);
        json::Array array;
        // The error test comes first so that `value()` is reached only for a parsed document;
        // valid JSON with an object at its root also ends here.
        if (doc.error() || doc.value().get(array) != simdjson::SUCCESS) {
            std::fprintf(stderr, "oxlen-bench: not a JSON array\n");
            std::exit(1);
        }
        std::int64_t n = 0;
        for (json::Element e : array) {
            MediaItemPtr item = makeItem(mediaItemFromJson(e));
            if (out) out->push_back(std::move(item));
            ++n;
        }
        return n;
    };
    if (args.json) {
        MediaList items;
        readAll(&items);
        for (const auto& item : items) printLine(item->toJson());
        return 0;
    }
    // No cleanup step is passed, since a null `out` leaves no items behind between runs.
    return printBestOfThree([&] { return readAll(nullptr); });
}

const RegisterKind registered(QStringLiteral("media-json"), {QStringLiteral("media-json FILE"), run});

}  // namespace
}  // namespace oxlen::bench
