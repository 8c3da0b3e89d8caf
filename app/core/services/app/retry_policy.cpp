/*
 * Sorts load failures for retrying and refreshing by error family, code and HTTP status. The
 * transient and permanent tests are not opposites: "playlistEmpty" is neither, so one answer must
 * not be derived from the other.
 */
#include "core/services/app/retry_policy.h"

#include "core/services/app/error_class.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/xtream/source_error.h"

namespace oxlen {

namespace {

// 408 and 429 are left out because a later try can succeed: 404 gives true, 429 false.
bool isClientStatus(int status) {
    return status >= 400 && status <= 499 && status != 408 && status != 429;
}

}  // namespace

bool isTimeoutError(const std::exception_ptr& error) {
    return ErrorClass(error).isTimeout();
}

bool isTransientCatalogError(const std::exception_ptr& error) {
    const ErrorClass e(error);
    switch (e.family()) {
        case ErrorFamily::timeout:
        case ErrorFamily::socket: return true;
        case ErrorFamily::playlist: {
            const M3uLoadException& p = *e.playlist();
            if (p.code() == u"playlistDownloadFailed") return true;
            if (p.code() != u"playlistHttpStatus") return false;
            // A missing status becomes 0 and counts as not transient.
            const int status = p.statusCode().value_or(0);
            return status == 408 || status == 429 || (status >= 500 && status <= 599);
        }
        case ErrorFamily::source: {
            const SourceError& s = *e.source();
            if (s.code() != u"sourceServerUnreachable" || !s.retryable()) return false;
            const auto status = s.statusCode();
            // Unlike a playlist status error, a source error without a status is transient, while
            // one with 408 or 429 is not.
            return !status || (*status >= 500 && *status <= 599);
        }
        default: return false;
    }
}

bool isPermanentCatalogError(const std::exception_ptr& error) {
    const ErrorClass e(error);
    if (const SourceError* s = e.source()) {
        if (s->code() == u"sourceAuthFailed" || s->code() == u"sourceCredentialsMissing") return true;
        // The retryable flag outranks the status; only a retryable error is judged by its status.
        if (!s->retryable()) return true;
        return s->statusCode() && isClientStatus(*s->statusCode());
    }
    if (const M3uLoadException* p = e.playlist()) {
        if (p->code() == u"playlistHttpStatus") return isClientStatus(p->statusCode().value_or(0));
        return p->code() == u"playlistTooLarge" || p->code() == u"playlistParseFailed" ||
               p->code() == u"noPlayableStream";
    }
    return false;
}

}  // namespace oxlen
