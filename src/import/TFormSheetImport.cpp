/*
 * Builds the window that picks a file for each catalogue table, previews how it will be read, and
 * runs the check or the load. rows_ holds the path field and CSV options of each table; a chosen
 * file, folder or book, a typed path or a changed option leads to preview(), which reads the first
 * rows. previewed_ tells which row the two option boxes belong to. check() and load() gather the
 * rows and the mode into a plan for command_, and showFaults() displays the outcome.
 * bindDataModule() must run before those two buttons do anything.
 */
#include "import/TFormSheetImport.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "catalogue/Schema.h"
#include "exchange/TableSource.h"
#include "exchange/XlsxReader.h"
#include "seams/Dialogs.h"
#include "seams/Failure.h"
#include "seams/Settings.h"

const QString TFormSheetImport::kCaption = QStringLiteral("Импорт из таблиц (CSV, XLSX)");
// A key apart from the "Folders/Import" of the folder import, so each window reopens at its own
// last folder.
const QString TFormSheetImport::kLastFolderKey = QStringLiteral("Folders/SheetImport");

namespace {

// Data rows the preview shows.
constexpr int kPreviewRows = 10;

// The first of each pair is the table name, which also serves as the key of the plan and is
// matched against file and sheet names; the second is for display. The order sets the order of
// rows_, and so which table is previewed first after a folder or book is chosen.
const QList<std::pair<QString, QString>>& tableTitles() {
    static const QList<std::pair<QString, QString>> titles = {
        {QStringLiteral("groups"), QStringLiteral("Группы")},
        {QStringLiteral("main"), QStringLiteral("Изделия")},
        {QStringLiteral("mainsub"), QStringLiteral("Комплектующие")},
        {QStringLiteral("post"), QStringLiteral("Поставщики")},
        {QStringLiteral("edizm"), QStringLiteral("Единицы измерения")},
        {QStringLiteral("sources"), QStringLiteral("Источники")}};
    return titles;
}

// Finds the definition by table name; a name that matches none gives the main table, so the caller
// always gets a usable reference.
const db::TableDef& tableNamed(const QString& name) {
    for (const db::TableDef& table : catalogue::allTables()) {
        if (table.tableName == name) {
            return table;
        }
    }
    return catalogue::mainTable();
}

// Judged by the suffix alone, case aside: "Main.CSV" counts, "main.xlsx" does not. An empty path
// has no suffix and gives false, which keeps the option boxes disabled for a row without a file.
bool isCsv(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("csv") || suffix == QLatin1String("txt");
}

QString lastFolder() {
    return Settings::textValue(TFormSheetImport::kLastFolderKey);
}

void rememberFolder(const QString& path) {
    Settings::setValue(TFormSheetImport::kLastFolderKey, path);
}

// A number as read, whole and without an exponent, with the Russian decimal comma.
QString cellText(const QVariant& value) {
    // A plain QVariant conversion would use a point and may give an exponent. Here 1234567.5
    // becomes "1234567,5": no group separators, and only as many digits as are needed to read the
    // same number back.
    if (value.typeId() == QMetaType::Double) {
        QLocale russian(QLocale::Russian, QLocale::Russia);
        russian.setNumberOptions(QLocale::OmitGroupSeparator);
        return russian.toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    }
    return value.toString();
}

}  // namespace

