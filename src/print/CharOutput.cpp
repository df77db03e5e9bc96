/*
 * Turns prepared pages into the byte stream for an ESC/P printer. Each page is cut after its last
 * line with text, each line is encoded in code page 866, and its styled runs are wrapped in
 * switching sequences. A style is switched off at the end of its run, so none carries over to the
 * next line or page.
 */
#include "print/CharOutput.h"

#include <algorithm>

#include "print/Cp866.h"

namespace print {

namespace {

// Bold switches two ESC/P modes together, emphasised (ESC E) and double-strike (ESC G), and the
// off sequence must end both.
const QByteArray kBoldOn("\x1b\x45\x1b\x47");
const QByteArray kBoldOff("\x1b\x46\x1b\x48");
const QByteArray kItalicOn("\x1b\x34");
const QByteArray kItalicOff("\x1b\x35");
const QByteArray kUnderlineOn("\x1b\x2d\x31");
const QByteArray kUnderlineOff("\x1b\x2d\x30");

int textEnd(const QString& line) {
    int end = int(line.size());
    while (end > 0 && line.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    return end;
}

QByteArray lineBytes(const QString& line, std::vector<CharStyledRun> runs) {
    // The loop below only moves forward through the line, so the runs must come in column order.
    std::sort(runs.begin(), runs.end(),
              [](const CharStyledRun& a, const CharStyledRun& b) { return a.column < b.column; });
    QByteArray bytes;
    int position = 0;
    for (const CharStyledRun& run : runs) {
        if (run.column < position) {
            continue;  // overlapped by an earlier run
        }
        bytes += toCp866(line.mid(position, run.column - position));
        bytes += styleOnBytes(run.style);
        bytes += toCp866(line.mid(run.column, run.length));
        bytes += styleOffBytes(run.style);
        position = run.column + run.length;
    }
    // Only text after the last run is left to write. For "ab  cd   " with a run at column 4 of
    // length 2, position and end are both 6, and nothing follows.
    const int end = textEnd(line);
    if (end > position) {
        bytes += toCp866(line.mid(position, end - position));
    }
    return bytes;
}

QByteArray pageBytes(const CharPage& page) {
    int last = int(page.lines.size()) - 1;
    // A page without any text ends with last at -1 and gives just the form feed.
    while (last >= 0 && textEnd(page.lines.at(last)) == 0) {
        --last;
    }
    QByteArray bytes;
    for (int i = 0; i <= last; ++i) {
        std::vector<CharStyledRun> runs;
        for (const CharStyledRun& run : page.runs) {
            if (run.line == i) {
                runs.push_back(run);
            }
        }
        bytes += lineBytes(page.lines.at(i), std::move(runs));
        bytes += "\r\n";
    }
    bytes += '\f';
    return bytes;
}

}  // namespace

QByteArray styleOnBytes(const CharStyle& style) {
    QByteArray bytes;
    if (style.bold) {
        bytes += kBoldOn;
    }
    if (style.italic) {
        bytes += kItalicOn;
    }
    if (style.underline) {
        bytes += kUnderlineOn;
    }
    return bytes;
}

// Switches off in the reverse order of styleOnBytes, so the sequences nest around the text.
QByteArray styleOffBytes(const CharStyle& style) {
    QByteArray bytes;
    if (style.underline) {
        bytes += kUnderlineOff;
    }
    if (style.italic) {
        bytes += kItalicOff;
    }
    if (style.bold) {
        bytes += kBoldOff;
    }
    return bytes;
}

QByteArray charReportBytes(const CharReport& report) {
    QByteArray bytes;
    for (const CharPage& page : report.pages) {
        bytes += pageBytes(page);
    }
    return bytes;
}

}  // namespace print
