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
OXLEN_TEXT(errorStbAccountBlocked,
           "Your subscription has ended or been suspended. Contact your provider for details.",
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
           "Sunucu video yerine bir hata sayfası gönderdi.", "Der Server hat statt eines Videos eine Fehlerseite geschickt.")
OXLEN_TEXT(errorDownloadNotVideo,
           "The server sent a playlist or text instead of a video file; this content can't be downloaded.",
           "Sunucu video dosyası yerine bir liste ya da metin gönderdi; bu içerik indirilemez.",
           "Der Server hat statt einer Videodatei eine Playlist oder Text geschickt; dieser Inhalt kann nicht "
           "heruntergeladen werden.")
OXLEN_TEXT(errorDownloadRedirectSelf, "The server redirected to itself.", "Sunucu kendine yönlendirdi.",
           "Der Server hat auf sich selbst umgeleitet.")
OXLEN_TEXT(errorDownloadRedirectUnsafe, "An unsafe download redirect was blocked.",
           "Güvenli olmayan bir indirme yönlendirmesi engellendi.", "Eine unsichere Download-Umleitung wurde blockiert.")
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
