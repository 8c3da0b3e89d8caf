#pragma once

// The choices of an option sheet, and the three choices of the language picker.

#include <QList>
#include <QString>
#include <QVariantMap>

namespace oxlen {

class AppLocalizations;

struct SelectionOption {
    QString label;
    QString subtitle;  // may be empty: a one-line row
    QString value;
    bool selected = false;
    bool operator==(const SelectionOption&) const = default;
    // "label", "subtitle", "value", "selected" for the sheet's rows.
    QVariantMap toVariant() const;
};

// Turkish, English, German in that order, by their own names; `currentCode` is selected.
QList<SelectionOption> languageOptions(const AppLocalizations& l10n, const QString& currentCode);

}  // namespace oxlen
