#pragma once

// Publishes the one controller to the tree of views (a QObject parent chain). A view reaches the
// controller through the nearest scope above it and chooses how it depends on it: `of` rebuilds it
// on every notification, `read`/`maybeRead` take no dependency, and `select` rebuilds it only when
// a selected value changes (or its selector throws).

#include "core/util/change_notifier.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace oxlen {

// A view that can be told to build again; it calls the scope's accessors while it builds.
class AppScopeDependent {
public:
    virtual ~AppScopeDependent() = default;
    virtual void markNeedsRebuild() = 0;
    virtual bool isMarkedForRebuild() const = 0;
};

// Asking for the controller where no scope is above.
class NoAppScope : public std::logic_error {
public:
    NoAppScope() : std::logic_error("no AppScope above this view") {}
};

class AppScope : public QObject {
public:
    explicit AppScope(ChangeNotifier* controller, QObject* parent = nullptr);
    ~AppScope() override;

    ChangeNotifier* controller() const { return controller_; }
    // The scope now publishes another controller: every dependent rebuilds.
    void setController(ChangeNotifier* controller);

    template <class C = ChangeNotifier>
    static C& of(QObject* context) {
        AppScope& scope = require(context);
        scope.dependUnconditionally(context);
        return static_cast<C&>(*scope.controller_);
    }
    template <class C = ChangeNotifier>
    static C& read(QObject* context) {
        return static_cast<C&>(*require(context).controller_);
    }
    template <class C = ChangeNotifier>
    static C* maybeRead(QObject* context) {
        AppScope* scope = find(context);
        return scope ? static_cast<C*>(scope->controller_.data()) : nullptr;
    }
    template <class C, class F>
    static auto select(QObject* context, F selector) {
        AppScope& scope = require(context);
        C& controller = static_cast<C&>(*scope.controller_);
        auto value = selector(controller);
        scope.addSelector(context, [selector, value](ChangeNotifier& notifier) {
            try {
                return !(selector(static_cast<C&>(notifier)) == value);
            } catch (...) {
                return true;
            }
        });
        return value;
    }

    // The nearest scope above `context` (its parents, not itself), or none.
    static AppScope* find(QObject* context);

private:
    using ChangeTest = std::function<bool(ChangeNotifier&)>;
    struct Record {
        AppScopeDependent* dependent = nullptr;
        bool unconditional = false;
        std::vector<ChangeTest> selectors;
        bool clearOnNextSelect = false;
        bool resetQueued = false;
        bool testing = false;
        QMetaObject::Connection destroyed;
    };

    static AppScope& require(QObject* context);
    Record* recordFor(QObject* context);
    void dependUnconditionally(QObject* context);
    void addSelector(QObject* context, ChangeTest test);
    void listen();
    void onNotified();
    void build();
    void notifyDependent(QObject* object, Record& record);

    QPointer<ChangeNotifier> controller_;
    QMetaObject::Connection listener_;
    std::unordered_map<QObject*, Record> records_;
    bool notified_ = false;
    bool buildQueued_ = false;
};

}  // namespace oxlen
