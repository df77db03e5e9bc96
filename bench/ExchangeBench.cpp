// x) and y): the catalogue export to CSV files and to an XLSX book, and the import of those
// files with "Заменить каталог" into an empty catalogue. The program's steps run in a process of
// their own (this program with --exchange-probe), whose memory is the figure; the bare work
// beside each runs here.

#include <locale.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "BenchCatalogue.h"
#include "Sections.h"
#include "Targets.h"
#include "Timing.h"
#include "catalogue/Schema.h"
#include "catalogue/TDM.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "exchange/CatalogueExport.h"
#include "exchange/CatalogueSheets.h"
#include "exchange/SheetSink.h"
#include "exchange/TableSource.h"
#include "import/ImportCommand.h"
#include "import/SheetImport.h"
#include "support/ScriptedDialogs.h"
#include "support/SilentWindows.h"

namespace bench {

namespace {

// ---------------------------------------------------------------- shared

qint64 statusKb(const char* name) {
    // Each entry of this file is a name, a colon and a figure in kB: from "VmRSS:   51200 kB" the
    // name "VmRSS" gives 51200. A file that cannot be opened gives -1. A name that is not found
    // gives 0, since the empty capture converts to 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QRegularExpression line(QStringLiteral("%1:\\s*(\\d+)\\s*kB").arg(name));
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

// VmHWM is the highest resident size so far. After this write the kernel counts it afresh from the
// present size, so a later reading shows the peak of the work in between. A failure to open
// throws, as the figure would then include whatever the process did before.
void resetPeak() {
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
        throw db::AppError(QStringLiteral("Пик памяти не сбрасывается (/proc/self/clear_refs)"));
    }
}

// The C library's numbers (a decimal point) for this thread while the object lives.
class CNumbers {
public:
    // uselocale changes the calling thread and leaves the rest of the process alone; it returns
    // the locale to go back to.
    CNumbers() : c_(newlocale(LC_NUMERIC_MASK, "C", nullptr)), previous_(uselocale(c_)) {}
    ~CNumbers() {
        // The thread must leave c_ before c_ is freed, so these two calls cannot change places.
        // The object has to die in the thread that made it, or another thread's locale would be
        // set.
        uselocale(previous_);
        freelocale(c_);
    }
    // A copy would free the same locale a second time.
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    // The order of these two fields matters: members are initialised as declared, and previous_
    // comes from a call that already uses c_.
    locale_t c_;
    locale_t previous_;
};

// ---------------------------------------------------------------- bare CSV

// A plain buffer written with fwrite in large pieces.
class PlainFile {
public:
    // Throwing from the constructor means the destructor does not run, so a null file_ is not
    // closed there.
    explicit PlainFile(const QString& path) : file_(std::fopen(QFile::encodeName(path), "wb")) {
        if (!file_) {
            throw db::AppError(QStringLiteral("Не удалось создать %1").arg(path));
        }
        // The size is checked after whole rows, so the text may pass kSize by part of a row. The
        // extra 4096 bytes usually spare a reallocation; a longer row just makes the string grow.
        buffer_.reserve(kSize + 4096);
    }
    // Closes the file when an exception cuts the work short. It does not write what is left in the
    // buffer: a complete file needs close().
    ~PlainFile() {
        if (file_) {
            std::fclose(file_);
        }
    }
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    // Callers may keep this reference for the life of the object: flushing empties the string but
    // does not replace it.
    std::string& buffer() { return buffer_; }
    void flushIfFull() {
        if (buffer_.size() >= kSize) {
            flush();
        }
    }
    // Writes the rest of the buffer, then checks fclose, because the C library may hold bytes of
    // its own and report a full disk at that moment. file_ is cleared before the throw so that the
    // destructor does not close it again. If flush() throws, file_ is still set and the destructor
    // closes it.
    void close() {
        flush();
        const int failed = std::fclose(file_);
        file_ = nullptr;
        if (failed != 0) {
            throw db::AppError(QStringLiteral("Не удалось записать файл CSV"));
        }
    }

private:
    static constexpr size_t kSize = 1 << 16;
    // A short write counts as a failure. An empty buffer passes, as 0 bytes asked and 0 written
    // are equal.
    void flush() {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
            throw db::AppError(QStringLiteral("Не удалось записать файл CSV"));
        }
        buffer_.clear();
    }

