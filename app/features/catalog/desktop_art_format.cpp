/*
 * Lets QML call the free functions that derive colours and texts from a title; each method passes
 * the title on unchanged, and the object holds no state.
 */
#include "features/catalog/desktop_art_format.h"

#include "l10n/display_format.h"

namespace oxlen {

QColor DesktopArtFormat::toneLight(const QString& title) const {
    return desktopToneFor(title).light;
}

QColor DesktopArtFormat::toneDark(const QString& title) const {
    return desktopToneFor(title).dark;
}

QString DesktopArtFormat::initial(const QString& title) const {
    return desktopInitial(title);
}

QString DesktopArtFormat::cleanTitle(const QString& title) const {
    return desktopCleanTitle(title);
}

}  // namespace oxlen

#include "moc_desktop_art_format.cpp"
