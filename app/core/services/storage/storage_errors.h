#pragma once

// The failures the store throws. Messages are fixed texts: no value, address or secret goes in.

#include <QByteArray>
#include <QString>

#include <exception>
#include <stdexcept>

namespace oxlen {

// A refused write of a setting, a download list, the usage counter or the live watch state
// ("Failed to save ...").
class PreferenceWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A refused write of source data, which callers roll back or report (Turkish built-in message).
class StorageStateError : public std::exception {
public:
    explicit StorageStateError(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

// Stored data that cannot be read, such as the source registry.
class StorageFormatError : public std::exception {
public:
    explicit StorageFormatError(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

// A stored value of another type than its key holds (a text under a list key, a list under a
// text key): the typed reads of lists and texts fail with it rather than read it as empty.
class PreferenceTypeError : public std::runtime_error {
public:
    explicit PreferenceTypeError(const QString& key)
        : std::runtime_error(("preferenceType: the value under " + key + " has another type").toStdString()),
          key_(key) {}
    static QString code() { return QStringLiteral("preferenceType"); }
    const QString& key() const { return key_; }

private:
    QString key_;
};

// A profile or secret write whose commit test said no; callers drop it quietly.
class ProfileSaveSupersededException : public std::exception {
public:
    const char* what() const noexcept override { return "ProfileSaveSupersededException"; }
};

enum class CatalogReadFailure { io, corrupt };
QString catalogReadFailureName(CatalogReadFailure failure);  // "io"
QString toText(CatalogReadFailure failure);                  // "CatalogReadFailure.io"

// The only failure of reading a cached catalog; callers treat it as an empty catalog.
class CatalogReadException : public std::exception {
public:
    explicit CatalogReadException(CatalogReadFailure failure);
    CatalogReadFailure failure() const { return failure_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    CatalogReadFailure failure_;
    QByteArray what_;  // "CatalogReadException(io)"
};

// A source id that may not become part of a file name (only ASCII letters, digits, "_" and "-").
class UnsafeSourceIdError : public std::invalid_argument {
public:
    UnsafeSourceIdError() : std::invalid_argument("unsafeSourceId: the source id cannot name a file") {}
    static QString code() { return QStringLiteral("unsafeSourceId"); }
};

// True for a non-empty id of ASCII letters, digits, "_" and "-" only.
bool isSafeSourceId(const QString& id);

}  // namespace oxlen