    std::FILE* file_;
    std::string buffer_;
};

// Adds a field by the CSV quoting rule: text holding a semicolon, a quote or a line break goes in
// quotes with its inner quotes doubled, other text goes as it is. So a;b becomes "a;b" and 5" pipe
// becomes "5"" pipe". Looking at single bytes is enough for UTF-8, where these characters never
// occur inside a longer sequence.
void appendText(std::string& out, const char* text, int size) {
    bool quoted = false;
    for (int i = 0; i < size && !quoted; ++i) {
        quoted = text[i] == ';' || text[i] == '"' || text[i] == '\n' || text[i] == '\r';
    }
    if (!quoted) {
        out.append(text, size_t(size));
        return;
    }
    out += '"';
    for (int i = 0; i < size; ++i) {
        if (text[i] == '"') {
            out += '"';
        }
        out += text[i];
    }
    out += '"';
}

// Writes the shortest digits that read back as the same double, without an exponent and with a
// decimal comma: 12.5 becomes 12,5.
void appendNumber(std::string& out, double value) {
    // Negative zero compares equal to 0 too, so it comes out as 0 and not as -0.
    if (value == 0) {
        out += '0';
        return;
    }
    // Fixed notation can be long: the largest doubles have 309 digits before the point, the
    // smallest over 320 places after it. 400 characters hold both with a sign.
    std::array<char, 400> digits;
    const auto end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed)
            .ptr;
    for (char* c = digits.data(); c != end; ++c) {
        out += *c == '.' ? ',' : *c;
    }
}

void appendInteger(std::string& out, sqlite3_int64 value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters.
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

// One value of a row as the CSV export writes it; dates are stored as the export writes them.
void appendValue(std::string& out, sqlite3_stmt* row, int col, db::FieldType type) {
    // NULL adds nothing, so the field is empty between its separators, just as an empty text is.
    if (sqlite3_column_type(row, col) == SQLITE_NULL) {
        return;
    }
    switch (type) {
        case db::FieldType::Text:
        case db::FieldType::Date:
            // The pointer is SQLite's own and holds until the statement moves on, so the bytes are
            // appended at once. The length is passed along and the text is not measured by its
            // final zero.
            appendText(out, reinterpret_cast<const char*>(sqlite3_column_text(row, col)),
                       sqlite3_column_bytes(row, col));
            return;
        case db::FieldType::Boolean:
            // A stored value other than 0 counts as true and is written as 1.
            out += sqlite3_column_int64(row, col) != 0 ? '1' : '0';
            return;
        case db::FieldType::Float:
            appendNumber(out, sqlite3_column_double(row, col));
            return;
        // Field types not named above are read as integers.
        default:
            appendInteger(out, sqlite3_column_int64(row, col));
            return;
    }
}

// The six tables read by a bare loop and formatted into the export's CSV text.
void bareCsv(const QString& dataFolder, const QString& folder) {
    db::Connection connection;
    catalogue::openDataFolder(connection, dataFolder, db::Access::ReadOnly);
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        // expectSameCsv looks the files up by the names in catalogueCsvNames(), so the name built
        // here has to agree with that list.
        PlainFile file(QDir(folder).filePath(exchange::exportName(table) + QStringLiteral(".csv")));
        std::string& out = file.buffer();
        // The UTF-8 byte order mark opens the file. The comparison with the program's file is byte
        // for byte, so it counts like other text.
        out = "\xEF\xBB\xBF";
        for (int col = 0; col < table.fields.size(); ++col) {
            if (col > 0) {
                out += ';';
            }
            out += table.fields.at(col).name.toStdString();
        }
        out += "\r\n";
        // The select must return its columns in the order of table.fields: the loop below takes a
        // value's type, and the heading above its name, by the same index.
        db::Statement rows = connection.prepare(exchange::exportSelect(table));
        sqlite3_stmt* row = rows.handle();
        const int columns = int(table.fields.size());
        while (sqlite3_step(row) == SQLITE_ROW) {
            for (int col = 0; col < columns; ++col) {
                if (col > 0) {
                    out += ';';
                }
                appendValue(out, row, col, table.fields.at(col).type);
            }
            out += "\r\n";
            // Checked between rows, so a large table passes through a buffer of roughly 64 KB and
            // does not gather in memory.
            file.flushIfFull();
        }
        // Writes the last rows, which flushIfFull() leaves in the buffer while they are below its
        // limit.
        file.close();
    }
}

// False also when either file cannot be opened. Sizes are compared first, which is quick and lets
// the loop below watch the end of one file for both.
bool sameFiles(const QString& a, const QString& b) {
    QFile one(a);
    QFile two(b);
    if (!one.open(QIODevice::ReadOnly) || !two.open(QIODevice::ReadOnly) ||
        one.size() != two.size()) {
        return false;
    }
    while (!one.atEnd()) {
        // Pieces of 1 MB keep large exports out of memory; the first differing piece ends the
        // comparison.
        if (one.read(1 << 20) != two.read(1 << 20)) {
            return false;
        }
    }
    return true;
}

// The bare loop must write the very text the program writes, or it measures other work.
void expectSameCsv(const QString& program, const QString& bare) {
    // Throws at the first file that differs, naming it, so no timing is reported for unequal work.
    for (const QString& name : exchange::catalogueCsvNames()) {
        if (!sameFiles(QDir(program).filePath(name), QDir(bare).filePath(name))) {
            throw db::AppError(
                QStringLiteral("Файл %1 программы и простого цикла различаются").arg(name));
        }
    }
}

