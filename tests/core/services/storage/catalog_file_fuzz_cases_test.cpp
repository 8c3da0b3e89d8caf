// The inputs kept from fuzzing the catalog file reader (tests/data/catalog/fuzz/), held to the
// rules the fuzz target holds every input to.
#include "catalog_file_fuzz_check.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

using namespace oxlen;

namespace {

TEST(CatalogFileFuzzCases, EveryKeptInputKeepsTheReaderRules) {
    const QDir dir(QStringLiteral(OXLEN_TEST_DATA_DIR "/catalog/fuzz"));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const char* failure = catalogFileFuzzFailure(file.readAll());
        EXPECT_EQ(std::string(failure ? failure : ""), "") << name.toStdString();
    }
}

}  // namespace
