#pragma once

#include <QString>
#include <QStringList>

namespace oxlen {

// An engine message fit to leave the player: engine texts can name a stream URL with its account.
// Every address in it is masked as a log masks addresses (maskUrlForLog), MAC-like values are
// masked wherever they stand, and so is each of `secrets` (what the playing source holds): as a
// whole part of an address at any length, in the free text from four characters on, also in its
// percent-encoded forms.
QString maskEngineText(const QString& text, const QStringList& secrets = {});

}  // namespace oxlen
