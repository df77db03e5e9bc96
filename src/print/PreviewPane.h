#pragma once

#include <QAbstractScrollArea>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "print/PageRenderer.h"
#include "print/PreparedReport.h"
#include "print/ReportData.h"
#include "print/ReportPreparer.h"
#include "print/Template.h"
#include "print/TextSearch.h"

namespace print {

// Shows the pages of a prepared report one under the other, with scroll bars both ways; the
// pages are only looked at. A report given as a template and data is prepared in steps while
// the event loop runs, so the first page shows at once and the page count grows as pages come.
class PreviewPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Fit { Page, Width, None };
    static constexpr int kRowsPerStep = 300;
    static constexpr int kGap = 12;  // pixels around the pages

    explicit PreviewPane(QWidget* parent = nullptr);
    ~PreviewPane() override;

    // Prepares `layout` over `data` until the first page is there (failures raise), then goes
    // on in steps. `data` must stay until the preparation is complete or stopped.
    void prepare(const Template& layout, const ReportData& data);
    // Shows a report prepared before, for example one opened from a file.
    void setReport(PreparedReport report);
    // Prepares the rest now; raises when a step fails or failed before.
    void finishPreparation();
    // Stops preparing and lets go of the data; the pages prepared so far stay.
    void stopPreparation();
    bool isPreparing() const { return preparer_ != nullptr; }

    const PreparedReport& report() const { return report_; }
    int pageCount() const { return report_.pageCount(); }
    bool isComplete() const { return report_.isComplete(); }

    int currentPage() const { return current_; }
    void setCurrentPage(int index);  // scrolls the page's top into view

    void setFit(Fit fit);
    void setPercent(int percent);  // of the real size
    Fit fit() const { return fit_; }
    double pixelsPerMm() const { return scale_; }
    QSize pagePixels() const;  // the size of a page on screen
    // Where a page stands in the viewport, in viewport pixels.
    QRectF pageRect(int index) const;

    // Finds every occurrence in the whole report (preparing the rest first) and moves to the
    // first hit from the current page on. Returns the number of hits.
    int find(const QString& text);
    // Moves to the next hit, across pages, from the last to the first again; false when there
    // is no hit.
    bool findNext();
    void clearFind();
    const std::vector<TextHit>& hits() const { return hits_; }
    int currentHit() const { return currentHit_; }
    // A hit's box in viewport pixels.
    QRectF hitRect(const TextHit& hit);

signals:
    // The page count or the completeness changed.
    void pagesChanged();
    void currentPageChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void prepareStep();
    void failed(const std::exception& failure);
    void newReport();
    void updateScale();
    void updateScrollBars();
    void showHit();
    void setCurrent(int index);
    int pageAtViewportMiddle() const;
    double pageStride() const { return pagePixels().height() + kGap; }
    // The pages' height with the gaps, and the most the view scrolls down, in pixels.
    qint64 contentHeight() const;
    qint64 maxTop() const;
    // Scrolls the view so that `top` pixels of the pages lie above it.
    void scrollTo(qint64 top);

    PreparedReport report_;
    std::unique_ptr<ReportPreparer> preparer_;
    std::unique_ptr<PageRenderer> renderer_;
    std::unique_ptr<TextSearch> search_;
    std::optional<QString> failure_;  // the message of a failed preparation
    QTimer stepTimer_;
    Fit fit_ = Fit::Width;
    int percent_ = 100;
    double scale_ = 1;
    int current_ = 0;
    // The pages of a long report are taller than a scroll bar's int counts: the view's place is
    // kept here, in pixels, and the vertical scroll bar counts in steps of `pixelsPerStep_`.
    qint64 top_ = 0;
    int pixelsPerStep_ = 1;
    bool movingScrollBar_ = false;
    std::vector<TextHit> hits_;
    int currentHit_ = -1;
};

}  // namespace print
