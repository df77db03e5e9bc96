#include "reports/TFormReport2p.h"

const QString TFormReport2p::kCaption = QStringLiteral("Опись лома и отходов драгоценных металлов");

TFormReport2p::TFormReport2p(QWidget* parent) : PreviewWindow("TFormReport2p", kCaption, parent) {}
