/*
 * Holds the form's state for QML and runs its adds, edits and file reads as futures. Each action
 * takes a number from beginAttempt(), and its continuations compare that number with the current
 * one, so a cancelled or replaced action can no longer close the screen or show an error. finish()
 * is the common end of adds and edits. The continuations of an add hang on the services object,
 * which outlives the screen, so its warnings still appear afterwards. Entry points called from the
 * view run mostly inside guarded().
 */
#include "features/onboarding/welcome_screen_state.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "core/services/app/demo_source.h"
#include "core/services/app/readable_error.h"
#include "core/services/app/settings_controller.h"
#include "core/services/app/source_operations.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/stalker/stalker_client.h"
#include "core/util/async.h"
#include "core/util/guarded.h"
#include "core/util/log.h"
#include "features/onboarding/language_options.h"
#include "features/onboarding/source_form_services.h"
#include "l10n/app_localizations.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"
#include "ui/design/toasts.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace oxlen {

namespace {

constexpr std::chrono::milliseconds kWarningDuration{5000};

// A chosen file that cannot be read: the general sentence.
class UnreadableFile : public std::runtime_error {
public:
    UnreadableFile() : std::runtime_error("the chosen file could not be read") {}
};

// Runs on a worker thread, so it takes only the path and touches no screen state. Failures leave
// as exceptions and reach the error card through the future.
QByteArray readPlaylistFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) throw UnreadableFile();
    // Refuses a large file before reading it; a file of exactly the limit is accepted.
    if (info.size() > WelcomeScreenState::kMaxFileBytes) throw M3uLoadException::tooLarge();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw UnreadableFile();
    // A file that grew since it was measured is cut one byte past the limit and refused.
    QByteArray bytes = file.read(WelcomeScreenState::kMaxFileBytes + 1);
    if (bytes.size() > WelcomeScreenState::kMaxFileBytes) throw M3uLoadException::tooLarge();
    // A read that breaks off still returns the bytes it got, so the error flag is needed to tell a
    // partial file from a whole one.
    if (file.error() != QFileDevice::NoError) throw UnreadableFile();
    return bytes;
}

void showWarning(ToastCenter& toasts, const AppLocalizations& l10n, const std::set<MediaKind>& missing) {
    if (const std::optional<QString> warning = sourceAddMissingWarning(l10n, missing))
        toasts.present(*warning, Toast::Type::Info, kWarningDuration);
}

}  // namespace

WelcomeScreenState::WelcomeScreenState(QObject* parent) : QObject(parent) {}

WelcomeScreenState::~WelcomeScreenState() {
    // A question still open answers as a dismissed one (telling no view: it goes with this).
    if (const std::shared_ptr<QPromise<SourceDuplicateChoice>> answer = std::exchange(duplicateAnswer_, nullptr)) {
        // The add that asked is still waiting on this future. Its continuation belongs to the
        // services and survives the screen, so the cancel lets it end as "not added".
        answer->addResult(SourceDuplicateChoice::cancel);
        answer->finish();
    }
}

void WelcomeScreenState::setServices(SourceFormServices* services) {
    if (services_ == services) return;
    services_ = services;
    // Before completion componentComplete() does the watching; later a new services object has to
    // be watched from here.
    if (complete_) watch();
    Q_EMIT servicesChanged();
    Q_EMIT statusChanged();
}

void WelcomeScreenState::setStartWithForm(bool on) {
    if (startWithForm_ == on) return;
    startWithForm_ = on;
    // After completion the form's visibility follows the user, so the start flag no longer moves
    // it.
    if (!complete_) formVisible_ = on;
    Q_EMIT servicesChanged();
    Q_EMIT formChanged();
}

void WelcomeScreenState::setEditProfileId(const QString& id) {
    // The profile is looked up once, at completion, so a later id would not match the loaded
    // fields.
    if (editProfileId_ == id || complete_) return;
    editProfileId_ = id;
    Q_EMIT servicesChanged();
    Q_EMIT formChanged();
}

