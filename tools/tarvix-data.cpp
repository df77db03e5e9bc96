// tarvix-data: makes, fills and checks data folders of the catalogue.
//
// Each table lives in a file of its own (Main.dat, GROUPS.DAT, ...), an SQLite database holding
// one table named after the file (main, groups, ...). Any SQLite program can read them once it
// registers the collation RUSSIAN_CI that the name columns and indexes use (ICU, locale "ru",
// secondary strength: letter case ignored, е and ё different). See kReadingHelp below.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <optional>

#include "catalogue/Schema.h"
#include "db/Error.h"
#include "demo/DemoCatalogue.h"

namespace {

// Both texts are narrow literals holding Cyrillic, so they are turned into QString with fromUtf8
// wherever they are printed. This one goes to stderr after a wrong command line and to stdout for
// --help.
const char* const kUsage =
    "Использование:\n"
    "  tarvix-data create ПАПКА\n"
    "      создать в папке восемь пустых таблиц каталога\n"
    "  tarvix-data demo ПАПКА [--items N] [--seed S] [--groups G] [--suppliers P] [--ordered]\n"
    "      заполнить примерным каталогом (по умолчанию 20000 изделий) новую папку\n"
    "      или папку с пустыми таблицами, созданную командой create; изделия пишутся\n"
    "      в случайном порядке, с --ordered - по наименованию, как после оптимизации\n"
    "  tarvix-data check ПАПКА\n"
    "      проверить файлы таблиц папки данных\n"
    "  tarvix-data --help\n"
    "      эта справка и как читать таблицы другими программами\n";

// Printed straight after kUsage by --help; the leading empty line keeps the two texts apart.
const char* const kReadingHelp =
    "\n"
    "Чтение таблиц другими программами\n"
    "Каждый файл таблицы (Main.dat, GROUPS.DAT, MainSub.dat, Post.dat, Edizm.dat, sources.DAT,\n"
    "Report1.DAT, Report2.DAT) - база SQLite с одной таблицей того же имени без расширения\n"
    "(main, groups, mainsub, post, edizm, sources, report1, report2). Поля наименований и их\n"
    "индексы сравниваются правилом RUSSIAN_CI: ICU, язык \"ru\", уровень SECONDARY (регистр\n"
    "не различается, е и ё различаются). Программа должна зарегистрировать это правило под\n"
    "тем же именем, иначе запросы к этим полям завершатся ошибкой\n"
    "\"no such collation sequence: RUSSIAN_CI\".\n"
    "Report1.DAT и Report2.DAT хранят ещё таблицу build_state (finished, row_count): отчёт\n"
    "сформирован полностью, если finished = 1 и row_count равно числу строк отчёта; нет\n"
    "таблицы или строки в ней - отчёт сформирован до её появления и считается полным.\n"
    "\n"
    "Python (пакет python3-icu):\n"
    "  import sqlite3, icu\n"
    "  ru = icu.Collator.createInstance(icu.Locale('ru'))\n"
    "  ru.setStrength(icu.Collator.SECONDARY)\n"
    "  con = sqlite3.connect('file:data/Main.dat?mode=ro', uri=True)\n"
    "  con.create_collation('RUSSIAN_CI', ru.compare)\n"
    "  con.execute(\"ATTACH 'file:data/GROUPS.DAT?mode=ro' AS groups\")\n"
    "  for row in con.execute('SELECT nizd, ngr FROM main JOIN groups USING (kgr) '\n"
    "                         'ORDER BY nizd LIMIT 10'):\n"
    "      print(row)\n"
    "\n"
    "C (libsqlite3, libicu):\n"
    "  static int compare(void* c, int na, const void* a, int nb, const void* b) {\n"
    "      UErrorCode e = U_ZERO_ERROR;\n"
    "      return ucol_strcollUTF8((UCollator*)c, a, na, b, nb, &e);\n"
    "  }\n"
    "  UErrorCode e = U_ZERO_ERROR;\n"
    "  UCollator* ru = ucol_open(\"ru\", &e);\n"
    "  ucol_setStrength(ru, UCOL_SECONDARY);\n"
    "  sqlite3_open_v2(\"file:data/Main.dat?mode=ro\", &db, SQLITE_OPEN_READONLY | "
    "SQLITE_OPEN_URI, 0);\n"
    "  sqlite3_create_collation_v2(db, \"RUSSIAN_CI\", SQLITE_UTF8, ru, compare,\n"
    "                              (void (*)(void*))ucol_close);\n"
    "\n"
    "Открывайте файлы только для чтения (mode=ro): запись с другим правилом сравнения\n"
    "нарушит порядок индексов. Открытие с mode=rw или mode=ro не создаёт отсутствующий файл.\n";

// The stream is created on first use and shared by all commands. Its text is buffered, and main
// flushes it once the command has ended.
QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// Returns exit code 2, which sets a wrong command line apart from code 1, used for a failed
// command or a folder with problems.
int usage() {
    err() << QString::fromUtf8(kUsage);
    err().flush();
    return 2;
}

// Options after the folder: "--name value" pairs of whole numbers, and the flag --ordered.
struct DemoArguments {
    // Starts with the defaults of DemoOptions, so an option that is not given keeps its default.
    demo::DemoOptions options;
    bool valid = true;
};

// Takes only what follows the folder; an empty list is valid and gives the defaults. When an
// option is repeated, the last value wins. The caller must look at valid first, since options may
// be partly filled when it is false.
DemoArguments parseDemo(const QStringList& args) {
    DemoArguments parsed;
    for (int i = 0; i < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--ordered")) {
            parsed.options.ordered = true;
            // Cancels half of the loop's step of two: with the flag at index 2, i drops to 1 and
            // the loop moves it to 3, the next argument.
            --i;  // a flag without a value
            continue;
        }
        // A name at the very end has no value to read, so parsing stops before at(i + 1) would run
        // past the list.
        if (i + 1 >= args.size()) {
            parsed.valid = false;
            break;
        }
        // Stays false for an unknown name, as no branch sets it, so a misspelt option is refused
        // rather than ignored. Text that is not a whole number, or one out of range, also leaves
        // it false.
        bool ok = false;
        const QString& name = args.at(i);
        const QString& value = args.at(i + 1);
        if (name == QLatin1String("--items")) {
            parsed.options.items = value.toInt(&ok);
            ok = ok && parsed.options.items >= 0;
        } else if (name == QLatin1String("--seed")) {
            parsed.options.seed = value.toUInt(&ok);
        } else if (name == QLatin1String("--groups")) {
            // Zero is refused here although DemoOptions gives it a meaning: a derived count is
            // asked for by leaving the option out. For items, zero is accepted.
            parsed.options.groups = value.toInt(&ok);
            ok = ok && parsed.options.groups > 0;
        } else if (name == QLatin1String("--suppliers")) {
            parsed.options.suppliers = value.toInt(&ok);
            ok = ok && parsed.options.suppliers > 0;
        }
        // One bad pair makes the whole result invalid; later good pairs cannot restore it.
        parsed.valid = parsed.valid && ok;
    }
    return parsed;
}

