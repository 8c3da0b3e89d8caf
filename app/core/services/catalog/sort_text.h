#pragma once

#include <QString>
#include <QStringList>

namespace oxlen {

// The Turkish-aware sort key of a text: compared by plain code-unit order it gives
// a b c ç d e f g ğ h ı i j k l m n o ö p q r s ş t u ü v w x y z, with space, digits and most
// ASCII punctuation before the letters. Accents other than the Turkish letters are folded, white
// space runs count as one space, and leading and trailing white space is left out.
QString sortKeyOf(const QString& text);

// The texts ordered by their sort keys, equal keys by the raw texts.
QStringList sortTexts(const QStringList& texts);

}  // namespace oxlen
