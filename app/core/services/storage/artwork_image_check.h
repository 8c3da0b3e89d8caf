#pragma once

// Whether downloaded bytes are artwork the screens can show: a known image format within fixed
// sizes, whose first frame decodes. Pure: any thread.

#include <QByteArray>

namespace oxlen {

struct ImageCheckLimits {
    qint64 maxBytes = 10'485'760;
    int maxSide = 16384;
    qint64 maxPixels = 16'777'216;
};

// Reads the header (no pixels) for the dimensions: each side in 1..maxSide, the area at most
// maxPixels. With `decode` the first frame must decode too, and a JPEG must reach its end
// marker (the decoder fills a cut-off JPEG with grey and calls it a success). Without it the
// header is enough: the start-up check of files already in the cache.
bool isUsableImage(const QByteArray& bytes, bool decode = true, const ImageCheckLimits& limits = {});

}  // namespace oxlen