// ---------------------------------------------------------------- bare XLSX

struct WorkbookFree {
    // Frees a book abandoned by an exception. One that gets as far as workbook_close is released
    // from the pointer first.
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

// Turns the library's error code into an exception with the library's own text, so that a failed
// cell stops the measurement.
void lxwCheck(lxw_error error) {
    if (error != LXW_NO_ERROR) {
        throw db::AppError(QStringLiteral("Книга Excel простого цикла: %1")
                               .arg(QString::fromUtf8(lxw_strerror(error))));
    }
}

// The format belongs to the book and is freed with it. `number` may be null, which leaves the
// number format at its default.
lxw_format* cellFormat(lxw_workbook* book, bool bold, const char* number) {
    lxw_format* format = workbook_add_format(book);
    format_set_font_name(format, "Arial");
    format_set_font_size(format, 10);
    if (bold) {
        format_set_bold(format);
    }
    format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
    format_set_align(format, LXW_ALIGN_LEFT);
    if (number) {
        format_set_num_format(format, number);
    }
    return format;
}

// One stored value into its cell, as the export writes it.
void writeCell(lxw_worksheet* sheet, lxw_row_t r, lxw_col_t c, sqlite3_stmt* row, int col,
               db::FieldType type, lxw_format* plain, lxw_format* dateFormat) {
    // NULL leaves no cell at all, not an empty formatted one.
    if (sqlite3_column_type(row, col) == SQLITE_NULL) {
        return;
    }
    switch (type) {
        case db::FieldType::Text:
            // Empty text is passed over like NULL; given a format, the library would otherwise
            // write a blank cell for it.
            if (sqlite3_column_bytes(row, col) > 0) {
                lxwCheck(worksheet_write_string(
                    sheet, r, c, reinterpret_cast<const char*>(sqlite3_column_text(row, col)),
                    plain));
            }
            return;
        case db::FieldType::Date: {
            // The stored text is taken apart as year-month-day: "2024-03-09" gives 2024, 3 and 9,
            // and dateFormat shows it as 09.03.2024. The braces zero the time fields, so the cell
            // holds a whole day.
            lxw_datetime when{};
            std::sscanf(reinterpret_cast<const char*>(sqlite3_column_text(row, col)), "%d-%d-%d",
                        &when.year, &when.month, &when.day);
            lxwCheck(worksheet_write_datetime(sheet, r, c, &when, dateFormat));
            return;
        }
        case db::FieldType::Boolean:
            lxwCheck(
                worksheet_write_number(sheet, r, c, sqlite3_column_int64(row, col) ? 1 : 0, plain));
            return;
        case db::FieldType::Float:
            lxwCheck(worksheet_write_number(sheet, r, c, sqlite3_column_double(row, col), plain));
            return;
        default:
            // A cell's number is a double, so integers are converted; they stay exact up to 2^53.
            lxwCheck(
                worksheet_write_number(sheet, r, c, double(sqlite3_column_int64(row, col)), plain));
            return;
    }
}

// The same cells as the export's book, read by a bare loop and written by the library in its
// constant-memory mode straight into `path`.
void bareXlsx(const QString& dataFolder, const QString& path) {
    db::Connection connection;
    catalogue::openDataFolder(connection, dataFolder, db::Access::ReadOnly);
    // The library formats numbers through the C library, and a decimal comma from the user's
    // locale would spoil the sheet's XML. Declared before the book, this object outlives it, so
    // closing the book also happens under the C locale.
    const CNumbers numbers;
    // The options take a plain char pointer, not a string, so the bytes need an owner that stays.
    // Being static, it is filled on the first call and kept.
    static QByteArray tempFolder = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    // In this mode a row is sent to a temporary file when the next one begins, so cells must be
    // written row by row from the top. That is why the headings in row 0 come before the data, and
    // why memory does not grow with the table.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tempFolder.data();
    // Lets the parts inside the book pass the 4 GB limit of the plain zip format.
    options.use_zip64 = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookFree> book(
        workbook_new_opt(QFile::encodeName(path).constData(), &options));
    if (!book) {
        throw db::AppError(QStringLiteral("Книга Excel простого цикла не начата"));
    }
    // Three formats made once serve all the sheets; making them per cell would fill the book with
    // copies.
    lxw_format* heading = cellFormat(book.get(), true, nullptr);
    lxw_format* plain = cellFormat(book.get(), false, nullptr);
    lxw_format* dateFormat = cellFormat(book.get(), false, "dd.mm.yyyy");
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        lxw_worksheet* sheet =
            workbook_add_worksheet(book.get(), exchange::exportName(table).toUtf8().constData());
        const int columns = int(table.fields.size());
        for (int col = 0; col < columns; ++col) {
            // The index is given as both first and last column, so the width applies to this
            // column alone.
            lxwCheck(worksheet_set_column(sheet, lxw_col_t(col), lxw_col_t(col),
                                          exchange::exportColumnWidth(table.fields.at(col)),
                                          nullptr));
            lxwCheck(worksheet_write_string(
                sheet, 0, lxw_col_t(col), table.fields.at(col).name.toUtf8().constData(), heading));
        }
        // Row 0 stays in view while scrolling, and the next call repeats it on each printed page.
        worksheet_freeze_panes(sheet, 1, 0);
        lxwCheck(worksheet_repeat_rows(sheet, 0, 0));
        db::Statement rows = connection.prepare(exchange::exportSelect(table));
        sqlite3_stmt* row = rows.handle();
        // Row 0 holds the headings, so the data starts at 1. The counter begins again for each
        // sheet.
        lxw_row_t r = 1;
        while (sqlite3_step(row) == SQLITE_ROW) {
            for (int col = 0; col < columns; ++col) {
                writeCell(sheet, r, lxw_col_t(col), row, col, table.fields.at(col).type, plain,
                          dateFormat);
            }
            ++r;
        }
    }
    // Closing assembles the file and frees the book whether or not it succeeds. The pointer gives
    // the book up first, or it would be freed twice.
    lxwCheck(workbook_close(book.release()));
}

