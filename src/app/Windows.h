#pragma once

#include <QDialog>
#include <QWidget>

// Windows that start-up creates in their order; each gains its content with its own feature.
class TFormReport2p : public QDialog {
    Q_OBJECT
public:
    explicit TFormReport2p(QWidget* parent = nullptr);
};

class TFormReport1 : public QDialog {
    Q_OBJECT
public:
    explicit TFormReport1(QWidget* parent = nullptr);
};
