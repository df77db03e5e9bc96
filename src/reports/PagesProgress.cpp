/*
 * Shows the progress of a page loop and passes the stop request back to it.
 */
#include "reports/PagesProgress.h"

#include "seams/ProgressDisplay.h"

namespace reports {

PagesProgress::PagesProgress(ProgressDisplay* display, bool* stopRequested,
                             const QString& operation, int pages)
    : display_(display), stopRequested_(stopRequested), operation_(operation) {
    // 5 pages run without the window, 6 open it.
    if (display_ && pages > kFewPages) {
        shown_.emplace(*display_, operation_ + QStringLiteral("..."), stopRequested_ != nullptr);
    }
}

bool PagesProgress::nextPage(int number, int total) {
    // Without the window the stop flag is not looked at.
    if (!shown_) {
        return true;
    }
    display_->SetProgressText(
        QStringLiteral("%1: страница %2 из %3").arg(operation_).arg(number).arg(total));
    return !(stopRequested_ && *stopRequested_);
}

}  // namespace reports