// ---------------------------------------------------------------- bare insert

// The rows of the six tables, read in the files' order by a bare loop from the catalogue, put
// into the empty catalogue in `targetData` by prepared statements in one transaction.
void bareInsert(const QString& sourceData, const QString& targetData) {
    // Two connections, so that reading the source and writing the target do not share one set of
    // schemas: both catalogues use the same table names.
    db::Connection source;
    catalogue::openDataFolder(source, sourceData, db::Access::ReadOnly);
    db::Connection target;
    catalogue::openDataFolder(target, targetData);
    db::Transaction transaction(target);
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        db::Statement select = source.prepare(exchange::exportSelect(table));
        // The table name serves as schema and as table, so "main" gives INSERT INTO "main"."main".
        // The column list, the placeholders and the select must all follow the order of
        // table.fields, because values are matched by position alone.
        db::Statement insert = target.prepare(
            QStringLiteral("INSERT INTO \"%1\".\"%1\" (%2) VALUES (%3)")
                .arg(table.tableName, columnList(table), placeholders(int(table.fields.size()))));
        sqlite3_stmt* row = select.handle();
        sqlite3_stmt* put = insert.handle();
        const int columns = int(table.fields.size());
        while (sqlite3_step(row) == SQLITE_ROW) {
            for (int col = 0; col < columns; ++col) {
                // Parameters count from 1 and columns from 0, so column 0 goes to parameter 1. The
                // value is bound with its stored type, so NULL, text and numbers arrive without
                // conversion.
                sqlite3_bind_value(put, col + 1, sqlite3_column_value(row, col));
            }
            if (sqlite3_step(put) != SQLITE_DONE) {
                throw db::AppError(
                    QStringLiteral("Простая вставка в %1: %2")
                        .arg(table.tableName, QString::fromUtf8(sqlite3_errmsg(target.handle()))));
            }
            // A finished statement has to be reset before its parameters can be bound again. Old
            // bindings survive a reset, but the next row replaces all of them.
            sqlite3_reset(put);
        }
    }
    // Committed once, after the last table, so the cost of a commit is not paid per row or per
    // table.
    transaction.commit();
}

// The same rows put in by one INSERT ... SELECT a table from the catalogue's files attached,
// in one transaction: SQLite's own quickest way. Only the two large files are attached (a
// connection holds ten at most); the four small tables go row by row.
void bareInsertSelect(const QString& sourceData, const QString& targetData) {
    db::Connection target;
    catalogue::openDataFolder(target, targetData);
    const QList<db::TableDef> large{catalogue::mainTable(), catalogue::mainSubTable()};
    for (const db::TableDef& table : large) {
        // The prefix keeps the attached file apart from the target's own schema: "main" of the
        // source becomes "source_main" beside the target's "main".
        target.attach(QDir(sourceData).filePath(table.fileName),
                      QStringLiteral("source_") + table.tableName, db::Access::ReadOnly);
    }
    db::Connection source;
    catalogue::openDataFolder(source, sourceData, db::Access::ReadOnly);
    db::Transaction transaction(target);
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        // The names decide the path: the two tables attached above are copied inside SQLite, the
        // others go through the second connection.
        const bool isLarge =
            table.tableName == large.at(0).tableName || table.tableName == large.at(1).tableName;
        if (!isLarge) {
            db::Statement select = source.prepare(exchange::exportSelect(table));
            db::Statement insert =
                target.prepare(QStringLiteral("INSERT INTO \"%1\".\"%1\" (%2) VALUES (%3)")
                                   .arg(table.tableName, columnList(table),
                                        placeholders(int(table.fields.size()))));
            while (sqlite3_step(select.handle()) == SQLITE_ROW) {
                for (int col = 0; col < table.fields.size(); ++col) {
                    sqlite3_bind_value(insert.handle(), col + 1,
                                       sqlite3_column_value(select.handle(), col));
                }
                insert.run();
                sqlite3_reset(insert.handle());
            }
            continue;
        }
        QString select = exchange::exportSelect(table);
        // Points the select at the attached file: FROM "main". turns into FROM "source_main". and
        // the rest stays. This depends on exportSelect() writing that fragment exactly so; without
        // a match the statement would read the target's own table.
        select.replace(QStringLiteral("FROM \"%1\".").arg(table.tableName),
                       QStringLiteral("FROM \"source_%1\".").arg(table.tableName));
        // The select is joined on after arg() has run, so a percent sign in it could not be taken
        // for a placeholder.
        target.exec(QStringLiteral("INSERT INTO \"%1\".\"%1\" (%2) ")
                        .arg(table.tableName, columnList(table)) +
                    select);
    }
    transaction.commit();
}