TFormSheetImport::TFormSheetImport(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFormSheetImport"));
    setWindowTitle(kCaption);
    resize(900, 760);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(createFiles());
    // Stretch 3 here against 1 for the faults below: of the spare height the preview takes three
    // quarters, while the other parts keep their own height.
    layout->addWidget(createPreview(), 3);
    auto* mode = new QGroupBox(QStringLiteral("Как загрузить"), this);
    auto* modeRow = new QHBoxLayout(mode);
    rbAdd = new QRadioButton(QStringLiteral("Добавить"), mode);
    rbAdd->setObjectName(QStringLiteral("rbAdd"));
    rbAdd->setToolTip(QStringLiteral("Добавить строки, ключей которых нет в каталоге"));
    rbReplace = new QRadioButton(QStringLiteral("Заменить каталог"), mode);
    rbReplace->setObjectName(QStringLiteral("rbReplace"));
    rbReplace->setToolTip(
        QStringLiteral("Очистить таблицы, для которых выбран файл, и загрузить их из файлов"));
    // Radio buttons with the same parent exclude each other, so one of the two is checked from the
    // start and plan() needs to ask only rbReplace. Adding is the default; replacing, which
    // empties tables, takes a deliberate click.
    rbAdd->setChecked(true);
    chbSkipFaulty = new QCheckBox(QStringLiteral("Пропустить строки с ошибками"), mode);
    chbSkipFaulty->setObjectName(QStringLiteral("chbSkipFaulty"));
    modeRow->addWidget(rbAdd);
    modeRow->addWidget(rbReplace);
    modeRow->addStretch(1);
    modeRow->addWidget(chbSkipFaulty);
    layout->addWidget(mode);
    layout->addWidget(createFaults(), 1);
    auto* buttons = new QDialogButtonBox(this);
    btnCheck = buttons->addButton(QStringLiteral("Проверить"), QDialogButtonBox::ActionRole);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnLoad = buttons->addButton(QStringLiteral("Загрузить"), QDialogButtonBox::ActionRole);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnClose = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TFormSheetImport::~TFormSheetImport() = default;

// Makes one line per table, with a label, a path field and a button, and appends it to rows_. The
// object names end in the table name, such as "edFile_main".
QWidget* TFormSheetImport::createFiles() {
    auto* box = new QGroupBox(QStringLiteral("Файлы таблиц"), this);
    auto* grid = new QGridLayout(box);
    int line = 0;
    for (const auto& [table, title] : tableTitles()) {
        TableRow row;
        row.table = table;
        auto* label = new QLabel(QStringLiteral("%1 (%2):").arg(title, table), box);
        row.path = new QLineEdit(box);
        row.path->setObjectName(QStringLiteral("edFile_") + table);
        row.path->setAccessibleName(QStringLiteral("Файл таблицы «%1»").arg(title));
        row.path->setPlaceholderText(QStringLiteral("нет файла — таблица не меняется"));
        // Lets eventFilter() see the field gain focus, for which QLineEdit has no signal.
        row.path->installEventFilter(this);
        label->setBuddy(row.path);
        row.choose = new QPushButton(QStringLiteral("..."), box);
        row.choose->setObjectName(QStringLiteral("btnFile_") + table);
        row.choose->setAccessibleName(QStringLiteral("Выбрать файл таблицы «%1»").arg(title));
        row.choose->setFixedWidth(28);
        grid->addWidget(label, line, 0);
        grid->addWidget(row.path, line, 1);
        grid->addWidget(row.choose, line, 2);
        // Taken before the append, so it equals the place this row is about to get. The lambdas
        // capture the number and not the address of the row, because rows_ may move its elements
        // as it grows.
        const int index = int(rows_.size());
        connect(row.choose, &QPushButton::clicked, this,
                [this, index] { runGuarded([this, index] { chooseFile(index); }); });
        // Comes on Enter or when the field is left after an edit, so a path typed by hand is
        // previewed too. The CSV options of the row stay as they were, unlike in setFile().
        connect(row.path, &QLineEdit::editingFinished, this,
                [this, index] { runGuarded([this, index] { preview(index); }); });
        rows_ << row;
        ++line;
    }
    auto* fill = new QHBoxLayout;
    btnFolder = new QPushButton(QStringLiteral("Папка…"), box);
    btnFolder->setObjectName(QStringLiteral("btnFolder"));
    btnFolder->setToolTip(
        QStringLiteral("Взять файлы из папки по именам таблиц: groups.csv, main.xlsx, …"));
    btnBook = new QPushButton(QStringLiteral("Книга XLSX…"), box);
    btnBook->setObjectName(QStringLiteral("btnBook"));
    btnBook->setToolTip(QStringLiteral("Взять листы одной книги по именам таблиц"));
    fill->addWidget(btnFolder);
    fill->addWidget(btnBook);
    fill->addStretch(1);
    grid->addLayout(fill, line, 1, 1, 2);
    connect(btnFolder, &QPushButton::clicked, this,
            [this] { runGuarded([this] { chooseFolder(); }); });
    connect(btnBook, &QPushButton::clicked, this, [this] { runGuarded([this] { chooseBook(); }); });
    return box;
}

QWidget* TFormSheetImport::createPreview() {
    auto* box = new QGroupBox(QStringLiteral("Как будет прочитан файл"), this);
    auto* layout = new QVBoxLayout(box);
    labPreview = new QLabel(QStringLiteral("Выберите файл таблицы"), box);
    labPreview->setObjectName(QStringLiteral("labPreview"));
    layout->addWidget(labPreview);
    auto* options = new QHBoxLayout;
    cbEncoding = new QComboBox(box);
    cbEncoding->setObjectName(QStringLiteral("cbEncoding"));
    // -1 stands for no choice, and optionsChanged() turns it into an empty option. This item has
    // to stay at index 0, which preview() selects when the row has no encoding set.
    cbEncoding->addItem(QStringLiteral("Определить"), -1);
    for (const exchange::Encoding encoding :
         {exchange::Encoding::Utf8, exchange::Encoding::Windows1251, exchange::Encoding::Cp866}) {
        cbEncoding->addItem(exchange::encodingName(encoding), int(encoding));
    }
    cbSeparator = new QComboBox(box);
    cbSeparator->setObjectName(QStringLiteral("cbSeparator"));
    // The empty string plays the part of -1 above: no separator chosen, so it is left to
    // detection. It has to stay at index 0 as well.
    cbSeparator->addItem(QStringLiteral("Определить"), QString());
    cbSeparator->addItem(QStringLiteral("Точка с запятой"), QStringLiteral(";"));
    cbSeparator->addItem(QStringLiteral("Запятая"), QStringLiteral(","));
    cbSeparator->addItem(QStringLiteral("Табуляция"), QStringLiteral("\t"));
    auto* encodingLabel = new QLabel(QStringLiteral("Кодировка:"), box);
    encodingLabel->setBuddy(cbEncoding);
    auto* separatorLabel = new QLabel(QStringLiteral("Разделитель:"), box);
    separatorLabel->setBuddy(cbSeparator);
    options->addWidget(encodingLabel);
    options->addWidget(cbEncoding);
    options->addSpacing(12);
    options->addWidget(separatorLabel);
    options->addWidget(cbSeparator);
    options->addStretch(1);
    layout->addLayout(options);
    labRead = new QLabel(box);
    labRead->setObjectName(QStringLiteral("labRead"));
    labRead->setWordWrap(true);
    layout->addWidget(labRead);
    gridPreview = new QTableWidget(box);
    gridPreview->setObjectName(QStringLiteral("gridPreview"));
    gridPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridPreview->verticalHeader()->setDefaultSectionSize(20);
    layout->addWidget(gridPreview, 1);
    labUnknown = new QLabel(box);
    labUnknown->setObjectName(QStringLiteral("labUnknown"));
    labUnknown->setWordWrap(true);
    layout->addWidget(labUnknown);
    for (QComboBox* combo : {cbEncoding, cbSeparator}) {
        // activated comes only from a choice by the user, not from setCurrentIndex(), so preview()
        // can set the boxes without calling itself back through optionsChanged().
        connect(combo, &QComboBox::activated, this,
                [this] { runGuarded([this] { optionsChanged(); }); });
    }
    // Nothing is previewed yet, so there is no row the options could apply to; preview() enables
    // both boxes for a CSV path.
    cbEncoding->setEnabled(false);
    cbSeparator->setEnabled(false);
    return box;
}

QWidget* TFormSheetImport::createFaults() {
    auto* box = new QGroupBox(QStringLiteral("Ошибки"), this);
    auto* layout = new QVBoxLayout(box);
    auto* head = new QHBoxLayout;
    labFaults = new QLabel(QStringLiteral("Проверка не выполнялась"), box);
    labFaults->setObjectName(QStringLiteral("labFaults"));
    btnSaveFaults = new QPushButton(QStringLiteral("Сохранить список ошибок…"), box);
    btnSaveFaults->setObjectName(QStringLiteral("btnSaveFaults"));
    // Nothing to save before a run; showFaults() enables the button when an outcome has faults.
    btnSaveFaults->setEnabled(false);
    head->addWidget(labFaults, 1);
    head->addWidget(btnSaveFaults);
    layout->addLayout(head);
    // The five columns must keep the order in which showFaults() lists the cells of a fault.
    gridFaults = new QTableWidget(0, 5, box);
    gridFaults->setObjectName(QStringLiteral("gridFaults"));
    gridFaults->setHorizontalHeaderLabels({QStringLiteral("Файл"), QStringLiteral("Строка"),
                                           QStringLiteral("Столбец"), QStringLiteral("Значение"),
                                           QStringLiteral("Причина")});
    gridFaults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridFaults->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridFaults->verticalHeader()->hide();
    gridFaults->verticalHeader()->setDefaultSectionSize(20);
    gridFaults->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(gridFaults);
    connect(btnSaveFaults, &QPushButton::clicked, this,
            [this] { runGuarded([this] { saveFaults(); }); });
    return box;
}

void TFormSheetImport::bindDataModule(TDM& dm, ProgressDisplay& progress,
                                      std::function<void()> connectTest) {
    // Set before the two connections, since check() and load() use command_ without a test. Call
    // this once: another call would connect the buttons again and run each action twice per click.
    command_ = std::make_unique<importing::SheetImport>(dm, progress, std::move(connectTest));
    connect(btnCheck, &QPushButton::clicked, this, [this] { runGuarded([this] { check(); }); });
    connect(btnLoad, &QPushButton::clicked, this, [this] { runGuarded([this] { load(); }); });
}

void TFormSheetImport::ImportSheets() {
    Dialogs::instance().showModal(this);
}

// Moving into another table's field switches the preview to that table. The test of previewed_
// keeps the file from being read again when focus returns to the row already shown. The event is
// then passed on, so the field still takes focus as usual.
bool TFormSheetImport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        for (int i = 0; i < rows_.size(); ++i) {
            if (rows_.at(i).path == watched && previewed_ != i) {
                runGuarded([this, i] { preview(i); });
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Built anew from the widgets at each call, so it holds what the fields say now, previewed or not.
// A row with a blank path gets no entry, which is how a table is left out of the import; spaces
// around a path are dropped.
importing::SheetPlan TFormSheetImport::plan() const {
    importing::SheetPlan plan;
    for (const TableRow& row : rows_) {
        const QString path = row.path->text().trimmed();
        if (!path.isEmpty()) {
            plan.files.insert(row.table, {QDir::fromNativeSeparators(path), row.csv});
        }
    }
    plan.mode = rbReplace->isChecked() ? importing::SheetMode::Replace : importing::SheetMode::Add;
    plan.skipFaulty = chbSkipFaulty->isChecked();
    return plan;
}

// Puts a file into the row of the named table and previews it; a name that matches no row changes
// nothing.
void TFormSheetImport::setFile(const QString& table, const QString& path) {
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i).table == table) {
            rows_[i].path->setText(QDir::toNativeSeparators(path));
            // An encoding or separator picked for the former file says nothing about the new one,
            // so both go back to detection.
            rows_[i].csv = {};
            // Needed because setText() does not emit editingFinished, so the connection made in
            // createFiles() would not bring a preview.
            preview(i);
        }
    }
}

