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
OXLEN_TEXT(actionSave, "Save", "Kaydet", "Speichern")
OXLEN_TEXT(actionAdd, "Add", "Ekle", "Hinzufügen")
OXLEN_TEXT(actionRemove, "Remove", "Kaldır", "Entfernen")
OXLEN_TEXT(actionWatch, "Watch", "İzle", "Ansehen")
OXLEN_TEXT(tabHome, "Home", "Ana Sayfa", "Start")
OXLEN_TEXT(tabDownloads, "Downloads", "İndirilenler", "Downloads")
OXLEN_TEXT(kindMovie, "Movie", "Film", "Film")
OXLEN_TEXT(kindEpisode, "Episode", "Bölüm", "Folge")
OXLEN_TEXT(badgeLive, "LIVE", "CANLI", "LIVE")
OXLEN_TEXT(itemUnnamed, "Unnamed", "İsimsiz", "Unbenannt")
OXLEN_TEXT(groupOther, "Other", "Diğer", "Sonstiges")
OXLEN_TEXT(myListAdded, "Added to My list.", "Listeme eklendi.", "Zu meiner Liste hinzugefügt.")
OXLEN_TEXT(menuDetails, "Details", "Ayrıntılar", "Details")
OXLEN_TEXT(continueRemove, "Remove from Continue Watching", "Devam listesinden kaldır", "Aus „Weiterschauen“ entfernen")
OXLEN_TEXT(sourceOperationBusy, "Another source operation is in progress. Try again shortly.",
           "Başka bir kaynak işlemi sürüyor. Biraz sonra tekrar dene.",
           "Gerade läuft ein anderer Vorgang mit einer Quelle. Versuche es gleich noch einmal.")
OXLEN_TEXT(sourceSwitchDownloadsActive, "You can switch once the download finishes or is paused.",
           "İndirme bittiğinde ya da duraklatıldığında geçiş yapabilirsin.",
           "Du kannst wechseln, sobald der Download fertig ist oder pausiert wurde.")
OXLEN_TEXT(sourceRemoveDownloadsActive, "You can remove it once the download finishes or is paused.",
           "İndirme bittiğinde ya da duraklatıldığında kaldırabilirsin.",
           "Du kannst sie entfernen, sobald der Download fertig ist oder pausiert wurde.")
// Counts of catalog items, with the grouping of the language (1,234 / 1.234).
OXLEN_PLURAL(liveChannelCount, "1 channel", "{n:grouped} channels", "{n:grouped} kanal", "{n:grouped} kanal", "1 Kanal",
             "{n:grouped} Kanäle")
OXLEN_PLURAL(catalogMovieCount, "1 movie", "{n:grouped} movies", "{n:grouped} film", "{n:grouped} film", "1 Film",
             "{n:grouped} Filme")
OXLEN_PLURAL(catalogSeriesCount, "1 series", "{n:grouped} series", "{n:grouped} dizi", "{n:grouped} dizi", "1 Serie",
             "{n:grouped} Serien")
OXLEN_PLURAL(seriesSeasonCount, "1 season", "{n} seasons", "1 sezon", "{n} sezon", "1 Staffel", "{n} Staffeln")
OXLEN_PLURAL(episodeCount, "1 episode", "{n} episodes", "{n} bölüm", "{n} bölüm", "1 Folge", "{n} Folgen")
// Durations of the desktop pages (minutes rounded up).
OXLEN_FORMAT(durationMinutes, "{0} min", "{0} dk", "{0} Min.")
OXLEN_FORMAT(durationHoursMinutes, "{0} h {1} min", "{0} sa {1} dk", "{0} Std. {1} Min.")

// --- Start-up and app shell --------------------------------------------------------------------
// The window title and the brand line: the same in every language.
OXLEN_TEXT(appTitle, "OXLEN IPTV PLAYER", "OXLEN IPTV PLAYER", "OXLEN IPTV PLAYER")
OXLEN_TEXT(bootErrorTitle, "OXLEN could not start", "OXLEN başlatılamadı", "OXLEN konnte nicht starten")
OXLEN_TEXT(bootErrorMessage,
           "Something went wrong while loading saved data. Try again, and restart the app if the problem continues.",
           "Kayıtlı veriler yüklenirken bir sorun oluştu. Tekrar dene; sorun sürerse uygulamayı yeniden başlat.",
           "Beim Laden der gespeicherten Daten ist etwas schiefgelaufen. Versuche es erneut und starte die App neu, "
           "wenn das Problem bleibt.")
OXLEN_TEXT(sourceUpgradeChecking,
           "Playlist opened. Trying an Xtream connection in the background for faster categories and details…",
           "Liste açıldı. Daha hızlı kategoriler ve ayrıntılar için arka planda Xtream bağlantısı deneniyor…",
           "Playlist geöffnet. Im Hintergrund wird eine Xtream-Verbindung für schnellere Kategorien und Details "
           "versucht…")
OXLEN_TEXT(sourceUpgradeUpgraded, "Source switched to an Xtream connection.", "Kaynak Xtream bağlantısına geçirildi.",
           "Die Quelle nutzt jetzt eine Xtream-Verbindung.")
OXLEN_TEXT(sourceUpgradeKeptM3u, "The playlist continues as M3U.", "Liste M3U olarak devam ediyor.",
           "Die Playlist bleibt eine M3U-Liste.")
// confirmCancelDownload (its title and confirm button are downloadCancel).
OXLEN_TEXT(downloadCancelConfirmMessage, "Cancel this download in progress? The downloaded part will be discarded.",
           "Süren bu indirme iptal edilsin mi? İndirilen kısım silinecek.",
           "Diesen laufenden Download abbrechen? Der bereits heruntergeladene Teil wird verworfen.")
OXLEN_TEXT(downloadKeepDownloading, "Keep downloading", "İndirmeye devam et", "Weiter herunterladen")

// --- Desktop shell: tabs, sub pages, sidebar, toolbar, menus -----------------------------------
OXLEN_TEXT(helpTitle, "Help", "Yardım", "Hilfe")
OXLEN_TEXT(subPageAddSource, "Add source", "Kaynak ekle", "Quelle hinzufügen")
OXLEN_TEXT(subPageEditSource, "Edit source", "Kaynağı düzenle", "Quelle bearbeiten")
OXLEN_TEXT(subPageEditCategories, "Edit categories", "Kategorileri düzenle", "Kategorien bearbeiten")
OXLEN_TEXT(subPagePrivacy, "Privacy policy", "Gizlilik politikası", "Datenschutzerklärung")
OXLEN_TEXT(subPageTerms, "Terms of Use", "Kullanım Şartları", "Nutzungsbedingungen")
OXLEN_TEXT(sidebarBrand, "OXLEN", "OXLEN", "OXLEN")
OXLEN_TEXT(sidebarLibrary, "LIBRARY", "KÜTÜPHANE", "BIBLIOTHEK")
OXLEN_TEXT(sidebarRecentlyOpened, "RECENTLY OPENED", "SON AÇILANLAR", "ZULETZT GEÖFFNET")
OXLEN_TEXT(recentResumeSuffix, " · Resume", " · Devam et", " · Fortsetzen")
OXLEN_TEXT(recentMovieDetails, "Movie · Details", "Film · Detaylar", "Film · Details")
OXLEN_TEXT(recentSeriesDetails, "Series · Details", "Dizi · Detaylar", "Serie · Details")
OXLEN_TEXT(sourceChoose, "Choose source", "Kaynak seç", "Quelle wählen")
OXLEN_TEXT(sourceUpdateNow, "Update now", "Şimdi güncelle", "Jetzt aktualisieren")
OXLEN_TEXT(sourceExpired, "Expired", "Süresi doldu", "Abgelaufen")
OXLEN_TEXT(sourceRefreshing, "Refreshing…", "Yenileniyor…", "Wird aktualisiert…")
OXLEN_TEXT(sourceConnected, "Connected", "Bağlı", "Verbunden")
OXLEN_TEXT(sourceConnectionProblem, "Connection problem", "Bağlantı sorunu", "Verbindungsproblem")
OXLEN_TEXT(toolbarSearchHint, "Search movies, series or channels", "Film, dizi veya kanal ara",
           "Filme, Serien oder Sender suchen")
OXLEN_TEXT(toolbarSearchShortcut, "Ctrl K", "Ctrl K", "Ctrl K")
// The short type labels of the sidebar's source card (the same in every language).
OXLEN_TEXT(sidebarTypeXtream, "Xtream", "Xtream", "Xtream")
OXLEN_TEXT(sidebarTypeM3u, "M3U", "M3U", "M3U")
// sourceTypeLabel: the type of a saved source.
OXLEN_TEXT(sourceTypeLocalFile, "Local file", "Yerel dosya", "Lokale Datei")
OXLEN_TEXT(sourceTypeXtream, "Xtream Codes API", "Xtream Codes API", "Xtream Codes API")
OXLEN_TEXT(sourceTypeStb, "STB / MAC", "STB / MAC", "STB / MAC")
OXLEN_TEXT(sourceTypeM3u, "M3U Playlist", "M3U Playlist", "M3U Playlist")
OXLEN_TEXT(settingsSectionsLabel, "Settings sections", "Ayar bölümleri", "Optionsbereiche")

// --- Search palette ----------------------------------------------------------------------------
OXLEN_TEXT(searchPaletteHint, "Search channels, movies or series", "Kanal, film veya dizi ara",
           "Sender, Filme oder Serien suchen")
OXLEN_TEXT(searchPromptTitle, "Search library", "Kütüphanede ara", "Bibliothek durchsuchen")
OXLEN_TEXT(searchPromptBody, "Type the name of what you are looking for.", "Aramak istediğin içeriğin adını yaz.",
           "Gib den Namen des gesuchten Inhalts ein.")
OXLEN_TEXT(searchNoResultTitle, "No results", "Sonuç bulunamadı", "Keine Ergebnisse")
OXLEN_TEXT(searchNoResultBody, "Try a different name or category.", "Farklı bir ad veya kategori dene.",
           "Versuche einen anderen Namen oder eine andere Kategorie.")
OXLEN_TEXT(searchHintSelect, "select", "seç", "wählen")
OXLEN_TEXT(searchHintOpen, "open", "aç", "öffnen")
OXLEN_TEXT(searchHintClose, "close", "kapat", "schließen")
OXLEN_PLURAL(searchResultCountAll, "1 result · see all →", "{n} results · see all →", "{n} sonuç · tümü →",
             "{n} sonuç · tümü →", "{n} Ergebnisse · alle →", "{n} Ergebnisse · alle →")
OXLEN_PLURAL(searchResultCount, "1 result", "{n} results", "{n} sonuç", "{n} sonuç", "{n} Ergebnisse", "{n} Ergebnisse")

// --- Errors of sources, playlists and downloads ---------------------------------------------
OXLEN_TEXT(errorNetwork, "No internet connection.", "İnternet bağlantısı yok.", "Keine Internetverbindung.")
OXLEN_TEXT(errorTimeout, "The server did not respond. Please try again.", "Sunucu yanıt vermedi. Lütfen tekrar dene.",
           "Der Server hat nicht geantwortet. Bitte versuche es erneut.")
OXLEN_TEXT(errorAuth, "Could not verify your details. Check the server address, username or password.",
           "Bilgilerin doğrulanamadı. Sunucu adresini, kullanıcı adını veya şifreni kontrol et.",
           "Deine Daten konnten nicht bestätigt werden. Prüfe Serveradresse, Benutzernamen oder Passwort.")
OXLEN_TEXT(errorUnavailable, "This source is no longer available.", "Bu kaynak artık kullanılamıyor.",
           "Diese Quelle ist nicht mehr verfügbar.")
OXLEN_TEXT(errorPlaylistEmpty, "The playlist came back empty.", "Playlist boş geldi.", "Die Playlist ist leer.")
OXLEN_TEXT(errorPlaylistTooLarge, "This playlist is too large to open safely on this device.",
           "Bu playlist bu cihazda güvenle açılamayacak kadar büyük.",
           "Diese Playlist ist zu groß, um sie auf diesem Gerät sicher zu öffnen.")
