#include "reports/TFormReport1.h"

const QString TFormReport1::kCaption =
    QStringLiteral("Перечень изделий, содержащих драгоценные металлы");

TFormReport1::TFormReport1(QWidget* parent) : PreviewWindow("TFormReport1", kCaption, parent) {}
