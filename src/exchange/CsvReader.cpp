/*
 * Turns the bytes of a CSV file or device into sheet rows. The constructor has start() read up to
 * 256 KiB, from which the encoding and the separator are settled before the first row. Each next()
 * then walks the buffer with a small state machine: takeRun() copies stretches of plain bytes at
 * once, and the byte loop deals with quotes, separators and line breaks. Bytes gather undecoded in
 * cell_ until endCell() decodes them, and endLine() passes over rows without a value. The position
 * and state live in members, so a row may span several pieces. A problem is raised as
 * db::AppError.
 */
#include "exchange/CsvReader.h"

#include <QDir>
#include <QFile>

#include "db/Error.h"
#include "exchange/TextEncoding.h"

namespace exchange {

namespace {

// The size of each read once the bytes taken by start() are used up.
constexpr qsizetype kPieceBytes = 1 << 20;
constexpr qsizetype kGuessBytes = 256 * 1024;  // the start that the code page is guessed from
// UTF-8 spends up to four bytes on a character.
constexpr qsizetype kMaxCellBytes = 4 * kMaxCellChars;

// Throws instead of returning an unopened file, so a constructed reader has a device that was
// opened.
std::unique_ptr<QIODevice> openFile(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        throw db::AppError(QStringLiteral("Не удалось открыть файл %1: %2")
                               .arg(QDir::toNativeSeparators(path), file->errorString()));
    }
    return file;
}

// The separator of the first row: the one of ';', tab and ',' found most often outside quotes;
// ';' when none is.
char guessSeparator(QByteArrayView start) {
    qsizetype semicolons = 0;
    qsizetype tabs = 0;
    qsizetype commas = 0;
    bool quoted = false;
    for (const char c : start) {
        // A doubled quote flips the flag twice and so leaves it as it was.
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            break;
        } else if (!quoted) {
            semicolons += c == ';';
            tabs += c == '\t';
            commas += c == ',';
        }
    }
    // A tab must beat ';' outright but wins a tie with ','. A comma must beat ';' too, so "a;b,c",
    // with one of each, is split at ';'.
    if (tabs > semicolons && tabs >= commas) {
        return '\t';
    }
    return commas > semicolons ? ',' : ';';
}

QString separatorName(char separator) {
    switch (separator) {
        case '\t':
            return QStringLiteral("табуляция");
        case ',':
            return QStringLiteral("запятая");
        default:
            return QStringLiteral("точка с запятой");
    }
}

}  // namespace

CsvReader::CsvReader(const QString& path, const CsvOptions& options)
    : device_(openFile(path)), name_(QDir::toNativeSeparators(path)) {
    start(options);
}

CsvReader::CsvReader(std::unique_ptr<QIODevice> device, const QString& name,
                     const CsvOptions& options)
    : device_(std::move(device)), name_(name) {
    start(options);
}

void CsvReader::start(const CsvOptions& options) {
    // A device may give fewer bytes than asked for, so reading goes on until the sample is full or
    // the input ends.
    while (buffer_.size() < kGuessBytes) {
        const QByteArray piece = device_->read(kGuessBytes - buffer_.size());
        if (piece.isEmpty()) {
            break;
        }
        buffer_ += piece;
    }
    // Refused before the options are looked at, so even a given encoding does not let a UTF-16
    // file through.
    if (buffer_.startsWith("\xFF\xFE") || buffer_.startsWith("\xFE\xFF")) {
        fail(1, QStringLiteral(
                    "файл записан в кодировке UTF-16; сохраните его в UTF-8 или Windows-1251"));
    }
    const bool marked = buffer_.startsWith("\xEF\xBB\xBF");
    // An encoding from the options wins over the mark, and the mark wins over the guess.
    encoding_ = options.encoding.value_or(marked ? Encoding::Utf8 : guessEncoding(buffer_));
    if (marked && encoding_ == Encoding::Utf8) {
        // Steps over the three bytes of the mark, which would otherwise become part of the first
        // cell.
        pos_ = 3;
    }
    if (options.separator) {
        separator_ = options.separator->toLatin1();
    } else {
        separator_ = guessSeparator(QByteArrayView(buffer_).sliced(pos_));
    }
}

QString CsvReader::description() const {
    return QStringLiteral("%1, разделитель: %2")
        .arg(encodingName(encoding_), separatorName(separator_));
}

bool CsvReader::fill() {
    // Replaces the whole buffer, so it may be called only when pos_ has reached its end; bytes not
    // yet taken would be lost.
    buffer_ = device_->read(kPieceBytes);
    pos_ = 0;
    return !buffer_.isEmpty();
}

void CsvReader::fail(qint64 line, const QString& what) const {
    throw db::AppError(QStringLiteral("%1, строка %2: %3").arg(name_).arg(line).arg(what));
}

void CsvReader::take(char c) {
    // Checked before adding, so cell_ stays within the bound. Inside quotes the likely cause is a
    // quote left open far above, so the message gives the line of that quote.
    if (cell_.size() >= kMaxCellBytes) {
        fail(
            state_ == State::Quoted ? quoteLine_ : line_,
            state_ == State::Quoted
                ? QStringLiteral("кавычка не закрыта (ячейка длиннее %1 знаков)").arg(kMaxCellChars)
                : QStringLiteral("ячейка длиннее %1 знаков").arg(kMaxCellChars));
    }
    cell_ += c;
}