// ---------------------------------------------------------------- the program, in a probe

QString formatName(exchange::SheetFormat format) {
    // The name goes on the probe's command line and formatNamed() turns it back there, so the two
    // must agree.
    return format == exchange::SheetFormat::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
}

// A name other than "xlsx" means CSV; nothing is reported for an unknown one.
exchange::SheetFormat formatNamed(const QString& name) {
    return name == QLatin1String("xlsx") ? exchange::SheetFormat::Xlsx : exchange::SheetFormat::Csv;
}

// The export in this process: "ms idle-kB peak-kB", the peak counted from the idle state.
int exportProbe(exchange::SheetFormat format, const QString& dataFolder, const QString& target) {
    db::Connection connection;
    catalogue::openDataFolder(connection, dataFolder, db::Access::ReadOnly);
    // Taken once the folder is open, so the connection's memory belongs to the idle figure. The
    // peak is reset after this and before the export; reset earlier, it would take in the opening
    // as well.
    const qint64 idle = statusKb("VmRSS");
    resetPeak();
    bool done = false;
    const double ms =
        elapsedMs([&] { done = exchange::exportCatalogue(connection, target, format, {}); });
    // measureExport() splits this line and expects exactly three fields in this order.
    out() << ms << " " << idle << " " << statusKb("VmHWM") << "\n";
    return done ? 0 : 1;
}

// When the import reaches each of its steps, from the texts it shows.
struct ImportSteps {
    // Moments are counted in milliseconds from the start of this timer, and -1 means a step has
    // not been reached. The timer has to be started before the import shows its first text.
    QElapsedTimer timer;
    double checkAt = -1;  // "Проверка строк по каталогу": the files are read
    double writeAt = -1;  // the first table replaced
    double optimizeAt = -1;  // the rows are committed
    double reopenAt = -1;    // the six files are rebuilt
    // A length of time, unlike the moments above: how long opening the folder again took.
    double reopenMs = -1;

    double now() const { return double(timer.nsecsElapsed()) / 1e6; }
    void noteText(const QString& text) {
        // Keeps the first moment a text appears. Later showings, such as the replace caption for
        // the next table, leave it alone.
        const auto first = [this](double& at) {
            if (at < 0) {
                at = now();
            }
        };
        if (text == QStringLiteral("Проверка строк по каталогу")) {
            // This text and the optimising one are compared whole, while the replace caption is
            // matched by its beginning, so what follows it may vary.
            first(checkAt);
        } else if (text.startsWith(importing::SheetImport::kReplaceCaption)) {
            first(writeAt);
        } else if (text == importing::ImportCommand::kOptimizeText) {
            first(optimizeAt);
        }
    }
};

