// Tests of the character-cell engine and the dot-matrix print of the list of items: line
// breaking, the prepared pages of the list compared line by line with the expected text (page
// header, title, framed column header, group, item and component rows, long texts cut at a word
// boundary, page flow), the bytes in code page 866 with the spellings of the characters it lacks,
// form feeds and ESC/P styles, the preview drawing what the printer gets, the
// destinations (file, device, print queue) and their failures.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "app/Application.h"
#include "catalogue/TDM.h"
#include "db/Error.h"
#include "print/CharOutput.h"
#include "print/CharPreparer.h"
#include "print/Cp866.h"
#include "print/PortDestination.h"
#include "print/PrintFailure.h"
#include "print/ReportData.h"
#include "reports/CharLayouts.h"
#include "reports/CharPreviewWindow.h"
#include "reports/DestinationDialog.h"
#include "reports/TFormParams.h"
#include "reports/TFormReport1v.h"
#include "seams/ProgressDisplay.h"
#include "seams/Settings.h"
#include "support/Find.h"
#include "support/FixtureFolder.h"
#include "support/HomeFolder.h"
#include "support/PrivateCups.h"
#include "support/ScriptedDialogs.h"

using namespace print;

namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);
const QDateTime kNow(QDate(2026, 12, 22), QTime(9, 5, 7), QTimeZone::utc());
const QString kHeaderTime = QStringLiteral("22.12.2026 09:05:07");

const QStringList kListFields{"id",    "is_group", "nizd", "nv", "zl",      "sr",
                              "npost", "nist",     "year", "pl", "pl_group"};

// A row of the list's work table; fields not given are empty.
struct ListRow {
    int isGroup = 0;
    QString nizd{}, nv{}, zl{}, sr{}, npost{}, nist{}, year{}, pl{}, plGroup{};
};

