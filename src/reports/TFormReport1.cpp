/*
 * Passes the window's class name, caption and file-name start to PreviewWindow and adds no
 * behaviour.
 */
#include "reports/TFormReport1.h"

const QString TFormReport1::kCaption =
    QStringLiteral("Перечень изделий, содержащих драгоценные металлы");
const QString TFormReport1::kFormName = QStringLiteral("Перечень изделий");

TFormReport1::TFormReport1(QWidget* parent)
    : PreviewWindow("TFormReport1", kCaption, kFormName, parent) {}
