#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What a data folder holds, read the way the program opens it: the rows of each of its eight
// tables, whether each report's last build finished, and the problems SQLite's integrity check
// finds in each file.
struct FolderState {
    // Table name -> its rows, each the quoted values of its columns, sorted; row ids play no
    // part, so a rebuilt file with the same rows gives the same state.
    QMap<QString, QStringList> rows;
    // Report work table name -> whether its last build is marked finished.
    QMap<QString, bool> finished;
    // "file: problem" for every file that fails to open or to pass the check; empty when sound.
    QStringList problems;

    // Reads `dataFolder`; a folder that cannot be opened gives only problems.
    static FolderState read(const QString& dataFolder);

    bool sound() const { return problems.isEmpty(); }
    // The tables where two states differ, for messages.
    QStringList differences(const FolderState& other) const;
};

// Copies the table files of a folder (and any file SQLite left beside them) into `target`,
// which is made when missing.
void copyFolder(const QString& source, const QString& target);
