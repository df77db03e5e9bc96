/*
 * Changes the marks and print quantities of items, either for the current one or across the
 * selected groups, and records the changes for undo. The single-item commands edit the current row
 * of tM through a RecordEdit, read the value back and push an ItemValueStep with the old and new
 * values. The bulk commands describe their work in a BulkChange, which runBulkStatement() passes
 * to BulkMarkStep::run() under a BulkRun before pushing the step it returns. Every command runs
 * inside runGuarded() and calls RequireWritable() before it touches an item.
 */
#include "browse/MarkCommands.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "browse/MarkSteps.h"
#include "catalogue/TDM.h"
#include "catalogue/TextRoutines.h"
#include "db/Error.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"
#include "seams/Guards.h"

namespace browse {

const QString MarkCommands::kBusyText = QStringLiteral("Идет обработка данных...");
const QString MarkCommands::kFinishingText = QStringLiteral("Завершение операции...");
const QString MarkCommands::kProgressCaption = QStringLiteral("Обработано ");
const QString MarkCommands::kUndoStopped = QStringLiteral("Отменить изменение");
const QString MarkCommands::kQuantityCaption = QStringLiteral("Ввод");
const QString MarkCommands::kQuantityPrompt = QStringLiteral("Введите количество");
const QString MarkCommands::kQuantityError = QStringLiteral("Изменения произвести не удалось");
const QString MarkCommands::kQuantityNotWhole =
    QStringLiteral("Количество должно быть целым числом (например, 12 или 1\u00A0000)");
const QString MarkCommands::kQuantityNegative =
    QStringLiteral("Количество не может быть меньше нуля");
const QString MarkCommands::kQuantityTooLarge =
    QStringLiteral("Количество не может быть больше 2\u00A0147\u00A0483\u00A0647");

namespace {

// Used as they stand for access to tM, and in lower case as the column names given to history
// steps and bulk changes.
const QString kOtmet = QStringLiteral("OTMET");
const QString kKol = QStringLiteral("KOL");
const QString kNizd = QStringLiteral("NIZD");

// An empty mark reads as false.
bool isMarked(const QVariant& value) {
    return !value.isNull() && value.toBool();
}

bool isDigitGroupSeparator(char16_t c) {
    return c == u' ' || c == u'\u00A0' || c == u'\u202F';
}

// The magnitude that `digits` denote, capped just above the 32-bit range; nothing unless they
// are ASCII digits, unbroken or in groups of three after a first group of one to three.
std::optional<qint64> magnitudeOf(QStringView digits) {
    constexpr qint64 kCap = qint64(1) << 32;
    qint64 magnitude = 0;
    int inGroup = 0;
    bool grouped = false;
    for (const QChar ch : digits) {
        const char16_t c = ch.unicode();
        // In "1 000" the space closes a group of one digit and the three zeros form the next.
        // "1000 000" fails here with four digits before the space, and two spaces in a row fail
        // with an empty group.
        if (isDigitGroupSeparator(c)) {
            // A separator closes a group: the first of one to three digits, each later of three.
            if (inGroup == 0 || inGroup > 3 || (grouped && inGroup != 3)) {
                return std::nullopt;
            }
            grouped = true;
            inGroup = 0;
            continue;
        }
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        ++inGroup;
        // Capping at each digit keeps the product within 64 bits however long the text is. A
        // capped value is 4294967296, still above the 32-bit maximum, so readQuantity() refuses it
        // as too large.
        magnitude = std::min(magnitude * 10 + (c - u'0'), kCap);
    }
    // No separator closes the last group, so it is checked here: "1 00" fails, and so does a sign
    // with no digits after it.
    if (inGroup == 0 || (grouped && inGroup != 3)) {
        return std::nullopt;
    }
    return magnitude;
}

QuantityReading refused(const QString& reason) {
    return {std::nullopt, reason};
}

}  // namespace

QuantityReading readQuantity(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {0, QString()};
    }
    const bool negative = trimmed.front() == QLatin1Char('-');
    // A space after the sign is refused, since magnitudeOf() then meets a separator before any
    // digit.
    const qsizetype first = negative || trimmed.front() == QLatin1Char('+') ? 1 : 0;
    const std::optional<qint64> magnitude = magnitudeOf(QStringView(trimmed).mid(first));
    if (!magnitude) {
        return refused(MarkCommands::kQuantityNotWhole);
    }
    // "-0" passes as 0. The sign is tested before the size, so a huge negative number is reported
    // as negative, not as too large.
    if (negative && *magnitude > 0) {
        return refused(MarkCommands::kQuantityNegative);
    }
    if (*magnitude > std::numeric_limits<qint32>::max()) {
        return refused(MarkCommands::kQuantityTooLarge);
    }
    return {qint32(*magnitude), QString()};
}

