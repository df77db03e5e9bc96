#pragma once

#include <QString>
#include <optional>

#include "seams/Guards.h"

class ProgressDisplay;

namespace reports {

// The progress window over printing or writing the pages of a report, with its stop button:
// "Печать: страница 12 из 3900". A few pages go without it.
class PagesProgress {
public:
    static constexpr int kFewPages = 5;

    // `display` and `stopRequested` may be null: no progress is shown and nothing stops.
    // `operation` names the work ("Печать"), `pages` the pages to go through.
    PagesProgress(ProgressDisplay* display, bool* stopRequested, const QString& operation,
                  int pages);

    // Before page `number` (from 1) of `total`: shows it and tells whether to go on, that is
    // whether the stop button has not been pressed.
    bool nextPage(int number, int total);
    bool isShown() const { return shown_.has_value(); }

private:
    ProgressDisplay* display_;
    bool* stopRequested_;
    QString operation_;
    std::optional<ProgressShown> shown_;
};

}  // namespace reports
