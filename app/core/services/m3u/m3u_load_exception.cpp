/*
 * Builds the exceptions that playlist loading and parsing throw. Failures with fixed content are
 * function-local statics built on first call and handed out as const references, while those
 * carrying a technical text or status are built anew and returned by value. Throwing one of the
 * shared objects copies it, so the static itself stays unchanged.
 */
#include "core/services/m3u/m3u_load_exception.h"

namespace oxlen {

namespace {
// Shared by bodyTimeout, incompleteBody and downloadFailed, which callers can therefore tell apart
// only by message, flags or debug text.
const QString kDownloadFailed = QStringLiteral("playlistDownloadFailed");
const QString kDownloadFailedMessage = QString::fromUtf8("Playlist indirilemedi.");
}  // namespace

// what_ is declared after code_, so code_ already holds its moved-in value when it is converted
// here. Keeping the bytes as a member lets what() return a pointer that lives as long as the
// exception. debugText is stored as given, so it must arrive already masked.
M3uLoadException::M3uLoadException(QString code, QString message, std::optional<int> statusCode, QString debugText,
                                   bool isTimeout, bool isNetworkError)
    : code_(std::move(code)),
      message_(std::move(message)),
      statusCode_(statusCode),
      debugText_(std::move(debugText)),
      isTimeout_(isTimeout),
      isNetworkError_(isNetworkError),
      what_(code_.toUtf8()) {}

const M3uLoadException& M3uLoadException::tooLarge() {
    static const M3uLoadException e(QStringLiteral("playlistTooLarge"), QString::fromUtf8("Playlist çok büyük."));
    return e;
}

const M3uLoadException& M3uLoadException::noPlayableStream() {
    static const M3uLoadException e(QStringLiteral("noPlayableStream"),
                                    QString::fromUtf8("Playlist içinde oynatılabilir yayın bulunamadı."));
    return e;
}

const M3uLoadException& M3uLoadException::cancelled() {
    static const M3uLoadException e(QStringLiteral("playlistCancelled"),
                                    QString::fromUtf8("Playlist indirmesi bırakıldı."));
    return e;
}

const M3uLoadException& M3uLoadException::maskedUrl() {
    static const M3uLoadException e(QStringLiteral("playlistInvalidUrl"),
                                    QString::fromUtf8("Geçersiz playlist adresi."));
    return e;
}

// Same code as maskedUrl; only the message differs, so a lookup by code treats both alike.
const M3uLoadException& M3uLoadException::invalidUrl() {
    static const M3uLoadException e(QStringLiteral("playlistInvalidUrl"),
                                    QString::fromUtf8("Geçerli bir playlist adresi girin."));
    return e;
}

const M3uLoadException& M3uLoadException::bodyTimeout() {
    static const M3uLoadException e(kDownloadFailed, kDownloadFailedMessage, std::nullopt, QString(), true);
    return e;
}

// Leaves both flags false, unlike bodyTimeout.
const M3uLoadException& M3uLoadException::incompleteBody() {
    static const M3uLoadException e(kDownloadFailed, QString::fromUtf8("Playlist indirme tamamlanamadı (eksik veri)."));
    return e;
}

M3uLoadException M3uLoadException::downloadFailed(QString debugText, bool isTimeout, bool isNetworkError) {
    return M3uLoadException(kDownloadFailed, kDownloadFailedMessage, std::nullopt, std::move(debugText), isTimeout,
                            isNetworkError);
}

// The status goes into both the message and statusCode: 404 gives "HTTP 404" in the text and 404
// in the field.
M3uLoadException M3uLoadException::httpStatus(int status, QString debugText) {
    return M3uLoadException(QStringLiteral("playlistHttpStatus"),
                            QString::fromUtf8("Playlist sunucusu HTTP %1 döndürdü.").arg(status), status,
                            std::move(debugText));
}

M3uLoadException M3uLoadException::parseFailed(QString debugText) {
    return M3uLoadException(QStringLiteral("playlistParseFailed"), QString::fromUtf8("Playlist ayrıştırılamadı."),
                            std::nullopt, std::move(debugText));
}

M3uLoadException M3uLoadException::empty(QString debugText) {
    return M3uLoadException(QStringLiteral("playlistEmpty"), QString::fromUtf8("Playlist boş döndü."), std::nullopt,
                            std::move(debugText));
}

}  // namespace oxlen