void WelcomeScreenState::setEmbedded(bool on) {
    if (embedded_ == on) return;
    embedded_ = on;
    Q_EMIT embeddedChanged();
    Q_EMIT formChanged();
}

// QML calls this after it has set the initial properties, so the order in which services, start
// flag and edit id were set does not matter.
void WelcomeScreenState::componentComplete() {
    guarded([this] {
        complete_ = true;
        formVisible_ = startWithForm_;
        watch();
        if (!editing() || !services_) return;
        profile_ = editedProfile();
        // An unknown id leaves no profile. The screen still counts as editing, and submit() then
        // ends without saving.
        if (!profile_) return;
        formVisible_ = true;
        fields_[NameField] = profile_->name;
        // Type index 0 is xtream, 1 is m3u and 2 is stb; validateFields() and addAction() use the
        // same order. The remaining fields are filled by loadStoredDetails().
        switch (profile_->type) {
            case PlaylistType::xtream:
                typeIndex_ = 0;
                fields_[ServerField] = profile_->endpoint;
                break;
            case PlaylistType::m3u: typeIndex_ = 1; break;
            case PlaylistType::stb: typeIndex_ = 2; break;
        }
        // False only for a playlist that came from a local file: it has no stored address to wait
        // for.
        const bool loads = !(profile_->type == PlaylistType::m3u && profile_->endpoint == kLocalFileEndpoint);
        // Disabled from the first frame until the stored details are in.
        if (loads) loadingSecrets_ = true;
        Q_EMIT fieldsChanged();
        Q_EMIT formChanged();
        // Waits one turn of the event loop, so the component is finished before the stored details
        // are requested.
        if (loads) thenOn(yieldToLoop(this), this, [this](const QFuture<void>&) { loadStoredDetails(); });
    });
}

void WelcomeScreenState::watch() {
    // The old subscription goes first, so clearing the services leaves nothing watched.
    status_.reset();
    if (!services_) return;
    const SourceFormServices::Parts& parts = services_->parts();
    status_ = std::make_unique<Selected<Status>>(
        &parts.state, &AppState::changed, [this] { return readStatus(); }, [this] { Q_EMIT statusChanged(); });
    // A language change alters both the visible texts and the picker's selected row.
    connect(&parts.texts, &AppTexts::languageChanged, this, [this] {
        Q_EMIT statusChanged();
        Q_EMIT languagePickerChanged();
    });
}

// Mixes this screen's own flags with the application's state. The flags change without the
// application state changing, so the code that sets them emits statusChanged itself.
WelcomeScreenState::Status WelcomeScreenState::readStatus() const {
    if (!services_) return {};
    SourceOperations& sources = services_->parts().sources;
    return Status{busy(),
                  canCancelOwnAdd(),
                  sources.sourceProgress(),
                  sources.sourceProgressLabel(),
                  sources.sourceDownloadedBytes(),
                  hasProfile(),
                  languageCode()};
}

const AppLocalizations& WelcomeScreenState::l10n() const {
    // Until services are set the texts are English.
    if (!services_) return appLocalizationsFor(AppLanguage::en);
    return services_->parts().texts.localizations();
}

QString WelcomeScreenState::languageCode() const {
    switch (l10n().language()) {
        case AppLanguage::tr: return QStringLiteral("tr");
        case AppLanguage::en: return QStringLiteral("en");
        case AppLanguage::de: return QStringLiteral("de");
    }
    return QStringLiteral("en");
}

// Requires services. Returns a copy, so later changes to the profile list do not reach the edited
// profile.
std::optional<PlaylistProfile> WelcomeScreenState::editedProfile() const {
    for (const PlaylistProfile& profile : services_->parts().sources.profiles())
        if (profile.id == editProfileId_) return profile;
    return std::nullopt;
}

bool WelcomeScreenState::busy() const {
    // The file read runs on this screen's own worker call, outside the source operations, so it
    // has to be counted separately.
    return readingFile_ || (services_ && services_->parts().sources.busy());
}

