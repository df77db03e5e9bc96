#include "exchange/ValueReader.h"

#include <QRegularExpression>
#include <cmath>

namespace exchange {

using db::FieldType;

namespace {

const QString kWrongType = QStringLiteral("значение неверного типа");

bool isGroupSpace(QChar c) {
    return c == u' ' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2009';
}

FieldValue wholeNumber(const db::FieldDef& field, const Cell& cell) {
    double number = 0;
    if (cell.kind() == Cell::Kind::Number) {
        number = cell.number();
    } else if (cell.kind() == Cell::Kind::Text) {
        const std::optional<double> parsed = parseNumber(cell.text());
        if (!parsed) {
            return {{}, QStringLiteral("не целое число")};
        }
        number = *parsed;
    } else {
        return {{}, kWrongType};
    }
    if (!std::isfinite(number) || number != std::floor(number)) {
        return {{}, QStringLiteral("не целое число")};
    }
    const auto [low, high] = db::valueRange(field);
    if (number < double(low) || number > double(high)) {
        return {
            {},
            QStringLiteral("значение вне допустимого диапазона (от %1 до %2)").arg(low).arg(high)};
    }
    return {QVariant::fromValue(qint64(number)), {}};
}

FieldValue yesNo(const Cell& cell) {
    switch (cell.kind()) {
        case Cell::Kind::Boolean:
            return {QVariant::fromValue(qint64(cell.boolean() ? 1 : 0)), {}};
        case Cell::Kind::Number:
            if (cell.number() == 0.0 || cell.number() == 1.0) {
                return {QVariant::fromValue(qint64(cell.number())), {}};
            }
            break;
        case Cell::Kind::Text:
            if (const std::optional<bool> value = parseBoolean(cell.text())) {
                return {QVariant::fromValue(qint64(*value ? 1 : 0)), {}};
            }
            break;
        default:
            break;
    }
    return {{}, QStringLiteral("ожидается да или нет")};
}

FieldValue floatNumber(const Cell& cell) {
    if (cell.kind() == Cell::Kind::Number) {
        return {cell.number(), {}};
    }
    if (cell.kind() == Cell::Kind::Text) {
        if (const std::optional<double> number = parseNumber(cell.text())) {
            return {*number, {}};
        }
        return {{}, QStringLiteral("не число")};
    }
    return {{}, kWrongType};
}

FieldValue dateValue(const Cell& cell) {
    QDate date;
    if (cell.kind() == Cell::Kind::Date) {
        date = cell.date();
    } else if (cell.kind() == Cell::Kind::Text) {
        date = parseDate(cell.text());
    } else {
        return {{}, QStringLiteral("ожидается дата")};
    }
    if (!date.isValid()) {
        return {{}, QStringLiteral("неверная дата")};
    }
    return {date.toString(Qt::ISODate), {}};
}

FieldValue textValue(const db::FieldDef& field, const Cell& cell) {
    const QString text = cell.shown().trimmed();
    if (text.isEmpty()) {
        return {};
    }
    if (text.size() > field.size) {
        return {{},
                QStringLiteral("текст длиннее %1 знаков (%2)").arg(field.size).arg(text.size())};
    }
    return {text, {}};
}

}  // namespace

std::optional<double> parseNumber(QString text) {
    text.removeIf(isGroupSpace);
    if (text.isEmpty() || text.size() > 64) {
        return std::nullopt;
    }
    const bool comma = text.contains(u',');
    if (comma && text.contains(u'.')) {
        return std::nullopt;  // "1.234,5": which one parts the decimals is not for us to guess
    }
    if (comma) {
        text.replace(u',', u'.');
    }
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d{1,3})?$"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok) {
        return std::nullopt;  // beyond the doubles
    }
    return number;
}

QDate parseDate(const QString& text) {
    static const QRegularExpression russian(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QString trimmed = text.trimmed();
    if (const QRegularExpressionMatch m = russian.match(trimmed); m.hasMatch()) {
        return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    }
    if (const QRegularExpressionMatch m = iso.match(trimmed); m.hasMatch()) {
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    return {};
}

std::optional<bool> parseBoolean(const QString& text) {
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("1") || word == QLatin1String("true") ||
        word == QStringLiteral("да")) {
        return true;
    }
    if (word == QLatin1String("0") || word == QLatin1String("false") ||
        word == QStringLiteral("нет")) {
        return false;
    }
    return std::nullopt;
}

FieldValue readValue(const db::FieldDef& field, const Cell& cell) {
    if (cell.isEmpty()) {
        return {};
    }
    switch (field.type) {
        case FieldType::Boolean:
            return yesNo(cell);
        case FieldType::UInt16:
        case FieldType::Int16:
        case FieldType::Int32:
            return wholeNumber(field, cell);
        case FieldType::Float:
            return floatNumber(cell);
        case FieldType::Date:
            return dateValue(cell);
        case FieldType::Text:
            return textValue(field, cell);
    }
    return {{}, kWrongType};
}

}  // namespace exchange
