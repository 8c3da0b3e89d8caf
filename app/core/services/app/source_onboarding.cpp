/*
 * Turns typed addresses, account data or a playlist's bytes into a loaded catalog and a new
 * profile, and hands both to activation. An add starts a busy operation, takes its stamp, builds a
 * chain of futures and closes in one last continuation that frees the session and sorts the
 * outcome. The stamp travels along the chain, and the steps compare it before they change shared
 * progress, cancel or busy state, so an overtaken add leaves a newer one alone. Cancelling is
 * possible until enterActivation. An M3U address that names an Xtream account is tried as that
 * account first, then as a playlist.
 */
#include "core/services/app/source_onboarding.h"

#include "core/models/app_session.h"
#include "core/services/app/retry_policy.h"
#include "core/services/app/source_addresses.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/services/m3u/m3u_service.h"
#include "core/services/stalker/stalker_cancel.h"
#include "core/services/stalker/stalker_catalog.h"
#include "core/services/stalker/stalker_client.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/storage_errors.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_catalog.h"
#include "core/services/xtream/xtream_service.h"
#include "core/util/clock.h"
#include "core/util/log.h"

namespace oxlen {

namespace {

// Unit of the received-bytes steps in addM3uUrl, which tell progress per tenth of it.
constexpr qint64 kMiB = 1024 * 1024;

// A name of spaces only counts as empty and gets the fallback.
QString sourceName(const QString& typed, const QString& fallback) {
    const QString name = typed.trimmed();
    return name.isEmpty() ? fallback : name;
}

}  // namespace

// The parts are references and are used by continuations that run later, so the services behind
// them must outlive this object.
SourceOnboarding::SourceOnboarding(SourceOnboardingParts parts, SourceOnboardingCallbacks callbacks)
    : parts_(parts), callbacks_(std::move(callbacks)) {}

SourceOnboarding::~SourceOnboarding() = default;

// The counter keeps two ids apart even when the clock gives the same microsecond: the third id of
// a run at 1700000000000000 is "1700000000000000_3".
QString SourceOnboarding::makeProfileId() {
    ++idCounter_;
    return QString::number(parts_.clock.nowUs()) + u'_' + QString::number(idCounter_);
}

// ---- The frame of every add ----

void SourceOnboarding::beginAdd(const OperationStamp& add) {
    // Taking over the stamp is what disarms an older add: its enterActivation and endAdd compare
    // against this field and then do nothing. The fresh token keeps a cancel aimed at this add
    // from meeting one that was already used.
    addStamp_ = add;
    cancellable_ = true;
    addedMissingSections_.clear();
    cancel_ = CancelToken();
}

void SourceOnboarding::enterActivation(const OperationStamp& add) {
    // From here the user can no longer cancel, because activation is about to replace the active
    // source. The comparison keeps an overtaken add from switching off the cancel button of the
    // newer one.
    if (addStamp_ == add) cancellable_ = false;
}

void SourceOnboarding::endAdd(const OperationStamp& add) {
    // After a cancel the stamp is empty, and after a newer add it is that add's; in both cases the
    // fields are no longer this add's to clear.
    if (addStamp_ != add) return;
    addStamp_.reset();
    cancellable_ = false;
    cancel_.reset();
}

// The add's own fields go first, then the session's. Busy is released only while the stamp still
// matches, since otherwise it belongs to the operation that came after.
void SourceOnboarding::endFrame(const OperationStamp& add) {
    endAdd(add);
    if (!parts_.session.matches(add)) return;
    parts_.session.setBusy(false);
    // The add's outcome: the new source with its catalog, or what was put back.
    resetProgress(add, AppDomain::source | AppDomain::catalog);
}

// Called from an add's last continuation, when `f` has finished. Cancellation types give false
// even for a current add; other errors are raised only while the add is current, so the user sees
// no error of an add that something newer replaced.
bool SourceOnboarding::quietOutcome(const OperationStamp& add, const QFuture<bool>& f) const {
    // A cancelled or superseded add ends quietly, whatever its last wait brought.
    try {
        return f.result();
    } catch (const CatalogRetryCancelled&) {
        return false;
    } catch (const StalkerCancelled&) {
        return false;
    } catch (const ProfileSaveSupersededException&) {
        return false;
    } catch (const M3uLoadException& e) {
        // The playlist loader reports a cancel as an ordinary load error with this code, so it has
        // to be told apart here from real download failures.
        if (e.code() == QLatin1String("playlistCancelled") || !parts_.session.isCurrent(add)) return false;
        throw;
    } catch (...) {
        if (!parts_.session.isCurrent(add)) return false;
        throw;
    }
}

void SourceOnboarding::updateProgress(std::optional<double> progress, const QString& stage, const OperationStamp& add,
                                      std::optional<qint64> downloadedBytes, AppDomains changed) {
    // A late callback of an overtaken load ends here, before it can overwrite the newer
    // operation's progress. The three values are replaced together: a call without a byte count
    // also clears the count shown before.
    if (!parts_.session.matches(add)) return;
    progress_ = progress;
    stageKey_ = stage;
    downloadedBytes_ = downloadedBytes;
    if (callbacks_.notify) callbacks_.notify(changed | AppDomain::operation);
}

void SourceOnboarding::resetProgress(const OperationStamp& add, AppDomains changed) {
    if (!parts_.session.matches(add)) return;
    progress_.reset();
    stageKey_.reset();
    downloadedBytes_.reset();
    if (callbacks_.notify) callbacks_.notify(changed | AppDomain::operation);
}

// Takes no stamp and notifies nobody, unlike resetProgress: the caller tells the screens itself.
void SourceOnboarding::resetState() {
    progress_.reset();
    stageKey_.reset();
    downloadedBytes_.reset();
    addedMissingSections_.clear();
    clearUpgradeState();
}

// Exchanging instead of copying means a second call gets an empty set, so the missing sections are
// reported once.
std::set<MediaKind> SourceOnboarding::takeAddedMissingSections() {
    return std::exchange(addedMissingSections_, {});
}

// The own flag and stamp say that an add is still loading; the session check says that nothing
// else has taken over since. Both are needed, because another kind of busy operation does not
// touch the fields here.
bool SourceOnboarding::canCancelSourceAdd() const {
    return cancellable_ && addStamp_ && parts_.session.matches(*addStamp_) && parts_.session.busy();
}

bool SourceOnboarding::cancelSourceAdd() {
    if (!canCancelSourceAdd()) return false;
    // Token, stamp and flag are cleared before the signal goes out, so code reached from cancel()
    // finds no add left to cancel.
    const std::optional<CancelToken> signal = std::exchange(cancel_, std::nullopt);
    addStamp_.reset();
    cancellable_ = false;
    if (signal && !signal->isCancelled()) signal->cancel();
    // Starting a new busy operation makes the add's stamp stale, so its remaining steps end
    // quietly. Its endFrame will then skip the session, which is why busy is released right here.
    parts_.session.beginBusyOperation();
    parts_.session.setBusy(false);
    // Cleared by hand, because resetProgress would need the stamp that has just become stale.
    progress_.reset();
    stageKey_.reset();
    downloadedBytes_.reset();
    if (callbacks_.notify) callbacks_.notify(AppDomain::operation);
    return true;
}

// ---- Error readings ----

void SourceOnboarding::rejectCredentialedServer(const QString& server) {
    // Thrown before anything is loaded or stored. The callers sit inside an attempt or a
    // continuation, so the error ends up in the add's future.
    if (LocalStore::hasSensitiveUrl(server) || LocalStore::hasSensitiveMarkers(server))
        throw SourceError::serverHasCredentials();
}

bool SourceOnboarding::isConnectFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& e) {
        // Deliberately narrow, as it decides whether plain http may be tried. A status code means
        // that the server answered, and a timeout does not show that the connection was refused;
        // neither qualifies.
        return e.code() == QLatin1String("sourceServerUnreachable") && e.detail() == SourceErrorDetail::connectFailed &&
               !e.statusCode() && !e.timedOut() && e.retryable();
    } catch (...) {
        return false;
    }
}

