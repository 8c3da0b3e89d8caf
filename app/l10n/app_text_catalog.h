// The catalog of every user text of the application, in English, Turkish and German.
//
// This file is an X-macro list (no include guard): app_localizations.h includes it inside the
// class AppLocalizations, so every line below becomes a member of that class. Three line forms:
//
//   OXLEN_TEXT(key, "English", "Turkish", "German")
//       a fixed text; read as `l10n.key()`.
//   OXLEN_FORMAT(key, "English {0} {1}", "Turkish {0} {1}", "German {0} {1}")
//       a text with placeholders {0} .. {9} (names, dates, sizes: already formatted texts, or
//       integers written plainly); read as `l10n.key(a0, a1)`.
//   OXLEN_PLURAL(key, "English one", "English other", "Turkish one", "Turkish other",
//                "German one", "German other")
//       a text with a count: the "one" form for exactly 1, the "other" form for every other
//       count, 0 included. In the forms {n} is the count as a plain integer and {n:grouped} the
//       count in the language's grouping (1,234 / 1.234); {0} .. {9} follow the count as in
//       OXLEN_FORMAT. A language with one form for all counts repeats it. Read as
//       `l10n.key(count, a0, ...)`.
//
// The build fails when an entry lacks a language (the macro gets too few arguments), when a text
// is empty, when the languages of an entry disagree on their placeholders, and when a caller
// passes the wrong number of arguments. There is no fallback between languages at run time.
//
// Adding entries: put them in the section of the area that shows them (add a section when there
// is none); a key is lowerCamelCase and starts with its area or screen (`playerDiagnosing`). A text
// that reads differently between two places in any one language is two entries. Texts that select
// among fixed variants are plain entries plus a small method in app_localizations.h that picks one
// with AppLocalizations::choiceIndex (see sourceAddPartialWarning).

// --- Shared by several screens ---------------------------------------------------------------
OXLEN_TEXT(operationFailed, "The operation could not be completed. Check your details and try again.",
           "İşlem tamamlanamadı. Bilgilerini kontrol edip tekrar dene.",
           "Der Vorgang konnte nicht abgeschlossen werden. Prüfe deine Daten und versuche es erneut.")
OXLEN_TEXT(actionCancel, "Cancel", "Vazgeç", "Abbrechen")
OXLEN_TEXT(actionClose, "Close", "Kapat", "Schließen")
OXLEN_TEXT(actionBack, "Back", "Geri", "Zurück")
OXLEN_TEXT(actionTryAgain, "Try again", "Tekrar dene", "Erneut versuchen")
OXLEN_TEXT(actionClear, "Clear", "Temizle", "Leeren")
OXLEN_TEXT(actionUndo, "Undo", "Geri al", "Rückgängig")
OXLEN_TEXT(actionRename, "Rename", "Adını değiştir", "Umbenennen")
OXLEN_TEXT(actionPlay, "Play", "Oynat", "Abspielen")
OXLEN_TEXT(actionPause, "Pause", "Duraklat", "Pausieren")
OXLEN_TEXT(actionResume, "Resume", "Devam et", "Fortsetzen")
OXLEN_TEXT(actionStartOver, "Start over", "Baştan başla", "Von vorne beginnen")
OXLEN_TEXT(actionFullScreen, "Full screen", "Tam ekran", "Vollbild")
OXLEN_TEXT(actionMute, "Mute", "Sesi kapat", "Stummschalten")
OXLEN_TEXT(actionUnmute, "Unmute", "Sesi aç", "Ton einschalten")
OXLEN_TEXT(tabLiveTv, "Live TV", "Canlı TV", "Live-TV")
OXLEN_TEXT(tabMovies, "Movies", "Filmler", "Filme")
OXLEN_TEXT(tabSeries, "Series", "Diziler", "Serien")
OXLEN_TEXT(kindSeries, "Series", "Dizi", "Serie")
OXLEN_TEXT(tabMyList, "My list", "Listem", "Meine Liste")
OXLEN_TEXT(tabSettings, "Settings", "Ayarlar", "Optionen")
OXLEN_TEXT(channels, "Channels", "Kanallar", "Sender")
OXLEN_TEXT(filterAll, "All", "Tümü", "Alle")
OXLEN_TEXT(settingsLanguage, "Language", "Dil", "Sprache")
OXLEN_TEXT(restoreDefault, "Restore default", "Varsayılana dön", "Standard wiederherstellen")
OXLEN_TEXT(optionDefault, "Default", "Varsayılan", "Standard")
OXLEN_TEXT(myListAdd, "Add to my list", "Listeme ekle", "Zu meiner Liste")
OXLEN_TEXT(myListRemove, "Remove from my list", "Listemden çıkar", "Aus meiner Liste entfernen")
OXLEN_TEXT(myListIn, "In my list", "Listemde", "In meiner Liste")
OXLEN_TEXT(myListRemoved, "Removed from My list.", "Listemden çıkarıldı.", "Aus meiner Liste entfernt.")
OXLEN_TEXT(downloadDone, "Downloaded", "İndirildi", "Heruntergeladen")
OXLEN_TEXT(downloadCancel, "Cancel download", "İndirmeyi iptal et", "Download abbrechen")
OXLEN_TEXT(sourceUpdated, "Source updated", "Kaynak güncellendi", "Quelle aktualisiert")
OXLEN_TEXT(sourceActive, "Active source", "Etkin kaynak", "Aktive Quelle")
OXLEN_TEXT(sourceInactive, "Inactive", "Etkin değil", "Inaktiv")
OXLEN_TEXT(episodesNone, "No episodes found", "Bölüm bulunamadı", "Keine Folgen gefunden")
OXLEN_TEXT(categorySearch, "Search categories", "Kategori ara", "Kategorie suchen")
OXLEN_TEXT(categoryNoMatch, "No matching categories", "Eşleşen kategori yok", "Keine passende Kategorie")
OXLEN_TEXT(liveBackToLive, "Back to live", "Canlıya dön", "Zurück zu Live")
OXLEN_TEXT(livePastProgrammes, "Past programmes", "Geçmiş programlar", "Vergangene Sendungen")

