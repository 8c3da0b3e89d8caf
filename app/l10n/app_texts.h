#pragma once

#include "l10n/app_texts_base.h"

#include <QString>

namespace oxlen {

// The one object through which QML reaches the texts of the language in effect: a property per
// fixed text of the catalog and an invokable per text with placeholders or a count (both written
// out from the catalog into AppTextsBase), the texts that choose among variants, and the switch of
// the language. Every property notifies languageChanged; a binding that calls an invokable follows
// the language by also reading `language`. Not final, and its base named in full: QML's type
// registration derives from it and its type description names the base.
class AppTexts : public oxlen::AppTextsBase {
    Q_OBJECT

public:
    explicit AppTexts(AppLanguage language = AppLanguage::en, QObject* parent = nullptr);

    const AppLocalizations& localizations() const { return *l10n_; }

    // Takes the language of `code` ("tr", "en", "de", or a locale of one of them such as "de-AT")
    // and emits languageChanged when it differs from the one in effect. False, and nothing
    // changes, for any other language.
    Q_INVOKABLE bool setLanguage(const QString& code);

    // The texts that choose among fixed variants (see AppLocalizations).
    Q_INVOKABLE QString sourceAddPartialWarning(const QString& sections) const;
    // `downloadedBytes` below 0: not known.
    Q_INVOKABLE QString sourceAddStage(const QString& key, double downloadedBytes = -1) const;
    Q_INVOKABLE QString sourceTypeLabel(const QString& type, const QString& endpoint) const;
    Q_INVOKABLE QString languageDisplayName(const QString& code) const;
    Q_INVOKABLE QString videoFitLabel(const QString& mode) const;
    Q_INVOKABLE QString catalogSortLabel(const QString& option) const;
};

}  // namespace oxlen
