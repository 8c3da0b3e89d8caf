// The inputs kept from fuzzing the reader (tests/data/xmltv/fuzz/, in the fuzz target's form: a
// first byte that picks the piece size, then the guide), parsed the way the target parses them.
#include "core/services/guide/xmltv_parser.h"
#include "xmltv_fuzz_job.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <limits>

using namespace oxlen;

namespace {

// The piece must be at least 1, or the loop would not advance. finish() comes after the last feed
// and hands over the guide.
XmltvGuide parse(const XmltvJob& job, QByteArrayView bytes, qsizetype piece) {
    XmltvReader reader(job);
    for (qsizetype i = 0; i < bytes.size(); i += piece) reader.feed(bytes.sliced(i, std::min(piece, bytes.size() - i)));
    return reader.finish();
}

// Checks properties that must hold for whatever the input contains, since no expected guide is
// stored with the files. Each input is then parsed again with small segments and must give the
// same channels and programmes.
TEST(XmltvFuzzCases, EveryKeptInputParsesToAWellFormedGuide) {
    const QDir dir(QStringLiteral(OXLEN_TEST_DATA_DIR "/xmltv/fuzz"));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    // A missing or empty directory gives no names, and without this check the test would pass
    // having parsed nothing.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray input = file.readAll();
        // An empty file has no selector byte to read.
        if (input.isEmpty()) continue;
        // The unsigned cast keeps bytes above 127 positive, so the remainder below cannot go
        // negative.
        const auto selector = static_cast<unsigned char>(input[0]);
        // The low six bits of the selector give a piece of 1 to 64 bytes: 200 gives 1 + 8 = 9.
        const qsizetype piece = 1 + selector % 64;
        const QByteArrayView guideBytes = QByteArrayView(input).sliced(1);

        const XmltvJob job = xmltvFuzzJob();
        const XmltvGuide guide = parse(job, guideBytes, piece);
        for (const XmltvChannel& channel : guide.channels()) {
            EXPECT_FALSE(channel.programmes.empty()) << name.toStdString();
            EXPECT_LE(channel.programmes.size(), static_cast<size_t>(job.limits.maxPerKey)) << name.toStdString();
            std::int64_t lastStart = std::numeric_limits<std::int64_t>::min();
            for (const XmltvProgram& p : channel.programmes) {
                EXPECT_FALSE(p.title.isEmpty()) << name.toStdString();
                EXPECT_GT(p.end, p.start) << name.toStdString();
                // Equal starts are allowed; only a step backwards in time fails.
                EXPECT_GE(p.start, lastStart) << name.toStdString();
                EXPECT_LE(p.description.size(), job.limits.maxDescription) << name.toStdString();
                lastStart = p.start;
            }
        }
        if (!guideBytes.contains(QByteArrayView("<!ENTITY"))) {
            XmltvJob cut = job;
            // The top two bits pick the segment size, worked from left to right: 1, 17, 33 or 49
            // bytes. Selector 200 gives 3 * 16 + 1 = 49.
            cut.limits.segmentBytes = 1 + selector / 64 * 16;
            cut.limits.segmentThreads = 2;
            const XmltvGuide segmented = parse(cut, guideBytes, piece);
            // Stops the test on a mismatch, because the loop below indexes both lists by the same
            // position.
            ASSERT_EQ(segmented.channels().size(), guide.channels().size()) << name.toStdString();
            for (size_t i = 0; i < guide.channels().size(); ++i) {
                EXPECT_EQ(segmented.channels()[i].key, guide.channels()[i].key) << name.toStdString();
                EXPECT_EQ(segmented.channels()[i].programmes, guide.channels()[i].programmes) << name.toStdString();
            }
        }
    }
}

}  // namespace
