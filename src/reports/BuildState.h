#pragma once

#include <QString>

namespace db {
class Connection;
class Dataset;
}  // namespace db

namespace reports {

// Whether the last build of a report work table ran to its end. The mark is a one-row table
// beside the rows, in the work table's own file, written in the transactions that write the
// rows: "unfinished" with the emptying, "finished" with the last rows, so a stop, a failure or a
// killed program can never leave a partial report marked whole. A file without the mark (made
// before there was one) counts as finished. A finished mark also counts the rows: when the
// table holds another number of rows (rebuilt by a copy of the program that keeps no mark),
// the mark no longer vouches for them and the report counts as unfinished.
struct BuildState {
    static const QString kTable;     // the mark's table in the work table's file
    static const QString kNotice;    // the report window's notice on an unfinished report
    static const QString kPageLine;  // the line on every page of an unfinished report

    // Empties the work table of `table` and marks it unfinished, in one transaction.
    static void emptyForBuild(db::Dataset& table);
    // Marks `table` of `connection` finished with `rows` rows; run in the transaction that
    // writes the last rows.
    static void markFinished(db::Connection& connection, const QString& table, qint64 rows);
    static bool isFinished(db::Connection& connection, const QString& table);
    static bool isFinished(const db::Dataset& table);
};

}  // namespace reports
