#pragma once

#include <QByteArray>
#include <QString>

namespace print {

// The text spelt with the characters of code page 866, as the dot-matrix printer will print it:
// quotation marks « » „ “ ” become ", ‘ ’ become ', ± becomes +-, × becomes x, dashes become -,
// … becomes ..., no-break spaces become blanks; any other character the code page lacks, and any
// control character but line breaks and tabs, becomes "?". Spelling a spelt text changes nothing.
QString cp866Text(const QString& text);

// Text in the DOS Cyrillic code page 866, the code page of the dot-matrix printers, spelt as
// cp866Text spells it; line breaks and tabs become "?" too.
QByteArray toCp866(const QString& text);

// The character of a byte of code page 866; control bytes give U+FFFD.
QChar fromCp866(unsigned char byte);

}  // namespace print
