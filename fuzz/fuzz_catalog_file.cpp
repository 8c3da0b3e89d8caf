// Stored catalog files as they might be found on disk: any bytes through the catalog file reader
// (every item through mediaItemFromJson), held to the rules in catalog_file_fuzz_check.h.
#include "catalog_file_fuzz_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const char* failure = oxlen::catalogFileFuzzFailure(bytes)) {
        std::fprintf(stderr, "catalog file: %s\n", failure);
        std::abort();
    }
    return 0;
}
