#pragma once

// The answers of the source operations, and the refusal of an add. Each enum has a text form of
// its name, a point and the member's name ("SourceSwitchResult.busy").

#include <QString>

#include <exception>

namespace oxlen {

enum class SourceSwitchResult { switched, alreadyActive, busy, downloadsActive, notFound, failed };
enum class SourceRemoveResult { removed, busy, downloadsActive, notFound, failed };
enum class SourceRenameResult { renamed, busy, invalidName, notFound, failed };
enum class ConnectionTestResult { ok, failed, unsupported };

QString toText(SourceSwitchResult result);
QString toText(SourceRemoveResult result);
QString toText(SourceRenameResult result);
QString toText(ConnectionTestResult result);

// Why an add is refused before anything changes: five or more saved sources that are not demos.
enum class SourceAddBlock { limit };

QString toText(SourceAddBlock block);

class SourceAddBlockedException : public std::exception {
public:
    explicit SourceAddBlockedException(SourceAddBlock reason);
    SourceAddBlock reason() const { return reason_; }
    // "SourceAddBlockedException(limit)"
    QString text() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    SourceAddBlock reason_;
    QByteArray what_;
};

}  // namespace oxlen
