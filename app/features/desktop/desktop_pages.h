#pragma once

// How screens open and close desktop pages without knowing where they are shown. The shell puts
// a DesktopDetailScope around its layout; from any item inside it, the page functions reach the
// shell's page stack (open a detail page, open a sub page, close a sub page by id). Outside a
// shell `inDesktopShell`, `openDesktopDetail` and `closeSubPage` answer false and change nothing,
// so the caller takes its own way; `openSubPage` answers false too (there is no route of its own
// to push there yet). None of them follows the scope later.

#include <QtQml/qqmlregistration.h>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

namespace oxlen {

class DesktopShellState;

// Marks the shell's layout: the items inside it are in the shell.
class DesktopDetailScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(oxlen::DesktopShellState* shell READ shell WRITE setShell NOTIFY shellChanged)
public:
    explicit DesktopDetailScope(QQuickItem* parent = nullptr);

    DesktopShellState* shell() const { return shell_; }
    void setShell(DesktopShellState* shell);

    // The shell of the nearest scope around `item` (the item itself counts), or null.
    static DesktopShellState* shellAround(const QQuickItem* item);

Q_SIGNALS:
    void shellChanged();

private:
    QPointer<DesktopShellState> shell_;
};

class DesktopPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // A scope lies around `context`.
    Q_INVOKABLE bool inDesktopShell(QQuickItem* context) const;
    // Inside the shell: pushes a sub page with that id, title (a function, read again with the
    // language and the application's state, or a text) and body (a component); true. Nothing
    // checks for the id already being open.
    Q_INVOKABLE bool openSubPage(QQuickItem* context, const QString& id, const QJSValue& title, QObject* body) const;
    // Inside the shell: closes the topmost sub page with that id, wherever it lies; true also
    // when none had it.
    Q_INVOKABLE bool closeSubPage(QQuickItem* context, const QString& id) const;
    // Inside the shell, for a movie or a series (a MediaItemPtr): pushes its detail page; true.
    // Any other kind, or outside: false.
    Q_INVOKABLE bool openDesktopDetail(QQuickItem* context, const QVariant& item) const;
};

}  // namespace oxlen