bool SourceOnboarding::isAccountRejection(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& e) {
        // A failed login counts only when the panel itself refused it; an expired or disabled
        // account counts with any detail. tryAddXtreamFromM3u raises these instead of falling back
        // to the playlist.
        return (e.code() == QLatin1String("sourceAuthFailed") && e.detail() == SourceErrorDetail::panelRejected) ||
               e.code() == QLatin1String("sourceAccountExpired") || e.code() == QLatin1String("sourceAccountDisabled");
    } catch (...) {
        return false;
    }
}

void SourceOnboarding::deleteTracesOf(const QString& id) {
    // Activation can fail late, with the id already active. Its secrets are then in use and must
    // stay.
    if (parts_.session.profileId() == id) return;
    // Whatever the stores accepted for an id that never became active: its secrets, catalog file
    // and markers. Nothing else refers to the id.
    drop(attempt([&] { return parts_.store.deleteProfileSecrets(id, parts_.catalogStore.serializer()); }), &context_,
         logApp(), "removing what an unfinished add stored");
}

// ---- Xtream account ----

QFuture<bool> SourceOnboarding::addXtream(const QString& name, const QString& server, const QString& username,
                                          const QString& password) {
    parts_.session.beginBusyOperation();
    // Taken after beginBusyOperation, so that the stamp carries the new generation; one taken
    // earlier would be stale at once.
    const OperationStamp add = parts_.session.operationStamp();
    beginAdd(add);
    parts_.session.setBusy(true);
    resetProgress(add);
    // A copy for the continuations: cancel_ itself is emptied by a cancel and by endAdd, possibly
    // while a load is still running.
    const CancelToken cancel = *cancel_;

    // A throw inside becomes a failed future, so the last continuation still runs and releases
    // busy. The lambda borrows the parameters by reference; whatever runs later must capture them
    // by value, as the nested lambdas do.
    const QFuture<bool> run = attempt([&] {
        const QString endpoint = XtreamService::normalizeXtreamEndpoint(server);
        rejectCredentialedServer(endpoint);
        const QString user = username.trimmed();
        const QString pass = password.trimmed();
        updateProgress(std::nullopt, kProgressLoadingApi, add);

        // Shared by all attempts, because the retry hands on only its final error. If the first
        // attempt gets an error status and the second cannot connect, this stays false and plain
        // http is not tried, although the last error alone would allow it.
        auto connectFailuresOnly = std::make_shared<bool>(true);
        auto loadFrom = [this, add, user, pass, cancel, connectFailuresOnly](const QString& address) {
            return retryTransient<XtreamCatalog>(
                [this, address, user, pass, cancel, connectFailuresOnly]() {
                    return thenOn(parts_.xtream.loadForAdd(address, user, pass, cancel), &context_,
                                  [connectFailuresOnly](QFuture<XtreamCatalog> f) {
                                      try {
                                          return f.result();
                                      } catch (...) {
                                          if (!isConnectFailure(std::current_exception())) *connectFailuresOnly = false;
                                          throw;
                                      }
                                  });
                },
                [this, add] { return !parts_.session.isCurrent(add); }, parts_.timers, &context_, false);
        };

        struct Loaded {
            XtreamCatalog catalog;
            QString endpoint;
        };
        // The address travels with the catalog, because the profile must store the one that
        // answered: the typed endpoint or its http twin.
        QFuture<Loaded> loaded =
            thenOn(loadFrom(endpoint), &context_,
                   [this, add, server, endpoint, cancel, connectFailuresOnly, loadFrom](QFuture<XtreamCatalog> f) {
                       try {
                           return readyFuture(Loaded{f.result(), endpoint});
                       } catch (const SourceError&) {
                           const std::exception_ptr error = std::current_exception();
                           // A typed scheme is the user's choice: only an address typed without one may
                           // go over plain http.
                           const std::optional<QString> twin =
                               XtreamService::hasExplicitScheme(server) ? std::nullopt : httpTwin(server);
                           // The last error is tested besides the flag, since the flag only knows
                           // errors thrown by the loads themselves, not one raised by the retry
                           // around them.
                           if (!twin || !*connectFailuresOnly || !isConnectFailure(error) || cancel.isCancelled() ||
                               !parts_.session.isCurrent(add))
                               throw;
                           // The twin is a new string and is sent and stored like the first
                           // address, so it passes the same check.
                           rejectCredentialedServer(*twin);
                           // The twin gets its own round of retries. If it fails as well, its
                           // error becomes the add's error and the first one is dropped.
                           return thenOn(loadFrom(*twin), &context_, [twin](QFuture<XtreamCatalog> again) {
                               return Loaded{again.result(), *twin};
                           });
                       }
                   });

        return thenOn(loaded, &context_, [this, add, name, pass, user, server](QFuture<Loaded> f) {
            // Raises a failed load before enterActivation is reached, so no id is made and nothing
            // is activated for it.
            const Loaded result = f.result();
            enterActivation(add);
            const QString id = makeProfileId();
            const std::set<MediaKind> missing = result.catalog.missingKinds;
            return thenOn(
                activateXtream(add, result.catalog, name, pass, id, result.endpoint, user), &context_,
                [this, add, missing, id, server](QFuture<bool> done) {
                    const bool active = done.result();
                    if (active) {
                        // Playback may retry over plain http only for a server typed
                        // without a scheme; a refused write leaves the retry off.
                        guarded([&] { parts_.store.saveSchemeAssumed(id, !XtreamService::hasExplicitScheme(server)); });
                    }
                    // Left alone when a newer operation has started meanwhile, so that its screens
                    // do not report gaps of this account.
                    if (active && parts_.session.matches(add)) addedMissingSections_ = missing;
                    return active;
                });
        });
    });

    return thenOn(run, &context_, [this, add](QFuture<bool> f) {
        // The frame must end before the outcome is read: quietOutcome may throw, and the session
        // would then stay busy.
        endFrame(add);
        return quietOutcome(add, f);
    });
}

