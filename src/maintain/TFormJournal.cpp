/*
 * Shows the change journal in a read-only grid, newest lines first, narrowed by a search text. The
 * constructor only builds the widgets and loads nothing; reload reads the journal from the
 * database, and it runs again at each edit of the search text. The grid's five columns follow the
 * order of the columns in reload's query, so the two have to be changed together.
 */
#include "maintain/TFormJournal.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "catalogue/Journal.h"
#include "catalogue/TDM.h"
#include "seams/Failure.h"

namespace maintain {

TFormJournal::TFormJournal(TDM& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("TFormJournal"));
    setWindowTitle(QStringLiteral("Журнал изменений"));
    resize(900, 500);
    auto* layout = new QVBoxLayout(this);
    auto* searchRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Найти:"), this);
    edSearch_ = new QLineEdit(this);
    edSearch_->setObjectName(QStringLiteral("edSearch"));
    label->setBuddy(edSearch_);
    searchRow->addWidget(label);
    searchRow->addWidget(edSearch_, 1);
    layout->addLayout(searchRow);
    gridJournal_ = new QTableWidget(this);
    gridJournal_->setObjectName(QStringLiteral("gridJournal"));
    gridJournal_->setColumnCount(5);
    gridJournal_->setHorizontalHeaderLabels({QStringLiteral("Когда"), QStringLiteral("Таблица"),
                                             QStringLiteral("Запись"), QStringLiteral("Действие"),
                                             QStringLiteral("Изменения")});
    gridJournal_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridJournal_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridJournal_->verticalHeader()->setDefaultSectionSize(20);
    gridJournal_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(gridJournal_, 1);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    // reload can throw on a database error, and an exception must not travel through Qt's signal
    // delivery, hence the guard.
    connect(edSearch_, &QLineEdit::textChanged, this, [this] { runGuarded([this] { reload(); }); });
}

void TFormJournal::reload() {
    // Cleared first, so that a journal that is not open leaves an empty grid and not the lines of
    // an earlier search.
    gridJournal_->setRowCount(0);
    if (!catalogue::journalOpen(dm_.db1)) {
        return;
    }
    const QString wanted = edSearch_->text().trimmed();
    // SQLite's own lower() knows Latin letters only: the search compares here.
    db::Statement lines = dm_.db1.prepare(
        QStringLiteral("SELECT when_done, table_name, row_key, action, changes FROM "
                       "journal.journal ORDER BY rowid DESC"));
    int shown = 0;
    // The limit counts lines shown, not lines read: a rare word may read the whole journal, while
    // an empty search stops after kShownLines.
    while (shown < kShownLines && lines.step()) {
        QStringList texts;
        bool matches = wanted.isEmpty();
        for (int c = 0; c < 5; ++c) {
            texts << lines.text(c);
            // Each column is compared by itself, so a phrase that runs from one column into the
            // next is not found. The loop goes on after a match because the texts of all columns
            // are needed for the row.
            matches = matches || texts.last().contains(wanted, Qt::CaseInsensitive);
        }
        if (!matches) {
            continue;
        }
        // `shown` is both the count so far and the index of the next row, so skipped lines leave
        // no gaps.
        gridJournal_->insertRow(shown);
        for (int c = 0; c < 5; ++c) {
            // The table widget takes ownership of the item.
            gridJournal_->setItem(shown, c, new QTableWidgetItem(texts.at(c)));
        }
        ++shown;
    }
    // Done after filling, since the width is taken from the contents.
    gridJournal_->resizeColumnToContents(0);
}

}  // namespace maintain
