/*
 * Gives the preview base class this report's window name, caption and file name start.
 */
#include "reports/TFormReport2p.h"

const QString TFormReport2p::kCaption = QStringLiteral("Опись лома и отходов драгоценных металлов");
const QString TFormReport2p::kFormName = QStringLiteral("Опись лома");

TFormReport2p::TFormReport2p(QWidget* parent)
    : PreviewWindow("TFormReport2p", kCaption, kFormName, parent) {}
