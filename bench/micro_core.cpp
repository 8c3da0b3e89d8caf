// Micro-benchmarks of the small pieces every catalog pass runs per item.
#include "core/models/media_json.h"
#include "core/services/catalog/stable_hash.h"

#include <benchmark/benchmark.h>

namespace {

using namespace oxlen;

void BM_StableHash64(benchmark::State& state) {
    const QString text = QStringLiteral("m3u|http://example.com/live/user/pass/12345.ts|Şehir TV HD");
    for (auto _ : state) benchmark::DoNotOptimize(stableHash64Value(text));
    // QString counts UTF-16 code units of two bytes, so size() * 2 is the text's length in memory.
    // The reported byte rate is therefore per UTF-16 byte, not per UTF-8 byte.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_StableHash64);

// Times serialization alone: the item is built once before the loop, and DoNotOptimize keeps each
// unused result from being discarded.
void BM_MediaItemToJson(benchmark::State& state) {
    const MediaItem item = MediaItemData{.id = "m3u-1234567890abcdef",
                                         .name = "Şehir TV HD",
                                         .kind = MediaKind::live,
                                         .url = "http://example.com/live/u/p/1.ts",
                                         .imageUrl = "http://example.com/logo.png",
                                         .group = "Ulusal",
                                         .httpHeaders = {{"User-Agent", "VLC/3.0"}},
                                         .channelNumber = 12};
    for (auto _ : state) benchmark::DoNotOptimize(item.toJson());
}
BENCHMARK(BM_MediaItemToJson);

// Times the JSON parse and the mapping to an item together. The input is made by toJson(), so it
// has the form the writer produces.
void BM_MediaItemFromJson(benchmark::State& state) {
    const MediaItem item = MediaItemData{.id = "m3u-1234567890abcdef",
                                         .name = "Şehir TV HD",
                                         .kind = MediaKind::movie,
                                         .url = "http://example.com/movie/u/p/1.mkv",
                                         .group = "Aksiyon",
                                         .year = "2024",
                                         .rating = 7.5};
    const QByteArray text = item.toJson();
    // Kept outside the loop so that its buffers are reused from pass to pass. A simdjson document
    // lives in its parser and lasts only until the next parse, so each pass must finish with doc
    // before the following one begins.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        auto doc = json::parse(parser, text);
        benchmark::DoNotOptimize(mediaItemFromJson(doc.value()));
    }
}
BENCHMARK(BM_MediaItemFromJson);

// Reading texts back: a name (no shared piece) and an address (with one).
const MediaItem& sampleItem() {
    // Built on the first call and shared by the benchmarks below. Each calls sampleItem() before
    // its loop, so construction stays out of the timings, and the returned reference holds until
    // the program exits.
    static const MediaItem item = MediaItemData{.id = "m3u-v2-1234567890abcdef",
                                                .name = "Dizi 950 Işık S05 E07",
                                                .kind = MediaKind::episode,
                                                .url = "http://provider.example:8080/series/user1/pass1/300001.mp4",
                                                .imageUrl = "http://img.example/series/950.jpg",
                                                .group = "Series | US"};
    return item;
}

void BM_MediaItemReadName(benchmark::State& state) {
    const MediaItem& item = sampleItem();
    for (auto _ : state) benchmark::DoNotOptimize(item.name());
}
BENCHMARK(BM_MediaItemReadName);

// Reads from the same item as BM_MediaItemReadName, so the two results can be compared directly.
void BM_MediaItemReadUrl(benchmark::State& state) {
    const MediaItem& item = sampleItem();
    for (auto _ : state) benchmark::DoNotOptimize(item.url());
}
BENCHMARK(BM_MediaItemReadUrl);

// The source data is const and made once, so no pass can move from it and each starts from the
// same texts. A pass also destroys its temporary item, so that cost is part of the figure.
void BM_MediaItemBuild(benchmark::State& state) {
    const MediaItemData data = sampleItem().data();
    for (auto _ : state) benchmark::DoNotOptimize(MediaItem(data));
}
BENCHMARK(BM_MediaItemBuild);

}  // namespace
