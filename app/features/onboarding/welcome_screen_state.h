#pragma once

// The state of the welcome screen and of the add and edit source form it carries: which of the
// two shows, the selected type, the seven fields and their messages, the loading of the stored
// details when editing, the running add with its progress, the error card with "Try again", the
// attempt counter that drops outdated results, cancelling the screen's own add, the duplicate
// question, the language sheet and the chosen playlist file (read on a worker). Everything the
// screen does goes through the source operations and the settings; nothing is stored here.
// One per shown screen, made by its QML; UI thread only.

#include "core/models/playlist.h"
#include "core/util/selected.h"
#include "features/onboarding/source_duplicate_resolution.h"
#include "features/onboarding/source_form_services.h"
#include "features/onboarding/source_input_rules.h"

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class AppLocalizations;

class WelcomeScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Set before the screen is complete.
    Q_PROPERTY(oxlen::SourceFormServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(bool startWithForm READ startWithForm WRITE setStartWithForm NOTIFY servicesChanged)
    // The saved source to edit (the active one); empty: adding.
    Q_PROPERTY(QString editProfileId READ editProfileId WRITE setEditProfileId NOTIFY servicesChanged)
    // Inside the desktop shell: the form always shows, without its own header.
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY embeddedChanged)

    Q_PROPERTY(bool formVisible READ formVisible NOTIFY formChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY servicesChanged)
    Q_PROPERTY(int typeIndex READ typeIndex NOTIFY formChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY formChanged)
    Q_PROPERTY(bool loadingSecrets READ loadingSecrets NOTIFY formChanged)
    Q_PROPERTY(bool secretsLoadFailed READ secretsLoadFailed NOTIFY formChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(QString errorDetails READ errorDetails NOTIFY errorChanged)
    Q_PROPERTY(bool showErrorDetails READ showErrorDetails NOTIFY errorChanged)
    Q_PROPERTY(bool adding READ adding NOTIFY statusChanged)

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY fieldsChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString playlistUrl READ playlistUrl WRITE setPlaylistUrl NOTIFY fieldsChanged)
    Q_PROPERTY(QString portal READ portal WRITE setPortal NOTIFY fieldsChanged)
    Q_PROPERTY(QString mac READ mac WRITE setMac NOTIFY fieldsChanged)
    // One message per Field (empty: valid), from the last submit.
    Q_PROPERTY(QStringList fieldErrors READ fieldErrors NOTIFY fieldErrorsChanged)

    // A source operation runs (or this screen reads its chosen file).
    Q_PROPERTY(bool busy READ busy NOTIFY statusChanged)
    Q_PROPERTY(bool canCancelOwnAdd READ canCancelOwnAdd NOTIFY statusChanged)
    // The add's fraction as a percent of the language ("42%"), empty when not known.
    Q_PROPERTY(QString progressPercent READ progressPercent NOTIFY statusChanged)
    Q_PROPERTY(QString stageText READ stageText NOTIFY statusChanged)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY statusChanged)
    // "Try the demo" is offered: a demo playlist exists and no source is active.
    Q_PROPERTY(bool demoOffered READ demoOffered NOTIFY statusChanged)
    Q_PROPERTY(QString languageName READ languageName NOTIFY statusChanged)

    Q_PROPERTY(bool languagePickerOpen READ languagePickerOpen NOTIFY languagePickerChanged)
    // The sheet's rows: maps of "label", "subtitle", "value", "selected".
    Q_PROPERTY(QVariantList languageOptions READ languageOptions NOTIFY languagePickerChanged)
    Q_PROPERTY(bool duplicateOpen READ duplicateOpen NOTIFY duplicateChanged)
    Q_PROPERTY(bool duplicatePasswordDiffers READ duplicatePasswordDiffers NOTIFY duplicateChanged)