bool WelcomeScreenState::canCancelOwnAdd() const {
    // Only an add started by this screen can be cancelled from it; a saved edit or another
    // screen's operation cannot.
    if (!adding_ || editing() || !services_) return false;
    return readingFile_ || services_->parts().sources.canCancelSourceAdd();
}

QString WelcomeScreenState::progressPercent() const {
    if (!services_) return QString();
    const std::optional<double> fraction = services_->parts().sources.sourceProgress();
    if (!fraction) return QString();
    return formatPercent(languageCode(), *fraction);
}

QString WelcomeScreenState::stageText() const {
    if (!services_) return QString();
    SourceOperations& sources = services_->parts().sources;
    return sourceProgressStageText(l10n(), sources.sourceProgressLabel(), sources.sourceDownloadedBytes());
}

bool WelcomeScreenState::hasProfile() const {
    return services_ && services_->parts().sources.session().profile().has_value();
}

bool WelcomeScreenState::demoOffered() const {
    // Offered only while no profile is active and a demo address is set.
    return !hasProfile() && !demoSourceUrl().isEmpty();
}

QString WelcomeScreenState::languageName() const {
    return l10n().languageDisplayName(languageCode());
}

QVariantList WelcomeScreenState::languageOptions() const {
    QVariantList rows;
    // The namespace is needed because the member function of the same name hides the free one.
    for (const SelectionOption& option : oxlen::languageOptions(l10n(), languageCode()))
        rows.append(option.toVariant());
    return rows;
}

// ---- Fields ----

void WelcomeScreenState::setField(int field, const QString& value) {
    // `field` must be one of the field indices. An unchanged value emits nothing, which spares the
    // bindings a needless update.
    if (fields_[field] == value) return;
    fields_[field] = value;
    Q_EMIT fieldsChanged();
}

void WelcomeScreenState::setFormVisible(bool on) {
    if (formVisible_ == on) return;
    formVisible_ = on;
    Q_EMIT formChanged();
}

void WelcomeScreenState::setAdding(bool on) {
    if (adding_ == on) return;
    adding_ = on;
    Q_EMIT statusChanged();
}

// The two flags have three states: loading (true, false), failed (false, true) and ready (false,
// false). submit() and retryLastAction() refuse in the first two.
void WelcomeScreenState::setLoading(bool loading, bool failed) {
    loadingSecrets_ = loading;
    secretsLoadFailed_ = failed;
    Q_EMIT formChanged();
}

QString WelcomeScreenState::fieldLabel(int field) const {
    const AppLocalizations& t = l10n();
    switch (field) {
        case NameField: return t.formSourceName();
        case ServerField: return t.formServerAddress();
        case UsernameField: return t.formUsername();
        case PasswordField: return t.formPassword();
        case PlaylistUrlField: return t.formPlaylistUrl();
        case PortalField: return t.formPortalAddress();
        case MacField: return t.formMacAddress();
        default: return QString();
    }
}

std::optional<QString> WelcomeScreenState::validateField(int field) const {
    const QString& text = fields_[field];
    SourceFieldKind kind = SourceFieldKind::text;
    switch (field) {
        // A blank name is no error, because submittedName() supplies one.
        case NameField: return std::nullopt;
        case PasswordField:
            // A blank password keeps the stored one.
            if (editing()) return std::nullopt;
            break;
        case ServerField:
        // The portal is checked like a server, so it may also be typed without a scheme.
        case PortalField: kind = SourceFieldKind::server; break;
        case PlaylistUrlField: kind = SourceFieldKind::playlistUrl; break;
        case MacField:
            // Allowed only while editing; submit() then passes none for the address.
            if (editing() && text.trimmed().isEmpty()) return std::nullopt;
            kind = SourceFieldKind::mac;
            break;
        default: break;
    }
    return validateSourceInput(l10n(), fieldLabel(field), text, kind);
}

