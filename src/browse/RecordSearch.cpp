#include "browse/RecordSearch.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "db/Dataset.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "db/RussianCollation.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"
#include "seams/Guards.h"

namespace browse {

const QString RecordSearch::kFind = QStringLiteral("Найти");
const QString RecordSearch::kFindNext = QStringLiteral("Найти далее");
const QString RecordSearch::kSearching = QStringLiteral("Идет поиск...");
const QString RecordSearch::kFound = QStringLiteral("Найдено");
const QString RecordSearch::kNotFound = QStringLiteral("Не найдено");
const QString RecordSearch::kFinished = QStringLiteral("Поиск завершен");
const QString RecordSearch::kProgressText = QStringLiteral("Обработано ");

SearchMember SearchMember::mainWindow() {
    SearchMember m;
    m.fields = {{QStringLiteral("Наименование"), QStringLiteral("NIZD")},
                {QStringLiteral("Год"), QStringLiteral("YEAR")},
                {QStringLiteral("Предприятие"), QStringLiteral("POST_NAME")},
                {QStringLiteral("Серия (для микросхем)"), QStringLiteral("SER")}};
    m.label = QStringLiteral("Реквизит поиска");
    m.emptyTextError = QStringLiteral("Не введена строка поиска!");
    m.noFieldMessage = QStringLiteral("Не выбран реквизит поиска!");
    m.stoppedStatus = QStringLiteral("Прервано");
    return m;
}

SearchMember SearchMember::groups() {
    SearchMember m;
    m.fields = {{QStringLiteral("Код"), QStringLiteral("KGR")},
                {QStringLiteral("Наименование"), QStringLiteral("NGR")}};
    m.label = QStringLiteral("Реквизит");
    m.emptyTextError = QStringLiteral("Не введена строка поиска!");
    m.noFieldMessage = QStringLiteral("Не выбран реквизит поиска!");
    m.noFieldPlain = true;
    m.stoppedStatus = QStringLiteral("Прервано");
    m.showFinished = false;
    m.progressFirst = true;
    return m;
}

SearchMember SearchMember::suppliers() {
    SearchMember m;
    m.fields = {{QStringLiteral("Наименование"), QStringLiteral("NPOST")},
                {QStringLiteral("Код"), QStringLiteral("KPOST")}};
    m.label = QStringLiteral("Реквизит поиска");
    m.emptyTextError = QStringLiteral("Не введена строка поиска");
    m.noFieldMessage = QStringLiteral("Не выбран реквизит поиска");
    m.stoppedStatus = QStringLiteral("Поиск прерван");
    return m;
}

RecordSearch::RecordSearch(SearchMember member, db::Dataset& table, bool& stopRequested,
                           ProgressDisplay& progress, SearchHost& host, bool& searchFromStart)
    : member_(std::move(member)),
      table_(table),
      stopRequested_(stopRequested),
      progress_(progress),
      host_(host),
      searchFromStart_(searchFromStart) {}

void RecordSearch::restart() {
    searchFromStart_ = true;
    host_.setFindCaption(kFind);
}

QString RecordSearch::valueText(const QVariant& value) {
    if (value.isNull()) {
        return QString();
    }
    switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return QString::number(value.toLongLong());
        case QMetaType::Double: {
            const double d = value.toDouble();
            return d == double(qint64(d)) ? QString::number(qint64(d))
                                          : QString::number(d, 'g', 15);
        }
        default:
            return value.toString();
    }
}

QString RecordSearch::lowered(const QString& text) {
    return db::russianLower(text);
}

QString RecordSearch::mappedField() const {
    const int entry = host_.searchEntry();
    if (entry < 0 || entry >= member_.fields.size()) {
        return QString();
    }
    return member_.fields.at(entry).field;
}

void RecordSearch::run() {
    if (running_) {
        return;  // a search is under way: the click does not start a second one inside it
    }
    const FlagRaised running(running_);
    runGuarded([this] { search(); });
}

