#include "app/Windows.h"

namespace {

void setUp(QWidget* window, const char* className, const char* caption) {
    window->setObjectName(QString::fromLatin1(className));
    window->setWindowTitle(QString::fromUtf8(caption));
}

}  // namespace

TFormParams::TFormParams(QWidget* parent) : QDialog(parent) {
    setUp(this, "TFormParams", "Параметры");
}

TFormReport2p::TFormReport2p(QWidget* parent) : QDialog(parent) {
    setUp(this, "TFormReport2p", "Опись лома и отходов драгоценных металлов");
}

TFormReport1::TFormReport1(QWidget* parent) : QDialog(parent) {
    setUp(this, "TFormReport1", "Перечень изделий, содержащих драгоценные металлы");
}

TFormReport1v::TFormReport1v(QWidget* parent) : QDialog(parent) {
    setUp(this, "TFormReport1v", "Перечень изделий, содержащих драгоценные металлы");
}

TFormReport2v::TFormReport2v(QWidget* parent) : QDialog(parent) {
    setUp(this, "TFormReport2v", "Опись лома и отходов драгоценных металлов");
}
