#pragma once

#include <QString>

#include "db/Connection.h"
#include "db/TableDef.h"

namespace catalogue {

// The change journal: a table file beside the eight of the catalogue, created when missing and
// never required at start-up. One line per change: when, which table and row, what was done and
// which fields went from what to what.
const db::TableDef& journalTable();

// Whether the journal is open on the connection (a read-only folder without it has none).
bool journalOpen(db::Connection& connection);

// Opens the journal of `folder` on the connection, creating its file first when the folder is
// writable and the file is missing. A read-only folder without the file goes without it.
void attachJournal(db::Connection& connection, const QString& folder, db::Access access);

// Writes one line inside the caller's transaction, stamped with the current time.
void writeJournalLine(db::Connection& connection, const QString& table, const QString& key,
                      const QString& action, const QString& changes);

}  // namespace catalogue
