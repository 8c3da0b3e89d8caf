/*
 * Forwards QML's upper-casing to the namespace function; the qualified name keeps the method from
 * calling itself.
 */
#include "features/desktop/desktop_format.h"

#include "l10n/display_format.h"

namespace oxlen {

QString DesktopFormat::upperForLocale(const QString& text, const QString& language) const {
    return oxlen::upperForLocale(text, language);
}

}  // namespace oxlen

#include "moc_desktop_format.cpp"
