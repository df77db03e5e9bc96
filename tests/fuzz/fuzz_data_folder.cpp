// Start-up on a data folder one of whose table files is damaged as the input says (bytes written
// over it, replaced, cut short, or rewritten by a foreign writer with values of any type). The
// opening and a first look at every table either work or fail with the program's own error.

#include <QDir>

#include "FuzzSupport.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "support/StubClient.h"

namespace {

constexpr int kRowsLooked = 20;

QString pristineFolder() {
    const QString folder = QDir(fuzz::processFolder()).filePath(QStringLiteral("pristine"));
    if (!QDir(folder).exists()) {
        fuzz::createSmallCatalogue(folder);
    }
    return folder;
}

// What the grids of the main and the group window show first.
void lookAtTable(db::Dataset& table) {
    const int rows = std::min(table.recordCount(), kRowsLooked);
    for (int row = 0; row < rows; ++row) {
        for (int field = 0; field < table.fields().size(); ++field) {
            table.displayTextAt(row, field);
        }
    }
}

void lookAround(TDM& dm) {
    for (db::Dataset* table : {&dm.tM, &dm.tMS, &dm.tPost, &dm.tEdIzm, &dm.tSources, &dm.tGroups,
                               &dm.tReport1, &dm.tReport2}) {
        lookAtTable(*table);
    }
    // Moving through the items moves their kit components along.
    int moves = 0;
    for (dm.tM.first(); !dm.tM.eof() && moves < kRowsLooked; dm.tM.next(), ++moves) {
        lookAtTable(dm.tMS);
    }
    dm.tGr.open();
    lookAtTable(dm.tGr);
    dm.BuildSelectedGroupKeys();
    dm.tGr.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    static const QString pristine = pristineFolder();
    const QString root = QDir(fuzz::processFolder()).filePath(QStringLiteral("run"));
    const QString folder = QDir(root).filePath(QStringLiteral("data"));
    fuzz::mirrorFolder(pristine, folder);

    fuzz::FuzzInput in(data, size);
    const QList<db::TableDef>& tables = catalogue::allTables();
    const db::TableDef& table = tables.at(in.byte() % tables.size());
    fuzz::damageTableFile(QDir(folder).filePath(table.fileName), table, in);

    StubClient client;
    TDM dm(client);
    try {
        dm.OpenDataFolder(root);
        lookAround(dm);
        dm.CloseAll();
    } catch (const db::AppError&) {
        // A refused folder: the user sees this message at start-up.
    }
    return 0;
}