// --- Source form -------------------------------------------------------------------------------
// The variants of sourceAddPartialWarning (picked by the choice rule) and its second sentence.
OXLEN_TEXT(sourceAddPartialWarningLive, "Live TV couldn't be loaded.", "Canlı TV alınamadı.",
           "Live-TV konnte nicht geladen werden.")
OXLEN_TEXT(sourceAddPartialWarningMovies, "Movies couldn't be loaded.", "Filmler alınamadı.",
           "Filme konnten nicht geladen werden.")
OXLEN_TEXT(sourceAddPartialWarningSeries, "Series couldn't be loaded.", "Diziler alınamadı.",
           "Serien konnten nicht geladen werden.")
OXLEN_TEXT(sourceAddPartialWarningLiveMovies, "Live TV and movies couldn't be loaded.",
           "Canlı TV ve filmler alınamadı.", "Live-TV und Filme konnten nicht geladen werden.")
OXLEN_TEXT(sourceAddPartialWarningLiveSeries, "Live TV and series couldn't be loaded.",
           "Canlı TV ve diziler alınamadı.", "Live-TV und Serien konnten nicht geladen werden.")
OXLEN_TEXT(sourceAddPartialWarningMoviesSeries, "Movies and series couldn't be loaded.",
           "Filmler ve diziler alınamadı.", "Filme und Serien konnten nicht geladen werden.")
OXLEN_TEXT(sourceAddPartialWarningOther, "Part of your list couldn't be loaded.", "Listenin bir kısmı alınamadı.",
           "Ein Teil deiner Liste konnte nicht geladen werden.")
OXLEN_TEXT(sourceAddPartialWarningRetry, " Update the source to try again.",
           " Kaynağı güncelleyerek tekrar deneyebilirsin.", " Aktualisiere die Quelle, um es erneut zu versuchen.")

// --- Player ------------------------------------------------------------------------------------
OXLEN_TEXT(playerDiagnosing, "Couldn't play this stream. Checking why…", "Yayın açılamadı. Nedeni kontrol ediliyor…",
           "Wiedergabe nicht möglich. Ursache wird geprüft…")

// --- Built-in default names stored in data (display formatting) --------------------------------
OXLEN_TEXT(defaultNameUnnamed, "Unnamed", "İsimsiz", "Unbenannt")
OXLEN_TEXT(defaultNameUnnamedChannel, "Unnamed channel", "İsimsiz kanal", "Unbenannter Sender")
OXLEN_TEXT(defaultNameMyPlaylist, "My Playlist", "Yayın Listem", "Meine Playlist")
OXLEN_TEXT(defaultNameLocalPlaylist, "Local Playlist", "Yerel Playlist", "Lokale Playlist")
OXLEN_TEXT(defaultGroupOther, "Other", "Diğer", "Sonstiges")
OXLEN_FORMAT(displaySeasonLabel, "Season {0}", "Sezon {0}", "Staffel {0}")

// --- Relative times (display formatting) -------------------------------------------------------
OXLEN_TEXT(relativeJustNow, "just now", "az önce", "gerade eben")
OXLEN_PLURAL(relativeMinutesAgo, "1 min ago", "{n} min ago", "1 dk önce", "{n} dk önce", "vor 1 Min.", "vor {n} Min.")
OXLEN_PLURAL(relativeHoursAgo, "1 hr ago", "{n} hr ago", "1 sa önce", "{n} sa önce", "vor 1 Std.", "vor {n} Std.")
OXLEN_PLURAL(relativeDaysAgo, "1 day ago", "{n} days ago", "1 gün önce", "{n} gün önce", "vor 1 Tag", "vor {n} Tagen")
