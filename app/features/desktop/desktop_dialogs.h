#pragma once

// The desktop's three modal questions: a confirmation, one text field and a checklist. They carry
// no texts of their own (the caller gives every title and caption in the UI language), check
// nothing and act on nothing: each answers what the user chose, or none when the dialog was
// closed any other way (Cancel, Escape, a click on the barrier). The views (DesktopDialogHost)
// show every open request as an in-window layer over a barrier; flows await the future.
// UI thread only.

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace oxlen {

struct ConfirmDialogArgs {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
    // The confirm button is red and the focus opens on Cancel.
    bool destructive = false;
};

struct TextDialogArgs {
    QString title;
    QString label;
    QString initialValue;  // may be empty
    QString confirmLabel;
    QString cancelLabel;
};

struct ChecklistDialogArgs {
    QString title;
    QStringList items;
    QString confirmLabel;
    QString cancelLabel;
};

// One open dialog: what it shows, the checklist's flags, and its one answer. The view calls the
// answering invokables; the first answer (or dismissal) wins and later calls change nothing.
class DesktopDialogRequest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("asked through DesktopDialogs")
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString initialValue READ initialValue CONSTANT)
    Q_PROPERTY(QStringList items READ items CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(bool destructive READ destructive CONSTANT)
    Q_PROPERTY(QList<bool> checked READ checked NOTIFY checkedChanged)
    // The checklist can be confirmed only with at least one flag set.
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY checkedChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)
public:
    enum class Kind { Confirm, Text, Checklist };
    Q_ENUM(Kind)

    using Answer = std::variant<std::monostate, bool, QString, QList<bool>>;

    Kind kind() const { return kind_; }
    QString title() const { return title_; }
    QString message() const { return message_; }
    QString label() const { return label_; }
    QString initialValue() const { return initialValue_; }
    QStringList items() const { return items_; }
    QString confirmLabel() const { return confirmLabel_; }
    QString cancelLabel() const { return cancelLabel_; }
    bool destructive() const { return destructive_; }
    QList<bool> checked() const { return checked_; }
    bool canConfirm() const { return checked_.contains(true); }
    bool finished() const { return finished_; }

    // A confirmation: yes.
    Q_INVOKABLE void confirm();
    // A text dialog: the text exactly as typed.
    Q_INVOKABLE void submitText(const QString& text);
    // A checklist: flips one flag, or sets it.
    Q_INVOKABLE void toggle(int index);
    Q_INVOKABLE void setChecked(int index, bool value);
    // A checklist: a copy of the flags; refused while none is set.
    Q_INVOKABLE void submitChecklist();
    // Closed without an answer.
    Q_INVOKABLE void dismiss();
    // The view of this request is gone (after its closing transition): dismisses it when it is
    // still open and lets the request go.
    Q_INVOKABLE void release();

Q_SIGNALS:
    void checkedChanged();
    void finishedChanged();

private:
    friend class DesktopDialogs;
    DesktopDialogRequest(Kind kind, QObject* parent);
    void finish(Answer answer);

    Kind kind_;
    QString title_, message_, label_, initialValue_, confirmLabel_, cancelLabel_;
    QStringList items_;
    bool destructive_ = false;
    QList<bool> checked_;
    bool finished_ = false;
    bool released_ = false;
    std::function<void(const Answer&)> done_;
    std::function<void()> gone_;
};

class DesktopDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's root")
    // A dialog is open (not yet answered): what lies below it is not the current route.
    Q_PROPERTY(bool anyOpen READ anyOpen NOTIFY anyOpenChanged)
public:
    explicit DesktopDialogs(QObject* parent = nullptr);
    // Every dialog still open answers none.
    ~DesktopDialogs() override;

    // True when confirmed; false when closed in any other way.
    QFuture<bool> confirm(const ConfirmDialogArgs& args);
    // The text exactly as typed (not trimmed, possibly empty) when confirmed by the button or
    // Enter; none otherwise.
    QFuture<std::optional<QString>> askText(const TextDialogArgs& args);
    // One flag per item, in order, with at least one set, when confirmed; none otherwise.
    QFuture<std::optional<QList<bool>>> askChecklist(const ChecklistDialogArgs& args);

    // The requests whose views may still be shown (answered ones until their view lets go),
    // oldest first; for QML, the same as objects.
    QList<DesktopDialogRequest*> requests() const;
    Q_INVOKABLE QList<QObject*> shownRequests() const;
    bool anyOpen() const;

Q_SIGNALS:
    // A new request for the views to show.
    void opened(oxlen::DesktopDialogRequest* request);
    void requestsChanged();
    void anyOpenChanged();

private:
    DesktopDialogRequest* add(DesktopDialogRequest* request,
                              std::function<void(const DesktopDialogRequest::Answer&)> done);
    void updateOpen();

    QList<QPointer<DesktopDialogRequest>> requests_;
    bool anyOpen_ = false;
};

}  // namespace oxlen