OXLEN_TEXT(errorCredentialsMissing,
           "This source's saved password wasn't found on this device. Edit the source in Settings and enter your "
           "username and password again.",
           "Bu kaynağın kayıtlı şifresi bu cihazda bulunamadı. Ayarlar'da kaynağı düzenleyip kullanıcı adı ve şifreni "
           "yeniden gir.",
           "Das gespeicherte Passwort dieser Quelle wurde auf diesem Gerät nicht gefunden. Bearbeite die Quelle in den "
           "Optionen und gib Benutzernamen und Passwort erneut ein.")
OXLEN_TEXT(errorLocalFileUnreadable, "The saved list could not be read. Add the file again.",
           "Kayıtlı liste okunamadı. Dosyayı yeniden ekle.",
           "Die gespeicherte Liste konnte nicht gelesen werden. Füge die Datei erneut hinzu.")
OXLEN_TEXT(errorServerDown, "Your provider's server isn't responding. Try again in a little while.",
           "Sağlayıcının sunucusu yanıt vermiyor. Biraz sonra tekrar dene.",
           "Der Server deines Anbieters antwortet nicht. Versuche es in Kürze erneut.")
OXLEN_TEXT(errorNotIptv, "The server responded but didn't send an IPTV channel list. Check the server address.",
           "Sunucu yanıt verdi ama bir IPTV kanal listesi göndermedi. Sunucu adresini kontrol et.",
           "Der Server hat geantwortet, aber keine IPTV-Senderliste geschickt. Prüfe die Serveradresse.")
OXLEN_TEXT(errorAccountRejected,
           "Your provider isn't accepting your account details. Your subscription may have ended or your details "
           "changed; contact your provider.",
           "Sağlayıcın hesap bilgilerini kabul etmiyor. Aboneliğin bitmiş ya da bilgilerin değişmiş olabilir; "
           "sağlayıcınla iletişime geç.",
           "Dein Anbieter akzeptiert deine Zugangsdaten nicht. Dein Abo ist eventuell abgelaufen oder die Daten haben "
           "sich geändert; wende dich an deinen Anbieter.")
OXLEN_TEXT(errorAccountExpired,
           "Your subscription with your provider has expired. Renew it with your provider to keep watching.",
           "Sağlayıcındaki aboneliğinin süresi dolmuş. İzlemeye devam etmek için aboneliğini sağlayıcından yenile.",
           "Dein Abo bei deinem Anbieter ist abgelaufen. Verlängere es bei deinem Anbieter, um weiterzuschauen.")
OXLEN_FORMAT(errorAccountExpiredOn,
             "Your subscription with your provider expired on {0}. Renew it with your provider to keep watching.",
             "Sağlayıcındaki aboneliğinin süresi {0} tarihinde dolmuş. İzlemeye devam etmek için aboneliğini "
             "sağlayıcından yenile.",
             "Dein Abo bei deinem Anbieter ist am {0} abgelaufen. Verlängere es bei deinem Anbieter, um "
             "weiterzuschauen.")
OXLEN_TEXT(errorAccountDisabled,
           "Your provider has disabled or suspended your account. Contact your provider for details.",
           "Sağlayıcın hesabını kapatmış ya da askıya almış. Bilgi için sağlayıcınla iletişime geç.",
           "Dein Anbieter hat dein Konto gesperrt oder deaktiviert. Wende dich an deinen Anbieter.")
OXLEN_TEXT(errorStbPortalNotFound, "Portal not found. Check the portal address.",
           "Portal bulunamadı. Portal adresini kontrol et.", "Portal nicht gefunden. Prüfe die Portaladresse.")
OXLEN_TEXT(errorStbMacRejected,
           "This MAC address isn't registered on this portal or was refused. Check the MAC address or contact your "
           "provider.",
           "Bu MAC adresi bu portalda kayıtlı değil ya da kabul edilmedi. MAC adresini kontrol et ya da sağlayıcınla "
           "iletişime geç.",
           "Diese MAC-Adresse ist auf diesem Portal nicht registriert oder wurde abgelehnt. Prüfe die MAC-Adresse "
           "oder wende dich an deinen Anbieter.")
OXLEN_TEXT(errorStbAccountBlocked, "Your subscription has ended or been suspended. Contact your provider for details.",
           "Aboneliğin bitmiş ya da durdurulmuş. Bilgi için sağlayıcınla iletişime geç.",
           "Dein Abo ist beendet oder wurde gesperrt. Wende dich für Details an deinen Anbieter.")
OXLEN_TEXT(errorStbCredentialsMissing,
           "This source's saved portal details weren't found on this device. Edit the source in Settings and enter "
           "the portal address and MAC address again.",
           "Bu kaynağın kayıtlı portal bilgileri bu cihazda bulunamadı. Ayarlar'da kaynağı düzenleyip portal adresini "
           "ve MAC adresini yeniden gir.",
           "Die gespeicherten Portaldaten dieser Quelle wurden auf diesem Gerät nicht gefunden. Bearbeite die Quelle "
           "in den Optionen und gib Portaladresse und MAC-Adresse erneut ein.")
OXLEN_TEXT(errorServerHasCredentials,
           "Don't put your username and password in the server address; enter them in their own fields.",
           "Kullanıcı adını ve şifreni sunucu adresine yazma; kendi alanlarına gir.",
           "Schreib Benutzernamen und Passwort nicht in die Serveradresse, sondern in ihre eigenen Felder.")
OXLEN_TEXT(errorInvalidServer, "Enter a valid server address.", "Geçerli bir sunucu adresi gir.",
           "Gib eine gültige Serveradresse ein.")
OXLEN_TEXT(errorLocalFileHasCredentials,
           "The stream links in this file contain a username and password. Add the list by its link instead of as a "
           "file.",
           "Bu dosyadaki yayın bağlantıları kullanıcı adı ve şifre içeriyor. Listeyi dosya olarak değil, bağlantısıyla "
           "ekle.",
           "Die Stream-Links in dieser Datei enthalten Benutzername und Passwort. Füge die Liste über ihren Link statt "
           "als Datei hinzu.")
OXLEN_TEXT(errorPlaylistInvalidUrl, "Enter a valid playlist URL.", "Geçerli bir playlist adresi gir.",
           "Gib eine gültige Playlist-URL ein.")
OXLEN_TEXT(errorPlaylistDownloadFailed, "Playlist could not be downloaded.", "Playlist indirilemedi.",
           "Die Playlist konnte nicht heruntergeladen werden.")
OXLEN_FORMAT(errorPlaylistHttpStatus, "Playlist server returned HTTP {0}.", "Playlist sunucusu HTTP {0} döndürdü.",
             "Der Playlist-Server hat HTTP {0} zurückgegeben.")
OXLEN_TEXT(errorPlaylistParseFailed, "Playlist could not be parsed.", "Playlist okunamadı.",
           "Die Playlist konnte nicht gelesen werden.")
OXLEN_TEXT(errorNoPlayableStream, "No playable streams were found in the playlist.",
           "Playlist'te oynatılabilir yayın bulunamadı.", "In der Playlist wurden keine abspielbaren Streams gefunden.")
OXLEN_TEXT(errorPlaylistServerUnreachable,
           "Could not connect to the playlist server. Check your internet connection and the address.",
           "Playlist sunucusuna bağlanılamadı. İnternet bağlantını ve adresi kontrol et.",
           "Keine Verbindung zum Playlist-Server. Prüfe deine Internetverbindung und die Adresse.")
OXLEN_TEXT(errorPlaylistServerNoResponse, "The playlist server did not respond.", "Playlist sunucusu yanıt vermedi.",
           "Der Playlist-Server hat nicht geantwortet.")
OXLEN_FORMAT(errorDownloadHttpStatus, "Download server returned HTTP {0}.", "İndirme sunucusu HTTP {0} döndürdü.",
             "Der Download-Server hat HTTP {0} zurückgegeben.")
OXLEN_TEXT(errorDownloadInvalidUrl, "The download URL is invalid.", "İndirme adresi geçersiz.",
           "Die Download-URL ist ungültig.")
OXLEN_TEXT(errorDownloadEmpty, "The server sent an empty file.", "Sunucu boş bir dosya gönderdi.",
           "Der Server hat eine leere Datei geschickt.")
OXLEN_TEXT(errorDownloadHtmlPage, "The server sent an error page instead of video.",
           "Sunucu video yerine bir hata sayfası gönderdi.",
           "Der Server hat statt eines Videos eine Fehlerseite geschickt.")
OXLEN_TEXT(errorDownloadNotVideo,
           "The server sent a playlist or text instead of a video file; this content can't be downloaded.",
           "Sunucu video dosyası yerine bir liste ya da metin gönderdi; bu içerik indirilemez.",
           "Der Server hat statt einer Videodatei eine Playlist oder Text geschickt; dieser Inhalt kann nicht "
           "heruntergeladen werden.")
OXLEN_TEXT(errorDownloadRedirectSelf, "The server redirected to itself.", "Sunucu kendine yönlendirdi.",
           "Der Server hat auf sich selbst umgeleitet.")
OXLEN_TEXT(errorDownloadRedirectUnsafe, "An unsafe download redirect was blocked.",
           "Güvenli olmayan bir indirme yönlendirmesi engellendi.",
           "Eine unsichere Download-Umleitung wurde blockiert.")
OXLEN_TEXT(errorDownloadRedirectInvalid, "The server redirected to an invalid download address.",
           "Sunucu geçersiz bir indirme adresine yönlendirdi.",
           "Der Server hat auf eine ungültige Download-Adresse umgeleitet.")
OXLEN_TEXT(errorDownloadRedirectLimit, "The server redirected too many times or invalidly.",
           "Sunucu çok fazla ya da hatalı yönlendirme yaptı.", "Der Server hat zu oft oder fehlerhaft umgeleitet.")
OXLEN_TEXT(errorDownloadResumeMismatch, "The server did not resume from the expected byte position.",
           "Sunucu indirmeyi beklenen bayttan sürdürmedi.",
           "Der Server hat nicht an der erwarteten Byte-Position fortgesetzt.")
OXLEN_TEXT(errorDownloadInterrupted, "The download was interrupted. Check your connection and resume it.",
           "İndirme yarıda kesildi. Bağlantını kontrol edip indirmeyi sürdür.",
           "Der Download wurde unterbrochen. Prüfe deine Verbindung und setze ihn fort.")
OXLEN_TEXT(errorDownloadOutOfSpace, "Your device is out of storage. Free up some space and resume the download.",
           "Cihazında yer kalmadı. Biraz yer açıp indirmeyi sürdür.",
           "Auf deinem Gerät ist kein Speicherplatz mehr frei. Schaffe Platz und setze den Download fort.")

// --- Player: opening, resume question, failures ----------------------------------------------
OXLEN_TEXT(resumeDialogTitle, "How should it start?", "Nasıl başlatılsın?", "Wie soll gestartet werden?")
OXLEN_FORMAT(resumeDialogFound, "Found a saved position at {0}.", "{0} konumunda kayıt bulundu.",
             "Gespeicherte Position bei {0} gefunden.")
OXLEN_TEXT(resumeDialogResume, "Resume where you left off", "Kaldığın yerden devam et",
           "Dort weitermachen, wo du aufgehört hast")
OXLEN_TEXT(sleepTimerPaused, "Sleep timer: paused", "Uyku zamanlayıcısı: duraklatıldı", "Schlaftimer: pausiert")
// Playback failures by category.
OXLEN_TEXT(playbackErrorNetwork, "Could not reach the stream server. Check your internet connection and try again.",
           "Yayın sunucusuna ulaşılamadı. İnternet bağlantını kontrol edip tekrar dene.",
           "Der Stream-Server ist nicht erreichbar. Prüfe deine Internetverbindung und versuche es erneut.")
OXLEN_TEXT(playbackErrorAuth, "The provider denied access to this stream. Check your subscription or account status.",
           "Sağlayıcı bu yayına erişimi reddetti. Abonelik ya da hesap durumunu kontrol et.",
           "Der Anbieter hat den Zugriff auf diesen Stream verweigert. Prüfe dein Abo oder deinen Kontostatus.")