// The import of the files at `path` (a CSV folder or an XLSX book) with "Заменить каталог"
// into the catalogue of `root`, in this process:
// "total-ms read-ms check-ms write-ms optimize-ms reopen-ms idle-kB peak-kB".
int importProbe(exchange::SheetFormat format, const QString& path, const QString& root) {
    SilentWindows windows;
    TDM tdm(windows);
    // The two refer to each other: tdm needs the windows when it is built, so the windows get
    // their pointer back afterwards.
    windows.dm = &tdm;
    tdm.OpenDataFolder(root);
    ScriptedDialogs dialogs;
    dialogs.answer(true);  // "Заменить каталог? ..."
    importing::SheetPlan plan;
    plan.mode = importing::SheetMode::Replace;
    // A plan maps table names to files. A CSV folder gives every table found its own file, whereas
    // a book is entered under all the tables with the same path.
    if (format == exchange::SheetFormat::Csv) {
        const QHash<QString, QString> files = exchange::tableFilesIn(path);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            plan.files.insert(it.key(), {it.value(), {}});
        }
    } else {
        for (const db::TableDef& table : catalogue::catalogueTables()) {
            plan.files.insert(table.tableName, {path, {}});
        }
    }
    ImportSteps steps;
    windows.onProgressText = [&steps](const QString& text) { steps.noteText(text); };
    importing::SheetImport command(tdm, windows, [&] {
        // The import calls this to open the folder again. The first call after the optimising text
        // is the one timed as the last step; calls before or after it open the folder without
        // being recorded.
        if (steps.optimizeAt >= 0 && steps.reopenAt < 0) {
            steps.reopenAt = steps.now();
            steps.reopenMs = elapsedMs([&] { tdm.OpenDataFolder(root); });
        } else {
            tdm.OpenDataFolder(root);
        }
    });
    // The peak is not reset here, so VmHWM below covers the whole life of the process, opening the
    // folder included. The export's figure is counted differently, from its idle state.
    const qint64 idle = statusKb("VmRSS");
    steps.timer.start();
    const importing::SheetImport::Outcome outcome = command.Start(plan);
    const double total = steps.now();
    // A run counts when the tables were written without faults or error dialogs and the steps were
    // seen. reopenAt is set only after optimizeAt, so testing it covers both. Without these tests
    // a missed step would enter the figures as a difference with -1.
    if (!outcome.written || !outcome.faults.isEmpty() || !dialogs.texts("error").isEmpty() ||
        steps.reopenAt < 0 || steps.writeAt < 0) {
        QTextStream(stderr) << "Импорт из таблиц не удался: "
                            << dialogs.texts("error").join(QStringLiteral("; "))
                            << outcome.faults.text() << "\n";
        return 1;
    }
    // Step times are differences of neighbouring moments: checkAt 400, writeAt 550, optimizeAt
    // 1900 and reopenAt 2300 print as 400, 150, 1350 and 400. measureImport() reads the eight
    // fields by position.
    out() << total << " " << steps.checkAt << " " << steps.writeAt - steps.checkAt << " "
          << steps.optimizeAt - steps.writeAt << " " << steps.reopenAt - steps.optimizeAt << " "
          << steps.reopenMs << " " << idle << " " << statusKb("VmHWM") << "\n";
    return 0;
}

// ---------------------------------------------------------------- measuring

struct ExportResults {
    // The program's runs and the bare loop's, added in step so that they can be compared run by
    // run.
    Pair time;
    Stats aboveIdleMb;
    double sizeMb = 0;
};

// In units of 1048576 bytes, so 3145728 bytes are 3. For a folder it adds up the files directly in
// it and does not enter subfolders.
double sizeMb(const QString& path) {
    QFileInfo info(path);
    if (info.isFile()) {
        return double(info.size()) / 1048576;
    }
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files)) {
        bytes += file.size();
    }
    return double(bytes) / 1048576;
}

// Times one run of the program in a new process, then the bare loop for the same format here. A
// new process each time keeps memory left by an earlier run out of the figure.
void measureExport(const QString& data, exchange::SheetFormat format, const QString& target,
                   const QString& bareTarget, int run, ExportResults& result) {
    const QString name = formatName(format);
    const QStringList f =
        runProbe({QStringLiteral("--exchange-probe"), QStringLiteral("export"), name, data, target},
                 QStringLiteral("Экспорт каталога (%1) не удался: ").arg(name));
    if (f.size() != 3) {
        throw db::AppError(QStringLiteral("Замер экспорта выдал: %1").arg(f.join(u' ')));
    }
    result.time.program.add(f.at(0).toDouble());
    // Peak less idle, from kB to MB: 51200 idle and 71680 at the peak give 20.
    result.aboveIdleMb.add((f.at(2).toDouble() - f.at(1).toDouble()) / 1024);
    // Replaced on each run, so the last export's size is what gets printed.
    result.sizeMb = sizeMb(target);
    if (format == exchange::SheetFormat::Csv) {
        result.time.bare.add(elapsedMs([&] { bareCsv(data, bareTarget); }));
        // The texts are compared on the first run alone and outside the timing; later runs export
        // the same data.
        if (run == 0) {
            expectSameCsv(target, bareTarget);
        }
    } else {
        result.time.bare.add(elapsedMs([&] { bareXlsx(data, bareTarget); }));
    }
}

struct ImportResults {
    Pair time;
    Pair againstSelect;  // the same program runs against one INSERT ... SELECT
    // The parts of the program's time as the probe reports them, one value a run.
    Stats readMs, checkMs, writeMs, optimizeMs, reopenMs;
    Stats peakMb;
    Stats idleMb;
};

// A fresh empty catalogue below `root`.
void emptyCatalogue(const QString& root) {
    // The old folder goes first, so what an earlier insertion left behind cannot add to the next
    // one's rows or time.
    QDir(root).removeRecursively();
    catalogue::createDataFolder(QDir(root).filePath(QStringLiteral("data")));
}

// Compares the number of rows table by table, not their contents, and throws at the first
// difference, naming the step.
void expectSameCounts(const QString& sourceData, const QString& targetData, const QString& step) {
    for (const db::TableDef& table : catalogue::catalogueTables()) {
        const qint64 expected = rowCount(sourceData, table.tableName);
        const qint64 found = rowCount(targetData, table.tableName);
        if (found != expected) {
            // The first arg() fills %1 and %2 together; each later one takes the lowest number
            // left, so `found` becomes %3 and `expected` %4.
            throw db::AppError(QStringLiteral("%1: в таблице %2 %3 строк вместо %4")
                                   .arg(step, table.tableName)
                                   .arg(found)
                                   .arg(expected));
        }
    }
}

