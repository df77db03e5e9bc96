#include "browse/RecordSearch.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include "app/Scopes.h"

#include "app/Dialogs.h"
#include "app/Failure.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "db/PendingInput.h"
#include "db/RussianCollation.h"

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

namespace {

// Marks a search as running; a second one started meanwhile is refused.
class RunningScope {
public:
    explicit RunningScope(bool& running) : running_(running) { running_ = true; }
    ~RunningScope() { running_ = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool& running_;
};

// The progress and the suspended views of one search, ended on every way out in the member's
// order: the views resume before the progress ends when the progress started first.
struct SearchScopes {
    explicit SearchScopes(bool progressFirst) : progressFirst(progressFirst) {}
    ~SearchScopes() {
        if (progressFirst) {
            views.reset();
            progress.reset();
        } else {
            progress.reset();
            views.reset();
        }
    }
    SearchScopes(const SearchScopes&) = delete;
    SearchScopes& operator=(const SearchScopes&) = delete;

    bool progressFirst;
    std::optional<ProgressShown> progress;
    std::optional<ViewsSuspended> views;
};

}  // namespace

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
    RunningScope running(running_);
    runGuarded([this] { search(); });
}

void RecordSearch::search() {
    const QString sought = lowered(host_.searchText());
    if (sought.isEmpty()) {
        Dialogs::instance().error(member_.emptyTextError);
        return;
    }
    SearchScopes scopes(member_.progressFirst);
    std::optional<ProgressShown>& progress = scopes.progress;
    std::optional<ViewsSuspended>& views = scopes.views;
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
    if (fieldIndex < 0) {
        throw db::AppError(QStringLiteral("Поле %1 не найдено").arg(field));
    }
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
}  // namespace

int RecordSearch::walk(int start, int fieldIndex, const QString& sought, bool& found) {
    // Read by row number from the table's page cache; the current record moves once, at the end.
    const int total = std::max(table_.recordCount(), 1);
    int percent = -1;
    QString text;
    qint64 examined = 1;
    QVector<QVariant> chunk;
    int chunkStart = start;
    for (int row = start; row < table_.recordCount(); ++row, ++examined) {
        if (row - chunkStart >= chunk.size()) {
            chunkStart = row;
            chunk = table_.valuesAt(row, kChunkRows, fieldIndex);
        }
        if (lowered(valueText(chunk.at(row - chunkStart))).contains(sought)) {
            found = true;
            return row;
        }
        const int now = int(examined * 100 / total);
        if (now != percent) {
            percent = now;
            text = kProgressText + QString::number(now) + QLatin1Char('%');
        }
        progress_.SetProgressText(text);
        if (stopRequested_) {
            return row;
        }
    }
    return -1;
}

}  // namespace browse
