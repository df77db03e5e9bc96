#pragma once

#include <QByteArray>

#include "print/CharPreparer.h"

namespace print {

// The ESC/P sequences of the printer styles.
QByteArray styleOnBytes(const CharStyle& style);
QByteArray styleOffBytes(const CharStyle& style);

// The bytes sent to the printer: each page's lines in code page 866 without trailing blanks,
// each ended by CR LF, up to the last line with text; every page ended by a form feed. Styled
// runs are enclosed in their ESC/P sequences.
QByteArray charReportBytes(const CharReport& report);

}  // namespace print