OXLEN_TEXT(playbackErrorCredentialsMissing,
           "This source's saved password wasn't found on this device. Edit the source in Settings and enter your "
           "username and password again.",
           "Bu kaynağın kayıtlı şifresi bu cihazda bulunamadı. Ayarlar'da kaynağı düzenleyip kullanıcı adı ve şifreni "
           "yeniden gir.",
           "Das gespeicherte Passwort dieser Quelle wurde auf diesem Gerät nicht gefunden. Bearbeite die Quelle unter "
           "Optionen und gib Benutzername und Passwort erneut ein.")
OXLEN_TEXT(playbackErrorUnavailable, "This stream is no longer available from the provider.",
           "Bu yayın artık sağlayıcıda bulunmuyor.", "Dieser Stream ist beim Anbieter nicht mehr verfügbar.")
OXLEN_TEXT(playbackErrorUnsupported, "This stream's format is not supported on this device.",
           "Bu yayının biçimi bu cihazda desteklenmiyor.",
           "Das Format dieses Streams wird auf diesem Gerät nicht unterstützt.")
OXLEN_TEXT(playbackErrorGeneric, "Playback failed.", "Yayın oynatılamadı.", "Wiedergabe fehlgeschlagen.")
// The diagnosis of a failed stream.
OXLEN_TEXT(playbackIssueDeviceOffline, "You're not connected to the internet. Check your connection and try again.",
           "İnternet bağlantın yok. Bağlantını kontrol edip tekrar dene.",
           "Keine Internetverbindung. Prüfe deine Verbindung und versuche es erneut.")
OXLEN_TEXT(playbackIssueAccountDisabled,
           "Your provider has disabled or suspended your account. Contact your provider for details.",
           "Sağlayıcın hesabını kapatmış ya da askıya almış. Bilgi için sağlayıcınla iletişime geç.",
           "Dein Anbieter hat dein Konto gesperrt oder deaktiviert. Wende dich an deinen Anbieter.")
OXLEN_TEXT(playbackIssueAccountRejected,
           "Your provider isn't accepting your account details. Your subscription may have ended or your details "
           "changed; contact your provider.",
           "Sağlayıcın hesap bilgilerini kabul etmiyor. Aboneliğin bitmiş ya da bilgilerin değişmiş olabilir; "
           "sağlayıcınla iletişime geç.",
           "Dein Anbieter akzeptiert deine Zugangsdaten nicht. Dein Abo ist eventuell abgelaufen oder die Daten haben "
           "sich geändert; wende dich an deinen Anbieter.")
OXLEN_TEXT(playbackIssueServerDown,
           "Your provider's server isn't responding right now. The problem is with your provider, not Oxlen; please "
           "try again later.",
           "Sağlayıcının sunucusu şu anda yanıt vermiyor. Sorun Oxlen'da değil, sağlayıcıda; biraz sonra tekrar dene.",
           "Der Server deines Anbieters antwortet gerade nicht. Das Problem liegt beim Anbieter, nicht bei Oxlen; "
           "versuche es später erneut.")
OXLEN_TEXT(
    playbackIssueNotFound,
    "Your provider doesn't have this stream; it may have been removed or changed. Refresh your source and try "
    "again.",
    "Bu yayın sağlayıcında bulunamadı; kaldırılmış ya da değiştirilmiş olabilir. Kaynağı güncelleyip tekrar dene.",
    "Dein Anbieter hat diesen Stream nicht; er wurde eventuell entfernt oder geändert. Aktualisiere deine Quelle "
    "und versuche es erneut.")
OXLEN_TEXT(
    playbackIssueStreamDown,
    "Your account is active, but this stream isn't coming from your provider right now. The problem is with "
    "your provider; try again later or pick another one.",
    "Hesabın etkin, ancak bu yayın şu anda sağlayıcından gelmiyor. Sorun sağlayıcıda; biraz sonra tekrar dene ya "
    "da başka bir yayın seç.",
    "Dein Konto ist aktiv, aber dieser Stream kommt gerade nicht von deinem Anbieter. Das Problem liegt beim "
    "Anbieter; versuche es später erneut oder wähle einen anderen.")
OXLEN_TEXT(playbackIssueExpired,
           "Your subscription with your provider has expired. Renew it with your provider to keep watching.",
           "Sağlayıcındaki aboneliğinin süresi dolmuş. İzlemeye devam etmek için aboneliğini sağlayıcından yenile.",
           "Dein Abo bei deinem Anbieter ist abgelaufen. Verlängere es bei deinem Anbieter, um weiterzuschauen.")
OXLEN_FORMAT(playbackIssueExpiredOn,
             "Your subscription with your provider expired on {0}. Renew it with your provider to keep watching.",
             "Sağlayıcındaki aboneliğinin süresi {0} tarihinde dolmuş. İzlemeye devam etmek için aboneliğini "
             "sağlayıcından yenile.",
             "Dein Abo bei deinem Anbieter ist am {0} abgelaufen. Verlängere es bei deinem Anbieter, um "
             "weiterzuschauen.")
// The count is the account's screen limit; Turkish has one form.
OXLEN_PLURAL(
    playbackIssueConnectionLimit,
    "Your account's screen limit is reached (1 screen). If it's playing on another device, stop it there and "
    "try again.",
    "Your account's screen limit is reached ({n} screens). If it's playing on another device, stop it there "
    "and try again.",
    "Hesabının aynı anda izleme sınırı dolu ({n} ekran). Başka bir cihazda izleniyorsa onu kapatıp tekrar dene.",
    "Hesabının aynı anda izleme sınırı dolu ({n} ekran). Başka bir cihazda izleniyorsa onu kapatıp tekrar dene.",
    "Das Bildschirmlimit deines Kontos ist erreicht (1 Bildschirm). Läuft es auf einem anderen Gerät, beende "
    "es dort und versuche es erneut.",
    "Das Bildschirmlimit deines Kontos ist erreicht ({n} Bildschirme). Läuft es auf einem anderen Gerät, "
    "beende es dort und versuche es erneut.")
OXLEN_TEXT(playerRootControlsLocked, "Controls locked", "Kontroller kilitli", "Steuerung gesperrt")
OXLEN_TEXT(playerRootHideControls, "Hide controls", "Kontrolleri gizle", "Steuerelemente ausblenden")
OXLEN_TEXT(playerRootShowControls, "Show controls", "Kontrolleri göster", "Steuerelemente anzeigen")
OXLEN_TEXT(playerReconnecting, "Reconnecting…", "Yeniden bağlanılıyor…", "Verbindung wird hergestellt…")
OXLEN_TEXT(playerBuffering, "Buffering…", "Yükleniyor…", "Wird gepuffert…")
OXLEN_TEXT(playerDiagnosing, "Couldn't play this stream. Checking why…", "Yayın açılamadı. Nedeni kontrol ediliyor…",
           "Wiedergabe nicht möglich. Ursache wird geprüft…")

// --- Player: controls, dock, gestures ---------------------------------------------------------
OXLEN_TEXT(playerMoreActions, "More actions", "Diğer işlemler", "Weitere Aktionen")
OXLEN_TEXT(playerAudioAndSubtitles, "Audio and subtitles", "Ses ve altyazı", "Audio und Untertitel")
OXLEN_TEXT(playerPlaybackSpeed, "Playback speed", "Oynatma hızı", "Wiedergabegeschwindigkeit")
OXLEN_TEXT(playerSpeedNormal, "Normal", "Normal", "Normal")
OXLEN_FORMAT(playerSpeedTooltip, "Speed {0}x", "Hız {0}x", "Tempo {0}x")
OXLEN_TEXT(playerPictureMode, "Picture mode", "Görüntü modu", "Bildmodus")
OXLEN_FORMAT(playerPictureModeIs, "Picture mode: {0}", "Görüntü modu: {0}", "Bildmodus: {0}")
OXLEN_TEXT(videoFitContain, "Fit", "Sığdır", "Einpassen")
OXLEN_TEXT(videoFitCover, "Fill", "Doldur", "Füllen")
OXLEN_TEXT(videoFitFill, "Stretch", "Uzat", "Strecken")
OXLEN_TEXT(playerSleepTimer, "Sleep timer", "Uyku zamanlayıcısı", "Schlaftimer")
OXLEN_TEXT(playerRotateScreen, "Rotate screen", "Ekranı döndür", "Bildschirm drehen")
OXLEN_TEXT(playerDownloadVideo, "Download video", "Videoyu indir", "Video herunterladen")
// The player's own wording of the My list action (German differs from myListAdd).
OXLEN_TEXT(playerMyListAdd, "Add to my list", "Listeme ekle", "Zu meiner Liste hinzufügen")
OXLEN_TEXT(playerLockControls, "Lock controls", "Kontrolleri kilitle", "Steuerung sperren")
OXLEN_TEXT(playerChannelList, "Channel list", "Kanal listesi", "Senderliste")
OXLEN_TEXT(playerPictureInPicture, "Picture-in-picture", "Resim içinde resim", "Bild-in-Bild")
OXLEN_TEXT(playerBack10Seconds, "Back 10 seconds", "10 saniye geri", "10 Sekunden zurück")
OXLEN_TEXT(playerForward10Seconds, "Forward 10 seconds", "10 saniye ileri", "10 Sekunden vor")
OXLEN_TEXT(playerPreviousChannel, "Previous channel", "Önceki kanal", "Vorheriger Sender")
OXLEN_TEXT(playerNextChannel, "Next channel", "Sonraki kanal", "Nächster Sender")
OXLEN_TEXT(playerPreviousEpisode, "Previous episode", "Önceki bölüm", "Vorherige Folge")
OXLEN_TEXT(playerNextEpisode, "Next episode", "Sonraki bölüm", "Nächste Folge")
OXLEN_TEXT(playerExitFullScreen, "Exit full screen", "Tam ekrandan çık", "Vollbild beenden")
OXLEN_TEXT(playerMiniPlayer, "Mini player", "Mini oynatıcı", "Mini-Player")
OXLEN_TEXT(playerBackToFullWindow, "Back to full window", "Tam pencereye dön", "Zurück zum vollen Fenster")
OXLEN_TEXT(playerExit, "Exit player", "Oynatıcıdan çık", "Player verlassen")
OXLEN_TEXT(playerVolume, "Volume", "Ses", "Lautstärke")
OXLEN_TEXT(playerBrightness, "Brightness", "Parlaklık", "Helligkeit")
OXLEN_TEXT(playerSeekPosition, "Seek position", "Atlama konumu", "Spulposition")
OXLEN_TEXT(playerPlaybackPosition, "Playback position", "Oynatma konumu", "Wiedergabeposition")
// The position and the length of the timeline, for assistive technology.
OXLEN_FORMAT(playerPositionOf, "{0} of {1}", "{0} / {1}", "{0} von {1}")
// A seek offset with its sign ("+10", "−5") and the unit.
OXLEN_FORMAT(playerSeekOffset, "{0}s", "{0} sn", "{0} s")
OXLEN_TEXT(playerShortcutsTitle, "SHORTCUTS · ? TO SHOW / HIDE", "KISAYOLLAR · GÖSTERMEK / GİZLEMEK İÇİN ?",
           "TASTENKÜRZEL · ? ZUM EIN- / AUSBLENDEN")
OXLEN_TEXT(playerShortcutKeySpace, "Space", "Boşluk", "Leertaste")
OXLEN_TEXT(playerShortcutPlayPause, "Play / pause", "Oynat / duraklat", "Abspielen / Pause")
OXLEN_TEXT(playerShortcutSeek, "Back / forward 10 s", "10 sn geri / ileri", "10 s zurück / vor")
OXLEN_TEXT(playerShortcutVolume, "Volume up / down", "Sesi aç / kıs", "Lauter / leiser")
OXLEN_TEXT(playerShortcutChannel, "Previous / next channel", "Önceki / sonraki kanal", "Vorheriger / nächster Sender")
OXLEN_TEXT(playerSearchOnline, "Search online", "Çevrimiçi ara", "Online suchen")
OXLEN_TEXT(playerPressAndHoldToUnlock, "Press and hold to unlock", "Kilidi açmak için basılı tut",
           "Zum Entsperren gedrückt halten")