// Empties the catalogue, has the probe import into it, and counts the rows before a figure is
// recorded, so a run that lost rows does not enter the statistics.
void measureImport(const QString& data, exchange::SheetFormat format, const QString& files,
                   const QString& root, ImportResults& result) {
    const QString name = formatName(format);
    emptyCatalogue(root);
    const QStringList f =
        runProbe({QStringLiteral("--exchange-probe"), QStringLiteral("import"), name, files, root},
                 QStringLiteral("Импорт из таблиц (%1) не удался: ").arg(name));
    if (f.size() != 8) {
        throw db::AppError(QStringLiteral("Замер импорта выдал: %1").arg(f.join(u' ')));
    }
    expectSameCounts(data, QDir(root).filePath(QStringLiteral("data")),
                     QStringLiteral("Импорт из таблиц (%1)").arg(name));
    result.time.program.add(f.at(0).toDouble());
    result.readMs.add(f.at(1).toDouble());
    result.checkMs.add(f.at(2).toDouble());
    result.writeMs.add(f.at(3).toDouble());
    result.optimizeMs.add(f.at(4).toDouble());
    result.reopenMs.add(f.at(5).toDouble());
    result.idleMb.add(f.at(6).toDouble() / 1024);
    // The full peak of the process, with the idle memory still in it.
    result.peakMb.add(f.at(7).toDouble() / 1024);
}

// `insert` is given the source and target data folders and is alone in the timing; preparing the
// empty catalogue and counting the rows stay outside.
double measureBareInsert(const QString& data, const QString& root,
                         const std::function<void(const QString&, const QString&)>& insert) {
    emptyCatalogue(root);
    const QString target = QDir(root).filePath(QStringLiteral("data"));
    const double ms = elapsedMs([&] { insert(data, target); });
    expectSameCounts(data, target, QStringLiteral("Простая вставка"));
    return ms;
}

void printExport(const QString& operation, const QString& what, const QString& bare,
                 const ExportResults& r, const Target& ratio, const Target* memory) {
    out() << what << ", " << QString::number(r.sizeMb, 'f', 1) << " МБ; " << bare << "\n";
    checkPair(operation, QStringLiteral("   экспорт каталога, мс"), QStringLiteral("мс"), r.time,
              Target::none(), ratio);
    // A null `memory` means the format has no memory target: the figure is then printed without
    // being checked.
    if (memory) {
        check(operation + QStringLiteral("_memory"), QStringLiteral("   память сверх простоя, МБ"),
              QStringLiteral("МБ"), r.aboveIdleMb, *memory);
    } else {
        printRow(QStringLiteral("   память сверх простоя, МБ"), r.aboveIdleMb);
    }
}

void printImport(const QString& operation, const QString& what, const ImportResults& r,
                 const Target& ratio) {
    out() << what << "\n";
    checkPair(operation, QStringLiteral("   «Заменить каталог» до готовности, мс"),
              QStringLiteral("мс"), r.time, Target::none(), ratio);
    printRow(QStringLiteral("   из них чтение и проверка файлов, мс"), r.readMs);
    printRow(QStringLiteral("   из них проверка по каталогу, мс"), r.checkMs);
    printRow(QStringLiteral("   из них замена таблиц (транзакция), мс"), r.writeMs);
    printRow(QStringLiteral("   из них оптимизация шести таблиц, мс"), r.optimizeMs);
    printRow(QStringLiteral("   из них открытие папки (AConnectTest), мс"), r.reopenMs);
    printRow(QStringLiteral("   память до импорта, МБ"), r.idleMb);
    printRow(QStringLiteral("   одним INSERT ... SELECT из файлов, мс"), r.againstSelect.bare);
    // The ratio is formed for each run and summed up afterwards as least, median and greatest; the
    // widths of 46 and 10 line these up as columns.
    const Stats againstSelect = ratios(r.againstSelect);
    out() << QStringLiteral("   отношение к нему (по прогонам)").leftJustified(46)
          << QStringLiteral("%1%2%3\n")
                 .arg(againstSelect.min(), 10, 'f', 2)
                 .arg(againstSelect.median(), 10, 'f', 2)
                 .arg(againstSelect.max(), 10, 'f', 2);
    check(operation + QStringLiteral("_peak_memory"), QStringLiteral("   пиковая память, МБ"),
          QStringLiteral("МБ"), r.peakMb, targets().sheetImportPeakMb);
}

}  // namespace