bool WelcomeScreenState::validateFields() {
    QList<int> shown;
    switch (typeIndex_) {
        case 0: shown = {ServerField, UsernameField, PasswordField}; break;
        case 1: shown = {PlaylistUrlField}; break;
        default: shown = {PortalField, MacField}; break;
    }
    // Starts blank for all fields, so messages left from another source type disappear.
    QStringList errors(kFieldCount, QString());
    bool valid = true;
    // Goes on after the first error, so each shown field gets its own message in one pass.
    for (int field : shown) {
        if (const std::optional<QString> message = validateField(field)) {
            errors[field] = *message;
            valid = false;
        }
    }
    if (errors != fieldErrors_) {
        fieldErrors_ = errors;
        Q_EMIT fieldErrorsChanged();
    }
    return valid;
}

QString WelcomeScreenState::submittedName() const {
    // A name of spaces counts as blank. An edit then keeps the profile's old name, and a new
    // source gets the default one.
    const QString name = fields_[NameField].trimmed();
    if (!name.isEmpty()) return name;
    if (editing() && profile_) return profile_->name;
    return l10n().defaultNameMyPlaylist();
}

// ---- Attempts and the error card ----

int WelcomeScreenState::beginAttempt(std::function<void()> action) {
    lastAction_ = std::move(action);
    // Makes the continuations of earlier actions stale: when attempt 4 is still pending and this
    // gives 5, endAdd(4) does nothing.
    ++attempt_;
    clearError();
    return attempt_;
}

void WelcomeScreenState::endAdd(int attempt) {
    if (!isCurrentAttempt(attempt)) return;
    readingFile_ = false;
    setAdding(false);
    // Needed besides setAdding(), which stays silent when only the reading flag has changed.
    Q_EMIT statusChanged();
}

void WelcomeScreenState::showSourceError(const std::exception_ptr& error) {
    errorText_ = readableError(error, l10n());
    errorDetails_.clear();
    try {
        // Rethrown to find out its type: only a playlist load failure carries details for the
        // card; others show just the sentence.
        std::rethrow_exception(error);
    } catch (const M3uLoadException& e) {
        errorDetails_ = e.debugText();
    } catch (...) {
    }
    showErrorDetails_ = false;
    Q_EMIT errorChanged();
}

void WelcomeScreenState::clearError() {
    // Nothing is signalled when the card is already empty.
    if (!errorText_ && errorDetails_.isEmpty() && !showErrorDetails_) return;
    errorText_.reset();
    errorDetails_.clear();
    showErrorDetails_ = false;
    Q_EMIT errorChanged();
}

void WelcomeScreenState::showErrorToast(const QString& message) const {
    if (services_) services_->parts().toasts.present(message, Toast::Type::Error);
}

// `dismissOnSuccess` is false for work from addSource(), which decides by itself whether to close:
// a stopped duplicate question also completes without a failure, and the form must then stay.
void WelcomeScreenState::finish(int attempt, QFuture<void> work, bool dismissOnSuccess) {
    thenOn(work, this, [this, attempt, dismissOnSuccess](QFuture<void> done) {
        try {
            done.waitForFinished();
            if (dismissOnSuccess && isCurrentAttempt(attempt)) Q_EMIT closeRequested();
        } catch (const Abandoned&) {
        } catch (...) {
            // An error of a replaced or cancelled attempt is dropped. Abandoned work is silent
            // too, but still reaches endAdd() below.
            if (isCurrentAttempt(attempt)) showSourceError(std::current_exception());
        }
        endAdd(attempt);
    });
}

// ---- Adding ----

