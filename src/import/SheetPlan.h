#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "exchange/SheetReader.h"

namespace importing {

// How an import from table files writes: "Добавить" merges the rows whose keys are new, by the
// rules of the folder import; "Заменить каталог" empties the tables that have a file and loads
// them from it.
enum class SheetMode { Add, Replace };

// The file chosen for one catalogue table, and how a CSV file is read (what is not given is
// found from the file).
struct SheetFile {
    QString path;
    exchange::CsvOptions csv;
};

// What the user chose for an import from table files. Tables without a file are left alone.
struct SheetPlan {
    QMap<QString, SheetFile> files;  // by table name: "groups", "main", ...
    SheetMode mode = SheetMode::Add;
    bool skipFaulty = false;  // "Пропустить строки с ошибками"

    // The files as the journal and the messages name them.
    QStringList paths() const;
};

}  // namespace importing
