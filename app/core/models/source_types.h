#pragma once

// The values the source operations hand to the screens: their answers, the refusals of an add,
// the edit form's fields, the upgrade banner's state and the stages of an add. Each answer enum
// has a text form of its name, a point and the member's name ("SourceSwitchResult.busy").

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace oxlen {

enum class SourceSwitchResult { switched, alreadyActive, busy, downloadsActive, notFound, failed };
enum class SourceRemoveResult { removed, busy, downloadsActive, notFound, failed };
enum class SourceRenameResult { renamed, busy, invalidName, notFound, failed };
enum class ConnectionTestResult { ok, failed, unsupported };

QString toText(SourceSwitchResult result);
QString toText(SourceRemoveResult result);
QString toText(SourceRenameResult result);
QString toText(ConnectionTestResult result);

// Why an add is refused before anything changes: five or more saved sources that are not demos.
enum class SourceAddBlock { limit };

QString toText(SourceAddBlock block);

class SourceAddBlockedException : public std::exception {
public:
    explicit SourceAddBlockedException(SourceAddBlock reason);
    SourceAddBlock reason() const { return reason_; }
    // "SourceAddBlockedException(limit)"
    QString text() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    SourceAddBlock reason_;
    QByteArray what_;
};

// The refusal of an add because an equal source is saved: the saved profile's id, and whether
// the saved Xtream account has the same server and user name but another password.
class SourceAlreadyAddedException : public std::exception {
public:
    SourceAlreadyAddedException(QString profileId, bool passwordDiffers);
    const QString& profileId() const { return profileId_; }
    bool passwordDiffers() const { return passwordDiffers_; }
    // "SourceAlreadyAddedException(passwordDiffers: true)"; the id stays out of it.
    const char* what() const noexcept override { return what_.constData(); }
    bool operator==(const SourceAlreadyAddedException& other) const {
        return profileId_ == other.profileId_ && passwordDiffers_ == other.passwordDiffers_;
    }

private:
    QString profileId_;
    bool passwordDiffers_;
    QByteArray what_;
};

using DuplicateSource = std::optional<SourceAlreadyAddedException>;

// What the edit form gives besides the name; an absent field keeps what is stored.
struct SourceEditFields {
    std::optional<QString> server;    // Xtream
    std::optional<QString> username;  // Xtream
    std::optional<QString> password;  // Xtream; empty keeps the stored one
    std::optional<QString> m3uUrl;    // M3U; empty keeps the stored address
};

// The state of the upgrade of an M3U source to its Xtream account that the shell's banner shows.
enum class SourceUpgradeStatus { checking, upgraded, keptM3u };

// The stage of an add, as the screens get it.
inline const QString kProgressLoadingApi = QStringLiteral("progressLoadingApi");
inline const QString kProgressDownloading = QStringLiteral("progressDownloading");
inline const QString kProgressParsing = QStringLiteral("progressParsing");
inline const QString kProgressEnriching = QStringLiteral("progressEnriching");
inline const QString kProgressPreparing = QStringLiteral("progressPreparing");
inline const QString kProgressCompleting = QStringLiteral("progressCompleting");

}  // namespace oxlen
