// The routines that turn masses into text: the report text of a mass, the display format of the
// grids and the printed number text, for any double (NaN, infinities, denormals, huge, negative)
// under a locale chosen by the input. Finite masses must give the number they stand for; a
// printed value of 1e15 or more, or not finite, prints as an error.

#include <QLocale>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "catalogue/TextRoutines.h"
#include "db/Format.h"
#include "print/ValueText.h"

namespace {

const char* const kLocales[] = {"ru_RU", "C",     "en_US", "de_DE", "fr_FR", "ar_EG",
                                "fa_IR", "hi_IN", "bn_BD", "de_CH", "uk_UA", "ps_AF"};

void fail(double mass, const QString& text, const char* what) {
    fprintf(stderr, "%s: %.17g gives \"%s\" under %s\n", what, mass, text.toUtf8().constData(),
            QLocale().name().toUtf8().constData());
    abort();
}

// The text as a number, read with the locale's separator.
double readBack(const QString& text) {
    QString plain = text;
    plain.replace(QLocale().decimalPoint(), QStringLiteral("."));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    return ok ? value : std::nan("");
}

// Fixed notation with eight decimals, trailing zeros and separator off: the report text.
void checkMassText(double mass) {
    const QString text = MassToText(mass);
    if (mass == 0.0) {
        if (!text.isEmpty()) {
            fail(mass, text, "a zero mass gives text");
        }
        return;
    }
    if (!std::isfinite(mass)) {
        return;
    }
    const QString separator = QLocale().decimalPoint();
    if (text.endsWith(separator) || (text.contains(separator) && text.endsWith(QLatin1Char('0')))) {
        fail(mass, text, "trailing zeros or separator left");
    }
    const double rounded = QString::number(mass, 'f', 8).toDouble();
    if (readBack(text) != rounded) {
        fail(mass, text, "the mass text is another number");
    }
}

void checkDisplayText(double mass) {
    const QString text = db::formatFloat(mass, QStringLiteral("0.########"));
    if (std::isfinite(mass) && readBack(text) != QString::number(mass, 'f', 8).toDouble()) {
        fail(mass, text, "the display text is another number");
    }
}

void checkPrintedText(double mass) {
    const QString text = print::numberText(mass);
    const bool printable = std::fabs(mass) < 1e15;  // also false for NaN
    if (!printable) {
        if (text != print::kNumberErrorText) {
            fail(mass, text, "a value too large or not finite prints as a number");
        }
        return;
    }
    if (text.isEmpty()) {
        return;
    }
    const double back = readBack(text);
    if (!(std::fabs(back - mass) <= std::fabs(mass) * 1e-14)) {
        fail(mass, text, "the printed text is another number");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    QLocale::setDefault(QLocale(QLatin1String(kLocales[in.byte() % std::size(kLocales)])));
    while (!in.atEnd()) {
        const double mass = in.f64();
        checkMassText(mass);
        checkDisplayText(mass);
        checkPrintedText(mass);
    }
    return 0;
}
