#pragma once

// The user's arrangement of the active source's categories: for live channels, movies and series
// the order given to the groups and the set of hidden groups. Loads follow the active source as
// the user lists' do (a later turn, a ticket, adopted only while still current); each write job
// re-reads the stored text, applies one change and stores the result, one job at a time. Groups
// the catalog gained since follow the arranged ones in catalog order; names the catalog lost stay
// stored. UI thread only.

#include "core/models/app_session.h"
#include "core/models/media.h"
#include "core/services/library/write_chain.h"
#include "core/services/storage/local_store.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace oxlen {

// An editing call for a kind other than live, movie or series: the argument "kind",
// "Düzenlenemeyen tür".
class CategoryLayoutKindError : public std::invalid_argument {
public:
    CategoryLayoutKindError() : std::invalid_argument("kind: Düzenlenemeyen tür") {}
    static QString argumentName() { return QStringLiteral("kind"); }
    static QString message() { return QStringLiteral("Düzenlenemeyen tür"); }
};

// No source is active ("Etkin kaynak yok."), or a reset runs as a job starts ("Sıfırlama sürüyor.").
class CategoryLayoutStateError : public std::exception {
public:
    explicit CategoryLayoutStateError(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

    static QString noSource() { return QStringLiteral("Etkin kaynak yok."); }
    static QString resetRunning() { return QStringLiteral("Sıfırlama sürüyor."); }

private:
    QString message_;
    QByteArray what_;
};

// The layout of one kind. The hidden names keep the order they were given in (for the stored text).
class KindCategoryLayout {
public:
    KindCategoryLayout() = default;
    // A repeated name keeps its first place, in the order and in the hidden names.
    KindCategoryLayout(const QStringList& order, const QStringList& hidden);

    const QStringList& order() const { return order_; }
    const QStringList& hiddenNames() const { return hidden_; }
    QSet<QString> hidden() const { return hiddenSet_; }
    bool isHidden(const QString& group) const { return hiddenSet_.contains(group); }
    // Never stored nor held.
    bool isEmpty() const { return order_.isEmpty() && hidden_.isEmpty(); }

    bool operator==(const KindCategoryLayout& other) const {
        return order_ == other.order_ && hidden_ == other.hidden_;
    }

private:
    QStringList order_;
    QStringList hidden_;
    QSet<QString> hiddenSet_;
};

// The layouts of a source; no entry for a kind without one.
using CategoryLayouts = std::map<MediaKind, KindCategoryLayout>;

class CategoryLayout : public QObject {
    Q_OBJECT
public:
    using Notify = std::function<void()>;

    // The kinds that have a layout, in the order they are handled and stored.
    static constexpr std::array<MediaKind, 3> kEditableKinds{MediaKind::live, MediaKind::movie, MediaKind::series};

    // `session` and `store` must outlive the layout.
    CategoryLayout(const AppSession& session, LocalStore& store, Notify notify, QObject* parent = nullptr);
    ~CategoryLayout() override;

    // Starts a load of the active source's layout when needed; called on every notification.
    void sync();

    // ---- Reads for the active source; a kind without a layout gives back `groups` itself ----
    bool isHidden(MediaKind kind, const QString& group) const;
    QStringList allGroups(MediaKind kind, const QStringList& groups);
    QStringList visibleGroups(MediaKind kind, const QStringList& groups);
    QSet<QString> hiddenGroups(MediaKind kind, const QStringList& groups);
    // The held layouts of the active source (empty while another source's are held).
    CategoryLayouts layouts() const { return effective(); }
    // Raised whenever the held layouts are replaced.
    qint64 layoutVersion() const { return version_; }

    // ---- Edits: each completes once stored; a kind that is not editable fails with
    // ---- CategoryLayoutKindError, no active source or a running reset with CategoryLayoutStateError,
    // ---- a refused write with the store's StorageStateError "Kategori düzeni kaydedilemedi."
    // `hidden` is a set: a repeated name counts once.
    QFuture<void> save(MediaKind kind, const QStringList& hidden, const QStringList& order);
    QFuture<void> reset(MediaKind kind);
    QFuture<void> showGroups(MediaKind kind, const QSet<QString>& groups);
    QFuture<void> show(MediaKind kind, const QString& group) { return showGroups(kind, {group}); }

    // Completes when every job queued so far has ended (after a data move's gate was opened).
    QFuture<void> queuedWrites() const { return writes_.tail(); }

    // ---- Moving a source's data: in between, later jobs wait and no load starts for the id ----
    void beginProfileDataMove(const QString& profileId);
    void endProfileDataMove(const QString& profileId);

    // ---- The stored text ----
    static CategoryLayouts decode(const std::optional<QString>& text);
    // Nothing when no kind has a layout (the key is then removed).
    static std::optional<QString> encode(const CategoryLayouts& layouts);
    // The saved order and hidden names over a stored layout: stored groups the editor did not
    // show keep their place after the groups before them, and stay hidden when they were.
    static KindCategoryLayout merge(const KindCategoryLayout& stored, const QStringList& hidden,
                                    const QStringList& order);

private:
    struct PendingLoad {
        int generation = 0;
        QString profileId;
        quint64 ticket = 0;
    };
    // One kind's groups arranged for one group list, kept until the list or the layout changes.
    struct Arranged {
        QStringList source;  // held, so that its data is never another list's
        qint64 version = -1;
        QStringList all;
        QStringList visible;
        QSet<QString> hidden;

        static Arranged build(const KindCategoryLayout& layout, const QStringList& groups, qint64 version);
    };

    CategoryLayouts effective() const;
    const KindCategoryLayout* effectiveOf(MediaKind kind) const;
    const Arranged* arranged(MediaKind kind, const QStringList& groups);
    QString requireEditable(MediaKind kind) const;
    QFuture<void> enqueue(const QString& profileId, std::function<void(CategoryLayouts&)> change);
    void finishLoad(const PendingLoad& load, CategoryLayouts result);
    void replaceHeld(CategoryLayouts layouts);
    void notify();

    const AppSession& session_;
    LocalStore& store_;
    Notify notify_;

    QString loadedProfileId_;
    bool loaded_ = true;
    std::optional<PendingLoad> pendingLoad_;
    quint64 ticketCounter_ = 0;
    CategoryLayouts held_;
    qint64 version_ = 0;
    std::array<std::optional<Arranged>, 3> arranged_;
    WriteChain writes_;
    std::optional<QString> movingProfileId_;
};

}  // namespace oxlen
