/*
 * Opens the progress window for a long export, renews its text as rows are done and passes on a
 * request to stop.
 */
#include "exchange/RowProgress.h"

#include "seams/ProgressDisplay.h"

namespace exchange {

RowProgress::RowProgress(ProgressDisplay* display, bool* stopRequested, const QString& operation,
                         qint64 rows)
    : display_(display), stopRequested_(stopRequested), operation_(operation), rows_(rows) {
    if (display_ && rows > kFewRows) {
        shown_.emplace(*display_, operation_ + QStringLiteral("..."), stopRequested_ != nullptr);
    }
}

bool RowProgress::advance(qint64 done) {
    // Stop is looked at only at multiples of kStep: pressed after row 501, it takes effect at row
    // 1000.
    if (!shown_ || done % kStep != 0) {
        return true;
    }
    display_->SetProgressText(
        QStringLiteral("%1: строка %2 из %3").arg(operation_).arg(done).arg(rows_));
    return !(stopRequested_ && *stopRequested_);
}

}  // namespace exchange
