#pragma once

// The artwork cache's answer for one image URL, for AsyncImage: waiting, the cached file, or
// missing (an empty URL is missing at once and never asks the cache). A later URL replaces the
// question; an answer for an earlier one is dropped.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

namespace oxlen {

class ImageCacheService;

class ArtworkLookup : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString file READ file NOTIFY changed)
public:
    enum class Status { Waiting, Found, Missing };
    Q_ENUM(Status)

    explicit ArtworkLookup(QObject* parent = nullptr);

    QString url() const { return url_; }
    void setUrl(const QString& url);
    Status status() const { return status_; }
    QString file() const { return file_; }
    // The cache asked (the views' cache unless set).
    ImageCacheService* cache() const;
    void setCache(ImageCacheService* cache);
    int asked() const { return asked_; }

    void classBegin() override { complete_ = false; }
    void componentComplete() override;

Q_SIGNALS:
    void urlChanged();
    void changed();

private:
    void ask();
    void settle(Status status, const QString& file);

    QString url_;
    QPointer<ImageCacheService> cache_;
    bool cacheSet_ = false;
    bool complete_ = true;
    Status status_ = Status::Missing;
    QString file_;
    quint64 ticket_ = 0;
    int asked_ = 0;
};

}  // namespace oxlen
