#pragma once

// An artwork cache over a temporary folder, the fake HTTP server and manual time.

#include "core/net/http_client.h"
#include "core/services/storage/image_cache_service.h"

#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/manual_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace oxlen::test {

class ImageCacheFixture : public ::testing::Test {
protected:
    using Lookup = ImageCacheService::Lookup;

    std::unique_ptr<ImageCacheService> makeCache(ImageCacheLimits limits = {}) {
        ImageCacheFolders folders;
        folders.cacheRoot = [this] {
            if (!cacheRootAvailable) throw std::runtime_error("no cache folder");
            return temp.filePath("cache");
        };
        folders.legacyRoot = [this] { return temp.filePath("support"); };
        auto made = std::make_unique<ImageCacheService>(std::move(folders), *http, clock, timers, limits);
        made->setOnLoadFailure([this] { ++loadFailures; });
        return made;
    }
    void recreate(ImageCacheLimits limits = {}) {
        cache.reset();
        cache = makeCache(limits);
    }

    QString cacheDir() const { return temp.filePath("cache/image_cache"); }
    QString inCache(const QString& name) const { return cacheDir() + u'/' + name; }
    QString urlOf(const std::string& path) const { return QString::fromStdString(server.urlText(path)); }
    QString fileNameFor(const QString& url, const QString& extension) const {
        return ImageCacheService::fingerprintOf(url) + extension;
    }

    static Lookup resultOf(QFuture<Lookup> future) { return oxlen::test::await(future); }
    Lookup loadNow(const QString& url) { return resultOf(cache->load(url)); }
    qint64 sizeNow() {
        auto size = cache->sizeBytes();
        return oxlen::test::await(size);
    }
    void clearNow() {
        auto cleared = cache->clear();
        ASSERT_TRUE(waitFor(cleared));
    }
    // Fires the pending index write and waits until the file has changed.
    void writeIndex() {
        const QByteArray before = readFile(inCache("index.json"));
        timers.advance(std::chrono::seconds(5));
        ASSERT_TRUE(waitUntil([&] { return readFile(inCache("index.json")) != before; }));
    }
    QStringList filesInCache() const {
        QStringList names = QDir(cacheDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.sort();
        return names;
    }
    static QStringList sorted(QStringList names) {
        names.sort();
        return names;
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir temp;
    bool cacheRootAvailable = true;
    FakeHttpServer server;
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    ManualClock clock;
    ManualTimers timers{&clock};
    int loadFailures = 0;
    std::unique_ptr<ImageCacheService> cache = makeCache();
};

}  // namespace oxlen::test
