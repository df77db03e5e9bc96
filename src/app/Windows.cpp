/*
 * Gives two dialogs their object names and titles through one helper, setUp(), which decodes the
 * class name as Latin-1 and the caption as UTF-8.
 */
#include "app/Windows.h"

namespace {

void setUp(QWidget* window, const char* className, const char* caption) {
    window->setObjectName(QString::fromLatin1(className));
    window->setWindowTitle(QString::fromUtf8(caption));
}

}  // namespace

TFormReport2p::TFormReport2p(QWidget* parent) : QDialog(parent) {
    setUp(this, "TFormReport2p", "Опись лома и отходов драгоценных металлов");
}

TFormReport1::TFormReport1(QWidget* parent) : QDialog(parent) {
    setUp(this, "TFormReport1", "Перечень изделий, содержащих драгоценные металлы");
}
