#pragma once

#include <QDate>
#include <QString>

namespace reports {

// Where the file dialogs of the previews start and the name they propose. The folder used last
// is kept in the settings from run to run; before the first use, or when it has gone since, the
// dialogs start in the user's documents folder when it exists, else in the home folder.
QString reportFolder();
// Keeps the folder of `file`, one chosen in a file dialog, for the next dialog.
void rememberReportFolder(const QString& file);
// Forgets the folder used last, as at a user's first start.
void forgetReportFolder();

// The form's short name, the date and the suffix: "Опись лома 2026-12-24.pdf".
QString reportFileName(const QString& formName, const QString& suffix,
                       const QDate& date = QDate::currentDate());
// That name in the folder the dialogs start in.
QString proposedReportPath(const QString& formName, const QString& suffix);

// Asks where to save a file of the form, proposing proposedReportPath: the name chosen, with
// `suffix` added when it has none, or an empty text when cancelled. A refused target raises
// print::OutputRefused; the folder chosen is kept for the next dialog.
QString askReportFile(const QString& caption, const QString& formName, const QString& filter,
                      const QString& suffix);

}  // namespace reports
