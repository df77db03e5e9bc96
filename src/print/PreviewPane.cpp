/*
 * Lays the report's pages in one vertical strip at equal strides and maps it to the viewport
 * through a shared scale and a 64-bit pixel offset, which the vertical scroll bar follows in
 * coarser steps. prepare() works until a page exists, then a timer calls prepareStep() for the
 * remaining rows, and the scroll bars grow as pages arrive. A change of zoom or size goes in
 * order: the scale, then the scroll ranges derived from it, then the position. Searching completes
 * the preparation first, and the hits it leaves are coloured in by the painting.
 */
#include "print/PreviewPane.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "db/Error.h"
#include "print/PrintFailure.h"
#include "seams/Failure.h"
#include "seams/Guards.h"

namespace print {

namespace {

const QColor kBackground(0x80, 0x88, 0x92);
const QColor kHit(0xff, 0xe6, 0x4d);
const QColor kCurrentHit(0xff, 0x9a, 0x2e);

}  // namespace

PreviewPane::PreviewPane(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette colours = viewport()->palette();
    colours.setColor(viewport()->backgroundRole(), kBackground);
    viewport()->setPalette(colours);
    // A zero interval fires when no window events are waiting, so preparation gives way to input.
    stepTimer_.setInterval(0);
    connect(&stepTimer_, &QTimer::timeout, this, [this] { prepareStep(); });
    newReport();
}

PreviewPane::~PreviewPane() = default;

void PreviewPane::prepare(const Template& layout, const ReportData& data) {
    // The running preparer writes into report_, so it must be gone before report_ is replaced.
    stopPreparation();
    report_ = PreparedReport();
    newReport();
    preparer_ = std::make_unique<ReportPreparer>(layout, data, report_);
    try {
        // prepareRows() returns true once the rows are used up, which ends the loop even if no
        // page came. A first page that needs 700 rows takes three rounds of 300.
        while (report_.pageCount() == 0 && !preparer_->prepareRows(kRowsPerStep)) {
        }
    } catch (...) {
        // The timer has not been started yet, so dropping the preparer is enough to make
        // isPreparing() false before the exception goes on.
        preparer_.reset();
        throw;
    }
    if (report_.isComplete()) {
        preparer_.reset();
    } else {
        stepTimer_.start();
    }
    // The page size is known from the first page on; the zoom follows it.
    updateScale();
    updateScrollBars();
    viewport()->update();
    emit pagesChanged();
}

void PreviewPane::setReport(PreparedReport report) {
    stopPreparation();
    report_ = std::move(report);
    newReport();
    updateScrollBars();
    emit pagesChanged();
}

// A new report: nothing found, the first page current, no failure.
void PreviewPane::newReport() {
    // The callers have already put the new content into report_; both helpers are built anew over
    // it.
    renderer_ = std::make_unique<PageRenderer>(report_);
    search_ = std::make_unique<TextSearch>(report_);
    failure_.reset();
    hits_.clear();
    currentHit_ = -1;
    // Assigned directly, so this reset does not itself emit currentPageChanged; prepare() and
    // setReport() emit pagesChanged once their pages are in place.
    current_ = 0;
    updateScale();
    scrollTo(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void PreviewPane::prepareStep() {
    if (!preparer_) {
        stepTimer_.stop();
        return;
    }
    const int pagesBefore = report_.pageCount();
    try {
        if (preparer_->prepareRows(kRowsPerStep)) {
            stopPreparation();
        }
    } catch (const std::exception& failure) {
        failed(failure);
    } catch (...) {
        failed(std::runtime_error("Неизвестная ошибка"));
    }
    // A step can finish or fail without adding a page. isPreparing() is false by then, so
    // listeners still learn that the state changed.
    if (report_.pageCount() != pagesBefore || !isPreparing()) {
        updateScrollBars();
        viewport()->update();
        emit pagesChanged();
    }
}

void PreviewPane::failed(const std::exception& failure) {
    // The timer stops before the message is shown, so no further step runs while it is on screen.
    // The stored text makes a later finishPreparation() raise.
    stopPreparation();
    failure_ = failureMessage(failure);
    showPrintFailure(failure);
}

void PreviewPane::finishPreparation() {
    // Raises on each call until newReport() clears failure_, so a partly prepared report does not
    // pass for a whole one.
    if (failure_) {
        throw db::AppError(QStringLiteral("Отчёт подготовлен не полностью: ") + *failure_);
    }
    if (!preparer_) {
        return;
    }
    try {
        // Blocks of 3000 rows instead of 300, as this loop does not hand control back to the timer
        // between them.
        while (!preparer_->prepareRows(kRowsPerStep * 10)) {
        }
    } catch (const std::exception& failure) {
        // Unlike failed(), this shows nothing: the caller gets the exception and decides.
        stopPreparation();
        failure_ = failureMessage(failure);
        updateScrollBars();
        emit pagesChanged();
        throw;
    }
    stopPreparation();
    updateScrollBars();
    viewport()->update();
    emit pagesChanged();
}

void PreviewPane::stopPreparation() {
    stepTimer_.stop();
    preparer_.reset();
}

QSize PreviewPane::pagePixels() const {
    const QSizeF size = report_.pageSize() * scale_;
    // At least one pixel each way, so pageStride() is never below 13 and can be divided by even
    // when the page size is empty.
    return QSize(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())));
}

void PreviewPane::updateScale() {
    const QSizeF page = report_.pageSize();
    // Before the first page there may be no size, and the divisions below would be by zero.
    if (page.isEmpty()) {
        scale_ = 1;
        return;
    }
    // Pixels per millimetre at 100 %: 96 dpi gives about 3.78, so 150 % gives about 5.67.
    const double realSize = logicalDpiX() / 25.4;
    const QSize room = viewport()->size() - QSize(2 * kGap, 2 * kGap);
    // The room counts as at least one pixel, which keeps the scale positive in a tiny viewport. A
    // viewport 824 pixels wide leaves 800, so a 210 mm page gets about 3.81 pixels per millimetre.
    const double byWidth = std::max(1, room.width()) / page.width();
    const double byHeight = std::max(1, room.height()) / page.height();
    switch (fit_) {
        case Fit::Page:
            scale_ = std::min(byWidth, byHeight);
            break;
        case Fit::Width:
            scale_ = byWidth;
            break;
        case Fit::None:
            scale_ = realSize * percent_ / 100.0;
            break;
    }
}

qint64 PreviewPane::contentHeight() const {
    // One gap above each page and one below the last: 3 pages of 1000 pixels give 3 * 1012 + 12 =
    // 3048. The count is widened first so the product is computed in 64 bits.
    return qint64(pageCount()) * (pagePixels().height() + kGap) + kGap;
}

qint64 PreviewPane::maxTop() const {
    return std::max<qint64>(0, contentHeight() - viewport()->height());
}

void PreviewPane::updateScrollBars() {
    const QSize page = pagePixels();
    const int width = page.width() + 2 * kGap;
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, width - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    // Well inside an int, so that the scroll bar's own sums never overflow.
    constexpr qint64 kMostSteps = qint64(1) << 30;
    const qint64 most = maxTop();
    // Rounded up, so the bar's range stays within 2^30. Up to that height a step is one pixel; 3 *
    // 2^30 pixels make it three.
    pixelsPerStep_ = int(std::max<qint64>(1, (most + kMostSteps - 1) / kMostSteps));
    QScrollBar* bar = verticalScrollBar();
    {
        // A new range can clamp the bar's value and so call scrollContentsBy(), which would
        // overwrite top_ with the bar's coarser place; the flag prevents that.
        const FlagRaised moving(movingScrollBar_);
        bar->setRange(0, int(most / pixelsPerStep_));
        bar->setPageStep(std::max(1, view.height() / pixelsPerStep_));
        bar->setSingleStep(std::max(1, 20 / pixelsPerStep_));
    }
    // Clamps top_ to the new height and sets the bar again in the possibly changed step size.
    scrollTo(top_);
}

void PreviewPane::scrollTo(qint64 top) {
    // top_ keeps the exact place while the bar gets it rounded down to a step; the flag below
    // stops that rounded value from coming back. The current page is left to the callers.
    top_ = std::clamp<qint64>(top, 0, maxTop());
    {
        const FlagRaised moving(movingScrollBar_);
        verticalScrollBar()->setValue(int(top_ / pixelsPerStep_));
    }
    viewport()->update();
}

void PreviewPane::setFit(Fit fit) {
    fit_ = fit;
    // Kept aside because a changed horizontal range can reach scrollContentsBy(), which would
    // choose the current page from the old offset at the new scale.
    const int page = current_;
    updateScale();
    updateScrollBars();
    setCurrentPage(page);
    viewport()->update();
}

void PreviewPane::setPercent(int percent) {
    percent_ = std::clamp(percent, 10, 800);
    setFit(Fit::None);
}

QRectF PreviewPane::pageRect(int index) const {
    const QSize page = pagePixels();
    const int width = page.width() + 2 * kGap;
    // Pages narrower than the view stand in its middle.
    const double left = width < viewport()->width() ? (viewport()->width() - page.width()) / 2.0
                                                    : kGap - horizontalScrollBar()->value();
    // With a stride of 1012 and top_ at 1500, page 2 starts at 12 + 2024 - 1500 = 536.
    const double top = kGap + index * pageStride() - double(top_);
    return QRectF(QPointF(left, top), QSizeF(page));
}

void PreviewPane::setCurrentPage(int index) {
    if (pageCount() == 0) {
        return;
    }
    index = std::clamp(index, 0, pageCount() - 1);
    // This offset leaves the gap above the page in view. Near the end scrollTo() may stop short of
    // it, so the page is made current by index, not by position.
    scrollTo(std::llround(index * pageStride()));
    setCurrent(index);
}

void PreviewPane::setCurrent(int index) {
    if (index != current_) {
        current_ = index;
        emit currentPageChanged(index);
    }
}

int PreviewPane::pageAtViewportMiddle() const {
    if (pageCount() == 0) {
        return 0;
    }
    const double middle = double(top_) + viewport()->height() / 2.0;
    // The gap above a page counts as part of it: top_ 1500 in a viewport 800 high puts the middle
    // at 1900, and 1900 / 1012 gives page 1.
    return std::clamp(int(std::floor(middle / pageStride())), 0, pageCount() - 1);
}

// The user moved a scroll bar.
void PreviewPane::scrollContentsBy(int, int dy) {
    if (!movingScrollBar_) {
        // A purely horizontal move leaves top_ exact instead of rounding it to the bar's step.
        if (dy != 0) {
            top_ = std::min(qint64(verticalScrollBar()->value()) * pixelsPerStep_, maxTop());
        }
        setCurrent(pageAtViewportMiddle());
    }
    viewport()->update();
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const int page = current_;
    updateScale();
    updateScrollBars();
    // With Fit::None the scale does not depend on the viewport, so the pixel offset still shows
    // the same place and is kept.
    if (fit_ != Fit::None) {
        setCurrentPage(page);
    }
}

int PreviewPane::find(const QString& text) {
    // If this raises, the hits of the previous search stay as they were.
    finishPreparation();
    hits_ = search_->find(text);
    currentHit_ = -1;
    for (size_t i = 0; i < hits_.size() && currentHit_ < 0; ++i) {
        if (hits_[i].page >= current_) {
            currentHit_ = int(i);
        }
    }
    // Nothing from the current page on: start again from the first hit of the report.
    if (currentHit_ < 0 && !hits_.empty()) {
        currentHit_ = 0;
    }
    showHit();
    return int(hits_.size());
}

bool PreviewPane::findNext() {
    if (hits_.empty()) {
        return false;
    }
    currentHit_ = (currentHit_ + 1) % int(hits_.size());
    showHit();
    return true;
}

void PreviewPane::clearFind() {
    hits_.clear();
    currentHit_ = -1;
    viewport()->update();
}

QRectF PreviewPane::hitRect(const TextHit& hit) {
    const QRectF box = search_->box(hit);
    const QRectF page = pageRect(hit.page);
    return QRectF(page.topLeft() + box.topLeft() * scale_, box.size() * scale_);
}

// Scrolls the current hit into view: its page becomes current when the hit is off the screen.
void PreviewPane::showHit() {
    viewport()->update();
    if (currentHit_ < 0) {
        return;
    }
    const TextHit& hit = hits_[size_t(currentHit_)];
    QRectF where = hitRect(hit);
    const QRectF view(QPointF(), QSizeF(viewport()->size()));
    if (!view.contains(where)) {
        // Centres the hit vertically. Its box is then computed again, since top_ has moved,
        // perhaps less than asked because of the clamping.
        scrollTo(top_ + std::llround(where.center().y() - view.height() / 2));
        where = hitRect(hit);
        if (where.left() < 0 || where.right() > view.width()) {
            // Keeps scrollContentsBy() from making the page in the middle current; the hit's own
            // page is set below.
            const FlagRaised moving(movingScrollBar_);
            horizontalScrollBar()->setValue(
                qRound(horizontalScrollBar()->value() + where.center().x() - view.width() / 2));
        }
    }
    setCurrent(hit.page);
}

void PreviewPane::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    if (pageCount() == 0) {
        return;
    }
    const QRectF dirty(event->rect());
    // Starts at the last page whose top is at or above the viewport's: top_ 5000 with stride 1012
    // gives 4988 / 1012, so page 4, which still shows its last 60 pixels.
    const int first =
        int(std::clamp<qint64>(qint64((double(top_) - kGap) / pageStride()), 0, pageCount() - 1));
    size_t hit = 0;
    for (int index = first; index < pageCount(); ++index) {
        const QRectF sheet = pageRect(index);
        if (sheet.top() > dirty.bottom()) {
            break;
        }
        painter.fillRect(sheet.translated(3, 3), QColor(0x40, 0x44, 0x4a));
        painter.fillRect(sheet, Qt::white);
        // One pass serves all pages drawn, which needs hits_ to be ordered by page.
        while (hit < hits_.size() && hits_[hit].page < index) {
            ++hit;
        }
        for (; hit < hits_.size() && hits_[hit].page == index; ++hit) {
            painter.fillRect(hitRect(hits_[hit]), int(hit) == currentHit_ ? kCurrentHit : kHit);
        }
        // Drawn last, so that the page's content lies over the hit colours.
        renderer_->drawPage(painter, index, sheet, dirty);
    }
}

}  // namespace print