OXLEN_TEXT(playerUnlockControls, "Unlock controls", "Kontrollerin kilidini aç", "Steuerung entsperren")
// The next-episode countdown and the end card.
OXLEN_FORMAT(nextEpisodeIn, "Next episode in {0} s", "Sonraki bölüm {0} sn", "Nächste Folge in {0} s")
OXLEN_TEXT(nextEpisodePlayNow, "Play now", "Şimdi oynat", "Jetzt abspielen")
OXLEN_TEXT(endCardWatchAgain, "Watch again", "Tekrar izle", "Nochmal ansehen")

// --- Player sheets: tracks, speed, sleep timer, channels ---------------------------------------
OXLEN_TEXT(tracksNoAlternatives, "No alternative audio or subtitles available for this content",
           "Bu içerik için başka ses ya da altyazı seçeneği yok",
           "Für diesen Inhalt gibt es keine weiteren Tonspuren oder Untertitel")
OXLEN_TEXT(tracksAudioHeading, "Audio / Dubbing", "Ses / Dublaj", "Audio / Synchronisation")
OXLEN_TEXT(tracksAudioAuto, "Automatic / Default", "Otomatik / Varsayılan", "Automatisch / Standard")
OXLEN_TEXT(tracksSubtitlesHeading, "Subtitles", "Altyazılar", "Untertitel")
OXLEN_TEXT(tracksSubtitleSize, "Subtitle size", "Altyazı boyutu", "Untertitelgröße")
OXLEN_TEXT(tracksSubtitlesOff, "Turn off subtitles", "Altyazıyı kapat", "Untertitel ausschalten")
OXLEN_TEXT(tracksSubtitleDelay, "Subtitle delay", "Altyazı gecikmesi", "Untertitelverzögerung")
OXLEN_TEXT(tracksSubtitlesEarlier, "Show subtitles earlier", "Altyazıyı daha erken göster", "Untertitel früher zeigen")
OXLEN_TEXT(tracksSubtitlesLater, "Show subtitles later", "Altyazıyı daha geç göster", "Untertitel später zeigen")
OXLEN_TEXT(sleepTimerOff, "Off", "Kapalı", "Aus")
OXLEN_TEXT(sleepTimerEndOfEpisode, "At end of episode", "Bölüm sonunda", "Am Ende der Folge")
OXLEN_FORMAT(sleepTimerMinutesLeft, "{0} min left", "Kalan {0} dk", "Noch {0} Min.")
OXLEN_TEXT(channelListNowWatching, "Now watching", "Şu an izleniyor", "Läuft gerade")
OXLEN_TEXT(pastProgrammesNone, "No past programmes found", "Geçmiş program bulunamadı",
           "Keine vergangenen Sendungen gefunden")

// --- Catch-up ----------------------------------------------------------------------------------
OXLEN_TEXT(catchupSheetTitle, "Rewind", "Geri al", "Zurückspulen")
OXLEN_FORMAT(catchupStepMinutes, "{0} min back", "{0} dk geri", "{0} Min. zurück")
OXLEN_FORMAT(catchupStepHours, "{0} h back", "{0} sa geri", "{0} Std. zurück")
OXLEN_FORMAT(catchupBehindMinutes, "{0} min behind", "{0} dk geride", "{0} Min. zeitversetzt")
OXLEN_FORMAT(catchupBehindHours, "{0} h behind", "{0} sa geride", "{0} Std. zeitversetzt")
OXLEN_TEXT(catchupFromArchive, "From archive", "Arşivden", "Aus dem Archiv")
OXLEN_FORMAT(catchupWatchFromStart, "Watch from start: {0}", "Baştan izle: {0}", "Von Anfang an: {0}")
OXLEN_FORMAT(catchupToday, "Today {0}", "Bugün {0}", "Heute {0}")
OXLEN_FORMAT(catchupYesterday, "Yesterday {0}", "Dün {0}", "Gestern {0}")

// --- Live TV -----------------------------------------------------------------------------------
OXLEN_TEXT(liveSearchHint, "Search channels", "Kanal ara", "Sender suchen")
OXLEN_TEXT(liveWatchFromStart, "Watch from start", "Baştan izle", "Von Anfang an")
OXLEN_TEXT(liveQuickSwitch, "Quick switch ← → ↑ ↓", "Hızlı geçiş ← → ↑ ↓", "Schnellwechsel ← → ↑ ↓")
OXLEN_TEXT(liveGuideNow, "NOW", "ŞİMDİ", "JETZT")
OXLEN_TEXT(liveGuideNext, "NEXT", "SONRA", "DANACH")
OXLEN_TEXT(liveNoChannelsInMyList, "No channels in My list", "Listende kanal yok", "Keine Sender in meiner Liste")
OXLEN_TEXT(liveNoChannelsFound, "No channels found", "Kanal bulunamadı", "Keine Sender gefunden")

// --- My list and saved lists -------------------------------------------------------------------
OXLEN_TEXT(listNew, "New list", "Yeni liste", "Neue Liste")
OXLEN_TEXT(listCreate, "Create", "Oluştur", "Anlegen")
OXLEN_TEXT(listName, "Name", "Ad", "Name")
OXLEN_TEXT(listRename, "Rename", "Yeniden adlandır", "Umbenennen")
OXLEN_TEXT(listEdit, "Edit list", "Listeyi düzenle", "Liste bearbeiten")
OXLEN_FORMAT(listDeleteTitle, "Delete '{0}'?", "'{0}' silinsin mi?", "'{0}' löschen?")
OXLEN_TEXT(listDeleteBody, "The movies, series and channels in it stay in the app.",
           "İçindeki filmler, diziler ve kanallar uygulamadan silinmez.",
           "Die Filme, Serien und Sender darin bleiben in der App.")
OXLEN_TEXT(listDelete, "Delete list", "Listeyi sil", "Liste löschen")
OXLEN_TEXT(listLimit, "You can create up to 20 lists.", "En fazla 20 liste açabilirsin.",
           "Du kannst bis zu 20 Listen anlegen.")
OXLEN_TEXT(listFull, "This list is full (up to 1000 items).", "Bu liste dolu (en fazla 1000 öğe).",
           "Diese Liste ist voll (höchstens 1000 Einträge).")
OXLEN_TEXT(listDuplicateName, "A list with this name already exists.", "Bu adda bir liste zaten var.",
           "Eine Liste mit diesem Namen gibt es schon.")
OXLEN_TEXT(listBusy, "The source is being updated. Try again in a moment.",
           "Kaynak güncelleniyor. Biraz sonra tekrar dene.",
           "Die Quelle wird gerade aktualisiert. Versuche es gleich noch einmal.")
OXLEN_TEXT(listUnreadable, "Lists can't be opened in this version. Update the app.",
           "Listeler bu sürümde açılamıyor. Uygulamayı güncelle.",
           "Die Listen lassen sich in dieser Version nicht öffnen. Aktualisiere die App.")
OXLEN_TEXT(listSaveFailed, "Couldn't save the list. Try again.", "Liste kaydedilemedi. Tekrar dene.",
           "Die Liste konnte nicht gespeichert werden. Versuche es erneut.")
OXLEN_TEXT(listAdd, "Add to list", "Listeye Ekle", "Zur Liste")
OXLEN_TEXT(sortAction, "Sort", "Sırala", "Sortieren")
OXLEN_TEXT(sortRecentlyAdded, "Recently added", "Son eklenen", "Zuletzt hinzugefügt")
OXLEN_TEXT(sortAlphabetic, "A-Z", "A-Z", "A-Z")
OXLEN_TEXT(myListEmpty, "Your list is empty.", "Listen boş.", "Deine Liste ist leer.")
OXLEN_TEXT(savedListEmpty, "This list is empty", "Bu liste boş", "Diese Liste ist leer")
OXLEN_TEXT(moviesAndSeries, "Movies and series", "Filmler ve diziler", "Filme und Serien")
OXLEN_FORMAT(savedListRemove, "Remove from '{0}'", "'{0}' listesinden çıkar", "Aus '{0}' entfernen")
OXLEN_FORMAT(savedListRemoved, "Removed from '{0}'.", "'{0}' listesinden çıkarıldı.", "Aus '{0}' entfernt.")

// --- Movie and series catalogs -----------------------------------------------------------------
OXLEN_TEXT(sortNewest, "Newest", "En yeni", "Neueste")
OXLEN_TEXT(sortRating, "Rating", "Puan", "Bewertung")
OXLEN_FORMAT(catalogSearchHint, "Search in {0}", "{0} içinde ara", "In {0} suchen")
OXLEN_TEXT(catalogFilter, "Filter", "Filtrele", "Filtern")
OXLEN_FORMAT(catalogFilterActive, "Filter ({0} active)", "Filtrele ({0} etkin)", "Filtern ({0} aktiv)")
OXLEN_TEXT(sourceRefresh, "Refresh source", "Kaynağı güncelle", "Quelle aktualisieren")
// The percent of a portal's catalog load, in the percent pattern of the language.
OXLEN_FORMAT(catalogRefreshingPercent, "Refreshing… {0}%", "Yenileniyor… %{0}", "Wird aktualisiert… {0}\u00A0%")
OXLEN_TEXT(categoryMore, "More categories", "Diğer kategoriler", "Weitere Kategorien")
OXLEN_TEXT(categoryMenuDismiss, "close", "kapat", "schließen")
OXLEN_TEXT(catalogLoadFailed, "Catalog could not be loaded", "Katalog yüklenemedi",
           "Katalog konnte nicht geladen werden")
OXLEN_TEXT(catalogNoFilterMatchTitle, "Nothing matches these filters", "Bu filtrelere uyan içerik yok",
           "Nichts passt zu diesen Filtern")
OXLEN_TEXT(catalogNoFilterMatchBody, "Remove some filters or reset them.", "Bazı filtreleri kaldır ya da sıfırla.",
           "Entferne einige Filter oder setze sie zurück.")
OXLEN_TEXT(catalogEmptyTitle, "Nothing here", "Burada bir şey yok", "Hier ist nichts")
OXLEN_TEXT(catalogEmptyBody, "The source you added does not provide this type of content.",
           "Eklediğin kaynak bu tür içerik sunmuyor.",
           "Die hinzugefügte Quelle bietet diese Art von Inhalten nicht an.")
OXLEN_TEXT(categoryAllHiddenTitle, "All categories are hidden", "Tüm kategoriler gizli",
           "Alle Kategorien sind ausgeblendet")
OXLEN_TEXT(
    categoryAllHiddenBody,
    "You can show hidden categories again in Settings, on the source page, under Edit categories.",
    "Gizli kategorileri Ayarlar'da, kaynak sayfasındaki Kategorileri düzenle bölümünden yeniden gösterebilirsin.",
    "Ausgeblendete Kategorien kannst du in den Optionen auf der Seite der Quelle unter „Kategorien bearbeiten“ "
    "wieder einblenden.")
// A portal's lists of movies and series.
OXLEN_TEXT(stbMoviesLoadFailed, "Movies could not be loaded", "Filmler alınamadı", "Filme konnten nicht geladen werden")
OXLEN_TEXT(stbSeriesLoadFailed, "Series could not be loaded", "Diziler alınamadı",
           "Serien konnten nicht geladen werden")
OXLEN_TEXT(stbListLoadFailedBody, "The list could not be loaded from the server. You can try again.",
           "Liste sunucudan alınamadı. Yeniden deneyebilirsin.",
           "Die Liste konnte nicht vom Server geladen werden. Du kannst es erneut versuchen.")
OXLEN_FORMAT(stbCategoryLoading, "Loading {0}…", "{0} yükleniyor…", "{0} wird geladen…")
OXLEN_TEXT(stbLoadMoreFailed, "Couldn't load more.", "Devamı alınamadı.",
           "Weitere Einträge konnten nicht geladen werden.")
// The filter sheet.
OXLEN_TEXT(filterReset, "Reset", "Sıfırla", "Zurücksetzen")
OXLEN_TEXT(filterWatchStatus, "Watch status", "İzlenme durumu", "Wiedergabestatus")
OXLEN_TEXT(filterWatched, "Watched", "İzlenenler", "Angesehen")
OXLEN_TEXT(filterUnwatched, "Unwatched", "İzlenmeyenler", "Nicht angesehen")
OXLEN_TEXT(filterDownloadedOnly, "Downloaded only", "Yalnız indirilenler", "Nur heruntergeladene")
OXLEN_TEXT(filterMinRating, "Minimum rating", "En düşük puan", "Mindestbewertung")
OXLEN_TEXT(filterYear, "Year", "Yıl", "Jahr")
OXLEN_TEXT(filterGenre, "Genre", "Tür", "Genre")