void TFormSheetImport::chooseFile(int row) {
    // Starts beside the file the row already names, or at the folder remembered from the last
    // choice when the row is empty.
    const QString start = rows_.at(row).path->text().isEmpty()
                              ? lastFolder()
                              : QFileInfo(rows_.at(row).path->text()).absolutePath();
    const QString chosen = Dialogs::instance().openFileName(
        QStringLiteral("Файл таблицы %1").arg(rows_.at(row).table), start,
        QStringLiteral("Таблицы CSV и XLSX (*.csv *.xlsx *.txt);;Все файлы (*)"));
    // Cancelled: the row, its options and the remembered folder stay as they are.
    if (chosen.isEmpty()) {
        return;
    }
    rememberFolder(QFileInfo(chosen).absolutePath());
    setFile(rows_.at(row).table, chosen);
}

void TFormSheetImport::chooseFolder() {
    const QString folder = Dialogs::instance().chooseFolder(
        QStringLiteral("Выберите папку с файлами таблиц"), lastFolder());
    if (folder.isEmpty()) {
        return;
    }
    rememberFolder(folder);
    const QHash<QString, QString> found = exchange::tableFilesIn(folder);
    // Tested before any row is touched, so a folder without table files leaves the earlier choice
    // in place.
    if (found.isEmpty()) {
        Dialogs::instance().error(
            QStringLiteral("В папке %1 нет файлов таблиц: groups, main, mainsub, post, edizm, "
                           "sources (.csv или .xlsx)")
                .arg(QDir::toNativeSeparators(folder)));
        return;
    }
    // Rewrites every row, not just those found. With only main.csv in the folder, "main" gets its
    // path and the other rows become empty, because value() gives an empty string for a missing
    // key. Files from an earlier choice therefore cannot slip into the new plan.
    for (TableRow& row : rows_) {
        row.path->setText(QDir::toNativeSeparators(found.value(row.table)));
        row.csv = {};
    }
    // Previews the first table found, in the order of rows_, and stops there, so one file is read
    // and not the whole set.
    for (int i = 0; i < rows_.size(); ++i) {
        if (found.contains(rows_.at(i).table)) {
            preview(i);
            break;
        }
    }
}

