#pragma once

// A cached artwork file drawn softened behind a detail page: decoded on a worker at the decode
// width, blurred once (Gaussian, sigma 2) and kept per file and width for the run, then drawn as
// one texture covering the item. No blur runs per frame.

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickItem>
#include <QString>

namespace oxlen {

class BlurredArtwork : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString file READ file WRITE setFile NOTIFY fileChanged)
    Q_PROPERTY(int decodeWidth READ decodeWidth WRITE setDecodeWidth NOTIFY decodeWidthChanged)
    // A picture is shown; false while it is made and for a file that does not decode.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY readyChanged)
public:
    static constexpr double kSigma = 2.0;

    explicit BlurredArtwork(QQuickItem* parent = nullptr);
    ~BlurredArtwork() override;

    QString file() const { return file_; }
    void setFile(const QString& file);
    int decodeWidth() const { return decodeWidth_; }
    void setDecodeWidth(int width);
    bool ready() const { return !image_.isNull(); }
    bool failed() const { return failed_; }
    QImage image() const { return image_; }

    // The picture of `file` decoded at `width` and blurred; null when it does not decode. Pure.
    static QImage makeBlurred(const QString& file, int width, double sigma = kSigma);
    // A separable Gaussian blur of `image` (edges clamped), as premultiplied ARGB. Pure.
    static QImage gaussianBlur(const QImage& image, double sigma);
    // The picture kept for (file, width), or null. UI thread.
    static QImage cached(const QString& file, int width);

Q_SIGNALS:
    void fileChanged();
    void decodeWidthChanged();
    void readyChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    void reload();
    void show(const QImage& image, bool failed);

    QString file_;
    int decodeWidth_ = 1200;
    QImage image_;
    bool failed_ = false;
    bool textureDirty_ = false;
    quint64 ticket_ = 0;
};

}  // namespace oxlen
