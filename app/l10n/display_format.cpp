#include "l10n/display_format.h"

#include "core/util/text_scan.h"

#include <optional>

namespace oxlen {

namespace {

std::optional<QString> builtInGroupLabel(const AppLocalizations& l10n, const QString& group) {
    if (group == u"Diğer") return l10n.defaultGroupOther();
    if (group == u"Yayın Listem") return l10n.defaultNameMyPlaylist();
    if (group == u"Yerel Playlist") return l10n.defaultNameLocalPlaylist();
    return std::nullopt;
}

}  // namespace

bool isBuiltInDefaultName(const QString& name) {
    // Every built-in name starts with "İ" or "Y".
    if (name.isEmpty() || (name[0] != QChar(0x130) && name[0] != u'Y')) return false;
    return name == u"İsimsiz" || name == u"İsimsiz kanal" || name == u"Yayın Listem" || name == u"Yerel Playlist";
}

bool isBuiltInDefaultGroup(const QString& group) {
    if (group.isEmpty() || (group[0] != u'D' && group[0] != u'Y')) return false;
    return group == u"Diğer" || group == u"Yayın Listem" || group == u"Yerel Playlist";
}

QString displayName(const AppLocalizations& l10n, const QString& name) {
    if (name == u"İsimsiz") return l10n.defaultNameUnnamed();
    if (name == u"İsimsiz kanal") return l10n.defaultNameUnnamedChannel();
    if (name == u"Yayın Listem") return l10n.defaultNameMyPlaylist();
    if (name == u"Yerel Playlist") return l10n.defaultNameLocalPlaylist();
    return name;
}

QString displayGroup(const AppLocalizations& l10n, const QString& group) {
    if (auto label = builtInGroupLabel(l10n, group)) return *label;
    return group;
}

QString displayGroupUpper(const AppLocalizations& l10n, const QString& group, QStringView locale) {
    if (auto label = builtInGroupLabel(l10n, group)) return upperForLocale(*label, locale);
    return group;
}

QString displaySeason(const AppLocalizations& l10n, const QString& label) {
    const QStringView t = trimmedView(label);
    // "^Sezon (\d+)$" without regard to case, ASCII digits only.
    if (t.size() < 7 || t.left(5).compare(u"sezon", Qt::CaseInsensitive) != 0 || t[5] != u' ') return label;
    for (const QChar c : t.left(5))
        if (c.unicode() >= 0x80) return label;  // only ASCII letters match ASCII letters here
    const QStringView digits = t.mid(6);
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return label;
    return l10n.displaySeasonLabel(digits.toString());
}

QString upperForLocale(const QString& text, QStringView locale) {
    const QString code = localeLanguageCode(locale);
    if (code == u"tr" || code == u"az") {
        QString dotted = text;
        dotted.replace(u'i', QChar(0x0130));
        return dotted.toUpper();
    }
    return text.toUpper();
}

}  // namespace oxlen
