#pragma once

#include <QList>
#include <QString>

#include "seams/ProgressDisplay.h"

namespace db {
class Dataset;
}

namespace browse {

// One entry of a search bar's field list: the text shown and the field of the table it stands for.
struct SearchField {
    QString entry;
    QString field;
};

// What tells the three search bars apart: their fields, texts and the order of their steps.
struct SearchMember {
    QList<SearchField> fields;
    int initialEntry = 0;       // the entry selected when the window is made
    QString label;              // the label before the field list
    QString emptyTextError;     // error box for an empty search text
    QString noFieldMessage;     // message when no entry is selected
    bool noFieldPlain = false;  // a plain message box after the progress closed, not an error box
    QString stoppedStatus;      // status after the stop
    bool showFinished = true;   // "Поиск завершен" at the end of the table
    // True: the progress starts before the field is mapped, input is processed before the views
    // are suspended, and the views resume before the progress ends.
    bool progressFirst = false;

    static SearchMember mainWindow();  // tM: Наименование, Год, Предприятие, Серия
    static SearchMember groups();     // tGr: Код, Наименование
    static SearchMember suppliers();  // tPost: Наименование, Код
};

// The window side of a search bar: what the user typed and picked, and where the search writes.
class SearchHost {
public:
    virtual ~SearchHost() = default;
    // The text of edFindText, as typed.
    virtual QString searchText() const = 0;
    // The selected entry of cbFindField, -1 when none.
    virtual int searchEntry() const = 0;
    // Writes into the member's status place.
    virtual void setSearchStatus(const QString& text) = 0;
    // Sets the caption of btnFindDo.
    virtual void setFindCaption(const QString& caption) = 0;
};

// The record search of a window's table. Usage by a window:
//
//     search_ = std::make_unique<browse::RecordSearch>(browse::SearchMember::groups(), dm.tGr,
//                                                      dm.StopRequested, progress, *this,
//                                                      searchFromStart_);
//     connect(btnFindDo, &QPushButton::clicked, this, [this] { search_->run(); });
//     connect(edFindText, &QLineEdit::textChanged, this, [this] { search_->restart(); });
//     connect(cbFindField, &QComboBox::activated, this, [this] { search_->restart(); });
//
// The flag `searchFromStart` and `stopRequested` stay the window's and the data module's; the
// search reads and writes them in place. The progress display must clear `stopRequested` in
// StartProgress and EndProgress (as TProgress does).
class RecordSearch {
public:
    static const QString kFind;          // "Найти"
    static const QString kFindNext;      // "Найти далее"
    static const QString kSearching;     // "Идет поиск..."
    static const QString kFound;         // "Найдено"
    static const QString kNotFound;      // "Не найдено"
    static const QString kFinished;      // "Поиск завершен"
    static const QString kProgressText;  // "Обработано "
    // Records read in view order before a long walk turns to a scan of the whole table.
    static constexpr int kViewOrderRows = 2000;

    RecordSearch(SearchMember member, db::Dataset& table, bool& stopRequested,
                 ProgressDisplay& progress, SearchHost& host, bool& searchFromStart);

    // The click on btnFindDo. Never throws: failures go to the default handling after the
    // progress has ended and the views have resumed. Refused while a search runs.
    void run();
    // A change of the search text or of the picked field: the next search starts at the top.
    void restart();

    bool isRunning() const { return running_; }
    const SearchMember& member() const { return member_; }

    // The text a field's value is compared as: numbers in plain decimal digits, empty as "".
    static QString valueText(const QVariant& value);
    // Lower case by the Russian rules.
    static QString lowered(const QString& text);

private:
    void search();
    QString mappedField() const;
    // Walks from row `start` (from 0); returns the row where the walk stopped and whether it
    // found the text, or -1 when it moved past the last record.
    int walk(int start, int fieldIndex, const QString& sought, bool& found);
    class Matcher;
    class ProgressCount;
    // Walks rows [from, end) of the view in its order; returns as walk() does, -1 at `end`.
    int walkInViewOrder(int walkStart, int from, int end, int fieldIndex, const Matcher& matcher,
                        ProgressCount& progress, bool& found);

    SearchMember member_;
    db::Dataset& table_;
    bool& stopRequested_;
    ProgressDisplay& progress_;
    SearchHost& host_;
    bool& searchFromStart_;
    bool running_ = false;
};

}  // namespace browse
