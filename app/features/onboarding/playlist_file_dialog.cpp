/*
 * Picks a file in two asynchronous steps. The OpenFile call is answered with the path of a request
 * object, and the user's choice arrives later as a Response signal on that path, which
 * PortalRequest turns into the answer. One shared promise is passed from the picker to the reply's
 * callback and on to the request. Every outcome ends in answer(), so the caller's future finishes
 * with a value even when nothing was chosen.
 */
#include "features/onboarding/playlist_file_dialog.h"

#include "core/util/log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QPromise>
#include <QQuickWindow>
#include <QUrl>

#include <memory>

namespace oxlen {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

using Answer = std::shared_ptr<QPromise<std::optional<QString>>>;

// The first answer wins; a later one finds the promise finished and is ignored.
void answer(const Answer& promise, std::optional<QString> path) {
    if (promise->future().isFinished()) return;
    // None is stored as a result too, so a caller may read result() without checking the count
    // first.
    if (path)
        promise->addResult(std::move(path));
    else
        promise->addResult(std::optional<QString>());
    promise->finish();
}

// One dialog's answer: the portal's Response signal on the request's path.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    // The request has no parent. It deletes itself after the response, or the picker deletes it
    // when the signal cannot be connected.
    explicit PortalRequest(Answer promise) : promise_(std::move(promise)) {}

public Q_SLOTS:
    void response(uint code, const QVariantMap& results) {
        std::optional<QString> chosen;
        const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
        // Code 0 is the portal's success; another code, or an empty list, leaves the choice at
        // none. One file was asked for, so the first URI is enough.
        if (code == 0 && !uris.isEmpty()) {
            const QUrl url(uris.first());
            // A file without a local path is chosen, but cannot be read.
            chosen = url.isLocalFile() ? url.toLocalFile() : QString();
        }
        answer(promise_, chosen);
        // Deletion is deferred because this slot is still running on the object.
        deleteLater();
    }

private:
    Answer promise_;
};

QVariantList playlistFilters() {
    // a(sa(us)): one filter "Playlists" with the two glob patterns.
    QDBusArgument filters;
    filters.beginArray(qMetaTypeId<QDBusArgument>());
    filters.beginStructure();
    filters << QStringLiteral("M3U");
    filters.beginArray(qMetaTypeId<QDBusArgument>());
    for (const char* glob : {"*.m3u", "*.m3u8"}) {
        filters.beginStructure();
        // In the portal's filter format 0 marks a glob pattern, as opposed to a MIME type.
        filters << uint(0) << QString::fromLatin1(glob);
        filters.endStructure();
    }
    filters.endArray();
    filters.endStructure();
    filters.endArray();
    return {QVariant::fromValue(filters)};
}

}  // namespace

PlaylistFilePicker playlistFileDialog(QQuickItem* root) {
    QPointer<QQuickItem> item(root);
    return [item]() -> QFuture<std::optional<QString>> {
        auto promise = std::make_shared<QPromise<std::optional<QString>>>();
        promise->start();
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus the future is already finished with none when it is returned.
        if (!bus.isConnected()) {
            answer(promise, std::nullopt);
            return promise->future();
        }
        QString parent;
        // The portal wants the X11 window id in hexadecimal, so id 42 is sent as "x11:2a". An item
        // without a window leaves the parent empty.
        if (item && item->window()) parent = QStringLiteral("x11:%1").arg(item->window()->winId(), 0, 16);
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                           QStringLiteral("org.freedesktop.portal.FileChooser"),
                                                           QStringLiteral("OpenFile"));
        QVariantMap options{{QStringLiteral("modal"), true}, {QStringLiteral("multiple"), false}};
        options.insert(QStringLiteral("filters"), playlistFilters().first());
        call << parent << QString() << options;
        // The call does not block the UI thread. The watcher has no parent and frees itself once
        // the reply is in.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [promise, watcher] {
            watcher->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
            if (reply.isError()) {
                qCWarning(logUi) << "The file dialog could not be opened:" << reply.error().name();
                // An error ends as none, so to the caller it looks like a dismissed dialog; only
                // the log tells them apart.
                return answer(promise, std::nullopt);
            }
            auto* request = new PortalRequest(promise);
            // Listening on the returned path alone keeps the answers of other dialogs out. If the
            // connection fails no response can arrive, so the promise is answered here.
            if (!QDBusConnection::sessionBus().connect(
                    kPortalService, reply.value().path(), QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"), request, SLOT(response(uint, QVariantMap)))) {
                delete request;
                answer(promise, std::nullopt);
            }
        });
        return promise->future();
    };
}

}  // namespace oxlen

#include "playlist_file_dialog.moc"