// --- Movie and series pages --------------------------------------------------------------------
OXLEN_FORMAT(continueAt, "Continue · {0}", "Devam et · {0}", "Weiter · {0}")
OXLEN_TEXT(downloadOffline, "Download offline", "Çevrim dışı indir", "Offline herunterladen")
OXLEN_TEXT(readMore, "Read more", "Daha fazla oku", "Mehr lesen")
OXLEN_TEXT(showLess, "Show less", "Daha az göster", "Weniger anzeigen")
// {0}: the episode code, {1}: the time.
OXLEN_FORMAT(continueEpisodeAt, "Continue · {0} · {1}", "Devam et · {0} · {1}", "Weiter · {0} · {1}")
OXLEN_FORMAT(watchEpisode, "Watch · {0}", "İzle · {0}", "Ansehen · {0}")
// {0}: the season number, {1}: the episode number.
OXLEN_FORMAT(episodeCode, "S{0} E{1}", "S{0} B{1}", "S{0} F{1}")
OXLEN_FORMAT(seasonChip, "Season {0}", "Sezon {0}", "Staffel {0}")
OXLEN_TEXT(seriesAbout, "About", "Hakkında", "Info")
OXLEN_TEXT(episodesLoadFailed, "Episodes could not be loaded", "Bölümler yüklenemedi",
           "Folgen konnten nicht geladen werden")
OXLEN_TEXT(episodesLoadFailedHint, "Check your connection and try again.", "Sunucuya bağlanıp tekrar dene.",
           "Prüfe die Verbindung und versuche es erneut.")
OXLEN_TEXT(episodesNoneHint, "The server did not return episode information for this series.",
           "Bu dizi için sunucudan bölüm bilgisi gelmedi.",
           "Der Server hat keine Folgeninformationen für diese Serie geliefert.")
// The desktop pages.
OXLEN_FORMAT(detailWatched, "{0} watched", "{0} izlendi", "{0} gesehen")
OXLEN_FORMAT(detailWatchedLeft, "{0} watched · {1} left", "{0} izlendi · {1} kaldı", "{0} gesehen · {1} übrig")
OXLEN_TEXT(detailFactCategory, "Category", "Kategori", "Kategorie")
OXLEN_TEXT(detailFactYear, "Year", "Yıl", "Jahr")
OXLEN_TEXT(detailFactDuration, "Duration", "Süre", "Dauer")
OXLEN_TEXT(detailFactSource, "Source", "Kaynak", "Quelle")
OXLEN_TEXT(detailDirector, "Director", "Yönetmen", "Regie")
OXLEN_TEXT(detailCast, "Cast", "Oyuncular", "Besetzung")
OXLEN_TEXT(detailReleaseDate, "Release date", "Çıkış tarihi", "Erscheinungsdatum")
OXLEN_TEXT(detailSameCategory, "From the same category", "Aynı kategoriden", "Aus derselben Kategorie")
OXLEN_TEXT(detailLoading, "Loading details", "Açıklama yükleniyor", "Details werden geladen")
OXLEN_TEXT(detailMore, "more", "devamı", "mehr")
OXLEN_FORMAT(seriesResumeEpisode, "Resume S{0} · E{1}", "S{0} · B{1} devam et", "S{0} · F{1} fortsetzen")
OXLEN_FORMAT(seriesPlayEpisode, "Play S{0} · E{1}", "S{0} · B{1} oynat", "S{0} · F{1} abspielen")
// {0}: the episodes of the season, {1}: how many of them are watched.
OXLEN_FORMAT(seriesSeasonProgress, "{0} episodes · {1} watched", "{0} bölüm · {1} izlendi", "{0} Folgen · {1} gesehen")
// The season chips of the desktop series page (Turkish differs from seasonChip).
OXLEN_FORMAT(seriesSeasonChip, "Season {0}", "{0}. Sezon", "Staffel {0}")
OXLEN_FORMAT(minutesLeft, "{0} min left", "{0} dk kaldı", "Noch {0} Min.")
OXLEN_FORMAT(hoursMinutesLeft, "{0} h {1} min left", "{0} sa {1} dk kaldı", "Noch {0} Std. {1} Min.")
OXLEN_TEXT(episodeWatched, "Watched", "İzlendi", "Gesehen")
OXLEN_TEXT(episodeWhereYouLeftOff, "Where you left off", "Kaldığın yer", "Hier warst du")
OXLEN_TEXT(episodeDownload, "Download episode", "Bölümü indir", "Folge herunterladen")

// --- Home --------------------------------------------------------------------------------------
OXLEN_TEXT(homeContinueWatching, "Continue watching", "İzlemeye devam et", "Weiterschauen")
OXLEN_TEXT(homeContinueSubtitle, "Pick up where you left off", "Kaldığın yerden devam et",
           "Mach dort weiter, wo du aufgehört hast")
OXLEN_TEXT(homePicks, "Picked from your library", "Kütüphanenden seçildi", "Aus deiner Bibliothek ausgewählt")
OXLEN_TEXT(homeSeeAll, "See all →", "Tümünü gör →", "Alle ansehen →")
OXLEN_TEXT(homeGoToLive, "Go to Live TV →", "Canlı TV'ye git →", "Zu Live-TV →")
OXLEN_TEXT(homeAllSeries, "All series →", "Tüm diziler →", "Alle Serien →")
OXLEN_TEXT(homeRecentChannels, "Recently watched channels", "Son izlenen kanallar", "Zuletzt gesehene Sender")
OXLEN_TEXT(homeBrowseSeries, "Browse series", "Dizilere göz at", "Serien entdecken")
OXLEN_TEXT(homeDiscoverTonight, "DISCOVER TONIGHT", "BU AKŞAM KEŞFET", "HEUTE ABEND ENTDECKEN")
OXLEN_FORMAT(continueResumeAt, "Resume at {0}", "Kaldığın yer: {0}", "Weiter bei {0}")
OXLEN_TEXT(continueRemoved, "Removed from Continue Watching.", "Devam listesinden kaldırıldı.",
           "Aus „Weiterschauen“ entfernt.")

// --- Subtitles: tracks and online subtitles ----------------------------------------------------
// Track languages named in the interface language.
OXLEN_TEXT(trackLanguageTurkish, "Turkish", "Türkçe", "Türkisch")
OXLEN_TEXT(trackLanguageGerman, "German", "Almanca", "Deutsch")
OXLEN_TEXT(trackLanguageEnglish, "English", "İngilizce", "Englisch")
OXLEN_TEXT(trackLanguageArabic, "Arabic", "Arapça", "Arabisch")
OXLEN_FORMAT(audioTrackNumbered, "Audio {0}", "Ses {0}", "Tonspur {0}")
// {0}: the signed delay ("+1.5", "-0.5", "0").
OXLEN_FORMAT(subtitleDelayValue, "{0} s", "{0} sn", "{0} s")
OXLEN_TEXT(onlineSubtitlesTitle, "Online subtitles", "Çevrimiçi altyazılar", "Online-Untertitel")
OXLEN_TEXT(onlineSubtitlesSearching, "Searching…", "Aranıyor…", "Wird gesucht…")
OXLEN_TEXT(onlineSubtitlesRateLimited, "Too many requests, try again in a moment",
           "Çok fazla istek yapıldı, biraz sonra tekrar dene", "Zu viele Anfragen, versuche es gleich noch einmal")
OXLEN_TEXT(onlineSubtitlesNone, "No subtitles found for this title", "Bu içerik için altyazı bulunamadı",
           "Für diesen Titel wurden keine Untertitel gefunden")
OXLEN_TEXT(onlineSubtitlesOtherResults, "Other results", "Diğer sonuçlar", "Weitere Ergebnisse")
OXLEN_TEXT(onlineSubtitlesDownloading, "Downloading…", "İndiriliyor…", "Wird heruntergeladen…")
OXLEN_TEXT(openSubtitlesSignInTitle, "OpenSubtitles sign-in", "OpenSubtitles girişi", "OpenSubtitles-Anmeldung")
OXLEN_TEXT(openSubtitlesSignIn, "Sign in", "Giriş yap", "Anmelden")
OXLEN_TEXT(openSubtitlesWrongCredentials, "Wrong username or password", "Kullanıcı adı ya da şifre yanlış",
           "Benutzername oder Passwort falsch")
OXLEN_TEXT(openSubtitlesQuotaTitle, "Today's free downloads are used up", "Bugünkü ücretsiz indirme hakkın doldu",
           "Die kostenlosen Downloads für heute sind aufgebraucht")
OXLEN_TEXT(openSubtitlesQuotaBody,
           "Sign in with your OpenSubtitles account to keep downloading. If you don't have one, you can create one for "
           "free.",
           "İndirmeye devam etmek için OpenSubtitles hesabınla giriş yap. Hesabın yoksa ücretsiz oluşturabilirsin.",
           "Melde dich mit deinem OpenSubtitles-Konto an, um weiter herunterzuladen. Wenn du keins hast, kannst du "
           "kostenlos eins anlegen.")
OXLEN_FORMAT(openSubtitlesSignUpAt, "To sign up, open: {0}", "Kaydolmak için şu adresi aç: {0}",
             "Zum Registrieren öffne: {0}")
OXLEN_TEXT(openSubtitlesNoAccount, "I don't have an account", "Hesabım yok", "Ich habe kein Konto")
OXLEN_TEXT(openSubtitlesHaveAccount, "I have an account", "Hesabım var", "Ich habe ein Konto")
OXLEN_TEXT(openSubtitlesAccountLimit, "You've used up today's downloads", "Bugünkü indirme hakkını kullandın",
           "Du hast die heutigen Downloads aufgebraucht")
// {0}: the local time the quota resets (08:30).
OXLEN_FORMAT(openSubtitlesAccountLimitResetsAt, "You've used up today's downloads (resets at {0})",
             "Bugünkü indirme hakkını kullandın (yenilenme {0})",
             "Du hast die heutigen Downloads aufgebraucht (wieder ab {0})")
// {0}: the name of the service's web site.
OXLEN_FORMAT(openSubtitlesAttribution, "Subtitles provided by {0}", "Altyazılar {0} tarafından sağlanıyor",
             "Untertitel bereitgestellt von {0}")
OXLEN_TEXT(openSubtitlesAccount, "OpenSubtitles account", "OpenSubtitles hesabı", "OpenSubtitles-Konto")
OXLEN_TEXT(openSubtitlesNotSignedIn, "Not signed in", "Giriş yapılmadı", "Nicht angemeldet")
OXLEN_TEXT(openSubtitlesSignOutQuestion, "Sign out of your OpenSubtitles account?",
           "OpenSubtitles hesabından çıkış yapılsın mı?", "Von deinem OpenSubtitles-Konto abmelden?")
OXLEN_TEXT(openSubtitlesSignOut, "Sign out", "Çıkış yap", "Abmelden")

// --- Downloads ---------------------------------------------------------------------------------
OXLEN_TEXT(downloadAction, "Download", "İndir", "Herunterladen")
OXLEN_TEXT(downloadResume, "Resume download", "İndirmeyi sürdür", "Download fortsetzen")
OXLEN_TEXT(downloadStateWaitingForWifi, "Waiting for Wi-Fi", "Wi-Fi bekleniyor", "Wartet auf WLAN")
OXLEN_TEXT(downloadStateQueued, "Queued", "Sırada", "In der Warteschlange")
OXLEN_TEXT(downloadStatePaused, "Paused", "Duraklatıldı", "Pausiert")
OXLEN_TEXT(downloadStateDownloading, "Downloading", "İndiriliyor", "Wird heruntergeladen")
OXLEN_TEXT(downloadWaitingForWifiToast, "Waiting for Wi-Fi; it will continue once you're on Wi-Fi.",
           "Wi-Fi bekleniyor; Wi-Fi'ye bağlandığında devam edecek.",
           "Wartet auf WLAN; es geht weiter, sobald du im WLAN bist.")
