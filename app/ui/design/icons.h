/*
 * Gives each icon two ways in: a lookup by name over an array of entries for C++, and an object
 * with one constant string per icon for QML. Both come from the same table, which is included
 * several times with OXLEN_ICON defined anew each time, so the table must stay free of an include
 * guard. The property list is the one part written by hand and has to be kept in step with the
 * table.
 */
#pragma once

// The icon glyphs for QML (`Icons.search` is the text to show in the "Material Icons" family,
// `Icons.family`). The table is icon_table.h; each of its lines is a property below.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <span>

namespace oxlen {

// One row of the table as data. Rows are built at compile time into a constant array, so the
// pointers stay valid for the whole run and nobody frees them.
struct IconEntry {
    // Made by turning the macro's first argument into text, so it matches the field name in Icons
    // exactly, including case.
    const char* name;      // the property name
    // Carried along for users of iconTable(); neither iconGlyph() nor Icons reads it.
    const char* fontName;  // the font's ligature name
    // A full Unicode code point in one unit, turned into UTF-16 text when a glyph is asked for.
    char32_t codePoint;
};

// Every icon of the table, in its order.
std::span<const IconEntry> iconTable();
// The glyph of an icon by its property name; empty for an unknown name.
QString iconGlyph(const QString& name);

// A new icon needs a row in the table and a Q_PROPERTY line here. A row without its line still
// makes a field, but QML can't see it; a line without its row fails to compile, since MEMBER then
// names no field. The name has to be a valid C++ identifier, so a keyword such as `delete` can't
// serve. CONSTANT tells QML that bindings need not watch these values, so the fields must not be
// changed after construction, although they are public.
class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family MEMBER family CONSTANT)
    Q_PROPERTY(QString add MEMBER add CONSTANT)
    Q_PROPERTY(QString arrowBack MEMBER arrowBack CONSTANT)
    Q_PROPERTY(QString arrowForward MEMBER arrowForward CONSTANT)
    Q_PROPERTY(QString aspectRatio MEMBER aspectRatio CONSTANT)
    Q_PROPERTY(QString bookmark MEMBER bookmark CONSTANT)
    Q_PROPERTY(QString brokenImage MEMBER brokenImage CONSTANT)
    Q_PROPERTY(QString check MEMBER check CONSTANT)
    Q_PROPERTY(QString checkCircle MEMBER checkCircle CONSTANT)
    Q_PROPERTY(QString chevronLeft MEMBER chevronLeft CONSTANT)
    Q_PROPERTY(QString chevronRight MEMBER chevronRight CONSTANT)
    Q_PROPERTY(QString close MEMBER close CONSTANT)
    Q_PROPERTY(QString cloudOff MEMBER cloudOff CONSTANT)
    Q_PROPERTY(QString trash MEMBER trash CONSTANT)
    Q_PROPERTY(QString deleteSweep MEMBER deleteSweep CONSTANT)
    Q_PROPERTY(QString download MEMBER download CONSTANT)
    Q_PROPERTY(QString downloadDone MEMBER downloadDone CONSTANT)
    Q_PROPERTY(QString edit MEMBER edit CONSTANT)
    Q_PROPERTY(QString error MEMBER error CONSTANT)
    Q_PROPERTY(QString exit MEMBER exit CONSTANT)
    Q_PROPERTY(QString expandLess MEMBER expandLess CONSTANT)
    Q_PROPERTY(QString expandMore MEMBER expandMore CONSTANT)
    Q_PROPERTY(QString fastForward MEMBER fastForward CONSTANT)
    Q_PROPERTY(QString fastRewind MEMBER fastRewind CONSTANT)
    Q_PROPERTY(QString filterOff MEMBER filterOff CONSTANT)
    Q_PROPERTY(QString folderOpen MEMBER folderOpen CONSTANT)
    Q_PROPERTY(QString fullscreen MEMBER fullscreen CONSTANT)
    Q_PROPERTY(QString fullscreenExit MEMBER fullscreenExit CONSTANT)
    Q_PROPERTY(QString help MEMBER help CONSTANT)
    Q_PROPERTY(QString history MEMBER history CONSTANT)
    Q_PROPERTY(QString home MEMBER home CONSTANT)
    Q_PROPERTY(QString image MEMBER image CONSTANT)
    Q_PROPERTY(QString inbox MEMBER inbox CONSTANT)
    Q_PROPERTY(QString info MEMBER info CONSTANT)
    Q_PROPERTY(QString keyboard MEMBER keyboard CONSTANT)
    Q_PROPERTY(QString language MEMBER language CONSTANT)
    Q_PROPERTY(QString link MEMBER link CONSTANT)
    Q_PROPERTY(QString liveTv MEMBER liveTv CONSTANT)
    Q_PROPERTY(QString lock MEMBER lock CONSTANT)
    Q_PROPERTY(QString lockOpen MEMBER lockOpen CONSTANT)
    Q_PROPERTY(QString menu MEMBER menu CONSTANT)
    Q_PROPERTY(QString moreVert MEMBER moreVert CONSTANT)
    Q_PROPERTY(QString movie MEMBER movie CONSTANT)
    Q_PROPERTY(QString openInFull MEMBER openInFull CONSTANT)
    Q_PROPERTY(QString openInNew MEMBER openInNew CONSTANT)
    Q_PROPERTY(QString pause MEMBER pause CONSTANT)
    Q_PROPERTY(QString person MEMBER person CONSTANT)
    Q_PROPERTY(QString play MEMBER play CONSTANT)
    Q_PROPERTY(QString playlist MEMBER playlist CONSTANT)
    Q_PROPERTY(QString playlistAdd MEMBER playlistAdd CONSTANT)
    Q_PROPERTY(QString playlistAddCheck MEMBER playlistAddCheck CONSTANT)
    Q_PROPERTY(QString refresh MEMBER refresh CONSTANT)
    Q_PROPERTY(QString remove MEMBER remove CONSTANT)
    Q_PROPERTY(QString replay MEMBER replay CONSTANT)
    Q_PROPERTY(QString restart MEMBER restart CONSTANT)
    Q_PROPERTY(QString schedule MEMBER schedule CONSTANT)
    Q_PROPERTY(QString search MEMBER search CONSTANT)
    Q_PROPERTY(QString searchOff MEMBER searchOff CONSTANT)
    Q_PROPERTY(QString settings MEMBER settings CONSTANT)
    Q_PROPERTY(QString skipNext MEMBER skipNext CONSTANT)
    Q_PROPERTY(QString skipPrevious MEMBER skipPrevious CONSTANT)
    Q_PROPERTY(QString sort MEMBER sort CONSTANT)
    Q_PROPERTY(QString speed MEMBER speed CONSTANT)
    Q_PROPERTY(QString star MEMBER star CONSTANT)
    Q_PROPERTY(QString subtitles MEMBER subtitles CONSTANT)
    Q_PROPERTY(QString swapVert MEMBER swapVert CONSTANT)
    Q_PROPERTY(QString sync MEMBER sync CONSTANT)
    Q_PROPERTY(QString timer MEMBER timer CONSTANT)
    Q_PROPERTY(QString tune MEMBER tune CONSTANT)
    Q_PROPERTY(QString tv MEMBER tv CONSTANT)
    Q_PROPERTY(QString videoCollection MEMBER videoCollection CONSTANT)
    Q_PROPERTY(QString visibility MEMBER visibility CONSTANT)
    Q_PROPERTY(QString visibilityOff MEMBER visibilityOff CONSTANT)
    Q_PROPERTY(QString volumeDown MEMBER volumeDown CONSTANT)
    Q_PROPERTY(QString volumeOff MEMBER volumeOff CONSTANT)
    Q_PROPERTY(QString volumeUp MEMBER volumeUp CONSTANT)
    Q_PROPERTY(QString warning MEMBER warning CONSTANT)
    Q_PROPERTY(QString wifiOff MEMBER wifiOff CONSTANT)
public:
    // Fills each icon field from its code point. The initialisers come from the same rows as the
    // fields, so their order agrees. The default argument also lets the QML engine construct the
    // singleton by itself.
    explicit Icons(QObject* parent = nullptr);

    // Not part of the table, so it has its value here. Text that shows a glyph has to use this
    // family, as another font may have no such character or a different one.
    QString family = QStringLiteral("Material Icons");
// Only the first argument matters here: each row becomes one QString field of that name. The macro
// is undefined afterwards so that the next include of the table can give it another meaning.
#define OXLEN_ICON(name, fontName, codePoint) QString name;
#include "ui/design/icon_table.h"
#undef OXLEN_ICON
};

}  // namespace oxlen
