// The print quantity typed by the user. Any text gives a number or a reason, never both, never a
// crash; the number or the reason is the one the text calls for (checked against a reading built
// another way), and every 32-bit number typed in its usual forms, digit groups included, reads
// back as itself or, below zero, is refused as negative.

#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "FuzzSupport.h"
#include "browse/MarkCommands.h"

namespace {

using browse::MarkCommands;
using browse::QuantityReading;

void fail(const QString& text, const char* what) {
    fprintf(stderr, "%s: \"%s\"\n", what, text.toUtf8().constData());
    abort();
}

// The expected reading: spaces around it removed, empty as 0; an optional sign and ASCII digits,
// unbroken or in groups of three after a first group of one to three, set apart by a space, a
// no-break space or a narrow no-break space; zero up to the largest 32-bit value.
QuantityReading expected(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("\\A([+-]?)([0-9]+|[0-9]{1,3}(?:[ \\x{00A0}\\x{202F}][0-9]{3})+)\\z"));
    static const QRegularExpression separators(QStringLiteral("[ \\x{00A0}\\x{202F}]"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {0, QString()};
    }
    const QRegularExpressionMatch match = form.match(trimmed);
    if (!match.hasMatch()) {
        return {std::nullopt, MarkCommands::kQuantityNotWhole};
    }
    QString digits = match.captured(2);
    digits.remove(separators);
    digits.remove(QRegularExpression(QStringLiteral("^0+(?=.)")));
    const bool zero = digits == QLatin1String("0");
    if (match.captured(1) == QLatin1String("-") && !zero) {
        return {std::nullopt, MarkCommands::kQuantityNegative};
    }
    bool ok = false;
    const qint64 value = digits.size() <= 18 ? digits.toLongLong(&ok) : 0;
    if (!ok || value > std::numeric_limits<qint32>::max()) {
        return {std::nullopt, MarkCommands::kQuantityTooLarge};
    }
    return {qint32(value), QString()};
}

bool same(const QuantityReading& a, const QuantityReading& b) {
    return a.value == b.value && a.refusal == b.refusal;
}

void checkText(const QString& text) {
    const QuantityReading reading = browse::readQuantity(text);
    if (reading.value.has_value() == !reading.refusal.isEmpty()) {
        fail(text, "the quantity text gives both a number and a reason, or neither");
    }
    if (!same(reading, expected(text))) {
        fail(text, "the quantity text reads wrongly");
    }
}

void checkNumber(qint32 value) {
    const QString digits = QString::number(value);
    QString grouped = QLocale(QLocale::Russian).toString(value);  // groups set apart by U+00A0
    const QString narrow = QString(grouped).replace(QChar(0x00A0), QChar(0x202F));
    const QString spaced = QString(grouped).replace(QChar(0x00A0), QLatin1Char(' '));
    const QStringList forms{digits,
                            QStringLiteral("  ") + digits + QStringLiteral("\t"),
                            value >= 0 ? QStringLiteral("+") + digits : digits,
                            grouped,
                            narrow,
                            spaced};
    const QuantityReading wanted =
        value >= 0 ? QuantityReading{value, QString()}
                   : QuantityReading{std::nullopt, MarkCommands::kQuantityNegative};
    for (const QString& typed : forms) {
        if (!same(browse::readQuantity(typed), wanted)) {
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