// ---- M3U playlist by address ----

QFuture<bool> SourceOnboarding::tryAddXtreamFromM3u(const OperationStamp& add, const QString& server,
                                                    const QString& username, const QString& password,
                                                    const QString& name) {
    // The result steers addM3uUrl: true means the account is active, false means go on with the
    // playlist, and the one error raised is a refused, expired or disabled account of a current
    // add.
    updateProgress(std::nullopt, kProgressLoadingApi, add);
    const CancelToken cancel = cancel_ ? *cancel_ : CancelToken();
    // One attempt and no plain-http twin: the playlist address was typed with its scheme.
    QFuture<XtreamCatalog> load = parts_.xtream.loadAvailable(server, username, password, cancel);
    return thenOn(load, &context_, [this, add, server, username, password, name](QFuture<XtreamCatalog> f) {
        XtreamCatalog catalog;
        try {
            catalog = f.result();
        } catch (const SourceError&) {
            const std::exception_ptr error = std::current_exception();
            if (isAccountRejection(error) && parts_.session.isCurrent(add)) throw;
            return readyFuture(false);
        } catch (...) {
            return readyFuture(false);
        }
        // An account with no channels, films or series is no gain over the playlist, so it counts
        // as not added and the playlist is loaded instead.
        if (!parts_.session.isCurrent(add) ||
            (catalog.live.empty() && catalog.movies.empty() && catalog.series.empty()))
            return readyFuture(false);
        const QString id = makeProfileId();
        enterActivation(add);
        return thenOn(activateXtream(add, catalog, name, password, id, server, username), &context_,
                      [this, id](QFuture<bool> done) {
                          // A failed activation is not the end of the add: what was stored under
                          // this id is removed, and the playlist follows under the id addM3uUrl
                          // made for itself.
                          try {
                              return done.result();
                          } catch (...) {
                              deleteTracesOf(id);
                              return false;
                          }
                      });
    });
}