// True as soon as one table file is found, whatever it contains. A missing folder gives false.
bool holdsTableFiles(const QString& folder) {
    for (const db::TableDef& table : catalogue::allTables()) {
        if (QFileInfo::exists(QDir(folder).filePath(table.fileName))) {
            return true;
        }
    }
    return false;
}

int create(const QString& folder) {
    catalogue::createDataFolder(folder);
    out() << QStringLiteral("Созданы пустые таблицы в папке %1\n")
                 .arg(QDir::toNativeSeparators(folder));
    return 0;
}

// A folder without table files is made first; one with all eight is filled when they are empty.
int makeDemo(const QString& folder, const demo::DemoOptions& options) {
    QElapsedTimer timer;
    timer.start();
    // A folder with only some of the table files is not completed here; it goes to
    // fillDemoCatalogue as it stands.
    if (!holdsTableFiles(folder)) {
        catalogue::createDataFolder(folder);
    }
    demo::fillDemoCatalogue(folder, options);
    // The counts come from the resolving functions, so zeros in the options appear as the numbers
    // used. The time includes making the folder: 1234 ms prints as 1.2.
    out() << QStringLiteral("Папка %1 заполнена: изделий %2, групп %3, поставщиков %4 (за %5 с)\n")
                 .arg(QDir::toNativeSeparators(folder))
                 .arg(options.items)
                 .arg(demo::demoGroupCount(options))
                 .arg(demo::demoSupplierCount(options))
                 .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1);
    return 0;
}

// Problems are the result of the check, so they go to stdout, one per line, and the exit code is 1
// if there are any.
int check(const QString& folder) {
    const QStringList problems = catalogue::checkDataFolder(folder);
    for (const QString& problem : problems) {
        out() << problem << '\n';
    }
    if (problems.isEmpty()) {
        out() << QStringLiteral("Папка данных в порядке\n");
        return 0;
    }
    out() << QStringLiteral("Найдено неполадок: %1\n").arg(problems.size());
    return 1;
}

// Expects the arguments without the program name and returns the exit code. Help is recognised
// only as the sole argument; create and check take exactly one folder, and anything extra leads to
// the usage text.
int runCommand(const QStringList& args) {
    if (args.size() == 1 &&
        (args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h"))) {
        out() << QString::fromUtf8(kUsage) << QString::fromUtf8(kReadingHelp);
        return 0;
    }
    if (args.size() < 2) {
        return usage();
    }
    const QString& command = args.at(0);
    const QString& folder = args.at(1);
    if (command == QLatin1String("create") && args.size() == 2) {
        return create(folder);
    }
    if (command == QLatin1String("check") && args.size() == 2) {
        return check(folder);
    }
    if (command == QLatin1String("demo")) {
        const DemoArguments parsed = parseDemo(args.mid(2));
        // Nothing is created or filled unless every option was understood.
        return parsed.valid ? makeDemo(folder, parsed.options) : usage();
    }
    return usage();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int code = 0;
    try {
        // An AppError thrown anywhere below a command ends up here, so the commands themselves
        // need no error handling and return only their normal codes.
        code = runCommand(app.arguments().mid(1));
    } catch (const db::AppError& error) {
        err() << error.message() << '\n';
        code = 1;
    }
    // Flushing stdout first puts the lines a command wrote before failing ahead of the error
    // message when both go to one terminal.
    out().flush();
    err().flush();
    return code;
}
