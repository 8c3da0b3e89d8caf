#pragma once

// One detail page of the desktop shell as the root makes it: the list flows of its My list
// button and the page's model, a movie's or a series'. Made for each page and gone with it.

#include "features/desktop/detail/movie_page_model.h"
#include "features/desktop/detail/series_page_model.h"
#include "features/lists/list_flows.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <memory>

namespace oxlen {

class DesktopDetailPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's root")
    Q_PROPERTY(oxlen::ListFlows* lists READ lists CONSTANT)
    // One of the two is set.
    Q_PROPERTY(oxlen::MoviePageModel* movie READ movie CONSTANT)
    Q_PROPERTY(oxlen::SeriesPageModel* series READ series CONSTANT)
public:
    // The page's own flows take the place of `parts.lists`.
    DesktopDetailPage(DetailPageParts parts, ListFlows::Parts lists, const MediaItemPtr& item,
                      QObject* parent = nullptr);
    ~DesktopDetailPage() override;

    ListFlows* lists() { return &lists_; }
    MoviePageModel* movie() const { return movie_.get(); }
    SeriesPageModel* series() const { return series_.get(); }

private:
    ListFlows lists_;
    std::unique_ptr<MoviePageModel> movie_;
    std::unique_ptr<SeriesPageModel> series_;
};

}  // namespace oxlen
