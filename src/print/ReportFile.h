#pragma once

#include <QString>

#include "print/PreparedReport.h"

namespace print {

// Prepared reports on disk. The file holds a fixed signature, the format version, the length and
// SHA-256 digest of the body, and the body compressed by zlib: the page size, the fonts and, page
// by page, the text lines and the ruled lines. Opening checks all of it and raises db::AppError
// for a damaged or foreign file; nothing in the file is trusted before it is checked. Saving goes
// through OutputFile: a protected file is refused, a failed save leaves the file that was there.
void saveReport(const PreparedReport& report, const QString& fileName);
PreparedReport openReport(const QString& fileName);

// The same, in memory.
QByteArray encodeReport(const PreparedReport& report);
PreparedReport decodeReport(const QByteArray& bytes);  // raises db::AppError

}  // namespace print