SourceAddAction WelcomeScreenState::addAction() const {
    // Requires services. The field values are copied into the returned action because it can run
    // twice, before and after the duplicate question; both runs must send the same input even if
    // the form was edited in between or has gone.
    SourceOperations& sources = services_->parts().sources;
    const QString name = submittedName();
    switch (typeIndex_) {
        case 0: {
            const QString server = fields_[ServerField], username = fields_[UsernameField],
                          password = fields_[PasswordField];
            return [&sources, name, server, username, password](bool allowDuplicate) {
                return sources.addXtream(name, server, username, password, allowDuplicate);
            };
        }
        case 1: {
            const QString url = fields_[PlaylistUrlField];
            return [&sources, name, url](bool allowDuplicate) { return sources.addM3uUrl(name, url, allowDuplicate); };
        }
        default: {
            const QString portal = fields_[PortalField], mac = fields_[MacField];
            return [&sources, name, portal, mac](bool allowDuplicate) {
                return sources.addStb(name, portal, mac, allowDuplicate);
            };
        }
    }
}

QFuture<void> WelcomeScreenState::addSource(int attempt, SourceAddAction action) {
    // Taken first: the warnings show even when this screen has gone (the shell replaced it).
    SourceFormServices* services = services_;
    const AppLocalizations* l10n = &this->l10n();
    // Marks the add as this screen's own, which canCancelOwnAdd() relies on.
    setAdding(true);
    QPointer<WelcomeScreenState> self(this);
    DuplicateResolution how;
    // Turns false when the screen is destroyed, so no question is asked after that.
    how.mounted = [self] { return bool(self); };
    how.ask = [self](bool passwordDiffers) {
        return self ? self->askDuplicate(passwordDiffers) : readyFuture(SourceDuplicateChoice::cancel);
    };
    how.switchTo = [services](const QString& id) { return services->parts().sources.switchSource(id); };
    how.showError = [services](const QString& message) {
        services->parts().toasts.present(message, Toast::Type::Error);
    };
    how.l10n = l10n;
    // The services are the context, not this screen, so the chain continues when the screen goes.
    QFuture<bool> resolved = addSourceResolvingDuplicate(services, std::move(action), how);
    return thenOn(resolved, services, [self, services, l10n, attempt](QFuture<bool> answered) {
        // Reading the result rethrows a failed add into the returned future, where finish() shows
        // it. False means nothing was added or switched, so there is no warning and the form stays
        // open.
        if (!answered.result()) return;
        const SourceFormServices::Parts& parts = services->parts();
        showWarning(parts.toasts, *l10n, parts.sources.takeSourceAddMissingSections());
        // Present when some sections are reported only later. The screen does not wait for them;
        // the warning follows when they arrive.
        if (std::optional<QFuture<std::set<MediaKind>>> later = parts.sources.takeStbAddMissingSections()) {
            thenOn(*later, services, [services, l10n](QFuture<std::set<MediaKind>> sections) {
                try {
                    showWarning(services->parts().toasts, *l10n, sections.result());
                } catch (...) {
                    // The portal's announcement failed: no warning.
                }
            });
        }
        // A cancelled or replaced attempt must not close a screen that has moved on.
        if (self && self->isCurrentAttempt(attempt)) Q_EMIT self->closeRequested();
    });
}