// Fills the rows from the sheets of one book. The sheets are all looked up before any row changes,
// so a book with no matching sheet, or one whose reading throws, leaves the rows alone.
void TFormSheetImport::chooseBook() {
    const QString book =
        Dialogs::instance().openFileName(QStringLiteral("Выберите книгу XLSX"), lastFolder(),
                                         QStringLiteral("Книги Excel (*.xlsx)"));
    if (book.isEmpty()) {
        return;
    }
    rememberFolder(QFileInfo(book).absolutePath());
    QStringList sheets;
    for (const TableRow& row : rows_) {
        const exchange::XlsxReader reader(book, row.table);
        // Compares the name of the sheet the reader really opened, so a table counts only if that
        // sheet bears its name. Case does not matter: a sheet "Main" serves the table main.
        if (reader.sheetName().compare(row.table, Qt::CaseInsensitive) == 0) {
            sheets << row.table;
        }
    }
    if (sheets.isEmpty()) {
        Dialogs::instance().error(
            QStringLiteral("В книге %1 нет листов с именами таблиц: groups, main, mainsub, post, "
                           "edizm, sources")
                .arg(QDir::toNativeSeparators(book)));
        return;
    }
    for (TableRow& row : rows_) {
        // Several rows may hold the same path; the plan keeps them apart by table name. Rows
        // without a sheet in the book are emptied, as in chooseFolder().
        row.path->setText(sheets.contains(row.table) ? QDir::toNativeSeparators(book) : QString());
        row.csv = {};
    }
    // The path is already set; this call is for the preview of the first matching table, first by
    // the order of rows_ and not by that of the book.
    setFile(sheets.first(), book);
}

