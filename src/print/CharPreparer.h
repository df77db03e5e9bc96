#pragma once

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <vector>

#include "print/CharLayout.h"

namespace print {

class ReportData;

// A run of styled text on a prepared page.
struct CharStyledRun {
    int line = 0;
    int column = 0;
    int length = 0;
    CharStyle style;
};

// One prepared page: exactly as many lines as the page has, each as wide as the page.
struct CharPage {
    QStringList lines;
    std::vector<CharStyledRun> runs;
};

struct CharReport {
    int columns = 0;
    std::vector<CharPage> pages;
};

// Lays the bands of `layout` over the rows of `data` into pages. `now` is the date and time
// printed by DateTime boxes, in the short date and long time formats of `locale`.
// Every text is spelt with the characters of code page 866 (cp866Text) before it is broken into
// lines, so that the pages hold exactly what the printer prints. A field the data lacks is a
// failure.
CharReport prepareCharReport(const CharLayout& layout, const ReportData& data,
                             const QDateTime& now = QDateTime::currentDateTime(),
                             const QLocale& locale = QLocale());

// The lines of `text` in a width: broken at the last blank that fits, a longer word cut at the
// width, line breaks kept; each line stripped of leading and trailing blanks.
QStringList breakText(const QString& text, int width);

}  // namespace print
