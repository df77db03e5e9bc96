#pragma once

#include <QString>
#include <optional>

#include "browse/MarkHost.h"
#include "seams/ProgressDisplay.h"

class TDM;

namespace browse {

struct BulkChange;

// The print quantity typed by the user, or why the text gives none.
struct QuantityReading {
    std::optional<qint32> value;
    QString refusal;  // the reason; empty when `value` holds the quantity
};

// Reads a print quantity: spaces around it removed, empty as 0; decimal digits after an
// optional sign, either unbroken or in groups of three set apart by one space, no-break space or
// narrow no-break space ("1 000"); a whole number from 0 to the largest 32-bit value.
QuantityReading readQuantity(const QString& text);

// The main window's commands that change the print marks (OTMET) and print quantities (KOL) of
// the items. None of them throws: each handles its own failures or hands them to the default
// handling, so they can be bound to actions directly. The progress display must clear the data
// module's StopRequested in StartProgress (as TProgress does): a flag left over from an earlier
// stop would abort the next bulk statement.
class MarkCommands {
public:
    static const QString kBusyText;         // "Идет обработка данных..."
    static const QString kFinishingText;    // "Завершение операции..."
    static const QString kProgressCaption;  // "Обработано "
    // The button of the notice after a bulk command stopped part of the way, which takes back
    // what it wrote.
    static const QString kUndoStopped;      // "Отменить изменение"
    static const QString kQuantityCaption;  // "Ввод"
    static const QString kQuantityPrompt;   // "Введите количество"
    static const QString kQuantityError;  // "Изменения произвести не удалось"
    // Why a typed quantity is refused; each follows kQuantityError on a line of its own.
    static const QString kQuantityNotWhole;
    static const QString kQuantityNegative;
    static const QString kQuantityTooLarge;
    static constexpr int kQuantityMaxLength = 255;

    MarkCommands(TDM& dm, MarkHost& host, ProgressDisplay& progress);

    // Each command that changes a row is recorded in the data module's history, so that
    // "Отменить" takes it back.

    // Toggles the mark of the current item and moves MarkedCount by the change.
    void ASetOtmet();
    void ASetAllOtmet() { SetMarksInSelectedGroups(true); }
    void AClearAllOtmet() { SetMarksInSelectedGroups(false); }
    // Marks or unmarks every item of the selected groups by one statement, then reopens tM.
    void SetMarksInSelectedGroups(bool value);
    // Asks for the quantity of the current item and stores it.
    void ASetQty();
    // Sets the quantity of every item of the selected groups to 0, then reopens tM.
    void ANullQty();

    // The rows each bulk command changes, and its statement as one UPDATE.
    static QString marksCondition(bool value);
    static QString marksStatement(bool value);
    static QString nullQuantityCondition();
    static QString nullQuantityStatement();

private:
    void toggleMark();
    void setQuantity();
    // Runs the command's statement and records it in the history when it changed a row.
    void runBulkStatement(const BulkChange& change);
    // After a stop that kept the rows written: says how many, and offers to take them back.
    void tellStoppedPartWay(const BulkChange& change, qint64 written, qint64 recorded);
    // "Изменено 3 000 изделий из 64 525, остальные не изменены."
    static QString partWayText(qint64 written, qint64 recorded);

    TDM& dm_;
    MarkHost& host_;
    ProgressDisplay& progress_;
};

}  // namespace browse
