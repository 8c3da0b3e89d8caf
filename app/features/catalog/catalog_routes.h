#pragma once

// The least route host of the compact detail screens: a stack of screen models shown over the
// root, the top one visible; a push completes when its screen is popped (back, Escape) or the host
// goes. The stack holds the models; the views are made from them.

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QVariantList>

#include <memory>
#include <vector>

namespace oxlen {

class CatalogRoutes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the catalog openers'")
    // The screens' models, bottom first.
    Q_PROPERTY(QVariantList routes READ routes NOTIFY changed)
    Q_PROPERTY(int depth READ depth NOTIFY changed)
    Q_PROPERTY(QObject* top READ top NOTIFY changed)
public:
    explicit CatalogRoutes(QObject* parent = nullptr);
    ~CatalogRoutes() override;

    // Takes the screen's model; completes once it was popped.
    QFuture<void> push(std::unique_ptr<QObject> screen);
    QVariantList routes() const;
    int depth() const { return int(routes_.size()); }
    QObject* top() const { return routes_.empty() ? nullptr : routes_.back().screen.get(); }

    // The top screen goes; false when none shows.
    Q_INVOKABLE bool pop();
    void clear();

Q_SIGNALS:
    void changed();

private:
    struct Route {
        std::unique_ptr<QObject> screen;
        std::shared_ptr<QPromise<void>> popped;
    };
    std::vector<Route> routes_;
};

}  // namespace oxlen