void WelcomeScreenState::submit() {
    guarded([this] {
        if (!services_ || loadingSecrets_ || secretsLoadFailed_ || busy()) return;
        if (typeIndex_ == 0) {
            // Done before validation, so the user name and password from a pasted link fill their
            // fields in time for the check.
            if (const std::optional<ServerLinkParts> parts = splitServerLink(fields_[ServerField])) {
                fields_[ServerField] = parts->server;
                fields_[UsernameField] = parts->username;
                fields_[PasswordField] = parts->password;
                Q_EMIT fieldsChanged();
            }
        }
        if (typeIndex_ == 2) {
            const std::optional<QString> mac = normalizeStalkerMac(fields_[MacField]);
            // An address that cannot be normalized is left as typed, and validation reports it.
            if (mac && *mac != fields_[MacField]) setField(MacField, *mac);
        }
        // Comes before beginAttempt(), so an invalid form leaves the error card and the action to
        // retry untouched.
        if (!validateFields()) return;
        Q_EMIT fieldsUnfocused();
        // Retry runs the whole submit again and so uses the fields as they are then.
        const int attempt = beginAttempt([this] { submit(); });
        SourceOperations& sources = services_->parts().sources;
        if (!editing()) {
            finish(attempt, addSource(attempt, addAction()), false);
            return;
        }
        if (!profile_) return endAdd(attempt);
        // A playlist from a local file cannot be edited here: the user gets a toast and nothing is
        // saved.
        if (profile_->type == PlaylistType::m3u && profile_->endpoint == kLocalFileEndpoint) {
            showErrorToast(l10n().operationFailed());
            return endAdd(attempt);
        }
        const QString name = submittedName();
        QFuture<void> saved;
        // Goes by the stored profile's type. It matches the shown fields, since selectType()
        // refuses while editing.
        switch (profile_->type) {
            case PlaylistType::xtream:
                saved = sources.updateProfile(name, profile_->id,
                                              SourceEditFields{fields_[ServerField], fields_[UsernameField],
                                                               fields_[PasswordField], std::nullopt});
                break;
            case PlaylistType::m3u:
                saved = sources.updateProfile(
                    name, profile_->id,
                    SourceEditFields{std::nullopt, std::nullopt, std::nullopt, fields_[PlaylistUrlField]});
                break;
            case PlaylistType::stb: {
                const QString mac = fields_[MacField].trimmed();
                saved =
                    sources.updateStbProfile(name, profile_->id, fields_[PortalField].trimmed(),
                                             mac.isEmpty() ? std::nullopt : std::optional<QString>(fields_[MacField]));
                break;
            }
        }
        // An edit asks no duplicate question, so success alone is enough to close.
        finish(attempt, saved, true);
    });
}

void WelcomeScreenState::tryDemo() {
    guarded([this] {
        if (!services_ || busy()) return;
        const QString url = demoSourceUrl();
        if (url.isEmpty()) return;
        const int attempt = beginAttempt([this] { tryDemo(); });
        // The form is opened and filled with the demo's type, name and address, so the add runs in
        // view like one the user typed.
        setFormVisible(true);
        typeIndex_ = 1;
        Q_EMIT formChanged();
        const QString name = l10n().welcomeDemoName();
        fields_[NameField] = name;
        fields_[PlaylistUrlField] = url;
        Q_EMIT fieldsChanged();
        SourceOperations& sources = services_->parts().sources;
        finish(attempt,
               addSource(attempt, [&sources, name,
                                   url](bool allowDuplicate) { return sources.addM3uUrl(name, url, allowDuplicate); }),
               false);
    });
}

void WelcomeScreenState::pickFile() {
    guarded([this] {
        if (!services_ || busy() || editing()) return;
        const int number = beginAttempt([this] { pickFile(); });
        const PlaylistFilePicker& picker = services_->parts().pickFile;
        // Without a picker the answer is none at once, as if the dialog had been dismissed.
        QFuture<std::optional<QString>> chosen =
            picker ? oxlen::attempt([&] { return picker(); }) : readyFuture(std::optional<QString>());
        thenOn(chosen, this, [this, attempt = number](QFuture<std::optional<QString>> answer) {
            std::optional<QString> path;
            try {
                path = answer.result();
            } catch (...) {
                if (isCurrentAttempt(attempt)) showSourceError(std::current_exception());
                return;
            }
            // An open dialog does not make the screen busy, so another action may have started
            // meanwhile; the file chosen for the older attempt is then ignored.
            if (!path || !isCurrentAttempt(attempt)) return;
            readChosenFile(attempt, *path);
        });
    });
}

