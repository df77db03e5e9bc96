// The import from a source folder whose table files are damaged as the input says, into a small
// sound local folder. A failure must be the program's own error and leave the local catalogue as
// it was; a merge that succeeds must leave every local file sound; the source is never written.

#include <QDir>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "catalogue/Schema.h"
#include "db/Error.h"
#include "db/Query.h"
#include "import/ImportMerge.h"
#include "support/CatalogueRows.h"

namespace {

QString madeOnce(const QString& name) {
    const QString folder = QDir(fuzz::processFolder()).filePath(name);
    if (!QDir(folder).exists()) {
        fuzz::createSmallCatalogue(folder);
    }
    return folder;
}

// The source holds rows the local folder does not have, so a merge has work to do.
QString pristineSource() {
    const QString folder = madeOnce(QStringLiteral("pristine-source"));
    db::Connection connection;
    catalogue::openDataFolder(connection, folder);
    if (connection.scalar(QStringLiteral("SELECT count(*) FROM groups WHERE kgr = 3")).toInt() ==
        0) {
        connection.exec(QStringLiteral(
            "INSERT INTO groups (kgr, ngr, sel) VALUES (3, 'Диоды', 1);"
            "INSERT INTO post (kpost, npost) VALUES (12, 'Третий');"
            "INSERT INTO edizm (kei, nkei, nei) VALUES (3, 'м', 'метр');"
            "INSERT INTO main (nizd, kgr, year, kpost, qty_zl) VALUES ('Д9', 3, 1980, 12, 0.1),"
            "('С2-33', 3, 1991, 10, 0.5);"
            "INSERT INTO mainsub (nsb, yearsb, kpostsb, nizd) VALUES ('Д9', 1980, 12, 'Корпус');"));
    }
    return folder;
}

QMap<QString, QByteArray> filesOf(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        files.insert(name, fuzz::readFile(QDir(folder).filePath(name)));
    }
    return files;
}

void fail(const char* what) {
    fprintf(stderr, "%s\n", what);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    static const QString pristineLocal = madeOnce(QStringLiteral("pristine-local"));
    static const QString pristineSourceFolder = pristineSource();
    static const QStringList rowsBefore = catalogueRows(pristineLocal);
    const QString local = QDir(fuzz::processFolder()).filePath(QStringLiteral("local"));
    const QString source = QDir(fuzz::processFolder()).filePath(QStringLiteral("source"));
    fuzz::mirrorFolder(pristineLocal, local);
    fuzz::mirrorFolder(pristineSourceFolder, source);

    fuzz::FuzzInput in(data, size);
    const QList<db::TableDef> tables = catalogue::catalogueTables();
    const int damaged = 1 + in.byte() % 2;
    for (int i = 0; i < damaged; ++i) {
        const db::TableDef& table = tables.at(in.byte() % tables.size());
        fuzz::damageTableFile(QDir(source).filePath(table.fileName), table, in);
    }
    const QMap<QString, QByteArray> sourceFiles = filesOf(source);

    bool merged = false;
    try {
        db::Connection connection;
        catalogue::openDataFolder(connection, local);
        db::Query work(connection, QStringLiteral("qryTemp"));
        importing::ImportMerge merge(connection, work);
        merge.readSource(source);
        importing::completionText(merge.merge());
        merged = true;
    } catch (const db::AppError&) {
        // Refused: the user sees this message and the catalogue must be as it was.
    }
    if (filesOf(source) != sourceFiles) {
        fail("the import wrote to its source folder");
    }
    if (!merged && catalogueRows(local) != rowsBefore) {
        fail("a failed import changed the local catalogue");
    }
    if (merged && !catalogue::checkDataFolder(local).isEmpty()) {
        fail("the import left a local table file that does not pass its checks");
    }
    return 0;
}