public:
    enum Field { NameField, ServerField, UsernameField, PasswordField, PlaylistUrlField, PortalField, MacField };
    Q_ENUM(Field)
    enum Choice { SwitchTo, AddAnyway, Cancel };
    Q_ENUM(Choice)

    static constexpr qint64 kMaxFileBytes = 128LL * 1024 * 1024;
    static constexpr int kFieldCount = 7;

    explicit WelcomeScreenState(QObject* parent = nullptr);
    ~WelcomeScreenState() override;

    void classBegin() override {}
    void componentComplete() override;

    SourceFormServices* services() const { return services_; }
    void setServices(SourceFormServices* services);
    bool startWithForm() const { return startWithForm_; }
    void setStartWithForm(bool on);
    QString editProfileId() const { return editProfileId_; }
    void setEditProfileId(const QString& id);
    bool embedded() const { return embedded_; }
    void setEmbedded(bool on);

    bool formVisible() const { return formVisible_ || embedded_ || editing(); }
    bool editing() const { return !editProfileId_.isEmpty(); }
    int typeIndex() const { return typeIndex_; }
    bool obscurePassword() const { return obscurePassword_; }
    bool loadingSecrets() const { return loadingSecrets_; }
    bool secretsLoadFailed() const { return secretsLoadFailed_; }
    QString errorText() const { return errorText_.value_or(QString()); }
    QString errorDetails() const { return errorDetails_; }
    bool showErrorDetails() const { return showErrorDetails_; }
    bool adding() const { return adding_; }
    int attempt() const { return attempt_; }

    QString name() const { return fields_[NameField]; }
    QString server() const { return fields_[ServerField]; }
    QString username() const { return fields_[UsernameField]; }
    QString password() const { return fields_[PasswordField]; }
    QString playlistUrl() const { return fields_[PlaylistUrlField]; }
    QString portal() const { return fields_[PortalField]; }
    QString mac() const { return fields_[MacField]; }
    void setName(const QString& v) { setField(NameField, v); }
    void setServer(const QString& v) { setField(ServerField, v); }
    void setUsername(const QString& v) { setField(UsernameField, v); }
    void setPassword(const QString& v) { setField(PasswordField, v); }
    void setPlaylistUrl(const QString& v) { setField(PlaylistUrlField, v); }
    void setPortal(const QString& v) { setField(PortalField, v); }
    void setMac(const QString& v) { setField(MacField, v); }
    QStringList fieldErrors() const { return fieldErrors_; }

    bool busy() const;
    bool canCancelOwnAdd() const;
    QString progressPercent() const;
    QString stageText() const;
    bool hasProfile() const;
    bool demoOffered() const;
    QString languageName() const;
    bool languagePickerOpen() const { return languagePickerOpen_; }
    QVariantList languageOptions() const;
    bool duplicateOpen() const { return bool(duplicateAnswer_); }
    bool duplicatePasswordDiffers() const { return duplicatePasswordDiffers_; }

    // "Get started"; the form's back button (cancels the own add first while busy; stops when that
    // fails).
    Q_INVOKABLE void showForm();
    Q_INVOKABLE void back();
    // The screen is asked to go (Escape at the root): true when it may. Refused on the root's
    // form: the own add is cancelled first, then the welcome content shows.
    Q_INVOKABLE bool popRequested();
    Q_INVOKABLE void selectType(int index);
    Q_INVOKABLE void togglePassword();
    Q_INVOKABLE void toggleErrorDetails();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void tryDemo();
    // "Choose a file from device": the platform's dialog, then the file read on a worker.
    Q_INVOKABLE void pickFile();
    Q_INVOKABLE void retryLastAction();
    Q_INVOKABLE void retryLoadSecrets();
    Q_INVOKABLE bool cancelOwnAdd();
    Q_INVOKABLE void openLanguagePicker();
    // A row of the sheet, or none ("") when it was dismissed.
    Q_INVOKABLE void chooseLanguage(const QString& code);
    Q_INVOKABLE void chooseDuplicate(int choice);

Q_SIGNALS:
    void servicesChanged();
    void embeddedChanged();
    void formChanged();
    void errorChanged();
    void statusChanged();
    void fieldsChanged();
    void fieldErrorsChanged();
    void languagePickerChanged();
    void duplicateChanged();
    // The keyboard focus leaves the fields (before an add or edit starts).
    void fieldsUnfocused();
    // The screen is done: the added source is active, or the edit is saved. Inside the shell the
    // view closes the sub page "source-form".
    void closeRequested();

private:
    struct Status {
        bool busy = false;
        bool canCancel = false;
        std::optional<double> progress;
        std::optional<QString> stage;
        std::optional<qint64> bytes;
        bool hasProfile = false;
        QString language;
        bool operator==(const Status&) const = default;
    };
    Status readStatus() const;
    void statusRead();
    void watch();
    const AppLocalizations& l10n() const;
    QString languageCode() const;
    std::optional<PlaylistProfile> editedProfile() const;

    void setField(int field, const QString& value);
    void setFormVisible(bool on);
    void setAdding(bool on);
    void setLoading(bool loading, bool failed);
    void loadStoredDetails();
    bool validateFields();
    std::optional<QString> validateField(int field) const;
    QString fieldLabel(int field) const;
    QString submittedName() const;

    int beginAttempt(std::function<void()> action);
    bool isCurrentAttempt(int attempt) const { return attempt == attempt_; }
    void endAdd(int attempt);
    void showSourceError(const std::exception_ptr& error);
    void clearError();
    void showErrorToast(const QString& message) const;
    SourceAddAction addAction() const;
    // Runs the add through the duplicate question; the warnings after it and the dismissal follow.
    QFuture<void> addSource(int attempt, SourceAddAction action);
    void finish(int attempt, QFuture<void> work, bool dismissOnSuccess);
    QFuture<SourceDuplicateChoice> askDuplicate(bool passwordDiffers);
    void answerDuplicate(SourceDuplicateChoice choice);
    void readChosenFile(int attempt, const QString& path);

    QPointer<SourceFormServices> services_;
    bool startWithForm_ = false;
    QString editProfileId_;
    bool embedded_ = false;
    bool complete_ = false;

    bool formVisible_ = false;
    int typeIndex_ = 0;
    bool obscurePassword_ = true;
    bool loadingSecrets_ = false;
    bool secretsLoadFailed_ = false;
    std::optional<QString> errorText_;
    QString errorDetails_;
    bool showErrorDetails_ = false;
    int attempt_ = 0;
    bool adding_ = false;
    bool readingFile_ = false;
    std::function<void()> lastAction_;
    QStringList fields_ = QStringList(kFieldCount, QString());
    QStringList fieldErrors_ = QStringList(kFieldCount, QString());
    std::optional<PlaylistProfile> profile_;

    bool languagePickerOpen_ = false;
    std::shared_ptr<QPromise<SourceDuplicateChoice>> duplicateAnswer_;
    bool duplicatePasswordDiffers_ = false;

    std::unique_ptr<Selected<Status>> status_;
};

}  // namespace oxlen
