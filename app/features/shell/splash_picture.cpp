#include "features/shell/splash_picture.h"

#include "core/util/async.h"
#include "core/util/log.h"
#include "ui/qml_module.h"

#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QQmlFile>
#include <QQuickImageProvider>

#include <optional>

namespace oxlen {

namespace {

constexpr char providerId[] = "oxlen-splash";

// The drawing started ahead, until the boot screen takes it: the reader thread takes it while the
// UI thread may still be starting it.
struct Ahead {
    QMutex mutex;
    std::optional<QFuture<QImage>> drawing;
};

Ahead& ahead() {
    static Ahead held;
    return held;
}

bool opaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255) return false;
    }
    return true;
}

// Read on the image reader's thread, waiting there for a picture drawn ahead.
class SplashImageProvider : public QQuickImageProvider {
public:
    SplashImageProvider()
        : QQuickImageProvider(QQmlImageProviderBase::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading) {}

    QImage requestImage(const QString&, QSize* size, const QSize& requestedSize) override {
        const QImage image = SplashPicture::take(requestedSize.isValid() ? requestedSize : SplashPicture::kSize);
        if (size) *size = image.size();
        return image;
    }
};

}  // namespace

SplashPicture* SplashPicture::create(QQmlEngine* engine, QJSEngine*) {
    if (engine && !engine->imageProvider(QLatin1String(providerId)))
        engine->addImageProvider(QLatin1String(providerId), new SplashImageProvider);
    return new SplashPicture;
}

QUrl SplashPicture::source() const {
    return QUrl(QStringLiteral("image://%1/boot").arg(QLatin1String(providerId)));
}

void SplashPicture::drawAhead() {
    Ahead& held = ahead();
    QMutexLocker lock(&held.mutex);
    if (held.drawing) return;
    held.drawing = runOnWorker([] { return draw(kSize); });
}

QImage SplashPicture::take(QSize size) {
    std::optional<QFuture<QImage>> drawing;
    if (size == kSize) {
        Ahead& held = ahead();
        QMutexLocker lock(&held.mutex);
        drawing.swap(held.drawing);
    }
    try {
        if (!drawing) return draw(size);
        drawing->waitForFinished();
        return drawing->result();
    } catch (...) {
        // Out of memory: the boot screen shows its background.
        return {};
    }
}

QImage SplashPicture::draw(QSize size) {
    QImageReader reader(QQmlFile::urlToLocalFileOrQrc(qmlModuleFileUrl(QStringLiteral("oxlen_splash.svg"))));
    reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(logUi).noquote() << "the splash cannot be drawn:" << reader.errorString();
        return image;
    }
    // Premultiplied and opaque, it is the same pixels as an opaque image.
    if (image.format() == QImage::Format_ARGB32_Premultiplied && opaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

}  // namespace oxlen

#include "moc_splash_picture.cpp"