QFuture<bool> SourceOnboarding::addM3uUrl(const QString& name, const QString& typedUrl) {
    parts_.session.beginBusyOperation();
    const OperationStamp add = parts_.session.operationStamp();
    beginAdd(add);
    parts_.session.setBusy(true);
    resetProgress(add);
    const CancelToken cancel = *cancel_;
    // Made before the download, because a secret address is stored under it ahead of activation
    // and the last continuation uses it to see whether this playlist became active.
    const QString id = makeProfileId();
    auto endpointStored = std::make_shared<bool>(false);
    // One list passed along without copying: filled by the download, moved into activation, given
    // back through itemsAfter, and at last moved to completeM3uAdd.
    auto parsedItems = std::make_shared<MediaList>();

    const QFuture<bool> run = attempt([&] {
        const QString url = typedUrl.trimmed();
        if (LocalStore::hasSensitiveMarkers(url)) throw SourceError::invalidSourceAddress();
        // Unlike the markers rejected above, credentials in the address are accepted here. The
        // full address then goes to the catalog store and the profile keeps a masked one.
        const bool hasSecrets = LocalStore::hasSensitiveUrl(url);

        QFuture<bool> asXtream = readyFuture(false);
        const std::optional<XtreamCredentials> credentials = xtreamCredentialsFromM3u(url);
        if (credentials)
            asXtream =
                tryAddXtreamFromM3u(add, credentials->server, credentials->username, credentials->password, name);

        return thenOn(asXtream, &context_, [=, this](QFuture<bool> tried) {
            const bool added = tried.result();
            // Stops when the account was added or the add was overtaken during the try. An attempt
            // that failed while current falls through to the download.
            if (credentials && (!parts_.session.isCurrent(add) || added))
                return readyFuture(added && parts_.session.isCurrent(add));
            // The try may have closed cancelling in enterActivation; the download that starts now
            // can be cancelled again.
            if (addStamp_ == add) cancellable_ = true;
            updateProgress(0.0, kProgressDownloading, add);

            // Both marks live outside the retried load, so a second attempt does not move the bar
            // back: it stays where it was until the new download gets further.
            auto shown = std::make_shared<double>(0.0);
            auto lastStep = std::make_shared<qint64>(0);
            M3uLoadCallbacks progress;
            progress.onProgress = [this, add, shown](double fraction) {
                // The download fills the bar from 0 to 0.45, so half a file shows as 0.225.
                // Parsing stands at 0.45 and enriching at 0.55.
                const double p = fraction * 0.45;
                // Steps below a thousandth change nothing on screen, yet each one told would have
                // every screen read the state again, thousands of times in a large download.
                if (p < *shown + 0.001) return;
                *shown = p;
                updateProgress(p, kProgressDownloading, add);
            };
            progress.onReceivedBytes = [this, add, shown, lastStep](qint64 bytes) {
                // Bytes are shown only as long as no fraction is; once one has been shown, a byte
                // report would turn the bar back to indeterminate.
                if (*shown > 0) return;
                // Whole tenths of a MiB: 1572864 bytes give step 15, and the next notification
                // comes at step 16, about 105 kB later.
                const qint64 step = bytes * 10 / kMiB;
                if (step <= *lastStep) return;
                *lastStep = step;
                updateProgress(std::nullopt, kProgressDownloading, add, bytes);
            };
            progress.onDownloaded = [this, add] { updateProgress(0.45, kProgressParsing, add); };

            // Typed with its scheme: an https address is never retried over plain http.
            QFuture<M3uPlaylist> download = retryTransient<M3uPlaylist>(
                [this, url, cancel, progress] { return parts_.m3u.loadUrl(url, cancel, progress); },
                [this, add] { return !parts_.session.isCurrent(add); }, parts_.timers, &context_, false);

            return thenOn(download, &context_, [=, this](QFuture<M3uPlaylist> f) {
                *parsedItems = f.takeResult().items;
                updateProgress(0.45, kProgressParsing, add);
                QFuture<QString> address = readyFuture(url);
                if (hasSecrets) {
                    // Stored before activation, so a profile with a masked address never becomes
                    // active without its real one. The predicate ties the write to this add's
                    // stamp.
                    address = thenOn(parts_.catalogStore.saveM3uEndpointOwned(
                                         id, url, [this, add] { return parts_.session.matches(add); }),
                                     &context_, [url, endpointStored](QFuture<void> saved) {
                                         *endpointStored = true;
                                         // Raises a failed save. The flag is set before it, so
                                         // that the last continuation also cleans up after a save
                                         // that failed partway.
                                         saved.waitForFinished();
                                         return LocalStore::maskSensitiveUrl(url);
                                     });
                }
                return thenOn(address, &context_, [=, this](QFuture<QString> masked) {
                    const QString endpoint = masked.result();
                    enterActivation(add);
                    updateProgress(0.55, kProgressEnriching, add);
                    PlaylistProfile profile;
                    profile.id = id;
                    profile.name = sourceName(name, kDefaultSourceName);
                    profile.type = PlaylistType::m3u;
                    profile.endpoint = endpoint;
                    profile.updatedAt = parts_.clock.now();
                    ActivationOptions options;
                    // Enrichment and account sync are left out so that the source appears sooner;
                    // completeM3uAdd takes over with the items once the profile is active.
                    options.skipM3uEnrichment = true;
                    options.skipM3uAccountSync = true;
                    options.itemsAfter = parsedItems;
                    return activate(profile, std::move(*parsedItems), add, options);
                });
            });
        });
    });

    return thenOn(run, &context_, [this, add, id, endpointStored, parsedItems](QFuture<bool> f) {
        // endAdd instead of endFrame, because the clean-up below must run even when the add was
        // overtaken, and the completion needs the session check in between.
        endAdd(add);
        // Read from the session, not from the result. When the Xtream try succeeded, the active id
        // is another one, so this is false and no playlist completion starts.
        const bool active = parts_.session.profileId() == id;
        if (*endpointStored && !active) {
            drop(attempt([&] { return parts_.store.deleteM3uEndpoint(id); }), &context_, logApp(),
                 "removing the address an unfinished add stored");
        }
        if (parts_.session.matches(add)) {
            parts_.session.setBusy(false);
            resetProgress(add, AppDomain::source | AppDomain::catalog);
            // Comes after busy is released and takes a new stamp for the source, as the completion
            // is background work outside this add.
            if (active && callbacks_.completeM3uAdd)
                callbacks_.completeM3uAdd(parts_.session.stamp(id), std::move(*parsedItems));
        }
        return quietOutcome(add, f);
    });
}

