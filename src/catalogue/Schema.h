#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "db/Connection.h"
#include "db/TableDef.h"

namespace catalogue {

const db::TableDef& groupsTable();
const db::TableDef& mainTable();
const db::TableDef& mainSubTable();
const db::TableDef& postTable();
const db::TableDef& edIzmTable();
const db::TableDef& sourcesTable();
const db::TableDef& report1Table();
const db::TableDef& report2Table();

// The eight tables in the order their files are opened; Main.dat comes first (the primary file).
const QList<db::TableDef>& allTables();
// The six catalogue tables (without the report work tables).
QList<db::TableDef> catalogueTables();

// Makes a folder of eight empty tables; refuses a folder that already holds any of the files.
void createDataFolder(const QString& folder);

// Opens every table file of `folder` on `connection`: Main.dat as the primary file, the others
// attached under their table names. Each file must exist and hold its table in the layout of the
// program; otherwise the opening fails with a message naming the file and nothing is written.
void openDataFolder(db::Connection& connection, const QString& folder,
                    db::Access access = db::Access::ReadWrite);

// Problems of a data folder, in plain words; empty when the folder is sound.
QStringList checkDataFolder(const QString& folder);

// Checks that the file opened under `schema` holds `table` in the layout of the program.
void verifyLayout(db::Connection& connection, const QString& schema, const db::TableDef& table);

}  // namespace catalogue
