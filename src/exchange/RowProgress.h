#pragma once

#include <QString>
#include <optional>

#include "seams/Guards.h"

class ProgressDisplay;

namespace exchange {

// The progress window over an export of many rows, with its stop button: "Экспорт в Excel:
// строка 12000 из 300000". A few rows go without it.
class RowProgress {
public:
    static constexpr qint64 kFewRows = 2000;
    static constexpr qint64 kStep = 500;  // rows between two updates of the window

    // `display` and `stopRequested` may be null: nothing is shown and nothing stops.
    RowProgress(ProgressDisplay* display, bool* stopRequested, const QString& operation,
                qint64 rows);

    // After `done` rows: tells whether to go on, that is whether stop has not been pressed.
    bool advance(qint64 done);

private:
    ProgressDisplay* display_;
    bool* stopRequested_;
    QString operation_;
    qint64 rows_;
    std::optional<ProgressShown> shown_;
};

}  // namespace exchange
