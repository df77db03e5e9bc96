#pragma once

#include <QByteArray>
#include <QString>

#include "print/Template.h"

namespace print {

// Reads report templates: JSON files whose format is described in src/print/TEMPLATES.md.
// A template that breaks a rule raises db::AppError naming the template, the place and the fault.
Template readTemplateFile(const QString& path);
Template readTemplate(const QByteArray& json, const QString& name);

// Parses the text of an object: literal text with expressions in square brackets.
std::vector<TextPart> parseText(const QString& text);  // throws db::AppError
RowCondition parseCondition(const QString& text);      // throws db::AppError

}  // namespace print
