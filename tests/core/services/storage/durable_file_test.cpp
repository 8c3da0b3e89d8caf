#include "core/services/storage/durable_file.h"

#include "core/services/storage/best_effort_delete.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <string>

using namespace oxlen;

namespace {

std::string contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "(unreadable)";
    return file.readAll().toStdString();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A replaced file goes through "<path>.tmp" (and an image through "<path>.part"): what stands there
// is replaced, never written through.
TEST(DurableFile, WhatStandsAtTheTemporaryPathIsNeverWrittenThrough) {
    QTemporaryDir folder;
    QTemporaryDir outside;
    const QString target = outside.filePath("target");
    const QString absent = outside.filePath("absent");
    const QString path = folder.filePath("index.json");
    const struct {
        const char* what;
        std::function<void(const QString& temporary)> plant;
    } cases[] = {
        {"nothing", [](const QString&) {}},
        {"a link to a file outside", [&](const QString& temporary) { ASSERT_TRUE(QFile::link(target, temporary)); }},
        {"a link to nothing yet", [&](const QString& temporary) { ASSERT_TRUE(QFile::link(absent, temporary)); }},
        {"a stale longer file", [](const QString& temporary) { put(temporary, QByteArray(4096, 'x')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(target, "outside");
        c.plant(path + ".tmp");
        replaceFileContents(path, "new contents");
        EXPECT_EQ(contents(path), "new contents");
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_FALSE(QFileInfo(path + ".tmp").exists() || QFileInfo(path + ".tmp").isSymLink());

        const QString part = folder.filePath("image.jpg.part");
        c.plant(part);
        writeFileSynced(part, "image");
        EXPECT_FALSE(QFileInfo(part).isSymLink());
        EXPECT_EQ(contents(part), "image");
        QFile::remove(part);

        EXPECT_EQ(contents(target), "outside");
        EXPECT_FALSE(QFileInfo::exists(absent));
    }
}

TEST(DurableFile, AFolderAtTheTemporaryPathFailsTheReplaceAndKeepsTheFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath("index.json");
    put(path, "old");
    ASSERT_TRUE(QDir().mkpath(path + ".tmp"));
    EXPECT_THROW(replaceFileContents(path, "new"), FileSystemError);
    EXPECT_EQ(contents(path), "old");
}

}  // namespace