// The last two arguments change meaning with `kind`. An export reads the data folder `path` and
// writes to `target`; an import reads the files at `path` and fills the catalogue under `target`.
// A kind other than "export" runs the import.
int exchangeProbe(const QString& kind, const QString& format, const QString& path,
                  const QString& target) {
    if (kind == QLatin1String("export")) {
        return exportProbe(formatNamed(format), path, target);
    }
    return importProbe(formatNamed(format), path, target);
}

void benchExchange(const Catalogue& catalogue, int runs, bool exporting, bool importing) {
    const QString data = catalogue.data();
    // All exports and trial catalogues live below this folder, which is removed with them when the
    // function ends or throws.
    QTemporaryDir work(workFolderPattern(QStringLiteral("tarvix-exchange")));
    const QDir dir(work.path());
    const QString csv = dir.filePath(QStringLiteral("csv"));
    const QString bareCsvFolder = dir.filePath(QStringLiteral("csv-bare"));
    const QString book = dir.filePath(QStringLiteral("catalogue.xlsx"));
    const QString bareBook = dir.filePath(QStringLiteral("catalogue-bare.xlsx"));
    // The CSV writers create files, not folders, so both folders must exist beforehand.
    QDir().mkpath(csv);
    QDir().mkpath(bareCsvFolder);
    // The 1,000,000-item figures take minutes a run: three runs at most.
    const int count = std::min(runs, 3);
    const qint64 items = rowCount(data, QStringLiteral("main"));
    const qint64 components = rowCount(data, QStringLiteral("mainsub"));
    // A book holds a table only up to the rows of one sheet; the program refuses a longer one.
    const bool bookFits = std::max(items, components) < exchange::kXlsxSheetRows;
    ExportResults csvExport;
    ExportResults xlsxExport;
    // When just the import is wanted, one export still runs: it makes the files the import reads.
    for (int r = 0; r < (exporting ? count : 1); ++r) {
        // The run number lets the first run compare the two texts.
        measureExport(data, exchange::SheetFormat::Csv, csv, bareCsvFolder, r, csvExport);
        if (bookFits) {
            measureExport(data, exchange::SheetFormat::Xlsx, book, bareBook, r, xlsxExport);
        }
    }
    const QString noBook =
        QStringLiteral("   книга XLSX не замерена: %1 строк не помещаются на лист (не более %2)\n")
            .arg(std::max(items, components))
            .arg(exchange::kXlsxSheetRows - 1);
    const Targets& t = targets();
    const QString tables =
        QStringLiteral("%1 изделий, %2 комплектующих").arg(items).arg(components);
    if (exporting) {
        printExport(QStringLiteral("export_csv"),
                    QStringLiteral("x) экспорт каталога (шесть таблиц: ") + tables +
                        QStringLiteral(") в CSV"),
                    QStringLiteral("простой цикл: чтение, тот же текст, fwrite"), csvExport,
                    t.exportCsvRatio, nullptr);
        if (bookFits) {
            printExport(QStringLiteral("export_xlsx"), QStringLiteral("   то же в книгу XLSX"),
                        QStringLiteral("простой цикл: чтение, те же ячейки в libxlsxwriter"),
                        xlsxExport, t.exportXlsxRatio, &t.exportXlsxMemoryMb);
        } else {
            out() << noBook;
        }
    }
    if (!importing) {
        return;
    }
    const QString root = dir.filePath(QStringLiteral("import"));
    ImportResults csvImport;
    ImportResults xlsxImport;
    for (int r = 0; r < count; ++r) {
        // The bare insertions are timed once a round and serve both formats, since neither touches
        // the exported files.
        const double bare = measureBareInsert(data, root, bareInsert);
        const double select = measureBareInsert(data, root, bareInsertSelect);
        // The results are reached through pointers, so the figures land in csvImport and
        // xlsxImport and not in copies made by the list.
        for (auto [files, result] : {std::pair{csv, &csvImport}, std::pair{book, &xlsxImport}}) {
            if (files == book && !bookFits) {
                continue;
            }
            measureImport(data,
                          files == csv ? exchange::SheetFormat::Csv : exchange::SheetFormat::Xlsx,
                          files, root, *result);
            // Added after the program's figure of the same round, so that equal positions in the
            // two lists belong together when ratios are formed. A format skipped above gets
            // neither.
            result->time.bare.add(bare);
            // The last value is the run measureImport() has just added, used again here against
            // the other yardstick.
            result->againstSelect.program.add(result->time.program.values.back());
            result->againstSelect.bare.add(select);
        }
    }
    out() << "y) импорт из таблиц (" << tables
          << ") в пустой каталог; простая вставка тех же строк: подготовленный запрос, одна "
             "транзакция\n";
    printImport(QStringLiteral("sheet_import_csv"), QStringLiteral("   шесть файлов CSV экспорта"),
                csvImport, t.sheetImportCsvRatio);
    if (bookFits) {
        printImport(QStringLiteral("sheet_import_xlsx"), QStringLiteral("   книга XLSX экспорта"),
                    xlsxImport, t.sheetImportXlsxRatio);
    } else {
        out() << noBook;
    }
}

}  // namespace bench
