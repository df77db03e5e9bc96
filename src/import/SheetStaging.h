#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "db/Connection.h"
#include "db/TableDef.h"
#include "exchange/RowCheck.h"
#include "import/SheetPlan.h"

namespace importing {

// A row of a table file that is not taken, by its file and line.
struct RowPlace {
    QString file;
    qint64 line = 0;
    QString text() const;  // "main.csv, строка 5"
};

// The rows of the chosen table files read into temporary copies of the six catalogue tables
// (import_groups, import_main, ...: the copies the folder import merges from), each row with
// its line, and checked: every value against its field and the keys within the file while the
// file is read, then the rows against the catalogue as it will be after the import (keys by the
// merge rules, references to groups, suppliers, units and sources). A row with a fault is listed
// and left out of the copy; the local tables are only read. The copies go with the object.
class SheetStaging {
public:
    // Shows how far the reading got and throws ImportStopped when the user asked to stop.
    using Tick = std::function<void(const QString& text)>;
    // True when the user asked to stop (checked while a statement runs).
    using StopAsked = std::function<bool()>;

    SheetStaging(db::Connection& local, const SheetPlan& plan, Tick tick, StopAsked stopAsked);
    ~SheetStaging();
    SheetStaging(const SheetStaging&) = delete;
    SheetStaging& operator=(const SheetStaging&) = delete;

    // Reads every file of the plan and checks its rows. A file that cannot be read at all (no
    // heading, a required column missing, broken) throws db::AppError naming it.
    void read();

    const exchange::FaultList& faults() const { return faults_; }
    // Faults that leaving rows out does not mend: rows of the catalogue that would lose the
    // group, supplier, unit or source they name.
    qint64 standingFaults() const { return standing_; }
    // Every row with a fault, in file order.
    const QList<RowPlace>& leftOut() const { return leftOut_; }
    // Rows read from the file of a table, and rows of it kept in the copy.
    qint64 rowsRead(const QString& table) const { return read_.value(table); }
    qint64 rowsKept(const QString& table) const;

private:
    struct Columns {
        QString file;
        QStringList names;  // the sheet column of each field, as faults name it
    };

    void createCopies();
    void readTable(const db::TableDef& table, const SheetFile& file);
    void checkCatalogue();
    void checkReferences(const db::TableDef& table);
    void checkLeftBehind(const db::TableDef& table);
    void flag(const db::TableDef& table, const QString& field, const QString& condition,
              const QString& reason, const QString& detail = QStringLiteral("NULL"));
    QString present(const QString& table, const QString& code, const QString& value) const;
    bool hasFile(const QString& table) const { return plan_.files.contains(table); }

    db::Connection& local_;
    const SheetPlan& plan_;
    Tick tick_;
    StopAsked stopAsked_;
    exchange::FaultList faults_;
    qint64 standing_ = 0;
    QList<RowPlace> leftOut_;
    QMap<QString, qint64> read_;
    QMap<QString, Columns> columns_;
    QStringList copies_;
};

// The temporary copy of a table that the merge reads: "import_main".
QString copyName(const db::TableDef& table);

}  // namespace importing
