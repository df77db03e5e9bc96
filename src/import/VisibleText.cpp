/*
 * Turns text into a form that a message can print: visibleText() walks it code point by code
 * point, asks showsNothing() about each and takes either the character or its escape().
 */
#include "import/VisibleText.h"

#include <QChar>

namespace importing {

namespace {

bool showsNothing(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        case QChar::Separator_Space:
            return c != U' ';
        default:
            return false;
    }
}

QString escape(char32_t c) {
    const bool wide = c > 0xFFFF;
    const QString digits = QString::number(uint(c), 16).toUpper();
    return (wide ? QStringLiteral("\\U") : QStringLiteral("\\u")) +
           digits.rightJustified(wide ? 8 : 4, QLatin1Char('0'));
}

}  // namespace

QString visibleText(const QString& text, int limit) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // Half of a pair standing alone is not joined, so its surrogate category sends it to an
        // escape.
        const bool pair =
            QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const QString piece = showsNothing(c) ? escape(c) : QString::fromUcs4(&c, 1);
        // Checked before appending, so an escape is not cut in the middle.
        if (shown.size() + piece.size() > limit) {
            return shown + QStringLiteral("…");
        }
        shown += piece;
    }
    return shown;
}

}  // namespace importing
