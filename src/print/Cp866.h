#pragma once

#include <QByteArray>
#include <QString>

namespace print {

// Text in the DOS Cyrillic code page 866, the code page of the dot-matrix printers. A character
// the code page lacks, and any control character, becomes "?".
QByteArray toCp866(const QString& text);

// The character of a byte of code page 866; control bytes give U+FFFD.
QChar fromCp866(unsigned char byte);

}  // namespace print
