// The print quantity typed by the user. Any text gives a number or nothing, never a crash; the
// number is the one the text denotes (checked against the library's own conversion), and every
// 32-bit number typed in its usual forms reads back as itself.

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "FuzzSupport.h"
#include "browse/MarkCommands.h"

namespace {

void fail(const QString& text, const char* what) {
    fprintf(stderr, "%s: \"%s\"\n", what, text.toUtf8().constData());
    abort();
}

// The expected reading: spaces around it removed, empty as 0, otherwise an optional sign and
// ASCII digits within the 32-bit range.
std::optional<qint32> expected(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return 0;
    }
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9'))) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint32 value = trimmed.toInt(&ok, 10);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

void checkText(const QString& text) {
    if (browse::parseQuantity(text) != expected(text)) {
        fail(text, "the quantity text reads wrongly");
    }
}

void checkNumber(qint32 value) {
    const QString digits = QString::number(value);
    for (const QString& typed : {digits, QStringLiteral("  ") + digits + QStringLiteral("\t"),
                                 value >= 0 ? QStringLiteral("+") + digits : digits}) {
        if (browse::parseQuantity(typed) != value) {
            fail(typed, "a typed number does not read back");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const uint8_t mode = in.byte();
    checkNumber(qint32(in.u32()));
    const QByteArray bytes = in.rest();
    if (mode & 1) {
        // Any UTF-16 text, lone surrogates included, as the input box may hand it over.
        checkText(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2));
    } else {
        checkText(QString::fromUtf8(bytes));
    }
    return 0;
}
