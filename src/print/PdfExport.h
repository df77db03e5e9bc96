#pragma once

#include <QString>

#include "print/PageRenderer.h"
#include "print/PreparedReport.h"

namespace print {

// Writes the whole report to a PDF file through OutputFile: a protected file is refused
// (OutputRefused); the pages go to a temporary file beside it, which takes the file's name only
// once every page is written; stopped by `progress` or failed, it is removed and a file that
// was there stays as it was. Returns false when stopped. The pages are written by the program's
// own PDF writer, each text row as one run of glyphs of an embedded font; a report in a font
// that cannot be embedded so goes through QPdfWriter.
bool exportPdf(const PreparedReport& report, const QString& fileName,
               const PageProgress& progress = {});

}  // namespace print
