#pragma once

#include <QString>

namespace importing {

// A text from an outside file as a message may show it: characters that show nothing (control
// and format characters such as the soft hyphen, separators other than the space, unassigned
// code points) are written as escapes ("\u00AD"), and the result is cut to `limit` characters
// with "…" after it.
QString visibleText(const QString& text, int limit);

}  // namespace importing