void RecordSearch::search() {
    const QString sought = lowered(host_.searchText());
    if (sought.isEmpty()) {
        Dialogs::instance().error(member_.emptyTextError);
        return;
    }
    // The progress and the suspended views of the search end on every way out, in the reverse
    // of the member's order of starting them.
    std::optional<ProgressShown> progress;
    std::optional<ViewsSuspended> views;
    const UndoOnExit endInOrder([&] {
        if (member_.progressFirst) {
            views.reset();
            progress.reset();
        } else {
            progress.reset();
            views.reset();
        }
    });
    if (member_.progressFirst) {
        progress.emplace(progress_, kSearching, true);
    }
    const QString field = mappedField();
    if (field.isEmpty()) {
        if (progress) {
            progress->end();
        }
        if (member_.noFieldPlain) {
            Dialogs::instance().notice(member_.noFieldMessage);
        } else {
            Dialogs::instance().error(member_.noFieldMessage);
        }
        return;
    }
    const int fieldIndex = table_.fieldIndex(field);
    if (member_.progressFirst) {
        host_.setSearchStatus(kSearching);
        db::processPendingInputNow();
        views.emplace(table_);
    } else {
        views.emplace(table_);
        host_.setSearchStatus(kSearching);
        progress.emplace(progress_, kSearching, true);
    }

    const int start = searchFromStart_ ? 0 : table_.recNo();
    bool found = false;
    const int stoppedAt = walk(start, fieldIndex, sought, found);
    if (stoppedAt < 0) {
        if (!table_.isEmpty()) {
            table_.last();  // past the end: the last record stays current
        }
        if (member_.showFinished) {
            Dialogs::instance().notice(kFinished);
        }
    } else {
        table_.setRecNo(stoppedAt + 1);
    }
    host_.setSearchStatus(found ? kFound : kNotFound);
    if (stopRequested_) {
        host_.setSearchStatus(member_.stoppedStatus);
    }
    if (!found) {
        Dialogs::instance().beep();
    }
    searchFromStart_ = false;
    host_.setFindCaption(kFindNext);
}

namespace {

constexpr int kChunkRows = 250;  // values read ahead in one statement
// A row read in view order costs about three read in storage order: the table is scanned when
// what is left of the view is at least a third of it.
constexpr int kScanCostRatio = 3;

}  // namespace

// "Обработано N%" for the records examined so far, set at every record.
class RecordSearch::ProgressCount {
public:
    ProgressCount(ProgressDisplay& progress, int total)
        : progress_(progress), total_(std::max(total, 1)) {}
    void examined(qint64 count) {
        const int now = int(count * 100 / total_);
        if (now != percent_) {
            percent_ = now;
            text_ = RecordSearch::kProgressText + QString::number(now) + QLatin1Char('%');
        }
        progress_.SetProgressText(text_);
    }

private:
    ProgressDisplay& progress_;
    qint64 total_;
    int percent_ = -1;
    QString text_;
};

// Whether a row's value holds the sought text. A lookup field is matched through the key it
// shows, each key looked up once. A stored text is matched in its UTF-8 form when its letters
// lower by the quick rules, without decoding it.
class RecordSearch::Matcher {
public:
    Matcher(db::Dataset& table, int fieldIndex, QString sought)
        : field_(table.fields().at(fieldIndex)),
          sought_(std::move(sought)),
          soughtUtf8_(sought_.toStdString()),
          soughtSearcher_(soughtUtf8_.begin(), soughtUtf8_.end()) {}
    Matcher(const Matcher&) = delete;  // the searcher points into soughtUtf8_
    Matcher& operator=(const Matcher&) = delete;