// Keeps references only, so all three objects must outlive this one.
MarkCommands::MarkCommands(TDM& dm, MarkHost& host, ProgressDisplay& progress)
    : dm_(dm), host_(host), progress_(progress) {}

// Picks only the rows whose mark would change. With false, an empty mark already counts as equal
// and stays empty.
QString MarkCommands::marksCondition(bool value) {
    const QString v = value ? QStringLiteral("true") : QStringLiteral("false");
    // An empty mark counts as false, so "mark all" also reaches the items without one.
    return QStringLiteral("coalesce(otmet, false) <> ") + v +
           QStringLiteral(" and kgr in (select kgr from groups where sel = true)");
}

QString MarkCommands::marksStatement(bool value) {
    const QString v = value ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("update main set otmet = ") + v + QStringLiteral(" where ") +
           marksCondition(value);
}

// `is not` treats null as an ordinary value, so an item without a quantity matches and gets 0;
// with `<>` the comparison would be null and skip it.
QString MarkCommands::nullQuantityCondition() {
    // A quantity already 0 is left as it is: the statement writes only the rows it changes.
    return QStringLiteral("kol is not 0 and kgr in (select kgr from groups where sel = true)");
}

QString MarkCommands::nullQuantityStatement() {
    return QStringLiteral("update main set kol = 0 where ") + nullQuantityCondition();
}

void MarkCommands::ASetOtmet() {
    runGuarded([this] { toggleMark(); });
}

void MarkCommands::toggleMark() {
    dm_.RequireWritable();
    db::Dataset& items = dm_.tM;
    if (items.recordCount() > 0) {
        // The raw value goes into the history step, so that an empty mark is not recorded there as
        // false.
        const QVariant stored = items.value(kOtmet);
        const bool before = isMarked(stored);
        const qint64 rowId = items.currentRowId();
        {
            RecordEdit edit(items);
            items.setValue(kOtmet, !before);
            edit.post();
        }
        // The count follows what the table now holds.
        const bool after = isMarked(items.value(kOtmet));
        // Going from unmarked to marked adds 1 - 0, the reverse 0 - 1; if the table kept the old
        // value the count stands.
        host_.setMarkedCount(host_.MarkedCount() + int(after) - int(before));
        const QString title = after ? QStringLiteral("Отметить") : QStringLiteral("Снять отметку");
        dm_.history.push(std::make_unique<ItemValueStep>(
            dm_, title + QStringLiteral(" «%1»").arg(items.value(kNizd).toString()), rowId,
            kOtmet.toLower(), stored, items.value(kOtmet)));
    }
    host_.ShowMarkedCount();
}

void MarkCommands::SetMarksInSelectedGroups(bool value) {
    runGuarded([this, value] {
        dm_.RequireWritable();
        if (dm_.tM.recordCount() == 0) {
            return;
        }
        // In order: the command's title, the column, the new value as SQL text and the condition
        // that picks the rows.
        runBulkStatement(BulkChange{
            value ? QStringLiteral("Отметить все") : QStringLiteral("Снять все"), kOtmet.toLower(),
            value ? QStringLiteral("true") : QStringLiteral("false"), marksCondition(value)});
    });
}

void MarkCommands::ANullQty() {
    runGuarded([this] {
        dm_.RequireWritable();
        runBulkStatement(BulkChange{QStringLiteral("Обнулить количество для всех"), kKol.toLower(),
                                    QStringLiteral("0"), nullQuantityCondition()});
    });
}

