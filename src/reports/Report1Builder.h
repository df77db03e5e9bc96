#pragma once

#include "reports/ReportBuild.h"

namespace reports {

// The two options of report 1, read from the report parameters window at every build.
struct Report1Options {
    bool grouped = false;     // group rows, items by group code and then by name
    bool components = false;  // each item's kit components under it
};

// The windows' side of report 1: the main window and the report parameters window.
class Report1Host : public ReportHost {
public:
    // Shows the report parameters window modally and reads its two boxes once it closed.
    virtual Report1Options askReport1Options() = 0;
};

// Builds the list of items containing precious metals into Report1.DAT: group rows, item rows
// numbered by `num` and kit component rows, every row numbered by `id`, masses as text.
class Report1Builder {
public:
    static const QStringList kColumns;
    static const QString kGroupedOrder;  // "KGR;NIZD"

    Report1Builder(TDM& dm, Report1Host& host, ProgressDisplay& progress);

    // "Сформировать". Never throws: a failure is shown in the failure box, then the item
    // table, the views, the main window and the progress display are restored. Refused while
    // a build runs.
    void build();
    bool isRunning() const { return running_; }

private:
    class Rows;
    void run();
    void walkItems(const Report1Options& options);

    TDM& dm_;
    Report1Host& host_;
    ProgressDisplay& progress_;
    bool running_ = false;
};

}  // namespace reports
