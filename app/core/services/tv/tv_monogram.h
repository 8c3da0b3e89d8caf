#pragma once

// What a channel without a logo shows: its initials on a two-colour gradient whose hue follows
// its name.

#include <QColor>
#include <QString>
#include <QStringView>

namespace oxlen {

// The initials of the label as the monogram draws them: decoration stripped, small capitals and
// modifier letters read as capitals, then ChannelInitials::initialsOf.
QString tvMonogramInitials(const QString& label, QStringView locale);

struct ChannelInitials {
    // One or two upper-case initials (the first two words, a country prefix such as "TR:"
    // skipped), "?" when the text has no letter or digit.
    static QString initialsOf(const QString& text, QStringView locale);
};

struct TvMonogramColors {
    QColor topLeft;
    QColor bottomRight;
};

// From the unchanged label: a 31-bit hash of its UTF-16 units picks the hue.
TvMonogramColors tvMonogramColors(const QString& label);

}  // namespace oxlen