OXLEN_TEXT(downloadQueuedToast, "Queued; it will start when its turn comes.", "Sırada; sırası gelince başlayacak.",
           "In der Warteschlange; es startet, sobald es an der Reihe ist.")
OXLEN_TEXT(downloadResumedToast, "Download resumed.", "İndirme sürdürüldü.", "Download fortgesetzt.")
OXLEN_TEXT(downloadStartedToast, "Download started.", "İndirme başladı.", "Download gestartet.")
OXLEN_TEXT(downloadCompleteToast, "Download complete.", "İndirme tamamlandı.", "Download abgeschlossen.")
// {0}: the readable sentence of the failure.
OXLEN_FORMAT(downloadFailedToast, "Download failed: {0}", "İndirme başarısız: {0}", "Download fehlgeschlagen: {0}")
OXLEN_TEXT(downloadsDeleteAll, "Delete all downloads", "Tüm indirmeleri sil", "Alle Downloads löschen")
OXLEN_TEXT(downloadsDeleteAllMessage,
           "All completed downloaded files will be deleted from this device. This cannot be undone.",
           "Tamamlanan tüm indirilmiş dosyalar bu cihazdan silinecek. Bu işlem geri alınamaz.",
           "Alle fertig heruntergeladenen Dateien werden von diesem Gerät gelöscht. Das lässt sich nicht rückgängig "
           "machen.")
OXLEN_TEXT(downloadsDeleteFailed, "Downloads could not be deleted. Please try again.",
           "İndirmeler silinemedi. Lütfen tekrar dene.",
           "Die Downloads konnten nicht gelöscht werden. Bitte versuche es erneut.")
// {0}: the downloads deleted, {1}: all of them.
OXLEN_FORMAT(downloadsDeletedPartly, "Deleted {0} of {1} downloads. The rest could not be deleted.",
             "{1} indirmeden {0} tanesi silindi. Geri kalanı silinemedi.",
             "{0} von {1} Downloads gelöscht. Der Rest konnte nicht gelöscht werden.")
OXLEN_TEXT(downloadsDeleted, "Downloads deleted.", "İndirmeler silindi.", "Downloads gelöscht.")
OXLEN_TEXT(downloadsResumeAll, "Resume all", "Tümünü sürdür", "Alle fortsetzen")
OXLEN_TEXT(downloadsGroupPaused, "Paused / waiting to resume", "Duraklatıldı / sürdürülmeyi bekliyor",
           "Pausiert / wartet auf Fortsetzung")
OXLEN_TEXT(downloadsGroupOnDevice, "On this device", "Bu cihazda", "Auf diesem Gerät")
OXLEN_TEXT(downloadDelete, "Delete download", "İndirmeyi sil", "Download löschen")
OXLEN_TEXT(downloadDeleteQuestion, "Delete this downloaded file from this device?",
           "İndirilen bu dosya bu cihazdan silinsin mi?", "Diese heruntergeladene Datei von diesem Gerät löschen?")
OXLEN_TEXT(downloadDeleteFailed, "The download could not be deleted. Please try again.",
           "İndirme silinemedi. Lütfen tekrar dene.",
           "Der Download konnte nicht gelöscht werden. Bitte versuche es erneut.")
OXLEN_TEXT(downloadsBrowseMovies, "Browse movies", "Filmlere göz at", "Filme entdecken")
OXLEN_TEXT(downloadsEmptyTitle, "No downloads yet", "Henüz indirme yok", "Noch keine Downloads")
OXLEN_TEXT(downloadsEmptyBody, "Download movies or episodes from their details to watch them offline.",
           "Çevrim dışı izlemek için filmleri ya da bölümleri ayrıntı sayfalarından indir.",
           "Lade Filme oder Folgen auf ihrer Detailseite herunter, um sie offline anzusehen.")
// {0}: the size, or "—" while it is not known.
OXLEN_FORMAT(downloadsStorageUsed, "Storage used: {0}", "Kullanılan alan: {0}", "Belegter Speicher: {0}")
OXLEN_TEXT(downloadsSaveFailedNotice,
           "The download list could not be saved on this device. Some downloads may be missing after the app "
           "restarts.",
           "İndirme listesi bu cihaza kaydedilemedi. Uygulama yeniden başladığında bazı indirmeler eksik olabilir.",
           "Die Downloadliste konnte auf diesem Gerät nicht gespeichert werden. Nach einem Neustart der App fehlen "
           "eventuell einige Downloads.")
// {0}: the size moved per second.
OXLEN_FORMAT(downloadSpeed, "{0}/s", "{0}/sn", "{0}/s")

// --- Settings ----------------------------------------------------------------------------------
OXLEN_TEXT(settingsSectionSource, "Source and account", "Kaynak ve hesap", "Quelle und Konto")
OXLEN_TEXT(settingsSectionPlayback, "Playback", "Oynatma", "Wiedergabe")
OXLEN_TEXT(settingsSectionDownloads, "Downloads", "İndirmeler", "Downloads")
OXLEN_TEXT(settingsSectionData, "Data and storage", "Veri ve depolama", "Daten und Speicher")
OXLEN_TEXT(settingsSectionAbout, "About", "Hakkında", "Über")
OXLEN_TEXT(settingsManageSource, "Manage source", "Kaynağı yönet", "Quelle verwalten")
OXLEN_TEXT(settingsProviderAccount, "Provider account", "Sağlayıcı hesabı", "Anbieterkonto")
OXLEN_TEXT(settingsUnencrypted, "Unencrypted connection", "Şifrelenmemiş bağlantı", "Unverschlüsselte Verbindung")
OXLEN_TEXT(settingsUnencryptedSubtitle,
           "This source uses HTTP. The connection is not encrypted; use an HTTPS address if your provider supports it.",
           "Bu kaynak HTTP kullanıyor. Bağlantı şifrelenmiyor; sağlayıcın destekliyorsa bir HTTPS adresi kullan.",
           "Diese Quelle nutzt HTTP. Die Verbindung ist nicht verschlüsselt; nutze eine HTTPS-Adresse, wenn dein "
           "Anbieter sie unterstützt.")
// {0}: the relative time of the last update.
OXLEN_FORMAT(settingsLastUpdateValue, "Last update: {0}", "Son güncelleme: {0}", "Letzte Aktualisierung: {0}")
OXLEN_TEXT(settingsAutoUpdate, "Automatic update", "Otomatik güncelleme", "Automatische Aktualisierung")
OXLEN_TEXT(settingsAutoUpdateSubtitle, "Updates the playlist when the app opens or resumes if the interval has passed",
           "Süre dolduysa listeyi uygulama açıldığında ya da yeniden etkinleştiğinde günceller",
           "Aktualisiert die Playlist beim Öffnen oder Fortsetzen der App, wenn der Zeitraum abgelaufen ist")
OXLEN_TEXT(settingsAutoUpdateDisabled, "Disabled", "Kapalı", "Aus")
OXLEN_FORMAT(settingsAutoUpdateHours, "{0} h", "{0} sa", "{0} Std.")
OXLEN_TEXT(settingsAddSource, "Add new source", "Yeni kaynak ekle", "Neue Quelle hinzufügen")
OXLEN_TEXT(settingsAddSourceLimit, "Up to 5 sources", "En fazla 5 kaynak", "Höchstens 5 Quellen")
OXLEN_TEXT(settingsSubUnlimited, "Unlimited", "Sınırsız", "Unbegrenzt")
OXLEN_PLURAL(settingsSubDaysLeft, "1 day left", "{n} days left", "1 gün kaldı", "{n} gün kaldı", "Noch 1 Tag",
             "Noch {n} Tage")
// {0}: the active connections, {1}: the maximum.
OXLEN_FORMAT(settingsConnectionsShort, "{0}/{1} connections", "{0}/{1} bağlantı", "{0}/{1} Verbindungen")
OXLEN_TEXT(settingsTrialAccount, "Trial account", "Deneme hesabı", "Testkonto")
OXLEN_TEXT(settingsResumePlayback, "Resume playback", "Oynatmayı sürdür", "Wiedergabe fortsetzen")
OXLEN_TEXT(settingsResumeAsk, "Ask", "Sor", "Fragen")
OXLEN_TEXT(settingsResumeAlways, "Always", "Her zaman", "Immer")
OXLEN_TEXT(settingsResumeNever, "Never", "Asla", "Nie")
OXLEN_TEXT(settingsAutoNextEpisode, "Auto-play next episode", "Sonraki bölümü otomatik oynat",
           "Nächste Folge automatisch abspielen")
OXLEN_TEXT(settingsAutoNextEpisodeSubtitle, "Plays the next episode when one finishes",
           "Bir bölüm bitince sonrakini oynatır", "Spielt die nächste Folge ab, wenn eine endet")
// The languages by their own names (the same in every language); languageDisplayName picks one.
OXLEN_TEXT(languageNameTr, "Türkçe", "Türkçe", "Türkçe")
OXLEN_TEXT(languageNameEn, "English", "English", "English")
OXLEN_TEXT(languageNameDe, "Deutsch", "Deutsch", "Deutsch")
OXLEN_TEXT(languageRegionTr, "Türkiye", "Türkiye", "Türkiye")
OXLEN_TEXT(languageRegionEn, "United Kingdom", "United Kingdom", "United Kingdom")
OXLEN_TEXT(languageRegionDe, "Deutschland", "Deutschland", "Deutschland")
OXLEN_TEXT(settingsDownloadedContent, "Downloaded content", "İndirilen içerik", "Heruntergeladene Inhalte")
// The count is the downloaded files, {0} their size.
OXLEN_PLURAL(settingsStorageSummary, "1 file, {0}", "{n} files, {0}", "{n} dosya, {0}", "{n} dosya, {0}",
             "1 Datei, {0}", "{n} Dateien, {0}")
// The same with {1} downloads not yet completed.
OXLEN_PLURAL(settingsStorageSummaryActive, "1 file, {0} · {1} active", "{n} files, {0} · {1} active",
             "{n} dosya, {0} · {1} etkin", "{n} dosya, {0} · {1} etkin", "1 Datei, {0} · {1} aktiv",
             "{n} Dateien, {0} · {1} aktiv")
OXLEN_TEXT(settingsWifiOnly, "Download on Wi-Fi only", "Yalnızca Wi-Fi ile indir", "Nur über WLAN herunterladen")
OXLEN_TEXT(settingsWifiOnlySubtitle, "Mobile data won't be used", "Mobil veri kullanılmaz",
           "Mobile Daten werden nicht genutzt")
OXLEN_TEXT(settingsDeleteAllDownloadsSubtitle,
           "Removes completed downloads from this device. Active downloads are not affected.",
           "Tamamlanan indirmeleri bu cihazdan kaldırır. Süren indirmeler etkilenmez.",
           "Entfernt fertige Downloads von diesem Gerät. Laufende Downloads sind nicht betroffen.")
OXLEN_TEXT(settingsImageCache, "Image cache", "Görsel önbelleği", "Bildercache")
OXLEN_TEXT(settingsCacheCleared, "Cache cleared", "Önbellek temizlendi", "Cache geleert")
OXLEN_TEXT(settingsClearWatchData, "Clear watch data", "İzleme verilerini temizle", "Wiedergabedaten löschen")
OXLEN_TEXT(settingsClearWatchDataSubtitle, "History, resume positions and watched marks",
           "Geçmiş, kaldığın yerler ve izlendi işaretleri", "Verlauf, Fortsetzungspositionen und Gesehen-Markierungen")
OXLEN_TEXT(settingsWatchHistory, "Watch history", "İzleme geçmişi", "Wiedergabeverlauf")
OXLEN_TEXT(settingsResumePositions, "Resume positions", "Kaldığın yerler", "Fortsetzungspositionen")
OXLEN_TEXT(settingsWatchedMarks, "Watched marks", "İzlendi işaretleri", "Gesehen-Markierungen")
OXLEN_TEXT(settingsClearSelected, "Clear selected", "Seçilenleri temizle", "Auswahl löschen")
OXLEN_TEXT(settingsDataCleared, "Data cleared.", "Veriler temizlendi.", "Daten gelöscht.")
OXLEN_TEXT(settingsSupport, "Support / Contact us", "Destek / Bize ulaş", "Support / Kontakt")
OXLEN_TEXT(settingsCrashReports, "Send crash reports", "Çökme raporları gönder", "Absturzberichte senden")
OXLEN_TEXT(settingsCrashReportsSubtitle, "Anonymous error reports help us fix bugs",
           "Anonim hata raporları hataları düzeltmemize yardımcı olur",
           "Anonyme Fehlerberichte helfen uns, Fehler zu beheben")
