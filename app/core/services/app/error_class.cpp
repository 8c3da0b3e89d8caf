/*
 * Sorts a failure into one family by rethrowing it once and catching it by type, then keeps its
 * text and, for three of the app's own exceptions, a typed pointer. Callers read those results
 * instead of catching again.
 */
#include "core/services/app/error_class.h"

#include "core/net/fetch.h"
#include "core/services/downloads/download_failure_exception.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/xtream/source_error.h"
#include "core/util/format_error.h"

#include <simdjson.h>

namespace oxlen {

namespace {

// The switch has no default, so a compiler can warn when a new kind is added; the return after it
// covers values outside the enum. A cancelled fetch is `other`, not a socket failure.
ErrorFamily fetchFamily(const net::FetchError& e) {
    using Kind = net::FetchError::Kind;
    switch (e.kind()) {
        case Kind::responseTimeout:
        case Kind::idleTimeout: return ErrorFamily::timeout;
        case Kind::transport: return ErrorFamily::socket;
        case Kind::httpStatus:
        case Kind::body:
        case Kind::incomplete:
        case Kind::tooLarge: return ErrorFamily::http;
        case Kind::cancelled:
        case Kind::callback:
        case Kind::sink: return ErrorFamily::other;
    }
    return ErrorFamily::other;
}

}  // namespace

// The std::exception handler must come after the specific ones, or it would take them first and
// leave the family at `other`. A null pointer or a thrown value that is no std::exception keeps
// the defaults: family `other` and empty text.
ErrorClass::ErrorClass(std::exception_ptr error) : error_(std::move(error)) {
    if (!error_) return;
    try {
        std::rethrow_exception(error_);
    } catch (const SourceError& e) {
        family_ = ErrorFamily::source;
        source_ = &e;
        text_ = QString::fromUtf8(e.what());
    } catch (const M3uLoadException& e) {
        family_ = ErrorFamily::playlist;
        playlist_ = &e;
        text_ = QString::fromUtf8(e.what());
    } catch (const DownloadFailureException& e) {
        family_ = ErrorFamily::download;
        download_ = &e;
        text_ = QString::fromUtf8(e.what());
    } catch (const net::FetchError& e) {
        family_ = fetchFamily(e);
        text_ = QString::fromUtf8(e.what());
    } catch (const FormatError& e) {
        family_ = ErrorFamily::format;
        formatMessage_ = e.message();
        text_ = QString::fromUtf8(e.what());
    } catch (const simdjson::simdjson_error& e) {
        family_ = ErrorFamily::format;
        formatMessage_ = QString::fromUtf8(e.what());
        text_ = formatMessage_;
    } catch (const std::exception& e) {
        text_ = QString::fromUtf8(e.what());
    } catch (...) {
    }
}

// The family alone is not enough: a SourceError that timed out has family `source`, so its own
// flag is asked, and the same goes for a playlist.
bool ErrorClass::isTimeout() const {
    if (family_ == ErrorFamily::timeout) return true;
    if (source_) return source_->timedOut();
    if (playlist_) return playlist_->isTimeout();
    return false;
}

}  // namespace oxlen
