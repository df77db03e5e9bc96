#include "app/TProgress.h"

#include <QVBoxLayout>

#include "db/PendingInput.h"

TProgress::TProgress(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TProgress"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(308, 63);
    setAutoFillBackground(true);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    setPalette(silver);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFixedHeight(29);
    layout->addWidget(label_);
}

void TProgress::SetProgressText(const QString& text) {
    label_->setText(text);
    db::processPendingInput();
}
