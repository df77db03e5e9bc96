#include "app/TFormSplash.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/Placement.h"

TFormSplash::TFormSplash(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TFormSplash"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(490, 254);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(rect());
    auto* layout = new QVBoxLayout(frame);
    layout->addStretch(1);
    auto* titleBox = new QLabel(QStringLiteral("Tarvix"), frame);
    titleBox->setFrameShape(QFrame::Box);
    titleBox->setAlignment(Qt::AlignCenter);
    titleBox->setFixedSize(377, 81);
    QFont titleFont(QStringLiteral("Liberation Serif"));
    titleFont.setPixelSize(32);
    titleFont.setBold(true);
    titleBox->setFont(titleFont);
    layout->addWidget(titleBox, 0, Qt::AlignHCenter);
    auto* version = new QLabel(QStringLiteral("Версия 1.7 от 23.01.2002г."), frame);
    layout->addWidget(version, 0, Qt::AlignRight);
    layout->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), frame);
    btnClose->setFlat(true);
    btnClose->setFixedSize(81, 22);
    btnClose->hide();
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(btnClose, 0, Qt::AlignRight);

    centreOnDesktop(*this);
}
