#pragma once

#include "reports/ReportBuild.h"

namespace reports {

// Builds the inventory of scrap and waste into Report2.DAT: one row per marked item that the
// main window shows, with its per-unit masses and the totals reduced by the return norm.
class Report2Builder {
public:
    static const QStringList kColumns;

    Report2Builder(TDM& dm, ReportHost& host, ProgressDisplay& progress);

    // "Сформировать". Never throws: a failure is shown in the failure box, then the item
    // table, the views, the main window and the progress display are restored. Refused while
    // a build runs.
    void build();
    bool isRunning() const { return running_; }

private:
    void run();
    void writeRows();

    TDM& dm_;
    ReportHost& host_;
    ProgressDisplay& progress_;
    bool running_ = false;
};

}  // namespace reports