// ---- Local M3U file ----

QFuture<bool> SourceOnboarding::addM3uFile(const QByteArray& bytes, const QString& name) {
    parts_.session.beginBusyOperation();
    const OperationStamp add = parts_.session.operationStamp();
    beginAdd(add);
    parts_.session.setBusy(true);
    resetProgress(add);
    updateProgress(0.0, kProgressParsing, add);

    // The parser gets no cancel token, so a cancel does not interrupt it; the add merely turns
    // stale and its later progress calls do nothing.
    QFuture<bool> run = thenOn(parts_.m3u.loadBytes(bytes), &context_, [this, add, name](QFuture<M3uPlaylist> f) {
        MediaList items = std::move(f.takeResult().items);
        const QString id = makeProfileId();
        // A single item with credentials in its stream or image address rejects the whole file.
        // This happens before activation, so nothing of it has been stored.
        for (const MediaItemPtr& item : items) {
            if (LocalStore::hasSensitiveMediaUrl(item->url()) || LocalStore::hasSensitiveMediaUrl(item->imageUrl()))
                throw SourceError::localFileHasCredentials();
        }
        enterActivation(add);
        updateProgress(0.3, kProgressEnriching, add);
        PlaylistProfile profile;
        profile.id = id;
        profile.name = sourceName(name, kDefaultLocalFileName);
        profile.type = PlaylistType::m3u;
        profile.endpoint = kLocalFileEndpoint;
        profile.updatedAt = parts_.clock.now();
        // Default options: a file has no later completion step, so enrichment is not skipped here
        // as it is for an address.
        return activate(profile, std::move(items), add);
    });
    return thenOn(run, &context_, [this, add](QFuture<bool> f) {
        endFrame(add);
        return quietOutcome(add, f);
    });
}

