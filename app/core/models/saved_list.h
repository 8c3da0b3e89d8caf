#pragma once

#include <QString>
#include <QStringList>

#include <exception>

namespace oxlen {

// A user-made list of item ids, in the user's order, without repeats.
struct SavedList {
    QString id;
    QString name;
    QStringList items;
};

// What removing an item from a user list returns, so that the removal can be undone in place.
struct ExtraListRemoval {
    QString profileId;
    qint64 profileGeneration = 0;
    qint64 listsGeneration = 0;
    QString listId;
    QString itemId;
    int index = 0;

    QString toText() const { return QStringLiteral("ExtraListRemoval"); }
};

enum class ExtraListError { busy, duplicateName, full, invalidName, limit, noSource, notFound, unreadable };

QString extraListErrorName(ExtraListError error);
QString toText(ExtraListError error);  // "ExtraListError.full"

class ExtraListException : public std::exception {
public:
    explicit ExtraListException(ExtraListError error);
    ExtraListError error() const { return error_; }
    QString toText() const;  // "ExtraListException(full)"
    const char* what() const noexcept override { return what_.constData(); }

private:
    ExtraListError error_;
    QByteArray what_;
};

}  // namespace oxlen
