/*
 * Runs the two deletion calls on real files in a temporary folder. Each test builds a "tree" to
 * delete and an "outside" folder that links point into, waits for the returned future, then looks
 * at the disk to see what went and what stayed. Failures come back through the future as a
 * FileSystemError, whose path and code are checked too.
 */
#include "core/services/storage/best_effort_delete.h"

#include "support/futures.h"
#include "support/locked_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace oxlen;

namespace {

void writeFile(const QString& path, const QByteArray& bytes = "data") {
    // QFile::open creates no missing folders, so the parents come first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion leaves only this helper; the calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// QFileInfo::exists() follows links and is false once the target is gone, hence the second check.
bool exists(const QString& path) {
    // A dangling link is something, too.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

template <class T>
void finish(const QFuture<T>& future) {
    ASSERT_TRUE(test::waitFor(future));
}

class BestEffortDeleteTest : public ::testing::Test {
protected:
    QString at(const QString& relative) const { return temp.filePath(relative); }
    QTemporaryDir temp;
};

TEST_F(BestEffortDeleteTest, PlainDeletionOfFilesLinksAndDirectories) {
    writeFile(at("tree/a/file"));
    writeFile(at("outside/kept"));
    // The target comes first, the link's own path second.
    ASSERT_TRUE(QFile::link(at("outside"), at("tree/link")));

    // A directory with contents needs the recursive switch; a link goes as a link.
    EXPECT_NE(test::error(deleteFileSystemEntity(at("tree/a"))), nullptr);
    EXPECT_TRUE(exists(at("tree/a/file")));
    finish(deleteFileSystemEntity(at("tree/link"), true));
    EXPECT_FALSE(exists(at("tree/link")));
    EXPECT_TRUE(exists(at("outside/kept")));
    finish(deleteFileSystemEntity(at("tree/a/file")));
    EXPECT_FALSE(exists(at("tree/a/file")));
    // Only the empty "a" is left in the tree by now.
    finish(deleteFileSystemEntity(at("tree"), true));
    EXPECT_FALSE(exists(at("tree")));

    // Nothing there is an error the caller sees.
    const auto missing = test::error(deleteFileSystemEntity(at("tree")));
    // Rethrowing a null exception_ptr is undefined, so the test must stop here without one.
    ASSERT_NE(missing, nullptr);
    try {
        std::rethrow_exception(missing);
    } catch (const FileSystemError& e) {
        EXPECT_EQ(e.path(), at("tree"));
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
}

TEST_F(BestEffortDeleteTest, ATreeGoesWholeAndLinksOutOfItAreNeverFollowed) {
    writeFile(at("tree/a/b/file1"));
    writeFile(at("tree/a/file2"));
    // Directory listings skip dot files unless asked for them, and one left behind would keep the
    // tree from going.
    writeFile(at("tree/.hidden"));
    writeFile(at("outside/dir/kept"));
    writeFile(at("outside/kept-file"));
    ASSERT_TRUE(QFile::link(at("outside/dir"), at("tree/a/dir-link")));
    ASSERT_TRUE(QFile::link(at("outside/kept-file"), at("tree/file-link")));
    ASSERT_TRUE(QFile::link(at("nowhere"), at("tree/a/b/dangling")));

    finish(deleteDirectoryBestEffort(at("tree")));
    EXPECT_FALSE(exists(at("tree")));
    EXPECT_TRUE(exists(at("outside/dir/kept")));
    EXPECT_TRUE(exists(at("outside/kept-file")));

    // The folder to clean being a link itself: the link goes, its target stays.
    ASSERT_TRUE(QFile::link(at("outside"), at("linked-root")));
    finish(deleteDirectoryBestEffort(at("linked-root")));
    EXPECT_FALSE(exists(at("linked-root")));
    EXPECT_TRUE(exists(at("outside/dir/kept")));
}

TEST_F(BestEffortDeleteTest, ALockedFileLeavesOnlyItselfAndItsAncestors) {
    writeFile(at("tree/keep/deeper/locked"));
    // Entries beside the locked file, one level up and in a separate branch show that deletion
    // goes on after the failure.
    writeFile(at("tree/keep/sibling"));
    writeFile(at("tree/keep/deeper/next-to-locked"));
    writeFile(at("tree/other/x/y/file"));
    writeFile(at("tree/top-file"));
    writeFile(at("outside/dir/kept"));
    ASSERT_TRUE(QFile::link(at("outside/dir"), at("tree/other/dir-link")));
    ASSERT_TRUE(QFile::link(at("outside/dir"), at("tree/keep/deeper/dir-link")));
    test::LockedFile locked(at("tree/keep/deeper/locked"));
    if (!locked.locked()) GTEST_SKIP() << "this file system has no immutable flag";

    const auto error = test::error(deleteDirectoryBestEffort(at("tree")));
    ASSERT_NE(error, nullptr);
    try {
        std::rethrow_exception(error);
    } catch (const FileSystemError& e) {
        // "keep/deeper" and "keep" cannot go either, being non-empty, but the error names the file
        // that caused it.
        EXPECT_EQ(e.path(), at("tree/keep/deeper/locked"));
        EXPECT_EQ(e.code(), std::errc::operation_not_permitted);
    }
    QStringList left;
    // Hidden and System make the listing show dot files and dangling links, so no leftover is
    // missed.
    QDirIterator it(at("tree"), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) left << QDir(at("tree")).relativeFilePath(it.next());
    // QDirIterator promises no order; sorted, a folder precedes its contents.
    left.sort();
    EXPECT_EQ(left, QStringList({"keep", "keep/deeper", "keep/deeper/locked"}));
    EXPECT_TRUE(exists(at("outside/dir/kept")));
}

}  // namespace
