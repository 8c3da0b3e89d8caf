#pragma once

// The guide keys through which a playlist channel finds its programmes in an XMLTV guide: an id
// key from the item id and two name keys from the channel name, the second of which forgives a
// country or provider tag in front and quality words at the end.

#include <QString>
#include <QStringList>

#include <optional>

namespace oxlen {

// "i:" + the item id in lower case, cut before a clash suffix ("#..." or "~..." after the
// first character).
QString xmltvIdKey(QStringView itemId);
// "i:" + an XMLTV channel id in lower case, without any cut.
QString xmltvChannelIdKey(QStringView channelId);
// "n:" + the lower-cased letters and digits of the name; none when there are none.
std::optional<QString> xmltvNameKey(QStringView name);
// "n:" + letters and digits after removing up to two leading tags ("UK:", "[DE]", "TR -") and
// trailing quality words ("HD", "1080p", ...); none when nothing is left or it equals the name
// key.
std::optional<QString> xmltvLooseNameKey(QStringView name);
// The id key, then the name key and the loose name key when they exist: the order in which a
// channel's programmes are looked up.
QStringList xmltvLookupKeys(QStringView itemId, QStringView itemName);

}  // namespace oxlen
