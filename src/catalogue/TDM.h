#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "catalogue/ChangeHistory.h"
#include "catalogue/DataModuleClient.h"
#include "catalogue/TextRoutines.h"
#include "db/Connection.h"
#include "db/DataSource.h"
#include "db/Dataset.h"
#include "db/Query.h"
#include "db/TableFile.h"

// The data module: owns every table, query and data source of the catalogue for the whole run,
// opens the data folder, filters the items and writes the counts into the windows.
class TDM : public QObject {
    Q_OBJECT
public:
    // The refusal of a change while the data folder is open read-only.
    static const QString kReadOnlyText;

    explicit TDM(DataModuleClient& client, QObject* parent = nullptr);
    ~TDM() override;

    // From the next opening on, the data folder is opened read-only: the storage refuses every
    // write, and the commands that change data refuse before they start (RequireWritable).
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const { return readOnly_; }
    // Refuses, with kReadOnlyText, a command that would change the data of a read-only folder.
    void RequireWritable() const;

    // The opening sequence: opens the folder `data` inside `executableFolder`.
    void OpenDataFolder(const QString& executableFolder);
    // The quit sequence: closes the tables in their order, then the database and the session.
    void CloseAll();
    QString dataFolder() const { return dataFolder_; }

    // Rebuilds the group window's SelectedGroupKeys from tGr, which the caller has opened.
    void BuildSelectedGroupKeys();
    // The groups whose items the item table shows, as SelectedGroupKeys names them now.
    GroupKeySet SelectedGroups() const { return GroupKeySet(client_.SelectedGroupKeys()); }

    // An item as the counts see it: its group and whether it is marked.
    struct CountedItem {
        qint64 kgr = 0;
        bool marked = false;
    };
    // Moves the counts by items written past the item table, which left (`gone`) and came
    // (`come`) since the counts were made: the group window's counts move by the change
    // instead of being counted again, the marked items are counted again only when marked
    // items took part, and the status bar shows the item table's count.
    void MoveItemCounts(const QList<CountedItem>& gone, const QList<CountedItem>& come);

    // Handlers bound to the objects.
    // Reads the selected groups and the supplier filter from the windows for the rows to come.
    void tMBeforeFiltering();
    bool tMFilterRecord(const db::Record& record) const;
    void tMAfterOpen();
    QString tMNVGetText(const QVariant& value) const;
    void tGrAfterOpen();
    void tGrAfterScroll();
    void tGrCalcFields(db::Record& record);
    // Progress of a statement on qryTemp; returns the abort flag.
    bool qryTempQueryProgress(int percent);

    bool StopRequested = false;
    QString QueryProgressCaption;

    db::Connection db1;
    bool sessionActive = true;  // the session s1

    db::Dataset tGr;
    db::Dataset tGroups;
    db::Dataset tM;
    db::Dataset tMS;
    db::Dataset tPost;
    db::Dataset tSources;
    db::Dataset tEdIzm;
    db::Dataset tReport1;
    db::Dataset tReport2;
    db::TableFile tTemp;  // the spare table object: optimises closed table files

    db::Query qryCountIzdOnGr;
    db::Query qryCountOtmet;
    db::Query qryTemp;

    db::DataSource dsGr{&tGr};
    db::DataSource dsGroups{&tGroups};
    db::DataSource dsM{&tM};
    db::DataSource dsMS{&tMS};
    db::DataSource dsPost{&tPost};
    db::DataSource dsSources{&tSources};
    db::DataSource dsEdIzm{&tEdIzm};
    db::DataSource dsReport1{&tReport1};
    db::DataSource dsReport2{&tReport2};

    // The changes of this run that can be taken back; forgotten when the folder opens again.
    catalogue::ChangeHistory history;

private:
    void setUpPresentation();
    void setUpItems();
    void setUpGroups();
    void closeQueries();
    // Opens qryCountIzdOnGr with the counts of the groups' items, from the open item table.
    void openGroupCounts();
    void showMarkedCount();

    DataModuleClient& client_;
    QString dataFolder_;
    bool readOnly_ = false;
    // The item filter's settings, read before each pass of the filter.
    GroupKeySet groupKeys_;
    bool supplierFilterOn_ = false;
    int filterSupplierCode_ = 0;
    int kgrField_ = -1;
    int kpostField_ = -1;
};
