/*
 * Includes the icon table twice under different macro definitions, once for the lookup array and
 * once for the constructor's initialisers, so both follow the same rows.
 */
#include "ui/design/icons.h"

namespace oxlen {

namespace {

constexpr IconEntry kIcons[] = {
#define OXLEN_ICON(name, fontName, codePoint) {#name, fontName, codePoint},
#include "ui/design/icon_table.h"
#undef OXLEN_ICON
};

QString glyphOf(char32_t codePoint) {
    // A code point above 0xFFFF becomes two UTF-16 units, so a glyph's length may be 2.
    return QString::fromUcs4(&codePoint, 1);
}

}  // namespace

std::span<const IconEntry> iconTable() {
    return kIcons;
}

QString iconGlyph(const QString& name) {
    for (const IconEntry& entry : kIcons) {
        if (name == QLatin1String(entry.name)) return glyphOf(entry.codePoint);
    }
    return {};
}

Icons::Icons(QObject* parent)
    : QObject(parent)
#define OXLEN_ICON(name, fontName, codePoint) , name(glyphOf(codePoint))
#include "ui/design/icon_table.h"
#undef OXLEN_ICON
{
}

}  // namespace oxlen

#include "moc_icons.cpp"
