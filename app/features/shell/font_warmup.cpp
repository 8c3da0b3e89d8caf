#include "features/shell/font_warmup.h"

#include "core/util/async.h"
#include "ui/design/desktop_palette.h"
#include "ui/design/icons.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QList>

namespace oxlen {

QFuture<void> warmFontsAhead() {
    // What the shell shows first: the desktop text in its weights, the serif headings and the icons
    // (made here: a font's defaults come from the application's, which belongs to the UI thread).
    QList<QFont> fonts;
    for (const int weight : {400, 500, 600, 700}) fonts << desktopTextStyle({}, 0, 13, weight).font();
    fonts << desktopSerifStyle(23).font();
    fonts << QFont(Icons().family);
    return runOnWorker([fonts = std::move(fonts)] {
        QFontDatabase::families();
        for (const QFont& font : fonts) QFontMetricsF(font).horizontalAdvance(QStringLiteral("Home"));
    });
}

}  // namespace oxlen