void CsvReader::endCell(SheetRow& row) {
    if (row.cells.size() >= kMaxColumns) {
        fail(rowLine_, QStringLiteral("в строке больше %1 столбцов").arg(kMaxColumns));
    }
    QString text;
    // Decoding waits for the whole cell, since a UTF-8 character may be split between two pieces
    // of the file.
    switch (encoding_) {
        case Encoding::Utf8:
            if (!isUtf8(cell_)) {
                fail(line_, QStringLiteral("текст не в кодировке UTF-8; выберите кодировку файла"));
            }
            text = QString::fromUtf8(cell_);
            break;
        case Encoding::Windows1251:
            text = fromWindows1251(cell_);
            break;
        case Encoding::Cp866:
            text = fromCp866(cell_);
            break;
    }
    // The bound in take() counts bytes at four to a character, so a cell in a one-byte code page
    // can pass it with too many characters; here the characters themselves are counted.
    if (text.size() > kMaxCellChars) {
        fail(line_, QStringLiteral("ячейка длиннее %1 знаков").arg(kMaxCellChars));
    }
    row.cells << Cell::text(std::move(text));
    cell_.clear();
    state_ = State::CellStart;
}

// Ends the row at a line break; false when it holds no value (an empty line or only
// separators): the next line starts a new row.
bool CsvReader::endLine(SheetRow& row) {
    endCell(row);
    ++line_;
    rowBytes_ = 0;
    for (const Cell& cell : row.cells) {
        if (!cell.isEmpty()) {
            row.line = rowLine_;
            rowLine_ = line_;
            return true;
        }
    }
    row.cells.clear();
    rowLine_ = line_;
    return false;
}

// Takes the bytes of the cell up to the next one that may end it or matter otherwise, at once;
// never past the bounds, which the byte loop then meets with its message.
void CsvReader::takeRun() {
    const char* data = buffer_.constData();
    // The room left in both the cell and the row; with none left nothing is copied, and the byte
    // loop raises the error.
    const qsizetype room = std::min(kMaxCellBytes - cell_.size(), kMaxCsvRowBytes - rowBytes_);
    const qsizetype last = std::min(buffer_.size(), pos_ + std::max<qsizetype>(room, 0));
    const char stop = state_ == State::Quoted ? '"' : separator_;
    qsizetype end = pos_;
    while (end < last) {
        const char c = data[end];
        // Inside quotes the separator is ordinary text and is copied along. Line breaks stop the
        // run there too, because the loop must count them.
        if (c == stop || c == '\n' || c == '\r' || c == '\0' || c == '"') {
            break;
        }
        ++end;
    }
    cell_.append(data + pos_, end - pos_);
    rowBytes_ += end - pos_;
    pos_ = end;
}

bool CsvReader::next(SheetRow& row) {
    row.cells.clear();
    for (;;) {
        if (!skipLineFeed_ && (state_ == State::Unquoted || state_ == State::Quoted)) {
            takeRun();
        }
        if (pos_ == buffer_.size() && !fill()) {
            if (state_ == State::Quoted) {
                fail(quoteLine_, QStringLiteral("кавычка не закрыта до конца файла"));
            }
            // Nothing is pending, so the input is over. After "a;" the row already has a cell, and
            // endLine() adds the empty last one.
            if (state_ == State::CellStart && row.cells.isEmpty()) {
                return false;
            }
            // The last row may lack a line break; it is returned here, and the next call finds
            // nothing pending.
            if (endLine(row)) {
                return true;
            }
            return false;
        }
        const char c = buffer_.at(pos_++);
        if (c == '\0') {
            fail(line_, QStringLiteral("в файле нулевой байт: это не текстовый файл CSV"));
        }
        // The LF of a CRLF is dropped before it is counted, so the pair ends one line and not two.
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (c == '\n') {
                continue;
            }
        }
        if (++rowBytes_ > kMaxCsvRowBytes) {
            fail(rowLine_, QStringLiteral("строка длиннее %1 МБ").arg(kMaxCsvRowBytes >> 20));
        }
        switch (state_) {
            case State::Quoted:
                if (c == '"') {
                    state_ = State::QuoteSeen;
                } else if (c == '\n') {
                    // A line break in quotes stays in the cell as LF; the CR is dropped, so CRLF
                    // and LF give the same text.
                    ++line_;
                    take(c);
                } else if (c != '\r') {
                    take(c);
                }
                continue;
            case State::QuoteSeen:
                // A second quote straight after the first stands for one quote in the text: "a""b"
                // in the file becomes a"b.
                if (c == '"') {
                    take(c);
                    state_ = State::Quoted;
                    continue;
                }
                if (c != separator_ && c != '\n' && c != '\r') {
                    fail(line_, QStringLiteral("после закрывающей кавычки в столбце %1 стоит "
                                               "«%2» вместо разделителя")
                                    .arg(row.cells.size() + 1)
                                    .arg(QChar::fromLatin1(c)));
                }
                break;
            case State::CellStart:
                // A quote opens a quoted field only as its first byte; later in an unquoted field,
                // as in 5" pipe, it is plain text.
                if (c == '"') {
                    state_ = State::Quoted;
                    quoteLine_ = line_;
                    continue;
                }
                state_ = State::Unquoted;
                break;
            case State::Unquoted:
                break;
        }
        // Reached by bytes outside quotes and by the separator or line break that follows a
        // closing quote.
        if (c == separator_) {
            endCell(row);
        } else if (c == '\n' || c == '\r') {
            skipLineFeed_ = c == '\r';
            if (endLine(row)) {
                return true;
            }
        } else {
            take(c);
        }
    }
}

}  // namespace exchange