// {0}: the version, {1}: the build number.
OXLEN_FORMAT(settingsVersion, "Version {0} (Build {1})", "Sürüm {0} (Derleme {1})", "Version {0} (Build {1})")
// The connection test of a source.
OXLEN_TEXT(settingsTestConnection, "Test connection", "Bağlantıyı test et", "Verbindung testen")
OXLEN_TEXT(settingsTestConnectionRunning, "Testing…", "Test ediliyor…", "Wird getestet…")
OXLEN_TEXT(settingsTestConnectionHint, "Checks whether the source can be reached.",
           "Kaynağa ulaşılıp ulaşılamadığını kontrol eder.", "Prüft, ob die Quelle erreichbar ist.")
OXLEN_TEXT(settingsTestConnectionOk, "Connection successful.", "Bağlantı başarılı.", "Verbindung erfolgreich.")
OXLEN_TEXT(settingsTestConnectionFailed, "Could not reach the server or verify your details.",
           "Sunucuya ulaşılamadı ya da bilgilerin doğrulanamadı.",
           "Der Server ist nicht erreichbar oder deine Daten konnten nicht bestätigt werden.")
OXLEN_TEXT(settingsTestConnectionUnsupported, "Connection test is not available for this source type.",
           "Bu kaynak türü için bağlantı testi yapılamıyor.", "Für diesen Quellentyp gibt es keinen Verbindungstest.")
// The page of one saved source.
OXLEN_TEXT(sourceSwitchTo, "Switch to this source", "Bu kaynağa geç", "Zu dieser Quelle wechseln")
OXLEN_TEXT(sourceEditDetails, "Edit details", "Bilgileri düzenle", "Daten bearbeiten")
OXLEN_TEXT(sourceEditCategoriesSubtitle, "Hide and reorder categories", "Kategorileri gizle ve sırala",
           "Kategorien ausblenden und neu ordnen")
OXLEN_TEXT(sourceRemove, "Remove source", "Kaynağı kaldır", "Quelle entfernen")
OXLEN_TEXT(sourceRemoveSubtitle, "Deletes the source and its data on this device",
           "Kaynağı ve bu cihazdaki verilerini siler", "Löscht die Quelle und ihre Daten auf diesem Gerät")
OXLEN_TEXT(sourceNameLabel, "Source name", "Kaynak adı", "Name der Quelle")
OXLEN_TEXT(sourceNameEmpty, "The name can’t be empty.", "Ad boş olamaz.", "Der Name darf nicht leer sein.")
// The question before removing the only saved source, and before removing one of several.
OXLEN_TEXT(sourceRemoveMessageOnly,
           "Your source details, downloads, My list and watch history will be deleted from this device. This cannot "
           "be undone.",
           "Kaynak bilgilerin, indirmelerin, Listem ve izleme geçmişin bu cihazdan silinecek. Bu işlem geri alınamaz.",
           "Deine Quellendaten, Downloads, Meine Liste und dein Wiedergabeverlauf werden von diesem Gerät gelöscht. "
           "Das lässt sich nicht rückgängig machen.")
OXLEN_TEXT(sourceRemoveMessageOthers,
           "This source’s details, downloads, My list and watch history will be deleted from this device. Your other "
           "sources stay. This cannot be undone.",
           "Bu kaynağın bilgileri, indirmeleri, Listem ve izleme geçmişi bu cihazdan silinecek. Diğer kaynakların "
           "kalır. Bu işlem geri alınamaz.",
           "Die Daten, Downloads, Meine Liste und der Wiedergabeverlauf dieser Quelle werden von diesem Gerät "
           "gelöscht. Deine anderen Quellen bleiben. Das lässt sich nicht rückgängig machen.")
// The category editor.
OXLEN_TEXT(categoryEditorEmpty, "No categories in this section", "Bu bölümde kategori yok",
           "In diesem Bereich gibt es keine Kategorien")
OXLEN_TEXT(categoryHidden, "Hidden", "Gizli", "Ausgeblendet")
OXLEN_TEXT(categoryShow, "Show", "Göster", "Einblenden")
OXLEN_TEXT(categoryHide, "Hide", "Gizle", "Ausblenden")
OXLEN_TEXT(categoryDragToReorder, "Drag to reorder", "Sıralamak için sürükle", "Zum Sortieren ziehen")
OXLEN_TEXT(categoryMoveUp, "Move up", "Yukarı taşı", "Nach oben")
OXLEN_TEXT(categoryMoveDown, "Move down", "Aşağı taşı", "Nach unten")
OXLEN_TEXT(categoryHideNonMatching, "Hide non-matching", "Eşleşmeyenleri gizle", "Nicht passende ausblenden")
OXLEN_TEXT(categoryHideMatching, "Hide matching", "Eşleşenleri gizle", "Passende ausblenden")
OXLEN_TEXT(categoryShowMatching, "Show matching", "Eşleşenleri göster", "Passende einblenden")
OXLEN_TEXT(categoryShowAll, "Show all", "Tümünü göster", "Alle einblenden")
OXLEN_TEXT(categorySaveFailed, "Could not save. Try again.", "Kaydedilemedi. Tekrar dene.",
           "Speichern fehlgeschlagen. Versuche es erneut.")
OXLEN_PLURAL(categoryBulkHidden, "1 category hidden", "{n} categories hidden", "{n} kategori gizlendi",
             "{n} kategori gizlendi", "1 Kategorie ausgeblendet", "{n} Kategorien ausgeblendet")
OXLEN_PLURAL(categoryBulkShown, "1 category shown", "{n} categories shown", "{n} kategori gösterildi",
             "{n} kategori gösterildi", "1 Kategorie eingeblendet", "{n} Kategorien eingeblendet")
OXLEN_TEXT(categoryResetMessage, "Categories in this section go back to alphabetical order and all become visible.",
           "Bu bölümdeki kategoriler alfabetik sıraya döner ve hepsi görünür olur.",
           "Die Kategorien in diesem Bereich kehren zur alphabetischen Reihenfolge zurück und werden alle "
           "eingeblendet.")
// The support mail.
OXLEN_TEXT(supportMailSubject, "Oxlen support", "Oxlen destek", "Oxlen Support")
// {0}: the support address.
OXLEN_FORMAT(supportMailFailed, "Couldn't open your email app. You can write to {0}.",
             "E-posta uygulaman açılamadı. {0} adresine yazabilirsin.",
             "Deine E-Mail-App konnte nicht geöffnet werden. Du kannst an {0} schreiben.")

// --- Welcome screen and source form ----------------------------------------------------------
OXLEN_TEXT(welcomeTagline, "Add your own IPTV sources and start watching",
           "Kendi IPTV kaynaklarını ekle ve izlemeye başla", "Füge deine eigenen IPTV-Quellen hinzu und leg los")
OXLEN_TEXT(welcomeGetStarted, "Get started", "Başla", "Los geht's")
OXLEN_TEXT(welcomeTryDemo, "Try the demo", "Demoyu dene", "Demo ausprobieren")
OXLEN_TEXT(
    welcomeNotice,
    "OXLEN IPTV PLAYER does not provide content. Use Xtream Codes, M3U or STB sources you are legally entitled "
    "to access.",
    "OXLEN IPTV PLAYER içerik sağlamaz. Yasal olarak erişim hakkın olan Xtream Codes, M3U ya da STB kaynaklarını "
    "kullan.",
    "OXLEN IPTV PLAYER stellt keine Inhalte bereit. Nutze Xtream-Codes-, M3U- oder STB-Quellen, auf die du "
    "rechtmäßig zugreifen darfst.")
// The name of the demo source (the same in every language).
OXLEN_TEXT(welcomeDemoName, "Oxlen Demo", "Oxlen Demo", "Oxlen Demo")
OXLEN_TEXT(formIntro, "Enter the details from your provider", "Sağlayıcından aldığın bilgileri gir",
           "Gib die Daten deines Anbieters ein")
// The segments of the type selector (the same in every language; the third is sourceTypeStb).
OXLEN_TEXT(formTypeXtream, "Xtream Codes", "Xtream Codes", "Xtream Codes")
OXLEN_TEXT(formTypeM3u, "M3U", "M3U", "M3U")
OXLEN_TEXT(formSourceName, "Source name (optional)", "Kaynak adı (isteğe bağlı)", "Name der Quelle (optional)")
OXLEN_TEXT(formServerAddress, "Server address", "Sunucu adresi", "Serveradresse")
OXLEN_TEXT(formServerAddressHint, "http://server.example:8080", "http://sunucu.example:8080",
           "http://server.example:8080")
OXLEN_TEXT(formUsername, "Username", "Kullanıcı adı", "Benutzername")
OXLEN_TEXT(formPassword, "Password", "Şifre", "Passwort")
OXLEN_TEXT(formPasswordKeepHint, "Leave blank to keep existing password", "Mevcut şifreyi korumak için boş bırak",
           "Leer lassen, um das bisherige Passwort zu behalten")
OXLEN_TEXT(formPasswordShow, "Show password", "Şifreyi göster", "Passwort anzeigen")
OXLEN_TEXT(formPasswordHide, "Hide password", "Şifreyi gizle", "Passwort verbergen")
OXLEN_TEXT(formPlaylistUrl, "Playlist URL", "Playlist adresi", "Playlist-URL")
OXLEN_TEXT(formPlaylistUrlHint, "https://example.com/list.m3u", "https://example.com/liste.m3u",
           "https://example.com/liste.m3u")
OXLEN_TEXT(formPortalAddress, "Portal address", "Portal adresi", "Portaladresse")
OXLEN_TEXT(formPortalAddressHint, "http://portal.example:8080/c/", "http://portal.example:8080/c/",
           "http://portal.example:8080/c/")
OXLEN_TEXT(formMacAddress, "MAC address", "MAC adresi", "MAC-Adresse")
OXLEN_TEXT(formMacAddressHint, "00:1A:79:12:34:56", "00:1A:79:12:34:56", "00:1A:79:12:34:56")
OXLEN_TEXT(formMacKeepHint, "Leave blank to keep the saved MAC address", "Kayıtlı MAC adresini korumak için boş bırak",
           "Leer lassen, um die gespeicherte MAC-Adresse zu behalten")
OXLEN_TEXT(formChooseFile, "Choose a file from device", "Cihazdan dosya seç", "Datei vom Gerät auswählen")
OXLEN_TEXT(formTechnicalDetails, "Technical details", "Teknik ayrıntılar", "Technische Details")
// {0}: the label of the field.
OXLEN_FORMAT(formFieldRequired, "{0} is required", "{0} gerekli", "{0} ist erforderlich")
OXLEN_TEXT(formInvalidMac, "Enter a valid MAC address (e.g. 00:1A:79:12:34:56).",
           "Geçerli bir MAC adresi gir (ör. 00:1A:79:12:34:56).",
           "Gib eine gültige MAC-Adresse ein (z. B. 00:1A:79:12:34:56).")
// The question when an equal source is already saved.
OXLEN_TEXT(duplicateTitle, "This source is already added", "Bu kaynak zaten ekli",
           "Diese Quelle ist bereits hinzugefügt")
OXLEN_TEXT(duplicatePasswordDiffers,
           "The password you entered differs from the saved one; the saved password was not changed.",
           "Girdiğin şifre kayıtlı olandan farklı; kayıtlı şifre değiştirilmedi.",
           "Das eingegebene Passwort weicht vom gespeicherten ab; das gespeicherte Passwort wurde nicht geändert.")
OXLEN_TEXT(duplicateAddAnyway, "Add as a new source", "Yeni kaynak olarak ekle", "Als neue Quelle hinzufügen")
OXLEN_TEXT(duplicateSwitch, "Switch to it", "Ona geç", "Zu ihr wechseln")

