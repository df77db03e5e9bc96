#pragma once

#include <QByteArrayView>
#include <QString>

#include "exchange/SheetReader.h"

namespace exchange {

// Whether the bytes are well-formed UTF-8; with `cutTail` a sequence cut off by the end of the
// bytes counts as well-formed (the bytes are the start of a longer text).
bool isUtf8(QByteArrayView bytes, bool cutTail = false);

// The code page of a text without a byte-order mark, from its first bytes: UTF-8 when they are
// well-formed UTF-8, else Windows-1251 or CP866, whichever makes more of them Cyrillic letters
// that the other code page spends on signs and box drawing.
Encoding guessEncoding(QByteArrayView start);

// The text of bytes in a single-byte code page (bytes below 80 hex are ASCII in both).
QString fromWindows1251(QByteArrayView bytes);
QString fromCp866(QByteArrayView bytes);

}  // namespace exchange