// Stores both boxes in the row being previewed and reads its file again with them. The options
// belong to that row alone, so each table may have its own encoding and separator.
void TFormSheetImport::optionsChanged() {
    if (previewed_ < 0) {
        return;
    }
    exchange::CsvOptions& csv = rows_[previewed_].csv;
    const int encoding = cbEncoding->currentData().toInt();
    // A negative number is the "Определить" item; any other is an Encoding stored as int by
    // createPreview().
    csv.encoding = encoding < 0 ? std::nullopt
                                : std::optional<exchange::Encoding>(exchange::Encoding(encoding));
    const QString separator = cbSeparator->currentData().toString();
    // The item's data is a string of one character, such as ";", of which the first is taken; an
    // empty one leaves the separator to detection.
    csv.separator = separator.isEmpty() ? std::nullopt : std::optional<QChar>(separator.at(0));
    preview(previewed_);
}

// Shows how the file of one row will be read, using the row's own options and the same table
// fields the import has.
void TFormSheetImport::preview(int index) {
    // Set before anything can fail or return, so the option boxes already belong to this row.
    // After a failed read the user can then pick another encoding and try again.
    previewed_ = index;
    const TableRow& row = rows_.at(index);
    const QString path = QDir::fromNativeSeparators(row.path->text().trimmed());
    const db::TableDef& table = tableNamed(row.table);
    labPreview->setText(QStringLiteral("Таблица %1: %2")
                            .arg(row.table, path.isEmpty() ? QStringLiteral("файл не выбран")
                                                           : QDir::toNativeSeparators(path)));
    // Everything from the former preview goes first, so an empty path or a file that fails does
    // not stand beside the rows and columns of another table.
    gridPreview->clear();
    gridPreview->setRowCount(0);
    gridPreview->setColumnCount(0);
    labUnknown->clear();
    labRead->clear();
    {
        // The boxes are set here to match the row, not by the user, so their signals are held back
        // until the end of this block.
        const QSignalBlocker quietEncoding(cbEncoding);
        const QSignalBlocker quietSeparator(cbSeparator);
        // With an encoding set, the item is found by its stored number; without one, index 0 is
        // "Определить".
        cbEncoding->setCurrentIndex(row.csv.encoding ? cbEncoding->findData(int(*row.csv.encoding))
                                                     : 0);
        cbSeparator->setCurrentIndex(
            row.csv.separator ? cbSeparator->findData(QString(*row.csv.separator)) : 0);
        // The two options apply to text files only; for a book or an empty path the boxes are
        // disabled.
        cbEncoding->setEnabled(isCsv(path));
        cbSeparator->setEnabled(isCsv(path));
    }
    if (path.isEmpty()) {
        return;
    }
    // Caught here and not left to runGuarded(), so the reason appears in the window in place of
    // the description. Rows already put into the grid before the failure stay there.
    try {
        exchange::TableSource source(table, path, row.csv);
        labRead->setText(QStringLiteral("Прочитано: ") + source.description());
        QList<int> shownFields;
        QStringList headings;
        for (int i = 0; i < table.fields.size(); ++i) {
            // A negative column means the file has none for this field, and the field is not
            // shown. shownFields maps grid columns to fields: if field 2 of 0 to 3 is missing it
            // holds 0, 1, 3, and grid column 2 takes its values from field 3.
            if (source.columns().columnOf(i) >= 0) {
                shownFields << i;
                headings << QStringLiteral("%1\n← %2")
                                .arg(table.fields.at(i).name, source.columns().columnName(i));
            }
        }
        gridPreview->setColumnCount(int(shownFields.size()));
        gridPreview->setHorizontalHeaderLabels(headings);
        exchange::CheckedRow checked;
        QStringList lines;
        // The count is tested first, so once ten rows are shown no further row is read from the
        // file, however long it is.
        while (gridPreview->rowCount() < kPreviewRows && source.next(checked)) {
            const int r = gridPreview->rowCount();
            gridPreview->insertRow(r);
            lines << QString::number(checked.line);
            for (int c = 0; c < shownFields.size(); ++c) {
                auto* item = new QTableWidgetItem(cellText(checked.values.at(shownFields.at(c))));
                // The flag is for the row as a whole, so all its cells are tinted, not just the
                // faulty one. The row is still shown, as the user needs to see it.
                if (!checked.valid) {
                    item->setBackground(QColor(255, 220, 220));
                }
                gridPreview->setItem(r, c, item);
            }
        }
        gridPreview->setVerticalHeaderLabels(lines);
        gridPreview->resizeColumnsToContents();
        const QStringList unknown = source.columns().unknownColumns();
        labUnknown->setText(unknown.isEmpty()
                                ? QStringLiteral("Все столбцы файла названы полями таблицы.")
                                : QStringLiteral("Столбцы, которые не загружаются: ") +
                                      unknown.join(QStringLiteral(", ")));
    } catch (const std::exception& failure) {
        labRead->setText(failureMessage(failure));
    }
}

