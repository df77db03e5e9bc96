/*
 * Asks what to export and in which format, then runs the export and tells the user how it ended.
 * bindDataModule must be called before ExportCatalogue, which shows the dialog and goes on to
 * exportItems or exportTables. A single file gets its path through askFile; the tables as CSV go
 * to a folder instead. A cancelled dialog at any step ends the export quietly, before anything is
 * written.
 */
#include "exchange/TFormExportCatalogue.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "catalogue/TDM.h"
#include "print/OutputFile.h"
#include "seams/Dialogs.h"

const QString TFormExportCatalogue::kCaption = QStringLiteral("Экспорт каталога");

namespace {

// `parent` is the button's parent only until addWidget, which moves the button into the box that
// owns `layout`. Radio buttons exclude each other within one parent, so the two groups keep
// separate choices.
QRadioButton* choice(QWidget* parent, QVBoxLayout* layout, const char* name, const QString& text) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    return button;
}

// Hands back the new box's layout through `layout`, which must be set before choice() can add
// buttons to it.
QGroupBox* group(QWidget* parent, const QString& title, QVBoxLayout*& layout) {
    auto* box = new QGroupBox(title, parent);
    layout = new QVBoxLayout(box);
    return box;
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

}  // namespace

TFormExportCatalogue::TFormExportCatalogue(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFormExportCatalogue"));
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    QVBoxLayout* what = nullptr;
    layout->addWidget(group(this, QStringLiteral("Что выгрузить"), what));
    rbItems =
        choice(this, what, "rbItems",
               QStringLiteral("Изделия, как они показаны в списке (группы, фильтр, порядок)"));
    rbTables = choice(this, what, "rbTables",
                      QStringLiteral("Весь каталог: шесть таблиц в формате импорта"));
    // One button of each group is checked from the start, so accepting the dialog untouched
    // exports the item list as XLSX.
    rbItems->setChecked(true);
    QVBoxLayout* how = nullptr;
    layout->addWidget(group(this, QStringLiteral("Формат"), how));
    rbXlsx = choice(this, how, "rbXlsx", QStringLiteral("Книга Excel (XLSX)"));
    rbCsv = choice(this, how, "rbCsv",
                   QStringLiteral("CSV (для таблиц — по файлу на таблицу в выбранной папке)"));
    rbXlsx->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Экспортировать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Keeps plain pointers to `dm` and `progress`, so both must outlive their use by this form.
void TFormExportCatalogue::bindDataModule(TDM& dm, ProgressDisplay& progress, Files files) {
    dm_ = &dm;
    progress_ = &progress;
    files_ = std::move(files);
}

exchange::SheetFormat TFormExportCatalogue::formatChosen() const {
    return rbCsv->isChecked() ? exchange::SheetFormat::Csv : exchange::SheetFormat::Xlsx;
}

exchange::ExportProgress TFormExportCatalogue::progress() const {
    // The address of the flag is passed, not its value, so that a stop requested during the export
    // is seen by it.
    return {progress_, &dm_->StopRequested};
}

void TFormExportCatalogue::ExportCatalogue() {
    if (Dialogs::instance().showModal(this) != QDialog::Accepted) {
        return;
    }
    if (itemViewChosen()) {
        exportItems(formatChosen());
    } else {
        exportTables(formatChosen());
    }
}

// Returns an empty path when the user cancels; otherwise the path is complete with its suffix,
// checked and remembered for the next proposal.
QString TFormExportCatalogue::askFile(const QString& name, exchange::SheetFormat format) {
    const QString suffix = exchange::sheetSuffix(format);
    QString path = Dialogs::instance().saveFileName(kCaption, files_.proposedPath(name, suffix),
                                                    exchange::sheetFilter(format));
    if (path.isEmpty()) {
        return path;
    }
    // A name typed without a suffix gets that of the format: "Каталог" becomes "Каталог.xlsx". A
    // suffix the user typed is kept, and the contents still follow `format`.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QLatin1Char('.') + suffix;
    }
    // Comes after the suffix is added, so that the path checked is the one that will be written.
    print::checkOutputPath(path);
    files_.remember(path);
    return path;
}

void TFormExportCatalogue::exportItems(exchange::SheetFormat format) {
    const QString path = askFile(QStringLiteral("Изделия"), format);
    if (path.isEmpty()) {
        return;
    }
    // The export runs while the argument of notice() is worked out, so the message appears after
    // it ends; an exception from the export skips the message.
    Dialogs::instance().notice(
        exchange::exportItemView(dm_->tM, path, format, progress())
            ? QStringLiteral("Изделия выгружены в файл «%1».").arg(shown(path))
            : QStringLiteral("Экспорт остановлен, файл «%1» не записан.").arg(shown(path)));
}

// A workbook takes all tables in one file, so it needs a file name; CSV needs a folder, as each
// table has a file of its own under a fixed name.
void TFormExportCatalogue::exportTables(exchange::SheetFormat format) {
    if (format == exchange::SheetFormat::Xlsx) {
        const QString path = askFile(QStringLiteral("Каталог"), format);
        if (path.isEmpty()) {
            return;
        }
        Dialogs::instance().notice(
            exchange::exportCatalogue(dm_->db1, path, format, progress())
                ? QStringLiteral("Каталог выгружен в файл «%1».").arg(shown(path))
                : QStringLiteral("Экспорт остановлен, файл «%1» не записан.").arg(shown(path)));
        return;
    }
    const QString folder = Dialogs::instance().chooseFolder(
        QStringLiteral("Папка для файлов каталога"), files_.folder());
    if (folder.isEmpty()) {
        return;
    }
    const QStringList names = exchange::catalogueCsvNames();
    const QDir dir(folder);
    // The user picks only a folder and never sees the file names in a save dialog, so files about
    // to be replaced are looked for here and named in one question.
    QStringList present;
    for (const QString& name : names) {
        if (dir.exists(name)) {
            present << name;
        }
    }
    if (!present.isEmpty() &&
        !Dialogs::instance().confirm(QStringLiteral("В папке «%1» уже есть файлы %2. Заменить их?")
                                         .arg(shown(folder), present.join(QStringLiteral(", "))))) {
        return;
    }
    // remember() takes a file path, so the first table's file stands for the folder; the list of
    // names must not be empty.
    files_.remember(dir.filePath(names.first()));
    Dialogs::instance().notice(
        exchange::exportCatalogue(dm_->db1, folder, format, progress())
            ? QStringLiteral("Каталог выгружен в папку «%1»: %2.")
                  .arg(shown(folder), names.join(QStringLiteral(", ")))
            : QStringLiteral("Экспорт остановлен, файлы в папке «%1» не записаны.")
                  .arg(shown(folder)));
}
