#pragma once

// The failure of reading data that is there but not in the expected form (a stored file, a JSON
// body). Readers that have their own error type derive it from this one, so that error texts can
// tell a damaged format from a network or programming failure.

#include <QByteArray>
#include <QString>

#include <exception>

namespace oxlen {

class FormatError : public std::exception {
public:
    explicit FormatError(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

}  // namespace oxlen