    // The stored field the table scan reads, empty when the field is calculated.
    QString scannedField() const {
        switch (field_.kind) {
            case db::FieldKind::Stored:
                return field_.name;
            case db::FieldKind::Lookup:
                return field_.lookupSource ? field_.keyField : QString();
            case db::FieldKind::Calculated:
                break;
        }
        return QString();
    }
    // The field's own value, read through the view.
    bool shown(const QVariant& value) const { return contains(value); }
    // The scanned field's value, read by the table scan.
    bool scanned(const db::StoredValue& value) {
        if (field_.kind != db::FieldKind::Lookup) {
            if (value.isText() && db::russianLowerUtf8(value.utf8(), utf8Buffer_)) {
                return std::search(utf8Buffer_.begin(), utf8Buffer_.end(), soughtSearcher_) !=
                       utf8Buffer_.end();
            }
            return contains(value.value());
        }
        const QVariant key = value.value();
        if (key.isNull()) {
            return false;
        }
        const QString keyText = valueText(key);
        auto known = keys_.constFind(keyText);
        if (known == keys_.cend()) {
            const QVariant shownValue =
                field_.lookupSource->lookup(field_.lookupKey, key, field_.lookupResult);
            known = keys_.insert(keyText, contains(shownValue));
        }
        return *known;
    }

private:
    bool contains(const QVariant& value) const {
        db::russianLower(valueText(value), buffer_);
        return buffer_.contains(sought_);
    }

    const db::DatasetField& field_;
    QString sought_;
    std::string soughtUtf8_;
    std::boyer_moore_horspool_searcher<std::string::const_iterator> soughtSearcher_;
    mutable QString buffer_;  // the lowered value, its memory reused from row to row
    std::string utf8Buffer_;  // the same for a stored text in UTF-8
    QHash<QString, bool> keys_;
};

int RecordSearch::walk(int start, int fieldIndex, const QString& sought, bool& found) {
    // Read by row number or by a scan of the table; the current record moves once, at the end.
    const int count = table_.recordCount();
    if (start >= count) {
        return -1;
    }
    Matcher matcher(table_, fieldIndex, sought);
    ProgressCount progress(progress_, count);
    // The first rows are read in view order, so a near match is found at once.
    const int viewOrderEnd = std::min(count, start + kViewOrderRows);
    const int stopped =
        walkInViewOrder(start, start, viewOrderEnd, fieldIndex, matcher, progress, found);
    if (found || stopped >= 0 || viewOrderEnd == count) {
        return stopped;
    }
    const QString scannedField = matcher.scannedField();
    const int left = count - viewOrderEnd;
    const qint64 stored = scannedField.isEmpty() ? 0 : table_.storedRowCount();
    if (stored == 0 || qint64(left) * kScanCostRatio < stored) {
        return walkInViewOrder(start, viewOrderEnd, count, fieldIndex, matcher, progress, found);
    }
    // Scan the whole table once for the matching rows, then take the first of them in the view.
    QSet<qint64> matching;
    const qint64 before = viewOrderEnd - start;
    qint64 scannedRows = 0;
    bool stop = false;
    table_.scanStored(scannedField, [&](qint64 rowId, const db::StoredValue& value) {
        if (matcher.scanned(value)) {
            matching.insert(rowId);
        }
        ++scannedRows;
        progress.examined(before + scannedRows * left / stored);
        stop = stopRequested_;
        return !stop;
    });
    if (stop) {
        return viewOrderEnd - 1;  // the last record examined in view order
    }
    if (matching.isEmpty()) {
        return -1;
    }
    for (int row = viewOrderEnd; row < count; ++row) {
        if (matching.contains(table_.rowIdAt(row))) {
            found = true;
            return row;
        }
    }
    return -1;
}

int RecordSearch::walkInViewOrder(int walkStart, int from, int end, int fieldIndex,
                                  const Matcher& matcher, ProgressCount& progress, bool& found) {
    QVector<QVariant> chunk;
    int chunkStart = from;
    for (int row = from; row < end; ++row) {
        if (row - chunkStart >= chunk.size()) {
            chunkStart = row;
            chunk = table_.valuesAt(row, std::min(kChunkRows, end - row), fieldIndex);
        }
        if (matcher.shown(chunk.at(row - chunkStart))) {
            found = true;
            return row;
        }
        progress.examined(row + 1 - walkStart);
        if (stopRequested_) {
            return row;
        }
    }
    return -1;
}

}  // namespace browse