// ---- Portal ----

QFuture<bool> SourceOnboarding::addStb(const QString& name, const QString& portal, const QString& typedMac) {
    parts_.session.beginBusyOperation();
    const OperationStamp add = parts_.session.operationStamp();
    beginAdd(add);
    parts_.session.setBusy(true);
    resetProgress(add);
    const CancelToken cancel = *cancel_;
    // Held by reference up to the last continuation, so the service must live until the add has
    // ended.
    StalkerService& stalker = callbacks_.stalker();
    // Needed before the load, since the portal session is opened under this id and dropped by it
    // if the add fails.
    const QString id = makeProfileId();
    // Tells the last continuation whether the portal became active without reading its future,
    // which would throw after a failure.
    auto result = std::make_shared<bool>(false);

    const QFuture<bool> run = attempt([&] {
        const std::optional<QString> mac = normalizeStalkerMac(typedMac);
        if (!mac) throw SourceError::stbMacInvalid();
        const StalkerAccount account{portal.trimmed(), *mac};
        updateProgress(std::nullopt, kProgressLoadingApi, add);
        QFuture<StalkerCatalog> load = retryTransient<StalkerCatalog>(
            [&stalker, account, cancel, id] { return stalker.loadLiveForAdd(account, cancel, id); },
            [this, add] { return !parts_.session.isCurrent(add); }, parts_.timers, &context_, false);
        return thenOn(load, &context_, [=, this](QFuture<StalkerCatalog> f) {
            const StalkerCatalog catalog = f.result();
            if (!parts_.session.isCurrent(add)) return readyFuture(false);
            enterActivation(add);
            updateProgress(0.7, kProgressPreparing, add);
            PlaylistProfile profile;
            profile.id = id;
            profile.name = sourceName(name, kDefaultSourceName);
            profile.type = PlaylistType::stb;
            profile.endpoint = QString();
            profile.updatedAt = parts_.clock.now();
            profile.expDate = catalog.expiry;
            // Only a reported expiry counts as a sync of the account; without one the time stays
            // unset.
            if (catalog.expiry) profile.lastSyncedAt = parts_.clock.now();
            ActivationOptions options;
            // A portal that moved to another server keeps the typed address: only that session
            // goes there.
            const QString stored =
                samePortalOrigin(catalog.endpoint, account.portal) ? catalog.endpoint : account.portal;
            // Address and MAC reach activation here, apart from the profile's own fields.
            options.stb = StalkerAccount{stored, *mac};
            const std::set<MediaKind> missing(catalog.missingKinds.begin(), catalog.missingKinds.end());
            return thenOn(activate(profile, catalog.items, add, options), &context_,
                          [this, add, id, missing, result](QFuture<bool> done) {
                              *result = done.result();
                              // The film and series browser starts only for a portal that is
                              // active and whose add has not been overtaken.
                              if (*result && parts_.session.matches(add)) parts_.stbVod.startAfterAdd(id, missing);
                              return *result;
                          });
        });
    });

    return thenOn(run, &context_, [this, add, id, result, &stalker](QFuture<bool> f) {
        // Covers failure, cancel and overtaking alike. It is guarded so that an error here cannot
        // keep endFrame from releasing the session.
        if (!*result) guarded([&] { stalker.dropSession(id); });
        endFrame(add);
        return quietOutcome(add, f);
    });
}

}  // namespace oxlen