// --- Source form: stages of an add and warnings after it ------------------------------------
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
// The stages of an add (sourceAddStage picks one by its key).
OXLEN_TEXT(progressLoadingApi, "Getting your list from the server", "Listen sunucudan alınıyor",
           "Deine Liste wird vom Server geholt")
OXLEN_TEXT(progressDownloading, "Downloading your list", "Listen indiriliyor", "Deine Liste wird heruntergeladen")
OXLEN_FORMAT(progressDownloadedMegabytes, "{0} MB downloaded", "{0} MB indirildi", "{0} MB heruntergeladen")
OXLEN_TEXT(progressParsing, "Reading your list", "Listen okunuyor", "Deine Liste wird gelesen")
OXLEN_TEXT(progressEnriching, "Matching movie and series info", "Film ve dizi bilgileri eşleştiriliyor",
           "Film- und Serieninfos werden abgeglichen")
OXLEN_TEXT(progressPreparing, "Preparing posters", "Posterler hazırlanıyor", "Poster werden vorbereitet")
OXLEN_TEXT(progressCompleting, "Completing", "Tamamlanıyor", "Wird abgeschlossen")
OXLEN_TEXT(sourceAddPartialWarningRetry, " Update the source to try again.",
           " Kaynağı güncelleyerek tekrar deneyebilirsin.", " Aktualisiere die Quelle, um es erneut zu versuchen.")

// --- Help page ---------------------------------------------------------------------------------
OXLEN_TEXT(helpSectionGeneral, "General", "Genel", "Allgemein")
OXLEN_TEXT(helpSectionSources, "Sources", "Kaynaklar", "Quellen")
OXLEN_TEXT(helpSectionDownloads, "Downloads", "İndirmeler", "Downloads")
OXLEN_TEXT(helpSectionSupport, "Support", "Destek", "Support")
OXLEN_TEXT(helpSectionLegal, "Legal Notice", "Yasal Uyarı", "Rechtlicher Hinweis")
OXLEN_TEXT(helpWhatIsQuestion, "What is OXLEN IPTV PLAYER?", "OXLEN IPTV PLAYER nedir?", "Was ist OXLEN IPTV PLAYER?")
OXLEN_TEXT(helpWhatIsAnswer,
           "OXLEN IPTV PLAYER is an IPTV player: you add your own Xtream Codes API or M3U playlist sources and watch "
           "live TV, movies and series from them. The app itself provides no content.",
           "OXLEN IPTV PLAYER bir IPTV oynatıcısıdır: kendi Xtream Codes API ya da M3U playlist kaynaklarını ekler, "
           "onlardan canlı TV, film ve dizi izlersin. Uygulamanın kendisi içerik sağlamaz.",
           "OXLEN IPTV PLAYER ist ein IPTV-Player: Du fügst deine eigenen Xtream-Codes-API- oder M3U-Playlist-Quellen "
           "hinzu und siehst darüber Live-TV, Filme und Serien. Die App selbst stellt keine Inhalte bereit.")
OXLEN_TEXT(helpMissedShowQuestion, "Can I watch a show I missed?", "Kaçırdığım bir programı izleyebilir miyim?",
           "Kann ich eine verpasste Sendung ansehen?")
OXLEN_TEXT(helpMissedShowAnswer,
           "Yes, when your provider offers an archive for that channel. While watching such a channel, go back with "
           "“Rewind” in the player. Archives exist only for Xtream Codes sources, on the channels your provider "
           "enables, and for as many days as your provider keeps them.",
           "Evet, sağlayıcın o kanal için arşiv sunuyorsa. Böyle bir kanalı izlerken oynatıcıdaki “Geri al” ile geriye "
           "gidebilirsin. Arşiv yalnızca Xtream Codes kaynaklarında, sağlayıcının açtığı kanallarda ve sağlayıcının "
           "sakladığı gün sayısı kadar bulunur.",
           "Ja, wenn dein Anbieter für diesen Sender ein Archiv anbietet. Während du einen solchen Sender ansiehst, "
           "gehst du im Player mit „Zurückspulen“ zurück. Archive gibt es nur bei Xtream-Codes-Quellen, auf den "
           "Sendern, die dein Anbieter freischaltet, und für so viele Tage, wie dein Anbieter sie aufbewahrt.")
OXLEN_TEXT(helpSourceTypesQuestion, "What source types are supported?", "Hangi kaynak türleri destekleniyor?",
           "Welche Quellentypen werden unterstützt?")
OXLEN_TEXT(helpSourceTypesAnswer, "Xtream Codes API and M3U. An M3U playlist can also be opened from a local file.",
           "Xtream Codes API ve M3U. Bir M3U playlist yerel bir dosyadan da açılabilir.",
           "Xtream Codes API und M3U. Eine M3U-Playlist lässt sich auch aus einer lokalen Datei öffnen.")
OXLEN_TEXT(helpUpdateQuestion, "How do I update the playlist?", "Listeyi nasıl güncellerim?",
           "Wie aktualisiere ich die Playlist?")
OXLEN_TEXT(helpUpdateAnswer,
           "Use “Refresh source” in Settings > “Source and account”. When “Automatic update” is on in the same "
           "section, the source also updates by itself when you open the app after the chosen interval.",
           "Ayarlar > “Kaynak ve hesap” bölümündeki “Kaynağı güncelle” ile güncelleyebilirsin. Aynı bölümde "
           "“Otomatik güncelleme” açıksa kaynak, seçilen süre geçtikten sonra uygulamayı açtığında kendiliğinden de "
           "güncellenir.",
           "Nutze „Quelle aktualisieren“ unter Optionen > „Quelle und Konto“. Ist im selben Bereich „Automatische "
           "Aktualisierung“ eingeschaltet, aktualisiert sich die Quelle auch von selbst, wenn du die App nach dem "
           "gewählten Zeitraum öffnest.")
OXLEN_TEXT(helpDownloadQuestion, "Can I download content?", "İçerik indirebilir miyim?",
           "Kann ich Inhalte herunterladen?")
OXLEN_TEXT(helpDownloadAnswer,
           "Yes. Start a download from the detail page of a movie or an episode and watch it offline. Live channels "
           "cannot be downloaded.",
           "Evet. İndirmeyi bir filmin ya da bölümün ayrıntı sayfasından başlatıp çevrim dışı izleyebilirsin. Canlı "
           "kanallar indirilemez.",
           "Ja. Starte einen Download auf der Detailseite eines Films oder einer Folge und sieh ihn offline an. "
           "Live-Sender lassen sich nicht herunterladen.")
OXLEN_TEXT(helpWifiOnlyQuestion, "What is Wi-Fi only mode?", "Yalnızca Wi-Fi modu nedir?",
           "Was ist der Nur-WLAN-Modus?")
OXLEN_TEXT(helpWifiOnlyAnswer,
           "With “Download on Wi-Fi only” on in Settings > Downloads, downloads start when Wi-Fi is detected and pause "
           "when its loss is detected. Noticing a change of network can take a short moment.",
           "Ayarlar > İndirmeler'de “Yalnızca Wi-Fi ile indir” açıkken indirmeler Wi-Fi algılandığında başlar, Wi-Fi "
           "kaybı algılandığında duraklar. Ağ değişikliğinin fark edilmesi kısa bir süre alabilir.",
           "Ist „Nur über WLAN herunterladen“ unter Optionen > Downloads eingeschaltet, starten Downloads, sobald WLAN "
           "erkannt wird, und pausieren, sobald es wegfällt. Bis ein Netzwechsel bemerkt wird, kann es einen Moment "
           "dauern.")
OXLEN_TEXT(helpCloseAppQuestion, "Does the download stop when I close the app?",
           "Uygulamayı kapatınca indirme durur mu?", "Stoppt der Download, wenn ich die App schließe?")
OXLEN_TEXT(helpCloseAppAnswer,
           "Yes. A download runs as long as the app is open. When you quit, or the computer sleeps and the connection "
           "drops, the unfinished download stays paused in the Downloads list. After you quit and reopen the app, "
           "continuing it starts the download over.",
           "Evet. İndirme, uygulama açık kaldığı sürece sürer. Uygulamadan çıktığında ya da bilgisayar uyku moduna "
           "geçip bağlantı koptuğunda yarım kalan indirme İndirilenler listesinde duraklatılmış olarak kalır. "
           "Uygulamadan çıkıp yeniden açtıktan sonra sürdürürsen indirme baştan başlar.",
           "Ja. Ein Download läuft, solange die App geöffnet ist. Wenn du die App beendest oder der Computer in den "
           "Ruhezustand geht und die Verbindung abbricht, bleibt der unfertige Download pausiert in der Downloadliste. "
           "Setzt du ihn nach dem Beenden und erneuten Öffnen der App fort, beginnt der Download von vorne.")
OXLEN_TEXT(helpContactQuestion, "How do I contact you?", "Size nasıl ulaşırım?", "Wie erreiche ich euch?")
// {0}: the support address.
OXLEN_FORMAT(helpContactAnswer,
             "Write to {0}. Tell us your device model, the app version (Settings > About) and what you were doing when "
             "the problem happened. Never send your username, password or playlist address; we never ask for them.",
             "{0} adresine yaz. Cihaz modelini, uygulama sürümünü (Ayarlar > Hakkında) ve sorun olduğunda ne "
             "yaptığını belirt. Kullanıcı adını, şifreni ya da playlist adresini asla gönderme; bunları hiçbir zaman "
             "istemeyiz.",
             "Schreib an {0}. Nenne dein Gerätemodell, die App-Version (Optionen > Über) und was du gerade getan hast, "
             "als das Problem auftrat. Schick niemals Benutzernamen, Passwort oder Playlist-Adresse; danach fragen wir "
             "nie.")
OXLEN_TEXT(helpLegalNotice,
           "OXLEN IPTV PLAYER provides no content, playlists or IPTV services. To use it, you add Xtream Codes, M3U or "
           "STB sources that you have legal access to. You are responsible for the sources you add and the content "
           "you watch.",
           "OXLEN IPTV PLAYER içerik, playlist ya da IPTV hizmeti sağlamaz. Uygulamayı kullanmak için yasal erişim "
           "hakkın olan Xtream Codes, M3U ya da STB kaynaklarını eklersin. Eklediğin kaynaklardan ve izlediğin "
           "içerikten sen sorumlusun.",
           "OXLEN IPTV PLAYER stellt keine Inhalte, Playlists oder IPTV-Dienste bereit. Um die App zu nutzen, fügst "
           "du Xtream-Codes-, M3U- oder STB-Quellen hinzu, auf die du rechtmäßig zugreifen darfst. Für die "
           "hinzugefügten Quellen und die angesehenen Inhalte bist du selbst verantwortlich.")

// --- Privacy policy and terms of use: section titles and date line ----------------------------
// {0}: the date of the document in the language's long form.
OXLEN_FORMAT(legalLastUpdated, "Last updated: {0}", "Son güncelleme: {0}", "Zuletzt aktualisiert: {0}")
OXLEN_TEXT(privacySummary, "Summary", "Özet", "Zusammenfassung")
OXLEN_TEXT(privacyStoredOnDevice, "Information stored on your device", "Cihazında saklanan bilgiler",
           "Auf deinem Gerät gespeicherte Daten")
OXLEN_TEXT(privacyConnections, "Internet connections", "İnternet bağlantıları", "Internetverbindungen")
OXLEN_TEXT(privacyOnlineSubtitles, "Online subtitles (OpenSubtitles)", "Çevrimiçi altyazılar (OpenSubtitles)",
           "Online-Untertitel (OpenSubtitles)")
OXLEN_TEXT(privacySharing, "Sharing", "Paylaşım", "Weitergabe")
OXLEN_TEXT(privacyDeletingData, "Deleting your data", "Verilerini silme", "Löschen deiner Daten")
OXLEN_TEXT(privacyChildren, "Children", "Çocuklar", "Kinder")
OXLEN_TEXT(privacyChanges, "Changes", "Değişiklikler", "Änderungen")
OXLEN_TEXT(privacyContact, "Contact", "İletişim", "Kontakt")
OXLEN_TEXT(termsService, "The service", "Hizmet", "Der Dienst")
OXLEN_TEXT(termsChangesAndContact, "Changes and contact", "Değişiklikler ve iletişim", "Änderungen und Kontakt")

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
