#pragma once

// The steps around My list and the saved lists: the list picker (My list and the saved lists with
// their check marks, and "New list"), the create, rename and delete flows over the desktop
// dialogs, the My list toggle with its toasts and Undo, and the one mapping of list failures to a
// message. UI thread only; nothing leaves an invokable.

#include "core/models/media.h"
#include "core/models/saved_list.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QVariantList>

#include <exception>
#include <optional>

namespace oxlen {

class AppSession;
class AppTexts;
class DesktopDialogs;
class LibraryFacade;
class ToastCenter;

class ListFlows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root")
    // The picker shown, or false: its entries { value, label, checked, checkable, key }.
    Q_PROPERTY(bool pickerOpen READ pickerOpen NOTIFY pickerChanged)
    Q_PROPERTY(QVariantList pickerEntries READ pickerEntries NOTIFY pickerChanged)
public:
    struct Parts {
        LibraryFacade& library;
        const AppSession& session;
        DesktopDialogs& dialogs;
        ToastCenter& toasts;
        const AppTexts& texts;
    };

    static QString watchlistValue();  // U+0000 "watchlist"
    static QString newListValue();    // U+0000 "new"

    explicit ListFlows(Parts parts, QObject* parent = nullptr);

    bool listPickerNeeded(const MediaItem& item) const;
    QList<SavedList> visibleLists(const MediaItem& item) const;
    bool showNewListEntry() const;
    // Shows the picker when needed; false: the caller toggles My list itself.
    bool openListPickerIfNeeded(const MediaItemPtr& item);
    // The picker's answer; a dismissal does nothing.
    Q_INVOKABLE void choosePicked(const QString& value);
    Q_INVOKABLE void dismissPicker();

    // Adds or removes; true on success. No list id: My list.
    QFuture<bool> setListMembership(const std::optional<QString>& listId, const MediaItemPtr& item, bool add);
    void showListError(const std::exception_ptr& error);
    QFuture<std::optional<SavedList>> createListFlow(const MediaItemPtr& withItem = nullptr);
    QFuture<void> renameListFlow(const SavedList& list);
    QFuture<bool> deleteListFlow(const SavedList& list);
    // The picker, or the My list toggle with its toasts and Undo.
    void toggleListFlow(const MediaItemPtr& item);

    bool pickerOpen() const { return pickerItem_ != nullptr; }
    QVariantList pickerEntries() const { return pickerEntries_; }

Q_SIGNALS:
    void pickerChanged();

private:
    Parts parts_;
    MediaItemPtr pickerItem_;
    QVariantList pickerEntries_;
};

}  // namespace oxlen