// Keeps the outcome for saveFaults() and lists its faults. Runs after a check and after a load
// alike, and replaces what the former run left in the grid.
void TFormSheetImport::showFaults(const importing::SheetImport::Outcome& outcome) {
    lastOutcome_ = outcome;
    const QList<exchange::RowFault>& faults = outcome.faults.listed();
    gridFaults->setRowCount(int(faults.size()));
    for (int r = 0; r < faults.size(); ++r) {
        const exchange::RowFault& fault = faults.at(r);
        const QStringList cells{fault.file,
                                fault.line > 0 ? QString::number(fault.line) : QString(),
                                fault.column, fault.value, fault.reason};
        for (int c = 0; c < cells.size(); ++c) {
            // The grid takes ownership of the item and deletes the one it replaces.
            gridFaults->setItem(r, c, new QTableWidgetItem(cells.at(c)));
        }
    }
    gridFaults->resizeColumnsToContents();
    // Has to be tested first: a run that did not take place may have no faults either, and would
    // otherwise be reported as "Ошибок нет".
    if (!outcome.ran) {
        labFaults->setText(QStringLiteral("Проверка не выполнена"));
    } else if (outcome.faults.isEmpty()) {
        // The total may exceed the number listed: with 1500 faults of which 1000 are listed, the
        // next branch gives "Ошибок: 1500 (показаны первые 1000)".
        labFaults->setText(QStringLiteral("Ошибок нет"));
    } else if (outcome.faults.count() > faults.size()) {
        labFaults->setText(QStringLiteral("Ошибок: %1 (показаны первые %2)")
                               .arg(outcome.faults.count())
                               .arg(faults.size()));
    } else {
        labFaults->setText(QStringLiteral("Ошибок: %1").arg(outcome.faults.count()));
    }
    btnSaveFaults->setEnabled(!outcome.faults.isEmpty());
}

void TFormSheetImport::check() {
    showFaults(command_->Check(plan()));
}

// Takes the plan from the window afresh, so it does not depend on an earlier check() or on what
// that check saw.
void TFormSheetImport::load() {
    const importing::SheetImport::Outcome outcome = command_->Start(plan());
    showFaults(outcome);
    // The window closes only when something was written. After a stop or a refusal it stays open
    // with the faults listed, so the files or the mode can be changed and the load repeated.
    if (outcome.written) {
        accept();
    }
}

void TFormSheetImport::saveFaults() {
    // Uses the kept outcome and not the cells of the grid. The added line feed ends the last line
    // of the text.
    importing::SheetImport::saveText(lastOutcome_.faults.text() + u'\n',
                                     QStringLiteral("Сохранить список ошибок"));
}