// `written` and `recorded` are set only for a run cut short, and they live outside the block so
// that the notice can follow the end of BulkRun. After a full run `written` is still 0 and no
// notice appears.
void MarkCommands::runBulkStatement(const BulkChange& change) {
    qint64 written = 0;
    qint64 recorded = 0;
    {
        BulkRun bulk(dm_, host_, progress_);
        try {
            std::unique_ptr<BulkMarkStep> step =
                BulkMarkStep::run(dm_, host_, progress_, change, bulk);
            if (!step) {
                // Stopped before a row was written: nothing changed, so the grid keeps its place
                // and the marked count stands; no message and no step in the history.
                return;
            }
            // Copied now because the push below moves the step into the history, after which
            // `step` is null.
            const QString failedWith = step->failure();
            if (!step->cutShort().isEmpty()) {
                written = step->count();
                recorded = step->recorded();
            }
            // A run that changed no row gets no history entry, so undo never lands on an empty
            // step from here.
            if (step->count() > 0) {
                dm_.history.push(std::move(step));
            }
            // The early return above, and an exception thrown before this line, leave BulkRun to
            // its destructor without finish().
            bulk.finish();
            if (!failedWith.isEmpty()) {
                // The slices written before the failure stay, shown and recorded for the undo.
                Dialogs::instance().error(failedWith + QLatin1Char('\n') +
                                          partWayText(written, recorded) +
                                          QStringLiteral(" Сделанное можно отменить командой "
                                                         "«Отменить»."));
                return;
            }
        } catch (const std::exception& failure) {
            // The error's own message alone; the item table keeps its state before the command.
            Dialogs::instance().error(failureMessage(failure));
            return;
        }
    }
    // Told once the window takes commands again.
    if (written > 0) {
        tellStoppedPartWay(change, written, recorded);
    }
}

// `written` is the part already changed and `recorded` the total it is measured against; both the
// stop notice and the failure message use this text.
QString MarkCommands::partWayText(qint64 written, qint64 recorded) {
    return QStringLiteral("Изменено %1 из %2, остальные не изменены.")
        .arg(ItemCountText(written), GroupedNumber(recorded));
}

void MarkCommands::tellStoppedPartWay(const BulkChange& change, qint64 written, qint64 recorded) {
    if (!Dialogs::instance().noticeWithChoice(
            QStringLiteral("«%1» остановлено. ").arg(change.command) +
                partWayText(written, recorded),
            kUndoStopped)) {
        return;
    }
    // Undo takes back this very command: `written` above 0 means that runBulkStatement() has just
    // pushed its step. A failed undo is reported here.
    try {
        dm_.history.undo();
    } catch (const std::exception& failure) {
        Dialogs::instance().error(failureMessage(failure));
    }
}

void MarkCommands::ASetQty() {
    runGuarded([this] { setQuantity(); });
}

void MarkCommands::setQuantity() {
    dm_.RequireWritable();
    db::Dataset& items = dm_.tM;
    if (items.recordCount() == 0) {
        return;
    }
    const QVariant current = items.value(kKol);
    const qint64 rowId = items.currentRowId();
    // An item without a quantity starts the box empty, and text left empty is read as 0.
    QString text = current.isNull() ? QString() : QString::number(current.toLongLong());
    // Cancel keeps the text read from the item: the steps below run all the same.
    if (const std::optional<QString> typed = Dialogs::instance().input(
            kQuantityCaption, kQuantityPrompt, text, kQuantityMaxLength)) {
        text = *typed;
    }
    const QuantityReading quantity = readQuantity(text);
    // Filled either by the reader or by a failed edit below, so both kinds of failure end in the
    // one message at the bottom. A refused text leaves the item untouched.
    QString refusal = quantity.refusal;
    if (quantity.value) {
        try {
            RecordEdit edit(items);
            items.setValue(kKol, *quantity.value);
            edit.post();
            const QVariant stored = items.value(kKol);
            // Nullness is compared separately so that going from empty to 0 counts as a change
            // even if the two variants compare equal. Entering 12 over 12 adds no history step.
            if (stored.isNull() != current.isNull() || stored != current) {
                dm_.history.push(std::make_unique<ItemValueStep>(
                    dm_,
                    QStringLiteral("Ввести количество «%1»").arg(items.value(kNizd).toString()),
                    rowId, kKol.toLower(), current, stored));
            }
        } catch (const std::exception& failure) {
            refusal = failureMessage(failure);  // the table's own reason
        }
    }
    if (!refusal.isEmpty()) {
        Dialogs::instance().error(kQuantityError + QLatin1Char('\n') + refusal);
    }
}

}  // namespace browse