void WelcomeScreenState::readChosenFile(int attempt, const QString& path) {
    // An empty path means a file was chosen that has no local path. That is an error, unlike none,
    // which ends silently.
    if (path.isEmpty()) {
        showSourceError(std::make_exception_ptr(UnreadableFile()));
        return;
    }
    // The read runs on a worker: the progress and Cancel stay live; a cancel drops what it read.
    readingFile_ = true;
    setAdding(true);
    Q_EMIT statusChanged();
    QFuture<QByteArray> read = runOnWorker([path] { return readPlaylistFile(path); });
    QFuture<void> added = thenOn(read, this, [this, attempt, path](QFuture<QByteArray> bytes) -> QFuture<void> {
        // Cancelled while reading: the bytes are dropped and nothing is added. finish() sees the
        // stale number and neither closes nor reports.
        if (!isCurrentAttempt(attempt)) return doneFuture();
        // From here on cancelling is up to the source operations, so the reading flag must be off
        // before the add starts.
        readingFile_ = false;
        Q_EMIT statusChanged();
        // Rethrows a failed read, which then reaches the error card through finish().
        QByteArray content = bytes.result();
        QString name = fields_[NameField].trimmed();
        // A blank name becomes the file's own: "/home/u/tv.m3u" gives "tv.m3u".
        if (name.isEmpty()) name = QFileInfo(path).fileName();
        return services_->parts().sources.addM3uFile(content, name);
    });
    finish(attempt, added, true);
}

bool WelcomeScreenState::cancelOwnAdd() {
    bool cancelled = false;
    guarded([this, &cancelled] {
        if (!canCancelOwnAdd()) return;
        // While a file is being read there is no source operation to stop, and raising the attempt
        // number is enough. Otherwise the source operations must agree; if they refuse, the state
        // stays as it is and false is returned.
        if (!readingFile_ && !services_->parts().sources.cancelSourceAdd()) return;
        // The cancelled add's outcome is dropped.
        ++attempt_;
        readingFile_ = false;
        setAdding(false);
        clearError();
        Q_EMIT statusChanged();
        cancelled = true;
    });
    return cancelled;
}

void WelcomeScreenState::retryLastAction() {
    guarded([this] {
        if (busy() || loadingSecrets_ || secretsLoadFailed_ || !lastAction_) return;
        // Copied because the action calls beginAttempt(), which replaces `lastAction_` while the
        // old function would still be running.
        const std::function<void()> action = lastAction_;
        action();
    });
}

// ---- Loading the stored details ----

void WelcomeScreenState::loadStoredDetails() {
    if (!profile_ || !services_) return;
    // Also clears an earlier failure, so a retry shows loading again.
    setLoading(true, false);
    SourceOperations& sources = services_->parts().sources;
    const QString id = profile_->id;
    const auto failed = [this] { setLoading(false, true); };
    switch (profile_->type) {
        case PlaylistType::xtream:
            thenOn(sources.getCredentials(id), this, [this, failed](QFuture<SourceCredentials> stored) {
                try {
                    // The password stays blank: a blank one keeps the stored one.
                    setField(UsernameField, stored.result().username);
                    setLoading(false, false);
                } catch (...) {
                    failed();
                }
            });
            break;
        case PlaylistType::m3u: {
            const QString endpoint = profile_->endpoint;
            thenOn(sources.getM3uEndpoint(id), this, [this, failed, endpoint](QFuture<std::optional<QString>> stored) {
                try {
                    // With no stored address the profile's own endpoint is shown.
                    setField(PlaylistUrlField, stored.result().value_or(endpoint));
                    setLoading(false, false);
                } catch (...) {
                    failed();
                }
            });
            break;
        }
        case PlaylistType::stb:
            thenOn(sources.getStbPortal(id), this, [this, failed](QFuture<QString> stored) {
                try {
                    // The MAC stays blank: a blank one keeps the stored one.
                    setField(PortalField, stored.result());
                    setLoading(false, false);
                } catch (...) {
                    failed();
                }
            });
            break;
    }
}

void WelcomeScreenState::retryLoadSecrets() {
    guarded([this] { loadStoredDetails(); });
}

// ---- The welcome content, the type, the password, the details ----

void WelcomeScreenState::showForm() {
    setFormVisible(true);
}

void WelcomeScreenState::back() {
    guarded([this] {
        if (busy()) {
            // Leaving during an add cancels it first; when it cannot be cancelled, the form stays
            // open.
            if (!canCancelOwnAdd() || !cancelOwnAdd()) return;
        }
        setFormVisible(false);
    });
}

