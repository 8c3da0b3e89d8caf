#pragma once

// The desktop shell's hold on the keyboard focus and on Escape. The shell's own node takes the
// focus when the shell shows, after every push and every close that removed a page, and again
// after the end of the frame in which the focus was lost (no item holds it, or only a focus
// scope does) while nothing covers the shell; so its keys keep working when the focused control
// goes. Escape pressed while the focus lies outside the shell (or on no control) reaches the shell
// through an application-wide filter before anything else sees it.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace oxlen {

class DesktopShellState;

class DesktopShellFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(oxlen::DesktopShellState* shell READ shell WRITE setShell NOTIFY shellChanged)
    // The shell's own node (it takes the focus) and the shell's root (what lies inside the shell).
    Q_PROPERTY(QQuickItem* node READ node WRITE setNode NOTIFY nodeChanged)
    Q_PROPERTY(QQuickItem* root READ root WRITE setRoot NOTIFY rootChanged)
public:
    explicit DesktopShellFocus(QObject* parent = nullptr);
    ~DesktopShellFocus() override;

    DesktopShellState* shell() const { return shell_; }
    void setShell(DesktopShellState* shell);
    QQuickItem* node() const { return node_; }
    void setNode(QQuickItem* node);
    QQuickItem* root() const { return root_; }
    void setRoot(QQuickItem* root);

    // The focused item lies inside a text field.
    Q_INVOKABLE bool focusInTextInput() const;
    // No item holds the focus, or only a focus scope does.
    Q_INVOKABLE bool focusLost() const;
    Q_INVOKABLE void focusShell();

Q_SIGNALS:
    void shellChanged();
    void nodeChanged();
    void rootChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void focusMoved();
    bool focusInsideShell() const;

    QPointer<DesktopShellState> shell_;
    QPointer<QQuickItem> node_;
    QPointer<QQuickItem> root_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection windowFocus_;
    QMetaObject::Connection focusRequests_;
    bool restorePending_ = false;
};

}  // namespace oxlen