std::unique_ptr<ListReportData> listData(const std::vector<ListRow>& rows) {
    auto data = std::make_unique<ListReportData>(kListFields);
    int id = 0;
    auto value = [](const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    for (const ListRow& r : rows) {
        data->addRow({++id, r.isGroup, value(r.nizd), value(r.nv), value(r.zl), value(r.sr),
                      value(r.npost), value(r.nist), value(r.year), value(r.pl), value(r.plGroup)});
    }
    return data;
}

CharReport prepareList(const std::vector<ListRow>& rows) {
    return prepareCharReport(reports::listCharLayout(), *listData(rows), kNow, kRussian);
}

QString rightTrimmed(const QString& line) {
    int end = int(line.size());
    while (end > 0 && line.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    return line.left(end);
}

// A line of the page with texts at the given page columns.
QString placed(std::initializer_list<std::pair<int, QString>> texts) {
    QString line(120, QLatin1Char(' '));
    for (const auto& [column, text] : texts) {
        line.replace(column, text.size(), text);
    }
    return rightTrimmed(line);
}

// The ruled column header as it prints, from its top rule down.
const QStringList kColumnHeader{
    "  +--------------------------------------------------------------------------------------+"
    "-----+-----------+----------+",
    "  |                                     Наименование                                     |"
    "Норма|  Золото   | Серебро  |",
    "  +--------------------------------------------+----------------------------------------+"
    "+-----+-----------+----------+",
    "  |                Предприятие                 |                Источник                |"
    "| Год |  Платина  |Плат. гр. |",
    "  +--------------------------------------------+----------------------------------------+"
    "+-----+-----------+----------+",
};

const QString kTitle = QStringLiteral("Перечень изделий, содержащих драгоценные металлы");

QString pageHeader(int page) {
    return placed({{2, kHeaderTime}, {108, QStringLiteral("Лист %1").arg(page)}});
}

// Every page is 63 lines of 120 columns; compares its lines with `expected`, the rest blank.
void verifyPage(const CharPage& page, const QStringList& expected) {
    QCOMPARE(page.lines.size(), 63);
    for (int i = 0; i < page.lines.size(); ++i) {
        QCOMPARE(page.lines.at(i).size(), 120);
        const QString want = i < expected.size() ? expected.at(i) : QString();
        if (rightTrimmed(page.lines.at(i)) != want) {
            QFAIL(qPrintable(QStringLiteral("line %1:\n  got  «%2»\n  want «%3»")
                                 .arg(i)
                                 .arg(rightTrimmed(page.lines.at(i)), want)));
        }
    }
}

// The lines above the first row of a page.
QStringList pageTop(int page) {
    QStringList lines{QString(), pageHeader(page)};
    if (page == 1) {
        lines << QString() << placed({{36, kTitle}}) << QString();
    }
    return lines + kColumnHeader;
}

// A layout of `columns` by `lines` with one detail line: the field NAME over the band width.
CharLayout smallLayout(int columns, int lines, const CharStyle& style = {}) {
    CharLayout layout;
    layout.page.columns = columns;
    layout.page.lines = lines;
    layout.page.leftMargin = 1;
    layout.page.rightMargin = 1;
    layout.page.bottomMargin = 1;
    CharBox name;
    name.content = CharContent::Field;
    name.field = QStringLiteral("NAME");
    name.width = layout.page.bandWidth();
    name.style = style;
    layout.bands = {{CharBandKind::Detail, 1, {name}}};
    return layout;
}

CharReport prepareNames(const CharLayout& layout, const QStringList& names) {
    ListReportData data({QStringLiteral("NAME")});
    for (const QString& name : names) {
        data.addRow({name});
    }
    return prepareCharReport(layout, data, kNow, kRussian);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeScript(const QString& path, const QString& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Programs of the print system stood in for by scripts in a folder put first on PATH.
class FakePrintSystem {
public:
    FakePrintSystem() : path_(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + path_);
    }
    ~FakePrintSystem() { qputenv("PATH", path_); }
    // "lp" that keeps its arguments and its input, and fails with `error` when one is given.
    void lp(const QString& error = QString()) {
        const QString folder = dir_.path();
        QString script = QStringLiteral(
                             "#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/args'\n"
                             "cat > '%1/input'\n")
                             .arg(folder);
        if (!error.isEmpty()) {
            script += QStringLiteral("echo '%1' >&2\nexit 1\n").arg(error);
        }
        writeScript(dir_.filePath(QStringLiteral("lp")), script);
    }
    // `program` ("lp" or "lpstat") that notes its process id and then never ends.
    void hang(const QString& program) {
        QFile::remove(dir_.filePath(QStringLiteral("pid")));
        writeScript(
            dir_.filePath(program),
            QStringLiteral("#!/bin/sh\necho $$ > '%1/pid'\nexec sleep 600\n").arg(dir_.path()));
    }
    // The process id of the hanging program, once it has run.
    pid_t hungPid() const {
        return pid_t(readFile(dir_.filePath(QStringLiteral("pid"))).trimmed().toInt());
    }
    void lpstat(const QString& output) {
        writeScript(
            dir_.filePath(QStringLiteral("lpstat")),
            QStringLiteral("#!/bin/sh\n[ \"$1\" = -e ] || exit 1\nprintf '%1'\n").arg(output));
    }
    QStringList args() const {
        return QString::fromUtf8(readFile(dir_.filePath(QStringLiteral("args"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QByteArray input() const { return readFile(dir_.filePath(QStringLiteral("input"))); }

private:
    QTemporaryDir dir_;
    QByteArray path_;
};

// True when no process of that id runs any more (it was killed and reaped).
bool gone(pid_t pid) {
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

// The progress display, noting its calls; its stop is asked for at the first step at which
// `stopWhen` holds.
struct NotedProgress : ProgressDisplay {
    QStringList calls;
    std::function<bool()> stopWhen;
    bool stopRequested = false;
    int stepsAfterStop = 0;
    void StartProgress(const QString& text, bool stopEnabled) override {
        calls << QStringLiteral("start %1 %2").arg(text).arg(stopEnabled);
    }
    void SetProgressText(const QString& text) override {
        if (stopRequested) {
            ++stepsAfterStop;
        }
        stopRequested = stopRequested || (stopWhen && stopWhen());
        if (calls.isEmpty() || !calls.last().startsWith(QStringLiteral("text"))) {
            calls << QStringLiteral("text ") + text;
        }
    }
    void EndProgress() override { calls << QStringLiteral("end"); }
    PrintProgress progress() {
        return {this, [this] { return stopRequested; }};
    }
};

QString failureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const db::AppError& failure) {
        return failure.message();
    }
    return QStringLiteral("<no failure>");
}

// A preview window over 60 rows of the list (three pages), offering the printers given.
struct Preview {
    ScriptedDialogs dialogs;
    CharPreviewWindow window{QStringLiteral("Просмотр"), QStringLiteral("Перечень изделий")};
    CharReport report;
    std::vector<PortDestination> printers;

    Preview() {
        std::vector<ListRow> rows;
        for (int i = 1; i <= 60; ++i) {
            rows.push_back({0, QStringLiteral("Изделие %1").arg(i)});
        }
        report = prepareList(rows);
        window.setPrinterSource([this](const print::WaitStep&) {
            return print::PrinterList{printers, {}};
        });
        child<print::CharPreviewPane>(window, "pane")->setReport(report);
        window.resize(900, 700);
        window.show();
    }
    // Answers the next destination dialog by choosing the first entry of `kind`.
    void chooseDestination(PortDestination::Kind kind, bool accept = true) {
        dialogs.whileModal([kind](QWidget* dialog) {
            QVERIFY(qobject_cast<DestinationDialog*>(dialog)->choose(kind));
        });
        dialogs.answer(int(accept ? QDialog::Accepted : QDialog::Rejected));
    }
    QStringList pageTexts() const {
        QStringList texts;
        for (const CharPage& page : child<print::CharPreviewPane>(window, "pane")->report().pages) {
            texts << page.lines.join(QLatin1Char('\n'));
        }
        return texts;
    }
};

// Dialogs that note, at each error box, whether the views of the list's table are suspended.
class NotingDialogs : public ScriptedDialogs {
public:
    db::Dataset* table = nullptr;
    QList<bool> suspendedAtError;
    void error(const QString& text) override {
        suspendedAtError << (table && table->controlsDisabled());
        ScriptedDialogs::error(text);
    }
};

// The whole program started on a data folder whose list table holds a group and two items,
// written out of id order.
struct Program {
    NotingDialogs dialogs;
    FixtureFolder folder;
    Application app;
    Program()
        : app(folder.root(),
              QStringLiteral("TFormMain-charprint-%1").arg(QCoreApplication::applicationPid())) {
        folder.exec(QStringLiteral(
            "INSERT INTO report1 (id, is_group, num, nizd, nv, zl, npost, year, kol) VALUES "
            "(3, 0, 2, 'Реле РЭС-9', '95', '0,1', 'Завод', '1990', 3),"
            "(1, 1, NULL, 'Реле', NULL, NULL, NULL, NULL, NULL),"
            "(2, 0, 1, 'Реле РЭС-10', '50', '1', 'Светлана', '1991', 0)"));
        if (!app.start()) {
            qFatal("the program did not start on the fixture");
        }
        dialogs.table = &table();
    }
    db::Dataset& table() { return app.dm()->tReport1; }
    TFormReport1v& window() { return *app.formReport1v(); }
    TFormParams& params() { return *app.formParams(); }

    // Runs "Печатать (матр)" with the parameters window closed by "Далее" after `onParams`;
    // returns the lines of the previewed pages, the time of day left out.
    QStringList printForDotMatrix(const std::function<void()>& onParams) {
        QStringList lines;
        dialogs.whileModal([&](QWidget* shown) {
            QCOMPARE(shown, &params());
            QVERIFY(table().controlsDisabled());
            onParams();
            dialogs.whileModal([&](QWidget* preview) {
                auto* window = qobject_cast<CharPreviewWindow*>(preview);
                QVERIFY(window);
                QVERIFY(table().controlsDisabled());
                for (const CharPage& page :
                     child<print::CharPreviewPane>(*window, "pane")->report().pages) {
                    lines << page.lines.mid(2);
                }
            });
            dialogs.answer(0);
        });
        dialogs.answer(int(QDialog::Accepted));
        child<QAction>(window(), "APrintMatrix")->trigger();
        return lines;
    }
};

}  // namespace

class TestCharPrint : public QObject {
    Q_OBJECT
private slots:
    // Each case starts with the settings of a first start.
    void init() { Settings::clear(); }

    // The list goes through lp -o raw to a queue of a CUPS server of the test's own, whose
    // device is a file: the bytes arrive unchanged, at each print. The queue chosen is kept in
    // the settings.
    void listPrintsThroughARealQueue() {
        PrivateCups cups;
        if (!cups.running() || !cups.addFileQueue(QStringLiteral("matrix"))) {
            QSKIP(qPrintable(QStringLiteral("no CUPS server for the test: ") + cups.failure()));
        }
        std::vector<ListRow> rows;
        for (int i = 1; i <= 130; ++i) {
            rows.push_back({i % 40 == 1, QStringLiteral("Изделие №%1 «Ёж»").arg(i)});
        }
        const CharReport report = prepareList(rows);
        QVERIFY(report.pages.size() >= 3);
        const QStringList expected{"Принтер matrix (очередь печати)",
                                   DestinationDialog::kFileChoice};
        for (int run = 0; run < 2; ++run) {
            ScriptedDialogs dialogs;
            CharPreviewWindow window{QStringLiteral("Просмотр"), QStringLiteral("Перечень")};
            child<print::CharPreviewPane>(window, "pane")->setReport(report);
            QStringList entries;
            int chosen = -1;
            dialogs.whileModal([&](QWidget* dialog) {
                auto* list = child<QListWidget>(*dialog, "listDestinations");
                for (int i = 0; i < list->count(); ++i) {
                    entries << list->item(i)->text();
                }
                chosen = list->currentRow();
                if (run == 0) {
                    list->setCurrentRow(0);
                }
            });
            dialogs.answer(int(QDialog::Accepted));
            child<QAction>(window, "APrint")->trigger();
            QVERIFY2(dialogs.texts(QStringLiteral("error")).isEmpty(),
                     qPrintable(dialogs.log().join('\n')));
            QCOMPARE(entries.mid(0, 1), expected.mid(0, 1));
            QCOMPARE(entries.last(), expected.last());
            QCOMPARE(chosen, 0);
            QVERIFY2(cups.waitForJobs(), qPrintable(cups.log()));
            QCOMPARE(readFile(cups.fileOf(QStringLiteral("matrix"))), charReportBytes(report));
        }
        QCOMPARE(Settings::textValue(QStringLiteral("Print/dotMatrix.target")),
                 QStringLiteral("matrix"));
    }
    // ------------------------------------------------------------ line breaking
    void breakText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits") << "Реле РЭС-9" << 10 << QStringList{"Реле РЭС-9"};
        QTest::newRow("empty") << "" << 5 << QStringList{""};
        QTest::newRow("at the last blank that fits")
            << "Диод Д9 стеклянный" << 12 << QStringList{"Диод Д9", "стеклянный"};
        QTest::newRow("blank just past the width")
            << "Диод Д9Б стеклянный" << 8 << QStringList{"Диод Д9Б", "стеклянн", "ый"};
        QTest::newRow("word longer than the width")
            << "КТ315Г-ОСОБЫЙ вариант" << 6 << QStringList{"КТ315Г", "-ОСОБЫ", "Й", "вариан", "т"};
        QTest::newRow("blanks stripped") << "   - Контакт   " << 20 << QStringList{"- Контакт"};
        QTest::newRow("blanks between words go with the break")
            << "Блок    питания" << 8 << QStringList{"Блок", "питания"};
        QTest::newRow("line breaks kept")
            << "Первая\r\nВторая строка" << 20 << QStringList{"Первая", "Вторая строка"};
        QTest::newRow("tabs are blanks") << "Лампа\t6Н1П" << 8 << QStringList{"Лампа", "6Н1П"};
    }
    void breakText() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QStringList, lines);
        QCOMPARE(print::breakText(text, width), lines);
    }

    // ------------------------------------------------------------ the list, line by line
    // Group, item and component rows; long texts show their first line, broken at the last
    // word boundary that fits; a group name has 115 columns, an item name 87.
    void listFirstPage() {
        const QString longName = QStringLiteral(
            "Микросхема интегральная К155ЛА3 в пластмассовом корпусе с двумя рядами выводов для "
            "объемного монтажа");
        const QString longGroup = QStringLiteral(
            "Изделия электронной техники с содержанием драгоценных металлов в контактах, выводах "
            "и покрытиях корпусов приборов");
        const QString longerGroup = longGroup + QStringLiteral(" и узлов");
        const CharReport report = prepareList({
            {1, "Диоды"},
            {0, "Диод Д9", "95", "123,1234567", "0,02", "Завод «Светлана»", "Справочник", "1990",
             "5", "0,12"},
            {0, " - Контакт", "90", "", "0,5", "Завод", "", "1990"},
            {0, longName, "100", "0,0000001", "",
             "Акционерное общество «Научно-производственное "
             "предприятие «Исток»",
             "ТУ11.0.336.018-2001-ИЗМ.3-ДОПОЛНЕНИЕ-К-СПРАВОЧНИКУ-1997", "2001"},
            {1, longGroup},
            {1, longerGroup},
        });
        QCOMPARE(report.columns, 120);
        QCOMPARE(int(report.pages.size()), 1);
        verifyPage(report.pages[0],
                   pageTop(1) +
                       QStringList{
                           placed({{2, "Диоды"}}),
                           QString(),
                           placed({{2, "Диод Д9"}, {90, "95"}, {96, "123,1234567"}, {108, "0,02"}}),
                           placed({{2, "Завод \"Светлана\""},
                                   {48, "Справочник"},
                                   {90, "1990"},
                                   {96, "5"},
                                   {108, "0,12"}}),
                           placed({{2, "- Контакт"}, {90, "90"}, {108, "0,5"}}),
                           placed({{2, "Завод"}, {90, "1990"}}),
                           placed({{2,
                                    "Микросхема интегральная К155ЛА3 в пластмассовом корпусе "
                                    "с двумя рядами выводов для"},
                                   {90, "100"},
                                   {96, "0,0000001"}}),
                           placed({{2, "Акционерное общество \"Научно-производственное"},
                                   {48, "ТУ11.0.336.018-2001-ИЗМ.3-ДОПОЛНЕНИЕ-К-СП"},
                                   {90, "2001"}}),
                           placed({{2, longGroup}}),
                           QString(),
                           placed({{2, longGroup + " и"}}),
                       });
        QVERIFY(report.pages[0].runs.empty());  // the list uses no printer styles
    }

    // 26 rows fill the first page, 27 each further page; every page has the page header with
    // its number and the column header; the title is on the first page only.
    void listPageFlow() {
        std::vector<ListRow> rows;
        for (int i = 1; i <= 60; ++i) {
            rows.push_back({0, QStringLiteral("Изделие %1").arg(i), "", "", "", "Завод"});
        }
        const CharReport report = prepareList(rows);
        QCOMPARE(int(report.pages.size()), 3);
        int next = 1;
        for (int page = 1; page <= 3; ++page) {
            QStringList expected = pageTop(page);
            const int count = page == 1 ? 26 : page == 2 ? 27 : 7;
            for (int i = 0; i < count; ++i, ++next) {
                expected << placed({{2, QStringLiteral("Изделие %1").arg(next)}})
                         << placed({{2, "Завод"}});
            }
            verifyPage(report.pages[size_t(page - 1)], expected);
        }
        // The bytes: one form feed at the end of each page, lines ended by CR LF.
        const QByteArray bytes = charReportBytes(report);
        QCOMPARE(bytes.count('\f'), 3);
        QVERIFY(bytes.endsWith("\r\n\f"));
        const QList<QByteArray> pages = bytes.split('\f');
        QCOMPARE(pages[0].count("\r\n"), 10 + 26 * 2);
        QCOMPARE(pages[1].count("\r\n"), 7 + 27 * 2);
        QVERIFY(!bytes.contains('\x1b'));
    }

    // An empty table prints one page with its headers.
    void listWithoutRows() {
        const CharReport report = prepareList({});
        QCOMPARE(int(report.pages.size()), 1);
        verifyPage(report.pages[0], pageTop(1));
    }

    // The date and time in the locale's short date and long time formats.
    void pageHeaderDateTime() {
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const CharReport report =
            prepareCharReport(reports::listCharLayout(), *listData({}), kNow, english);
        QCOMPARE(report.pages[0].lines[1].mid(2, 45).trimmed(),
                 QStringLiteral("12/22/26 9:05:07 AM"));
    }

    void missingFieldIsAFailure() {
        QStringList fields = kListFields;
        fields.removeOne(QStringLiteral("nv"));
        ListReportData data(fields);
        QVERIFY(failureOf([&] {
                    prepareCharReport(reports::listCharLayout(), data);
                }).contains(QStringLiteral("«nv»")));
    }

    // ------------------------------------------------------------ code page 866 and the bytes
    void cp866_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QByteArray upper;
        QString upperText;
        for (int i = 0; i < 32; ++i) {
            upper += char(0x80 + i);
            upperText += QChar(0x0410 + i);
        }
        QTest::newRow("А to Я") << upperText << upper;
        QByteArray lower;
        QString lowerText;
        for (int i = 0; i < 32; ++i) {
            lower += char(i < 16 ? 0xA0 + i : 0xE0 + i - 16);
            lowerText += QChar(0x0430 + i);
        }
        QTest::newRow("а to я") << lowerText << lower;
        QTest::newRow("Ё and ё") << "Ёё" << QByteArray("\xF0\xF1");
        QTest::newRow("Latin, digits, signs") << "Az 09 .,-+|\"'" << QByteArray("Az 09 .,-+|\"'");
        QTest::newRow("number sign and degree") << "№ 5°" << QByteArray("\xFC 5\xF8");
        QTest::newRow("missing from the code page") << "€ ∑ 中 é" << QByteArray("? ? ? ?");
        QTest::newRow("control characters") << "a\tb\x1b" << QByteArray("a?b?");
        QTest::newRow("outside the basic plane")
            << QString::fromUtf8("x\xF0\x9F\x98\x80y") << QByteArray("x?y");
    }
    void cp866() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp866(text), bytes);
    }

    // Characters the code page lacks are spelt with characters it has; only those without a
    // spelling become "?". The spelling is what the pages hold, so it encodes to the same bytes.
    void cp866Spellings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("«") << "\u00AB" << QByteArray("\"");
        QTest::newRow("»") << "\u00BB" << QByteArray("\"");
        QTest::newRow("„") << "\u201E" << QByteArray("\"");
        QTest::newRow("“") << "\u201C" << QByteArray("\"");
        QTest::newRow("”") << "\u201D" << QByteArray("\"");
        QTest::newRow("‘") << "\u2018" << QByteArray("'");
        QTest::newRow("’") << "\u2019" << QByteArray("'");
        QTest::newRow("±") << "\u00B1" << QByteArray("+-");
        QTest::newRow("×") << "\u00D7" << QByteArray("x");
        QTest::newRow("en dash") << "\u2013" << QByteArray("-");
        QTest::newRow("em dash") << "\u2014" << QByteArray("-");
        QTest::newRow("…") << "\u2026" << QByteArray("...");
        QTest::newRow("no-break space") << "\u00A0" << QByteArray(" ");
        QTest::newRow("narrow no-break space") << "\u202F" << QByteArray(" ");
        QTest::newRow("№ is in the code page") << "\u2116" << QByteArray("\xFC");
        QTest::newRow("no spelling") << "\u20AC" << QByteArray("?");
        QTest::newRow("supplier name")
            << "АО «НИИ Гамма-2»" << QByteArray("\x80\x8E \"\x8D\x88\x88 \x83\xA0\xAC\xAC\xA0-2\"");
        QTest::newRow("tolerance and range") << "R = 10 кОм ± 5 %, 2×3 мм, 1–2…"
                                             << QByteArray(
                                                    "R = 10 \xAA\x8E\xAC +- 5 %, 2x3 "
                                                    "\xAC\xAC, 1-2...");
    }
    void cp866Spellings() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp866(text), bytes);
        const QString spelt = cp866Text(text);
        QCOMPARE(toCp866(spelt), bytes);
        QCOMPARE(cp866Text(spelt), spelt);
        QString decoded;
        for (const char byte : bytes) {
            decoded += fromCp866(uchar(byte));
        }
        QCOMPARE(spelt, decoded);
    }

    // Every byte from 80 on stands for one character and that character gives the byte back,
    // except the no-break space of byte FF, which prints as a blank.
    void cp866RoundTrip() {
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const QChar c = fromCp866(uchar(byte));
            QVERIFY(c != QChar(QChar::ReplacementCharacter));
            QCOMPARE(toCp866(QString(c)), QByteArray(1, byte == 0xFF ? ' ' : char(byte)));
        }
        QCOMPARE(fromCp866(0x41), QChar(u'A'));
    }

    // Texts are spelt before they are broken into lines: the page holds what the printer gets,
    // also where a spelling is wider than its character.
    void spellingBeforeTheLayout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");  // as printed in the ten columns of the field
        QTest::newRow("quotes") << "АО «НИИ»"
                                << "АО \"НИИ\"";
        QTest::newRow("a wider spelling breaks earlier") << "Ток±5 мА…"
                                                         << "Ток+-5";
        QTest::newRow("no-break space is a blank") << "Резистор\u00A0С2-23"
                                                   << "Резистор";
        QTest::newRow("no spelling") << "€uro"
                                     << "?uro";
    }
    void spellingBeforeTheLayout() {
        QFETCH(QString, name);
        QFETCH(QString, line);
        const CharReport report = prepareNames(smallLayout(12, 3), {name, "Щ"});
        QCOMPARE(rightTrimmed(report.pages[0].lines[0]), " " + line);
        QCOMPARE(charReportBytes(report), toCp866(" " + line) + "\r\n \x99\r\n\f");
    }

    // A supplier name in « » reads with " on the previewed page and in the printer's bytes;
    // the preview draws the page exactly as one prepared from the name written with ".
    void previewShowsWhatThePrinterGets() {
        const auto rowsOf = [](const QString& supplier) {
            return std::vector<ListRow>{{0, "Реле РЭС-9", "95", "0,1", "", supplier, "ТУ"}};
        };
        const CharReport report = prepareList(rowsOf(QStringLiteral("АО «НИИ Гамма-2»")));
        CharPreviewPane pane;
        pane.setReport(report);
        const QString text = pane.report().pages[0].lines.join(QLatin1Char('\n'));
        QVERIFY(text.contains(QStringLiteral("АО \"НИИ Гамма-2\"")));
        QVERIFY(!text.contains(QChar(u'\u00AB')) && !text.contains(QChar(u'\u00BB')));
        const QByteArray bytes = charReportBytes(report);
        QVERIFY(bytes.contains(QByteArray("  \x80\x8E \"\x8D\x88\x88 \x83\xA0\xAC\xAC\xA0-2\"")));
        QVERIFY(!bytes.contains('?'));
        // Each previewed line is the text of its printed bytes.
        const QList<QByteArray> printed = bytes.chopped(3).split('\n');
        for (int i = 0; i < printed.size(); ++i) {
            QString decoded;
            for (const char byte : printed[i].chopped(printed[i].endsWith('\r') ? 1 : 0)) {
                decoded += fromCp866(uchar(byte));
            }
            QCOMPARE(rightTrimmed(report.pages[0].lines[i]), decoded);
        }
        CharPreviewPane plain;
        plain.setReport(prepareList(rowsOf(QStringLiteral("АО \"НИИ Гамма-2\""))));
        QCOMPARE(pane.pageImage(), plain.pageImage());
        CharPreviewPane unspelt;
        CharReport drawnAsWritten = report;
        drawnAsWritten.pages[0].lines.replaceInStrings(QStringLiteral("\"НИИ Гамма-2\""),
                                                       QStringLiteral("«НИИ Гамма-2»"));
        unspelt.setReport(drawnAsWritten);
        QVERIFY(unspelt.pageImage() != pane.pageImage());  // the two quotes look different
    }

    // The exact bytes written to a file: lines in code page 866 without trailing blanks, CR LF,
    // blank lines after the last text left out, a form feed after each page.
    void fileGetsTheExactBytes() {
        const CharReport report =
            prepareNames(smallLayout(12, 4), {"Ёлка ёж", "Яблоко №5", "€uro", "Щ", "", "Юг"});
        QCOMPARE(int(report.pages.size()), 2);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("отчет.prn"));
        sendToDestination({PortDestination::Kind::File, path}, charReportBytes(report));
        QCOMPARE(readFile(path), QByteArray(" \xF0\xAB\xAA\xA0 \xF1\xA6\r\n"
                                            " \x9F\xA1\xAB\xAE\xAA\xAE \xFC"
                                            "5\r\n"
                                            " ?uro\r\n"
                                            "\f"
                                            " \x99\r\n"
                                            "\r\n"
                                            " \x9E\xA3\r\n"
                                            "\f"));
        // Printing again replaces the file, with no temporary file left beside it.
        sendToDestination({PortDestination::Kind::File, path}, QByteArray("x"));
        QCOMPARE(readFile(path), QByteArray("x"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"отчет.prn"});
    }

    // Styled text is enclosed in its ESC/P sequences.
    void stylesSendEscP_data() {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<QByteArray>("on");
        QTest::addColumn<QByteArray>("off");
        QTest::newRow("bold") << true << false << false << QByteArray("\x1b\x45\x1b\x47")
                              << QByteArray("\x1b\x46\x1b\x48");
        QTest::newRow("italic") << false << true << false << QByteArray("\x1b\x34")
                                << QByteArray("\x1b\x35");
        QTest::newRow("underline")
            << false << false << true << QByteArray("\x1b\x2d\x31") << QByteArray("\x1b\x2d\x30");
        QTest::newRow("bold underline")
            << true << false << true << QByteArray("\x1b\x45\x1b\x47\x1b\x2d\x31")
            << QByteArray("\x1b\x2d\x30\x1b\x46\x1b\x48");
    }
    void stylesSendEscP() {
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QFETCH(QByteArray, on);
        QFETCH(QByteArray, off);
        const CharReport report =
            prepareNames(smallLayout(12, 3, {bold, italic, underline}), {"Реле", ""});
        QCOMPARE(charReportBytes(report),
                 QByteArray(" ") + on + "\x90\xA5\xAB\xA5" + off + "\r\n\f");
    }

    // ------------------------------------------------------------ the preview
    void previewWindowCommands() {
        Preview preview;
        QStringList commands;
        for (QAction* action : child<PreviewToolBar>(preview.window, "toolBar")->actions()) {
            if (!action->isSeparator() && !action->objectName().isEmpty()) {
                commands << action->objectName();
            }
        }
        QCOMPARE(commands, (QStringList{"AFirstPage", "APriorPage", "ANextPage", "ALastPage",
                                        "APrint", "AClose"}));
        const QList<QToolButton*> buttons =
            child<PreviewToolBar>(preview.window, "toolBar")->findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), commands.size() + 1);  // and the tool bar's overflow button
        for (QToolButton* button : buttons) {
            QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
        }
        // The page label is announced by its text, and described as what it is.
        QAccessibleInterface* page =
            QAccessible::queryAccessibleInterface(child<QLabel>(preview.window, "labelPage"));
        QCOMPARE(page->text(QAccessible::Name), child<QLabel>(preview.window, "labelPage")->text());
        QCOMPARE(page->text(QAccessible::Description), QStringLiteral("Номер страницы"));
        QVERIFY(!child<print::CharPreviewPane>(preview.window, "pane")->accessibleName().isEmpty());
        // The pages in Courier New 8 pt or its metric twin, one cell per character.
        QCOMPARE(print::CharPreviewPane::pageFont().pointSizeF(), 8.0);
        const QFontInfo font(print::CharPreviewPane::pageFont());
        QVERIFY2(font.family() == QStringLiteral("Courier New") ||
                     font.family() == QStringLiteral("Liberation Mono"),
                 qPrintable(font.family()));
        QVERIFY(font.fixedPitch());
        QVERIFY(qAbs(font.pointSizeF() - 8) < 0.5);
        child<QAction>(preview.window, "AClose")->trigger();
        QVERIFY(preview.window.isHidden());
    }

    void previewPageMoves_data() {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("page");
        QTest::newRow("at first") << QStringList{} << 1;
        QTest::newRow("next") << QStringList{"ANextPage"} << 2;
        QTest::newRow("next past the last")
            << QStringList{"ANextPage", "ANextPage", "ANextPage"} << 3;
        QTest::newRow("last, prior") << QStringList{"ALastPage", "APriorPage"} << 2;
        QTest::newRow("last, first") << QStringList{"ALastPage", "AFirstPage"} << 1;
    }
    void previewPageMoves() {
        QFETCH(QStringList, commands);
        QFETCH(int, page);
        Preview preview;
        for (const QString& command : commands) {
            preview.window.findChild<QAction*>(command)->trigger();
        }
        QCOMPARE(child<print::CharPreviewPane>(preview.window, "pane")->currentPage(), page - 1);
        QCOMPARE(child<QLabel>(preview.window, "labelPage")->text(),
                 QStringLiteral("Страница %1 из 3").arg(page));
        QCOMPARE(child<QAction>(preview.window, "AFirstPage")->isEnabled(), page > 1);
        QCOMPARE(child<QAction>(preview.window, "APriorPage")->isEnabled(), page > 1);
        QCOMPARE(child<QAction>(preview.window, "ANextPage")->isEnabled(), page < 3);
        QCOMPARE(child<QAction>(preview.window, "ALastPage")->isEnabled(), page < 3);
        // The sheet shows the page's own number.
        const QImage shown = child<print::CharPreviewPane>(preview.window, "pane")->pageImage();
        child<print::CharPreviewPane>(preview.window, "pane")->setCurrentPage(page == 1 ? 1 : 0);
        QVERIFY(child<print::CharPreviewPane>(preview.window, "pane")->pageImage() != shown);
    }

    void pageDownTurnsThePage() {
        Preview preview;
        preview.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&preview.window));
        QTest::keyClick(&preview.window, Qt::Key_PageDown);
        QCOMPARE(child<print::CharPreviewPane>(preview.window, "pane")->currentPage(), 1);
        QTest::keyClick(&preview.window, Qt::Key_PageUp);
        QCOMPARE(child<print::CharPreviewPane>(preview.window, "pane")->currentPage(), 0);
    }

    // The sheet is drawn in black on white, as wide as 120 cells and as high as 63 lines.
    void previewDrawsTheSheet() {
        Preview preview;
        const QImage image = child<print::CharPreviewPane>(preview.window, "pane")->pageImage();
        const QFontMetricsF metrics(print::CharPreviewPane::pageFont(),
                                    child<print::CharPreviewPane>(preview.window, "pane"));
        QVERIFY(image.width() >= 120 * metrics.horizontalAdvance(QLatin1Char('0')));
        QVERIFY(image.height() >= 63 * metrics.lineSpacing());
        int ink = 0;
        int paper = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int grey = qGray(image.pixel(x, y));
                ink += grey < 100 ? 1 : 0;
                paper += grey == 255 ? 1 : 0;
            }
        }
        QVERIFY(ink > 1000);
        QVERIFY(paper > image.width() * image.height() / 2);
    }

    // Modal, from the first page; returns when the window is closed.
    void showPreviewIsModalFromTheFirstPage() {
        Preview preview;
        child<print::CharPreviewPane>(preview.window, "pane")->setCurrentPage(2);
        bool shownOnFirst = false;
        preview.dialogs.whileModal([&](QWidget* window) {
            shownOnFirst =
                window == &preview.window &&
                child<print::CharPreviewPane>(preview.window, "pane")->currentPage() == 0 &&
                preview.window.isVisible();
        });
        preview.dialogs.answer(0);
        preview.window.showPreview(preview.report);
        QVERIFY(shownOnFirst);
        QCOMPARE(preview.dialogs.log(), QStringList{"modal"});
    }

    // Print to a file chosen in the save dialog: the file holds the bytes of every page, and a
    // notice names it. The dialog proposes the list's name with the date in the documents
    // folder (the home folder while there is none), then in the folder of the file printed to
    // last, in this preview and in the next one, until that folder is gone.
    void printToAFile() {
        HomeFolder home;
        const QString fileName = QStringLiteral("Перечень изделий %1.prn")
                                     .arg(QDate::currentDate().toString(Qt::ISODate));
        auto proposal = [&](const QString& folder) {
            return QStringLiteral("save file: Печать в файл|%1/%2|%3")
                .arg(folder, fileName, CharPreviewWindow::kFileFilter);
        };
        auto dir = std::make_unique<QTemporaryDir>();
        const QString path = dir->filePath(QStringLiteral("перечень.prn"));
        {
            Preview preview;
            preview.chooseDestination(PortDestination::Kind::File);
            preview.dialogs.answer(QString());
            child<QAction>(preview.window, "APrint")->trigger();
            const QString documents = home.documents();
            preview.chooseDestination(PortDestination::Kind::File);
            preview.dialogs.answer(path);
            child<QAction>(preview.window, "APrint")->trigger();
            QCOMPARE(readFile(path), charReportBytes(preview.report));
            QCOMPARE(
                preview.dialogs.log(),
                (QStringList{
                    "modal", proposal(home.path()), "modal", proposal(documents),
                    QStringLiteral("notice: Отчет для принтера записан в файл «%1».").arg(path)}));
            QVERIFY(preview.dialogs.texts("error").isEmpty());
            // The next print starts on the file again, in the folder of the last file.
            preview.dialogs.clear();
            print::PortDestination chosen;
            preview.dialogs.whileModal([&](QWidget* dialog) {
                chosen = qobject_cast<DestinationDialog*>(dialog)->chosen();
            });
            preview.dialogs.answer(int(QDialog::Accepted));
            preview.dialogs.answer(QString());  // the save dialog cancelled
            child<QAction>(preview.window, "APrint")->trigger();
            QCOMPARE(chosen.kind, PortDestination::Kind::File);
            QCOMPARE(preview.dialogs.log(), (QStringList{"modal", proposal(dir->path())}));
        }
        Preview next;
        next.chooseDestination(PortDestination::Kind::File);
        next.dialogs.answer(QString());
        child<QAction>(next.window, "APrint")->trigger();
        dir.reset();
        next.chooseDestination(PortDestination::Kind::File);
        next.dialogs.answer(QString());
        child<QAction>(next.window, "APrint")->trigger();
        QCOMPARE(next.dialogs.log(),
                 (QStringList{"modal", proposal(QFileInfo(path).path()), "modal",
                              proposal(home.path() + QStringLiteral("/Documents"))}));
    }

    // The printers present come first in the list, then the file; printing to a queue.
    void printToAQueue() {
        Preview preview;
        FakePrintSystem system;
        system.lp();
        preview.printers = {{PortDestination::Kind::Queue, QStringLiteral("matrix_right")},
                            {PortDestination::Kind::Device, QStringLiteral("/dev/usb/lp0")}};
        QStringList entries;
        preview.dialogs.whileModal([&](QWidget* dialog) {
            auto* destinations = qobject_cast<DestinationDialog*>(dialog);
            for (int i = 0; i < child<QListWidget>(*destinations, "listDestinations")->count();
                 ++i) {
                entries << child<QListWidget>(*destinations, "listDestinations")->item(i)->text();
            }
            QCOMPARE(child<QListWidget>(*destinations, "listDestinations")->currentRow(), 0);
            QVERIFY(!child<QPushButton>(*destinations, "btnPrint")->accessibleName().isEmpty());
            QVERIFY(!child<QPushButton>(*destinations, "btnCancel")->accessibleName().isEmpty());
            QVERIFY(
                !child<QListWidget>(*destinations, "listDestinations")->accessibleName().isEmpty());
        });
        preview.dialogs.answer(int(QDialog::Accepted));
        child<QAction>(preview.window, "APrint")->trigger();
        QCOMPARE(entries,
                 (QStringList{"Принтер matrix_right (очередь печати)", "Порт принтера /dev/usb/lp0",
                              DestinationDialog::kFileChoice}));
        QCOMPARE(system.args(), (QStringList{"-d", "matrix_right", "-o", "raw"}));
        QCOMPARE(system.input(), charReportBytes(preview.report));
        QCOMPARE(preview.dialogs.log(), QStringList{"modal"});  // no file asked for
    }

    // A destination that cannot be opened: the print failure box with the reason; the preview
    // stays with its pages, and printing again works.
    void printFailureLosesNothing() {
        Preview preview;
        child<print::CharPreviewPane>(preview.window, "pane")->setCurrentPage(1);
        const QStringList pages = preview.pageTexts();
        preview.printers = {{PortDestination::Kind::Device, QStringLiteral("/nonexistent/lp0")}};
        preview.chooseDestination(PortDestination::Kind::Device);
        child<QAction>(preview.window, "APrint")->trigger();
        const QStringList errors = preview.dialogs.texts("error");
        QCOMPARE(errors.size(), 1);
        const QStringList lines = errors[0].split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Произошла ошибка. Возможно не хватает памяти. "));
        QCOMPARE(lines[1], QStringLiteral(" Большие отчеты рекомендуем печатать частями."));
        QVERIFY2(lines[2].startsWith(QStringLiteral(
                     "Не удалось открыть порт принтера «/nonexistent/lp0»: устройство не найдено")),
                 qPrintable(lines[2]));
        QVERIFY(preview.window.isVisible());
        QCOMPARE(preview.pageTexts(), pages);
        QCOMPARE(child<print::CharPreviewPane>(preview.window, "pane")->currentPage(), 1);
        QVERIFY(child<QAction>(preview.window, "APrint")->isEnabled());
        QTemporaryDir dir;
        preview.chooseDestination(PortDestination::Kind::File);
        preview.dialogs.answer(dir.filePath(QStringLiteral("x.prn")));
        child<QAction>(preview.window, "APrint")->trigger();
        QCOMPARE(readFile(dir.filePath(QStringLiteral("x.prn"))), charReportBytes(preview.report));
    }

    // Cancelling the destination or the file name prints nothing.
    void cancelledPrintSendsNothing_data() {
        QTest::addColumn<bool>("destinationCancelled");
        QTest::newRow("destination") << true;
        QTest::newRow("file name") << false;
    }
    void cancelledPrintSendsNothing() {
        QFETCH(bool, destinationCancelled);
        Preview preview;
        QTemporaryDir dir;
        preview.chooseDestination(PortDestination::Kind::File, !destinationCancelled);
        if (!destinationCancelled) {
            preview.dialogs.answer(QString());
        }
        child<QAction>(preview.window, "APrint")->trigger();
        QCOMPARE(preview.dialogs.log().size(), destinationCancelled ? 1 : 2);
        QVERIFY(preview.dialogs.texts("error").isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // ------------------------------------------------------------ "Печатать (матр)"
    void dotMatrixCommandOnTheListWindow() {
        Program program;
        TFormReport1v& window = program.window();
        QAction* command = child<QAction>(window, "APrintMatrix");
        QCOMPARE(command->text(), QStringLiteral("Печатать (матр)"));
        QCOMPARE(
            command->toolTip(),
            QStringLiteral("Предварительный просмотр и печать отчета для матричного принтера"));
        const QList<QAction*> actions = child<QToolBar>(window, "toolBar")->actions();
        QCOMPARE(actions.indexOf(command) + 1, actions.indexOf(child<QAction>(window, "AReturn")));
        QCOMPARE(child<QToolBar>(window, "toolBar")->widgetForAction(command)->accessibleName(),
                 command->text());

        // The rows in id order, the group row across the width; the check boxes of the
        // parameters window, changed there, change nothing in this printout.
        const QStringList before = program.printForDotMatrix([&] {
            child<QCheckBox>(program.params(), "chbR1Grouped")->setChecked(false);
            child<QCheckBox>(program.params(), "chbR1Compl")->setChecked(true);
        });
        QStringList expected = pageTop(1).mid(2);
        expected << placed({{2, "Реле"}}) << QString()
                 << placed({{2, "Реле РЭС-10"}, {90, "50"}, {96, "1"}})
                 << placed({{2, "Светлана"}, {90, "1991"}})
                 << placed({{2, "Реле РЭС-9"}, {90, "95"}, {96, "0,1"}})
                 << placed({{2, "Завод"}, {90, "1990"}});
        QCOMPARE(before.size(), 61);
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(rightTrimmed(before[i]), expected[i]);
        }
        QVERIFY(!program.table().controlsDisabled());
        QVERIFY(!child<QCheckBox>(program.params(), "chbR1Grouped")
                     ->isChecked());  // as the user left them
        QVERIFY(child<QCheckBox>(program.params(), "chbR1Compl")->isChecked());
        const QStringList after = program.printForDotMatrix([&] {
            child<QCheckBox>(program.params(), "chbR1Grouped")->setChecked(true);
            child<QCheckBox>(program.params(), "chbR1Compl")->setChecked(false);
        });
        QCOMPARE(after, before);
        QVERIFY(!program.table().controlsDisabled());
        QVERIFY(program.dialogs.texts("error").isEmpty());
        QCOMPARE(program.table().recordCount(), 3);
    }

    // A closed table is opened; one that cannot be read: the print failure box while the views
    // are still suspended, then they are resumed.
    void dotMatrixCommandOpensTheTable_data() {
        QTest::addColumn<bool>("tableGone");
        QTest::newRow("closed") << false;
        QTest::newRow("gone") << true;
    }
    void dotMatrixCommandOpensTheTable() {
        QFETCH(bool, tableGone);
        Program program;
        program.table().close();
        if (tableGone) {
            program.app.dm()->db1.exec(QStringLiteral("DROP TABLE report1"));
        }
        const QStringList lines = program.printForDotMatrix([] {});
        const QStringList errors = program.dialogs.texts("error");
        if (!tableGone) {
            QVERIFY(program.table().isOpen());
            QCOMPARE(rightTrimmed(lines.value(8)), placed({{2, "Реле"}}));
            QVERIFY(errors.isEmpty());
        } else {
            QVERIFY(lines.isEmpty());
            QCOMPARE(errors.size(), 1);
            QVERIFY(errors[0].startsWith(print::kPrintFailure));
            QVERIFY(errors[0].size() > print::kPrintFailure.size());
            QCOMPARE(program.dialogs.suspendedAtError, QList<bool>{true});
        }
        QVERIFY(!program.table().controlsDisabled());
    }

    // ------------------------------------------------------------ destinations
    void destinationThatCannotBeOpened_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("device missing")
            << int(PortDestination::Kind::Device) << "/nonexistent/lp0"
            << "Не удалось открыть порт принтера «/nonexistent/lp0»: устройство не найдено, "
               "принтер не подключен";
        QTest::newRow("folder missing")
            << int(PortDestination::Kind::File) << "/nonexistent/папка/отчет.prn"
            << "Не удалось открыть файл «/nonexistent/папка/отчет.prn»: папка не найдена";
        QTest::newRow("a folder") << int(PortDestination::Kind::File) << "/tmp"
                                  << "Не удалось открыть файл «/tmp»: это папка, а не файл";
    }
    void destinationThatCannotBeOpened() {
        QFETCH(int, kind);
        QFETCH(QString, target);
        QFETCH(QString, message);
        const QString failure = failureOf([&] {
            sendToDestination({PortDestination::Kind(kind), target}, QByteArray("x"));
        });
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/nonexistent")));
    }

    // A pipe chosen as the file takes the bytes in place and stays a pipe: only a plain file is
    // replaced by a new one.
    void pipeChosenAsTheFileIsWrittenInPlace() {
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("принтер"));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        sendToDestination({PortDestination::Kind::File, pipe}, QByteArray("\x80\f", 2));
        char bytes[8] = {};
        QCOMPARE(::read(reader, bytes, sizeof bytes), ssize_t(2));
        ::close(reader);
        QCOMPARE(QByteArray(bytes, 2), QByteArray("\x80\f", 2));
        QVERIFY(!QFileInfo(pipe).isFile());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("принтер")});
    }

    // A device is written only when it is there: a missing one is never created as a file.
    void deviceIsNeverCreated() {
        QTemporaryDir dir;
        const QString device = dir.filePath(QStringLiteral("lp0"));
        QVERIFY(!failureOf([&] {
                     sendToDestination({PortDestination::Kind::Device, device}, "x");
                 }).isEmpty());
        QVERIFY(!QFileInfo::exists(device));
        // An existing device file takes the bytes unchanged.
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        sendToDestination({PortDestination::Kind::Device, device}, QByteArray("\x80\f", 2));
        QCOMPARE(readFile(device), QByteArray("\x80\f", 2));
    }

    // An lp that never ends is given up after its time with a message, and killed; an lpstat
    // that never ends leaves the queues out of the list and says so in the destination dialog.
    void hangingPrintSystemIsGivenUp() {
        FakePrintSystem system;
        system.hang(QStringLiteral("lp"));
        QElapsedTimer elapsed;
        elapsed.start();
        const QString failure = failureOf([] {
            sendToDestination({PortDestination::Kind::Queue, QStringLiteral("Цех 3")}, "x");
        });
        QVERIFY(elapsed.elapsed() >= kQueueSendLimitMs);
        QVERIFY2(elapsed.elapsed() < kQueueSendLimitMs + 5000,
                 qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(failure, QStringLiteral("Не удалось передать отчет в очередь печати «Цех 3»: "
                                         "программа lp не ответила за 10 с и остановлена; "
                                         "проверьте очередь печати"));
        QVERIFY(gone(system.hungPid()));

        system.hang(QStringLiteral("lpstat"));
        elapsed.restart();
        const PrinterList found = findPrinters();
        QVERIFY(elapsed.elapsed() < kQueueListLimitMs + 5000);
        QVERIFY(gone(system.hungPid()));
        QVERIFY(std::none_of(
            found.printers.begin(), found.printers.end(),
            [](const PortDestination& d) { return d.kind == PortDestination::Kind::Queue; }));
        QCOMPARE(found.problem, QStringLiteral("Список очередей печати не получен: программа "
                                               "lpstat не ответила за 3 с."));
        const DestinationDialog dialog(found.printers, std::nullopt, found.problem);
        QCOMPARE(child<QLabel>(dialog, "labProblem")->text(), found.problem);
        QVERIFY(!child<QLabel>(dialog, "labProblem")->isHidden());
        QCOMPARE(child<QListWidget>(dialog, "listDestinations")->count(),
                 int(found.printers.size()) + 1);  // and the file
    }

    // The wait for a queue shows the progress window; its stop ends the wait at once, kills lp
    // and shows no failure.
    void stopEndsTheWaitForAQueue() {
        Preview preview;
        FakePrintSystem system;
        system.hang(QStringLiteral("lp"));
        NotedProgress progress;
        progress.stopWhen = [&] { return system.hungPid() > 0; };
        preview.window.setProgress(progress.progress());
        preview.printers = {{PortDestination::Kind::Queue, QStringLiteral("matrix")}};
        preview.dialogs.answer(int(QDialog::Accepted));
        child<QAction>(preview.window, "APrint")->trigger();
        QVERIFY(progress.stopRequested);
        QCOMPARE(progress.stepsAfterStop, 0);
        QCOMPARE(progress.calls,
                 (QStringList{"start " + CharPreviewWindow::kSendingText.arg("matrix") + " 1",
                              "text " + CharPreviewWindow::kSendingText.arg("matrix"), "end"}));
        QVERIFY(gone(system.hungPid()));
        QCOMPARE(preview.dialogs.log(), QStringList{"modal"});
        // The queue that answers gets the bytes, with the progress display in place.
        system.lp();
        progress = NotedProgress();
        preview.dialogs.answer(int(QDialog::Accepted));
        child<QAction>(preview.window, "APrint")->trigger();
        QCOMPARE(system.input(), charReportBytes(preview.report));
        QVERIFY(preview.dialogs.texts("error").isEmpty());
        QVERIFY(progress.calls.isEmpty() || progress.calls.last() == QStringLiteral("end"));
    }

    // A print queue gets the bytes unchanged through "lp -d QUEUE -o raw".
    void queueGetsTheBytesRaw() {
        FakePrintSystem system;
        system.lp();
        const QByteArray bytes("\x1b\x45\x80\r\n\f\x00\xFF", 8);
        sendToDestination({PortDestination::Kind::Queue, QStringLiteral("Склад 2 матричный; rm")},
                          bytes);
        QCOMPARE(system.args(), (QStringList{"-d", "Склад 2 матричный; rm", "-o", "raw"}));
        QCOMPARE(system.input(), bytes);
    }

    void queueFailureNamesTheQueue() {
        FakePrintSystem system;
        system.lp(QStringLiteral("lp: The printer or class does not exist."));
        QCOMPARE(
            failureOf([] {
                sendToDestination({PortDestination::Kind::Queue, QStringLiteral("Цех 3")}, "x");
            }),
            QStringLiteral("Не удалось передать отчет в очередь печати «Цех 3»: lp: The "
                           "printer or class does not exist."));
    }

    // The print queues come first, then the printer devices present.
    void printerDestinationsListTheQueues() {
        FakePrintSystem system;
        system.lpstat(QStringLiteral("matrix_left\\nmatrix_right\\n"));
        const std::vector<PortDestination> found = findPrinters().printers;
        QVERIFY(found.size() >= 2);
        QCOMPARE(found[0], (PortDestination{PortDestination::Kind::Queue, "matrix_left"}));
        QCOMPARE(found[1], (PortDestination{PortDestination::Kind::Queue, "matrix_right"}));
        for (size_t i = 2; i < found.size(); ++i) {
            QCOMPARE(found[i].kind, PortDestination::Kind::Device);
            QVERIFY(QFileInfo::exists(found[i].target));
        }
        QCOMPARE(found[0].caption(), QStringLiteral("Принтер matrix_left (очередь печати)"));
    }
};

QTEST_MAIN(TestCharPrint)
#include "tst_charprint.moc"