bool WelcomeScreenState::popRequested() {
    bool allowed = true;
    guarded([this, &allowed] {
        // Inside the shell, and on the welcome content, the screen may always go.
        if (embedded_ || !formVisible()) return;
        // At the root no route lies below the form.
        allowed = false;
        // The request is refused either way; the form is hidden only when nothing is running or
        // the add could be cancelled.
        if (busy() && !cancelOwnAdd()) return;
        setFormVisible(false);
    });
    return allowed;
}

void WelcomeScreenState::selectType(int index) {
    // Accepts 0 to 2. The type is fixed while editing and during an operation, which both depend
    // on it.
    if (index < 0 || index > 2 || editing() || busy() || index == typeIndex_) return;
    // Fields of the other types keep their text, so switching back loses nothing.
    typeIndex_ = index;
    clearError();
    Q_EMIT formChanged();
}

void WelcomeScreenState::togglePassword() {
    obscurePassword_ = !obscurePassword_;
    Q_EMIT formChanged();
}

void WelcomeScreenState::toggleErrorDetails() {
    // Without details there is nothing to unfold, so the flag stays off.
    if (errorDetails_.isEmpty()) return;
    showErrorDetails_ = !showErrorDetails_;
    Q_EMIT errorChanged();
}

// ---- The language sheet ----

void WelcomeScreenState::openLanguagePicker() {
    if (busy() || languagePickerOpen_) return;
    languagePickerOpen_ = true;
    Q_EMIT languagePickerChanged();
}

void WelcomeScreenState::chooseLanguage(const QString& code) {
    guarded([this, code] {
        // A second choice from a sheet that is already closed is ignored.
        if (!languagePickerOpen_) return;
        languagePickerOpen_ = false;
        Q_EMIT languagePickerChanged();
        // An empty code closes the sheet without a choice.
        if (code.isEmpty() || !services_) return;
        // Also when it is the language in effect: the core stores it either way.
        thenOn(services_->parts().settings.setLanguage(code), this, [this](QFuture<void> saved) {
            try {
                saved.waitForFinished();
            } catch (...) {
                qCWarning(logUi) << "Storing the language failed";
                showErrorToast(l10n().operationFailed());
            }
        });
    });
}

// ---- The duplicate question ----

QFuture<SourceDuplicateChoice> WelcomeScreenState::askDuplicate(bool passwordDiffers) {
    // Only one question can be open. An older one is answered with cancel, so the add behind it
    // does not wait forever.
    if (duplicateAnswer_) answerDuplicate(SourceDuplicateChoice::cancel);
    duplicateAnswer_ = std::make_shared<QPromise<SourceDuplicateChoice>>();
    duplicateAnswer_->start();
    duplicatePasswordDiffers_ = passwordDiffers;
    Q_EMIT duplicateChanged();
    return duplicateAnswer_->future();
}

void WelcomeScreenState::answerDuplicate(SourceDuplicateChoice choice) {
    // Taken out of the member before it is answered, so a question asked in response is not
    // mistaken for this one. A second answer finds null and does nothing.
    const std::shared_ptr<QPromise<SourceDuplicateChoice>> answer = std::exchange(duplicateAnswer_, nullptr);
    if (!answer) return;
    answer->addResult(choice);
    answer->finish();
    Q_EMIT duplicateChanged();
}

void WelcomeScreenState::chooseDuplicate(int choice) {
    guarded([this, choice] {
        switch (choice) {
            case SwitchTo: answerDuplicate(SourceDuplicateChoice::switchTo); break;
            case AddAnyway:
                // Adding anyway counts only when the passwords differ; otherwise it is treated as
                // cancel.
                answerDuplicate(duplicatePasswordDiffers_ ? SourceDuplicateChoice::addAnyway
                                                          : SourceDuplicateChoice::cancel);
                break;
            // An unknown number from the view stops the add.
            default: answerDuplicate(SourceDuplicateChoice::cancel); break;
        }
    });
}

}  // namespace oxlen
