#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>

#include "reports/Report1Builder.h"

// The report parameters: whether report 1 has group rows and kit components. Created once; the
// boxes keep their state from run to run in the settings, checked and unchecked at a first
// start.
class TFormParams : public QDialog {
    Q_OBJECT
public:
    static const QString kCaption;  // "Параметры"

    explicit TFormParams(QWidget* parent = nullptr);

    // Shows the window modally on its first page; the boxes as the window was closed.
    reports::Report1Options ask();
    reports::Report1Options options() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void takeKeptChoices();

    QTabWidget* pageControl = nullptr;
    QCheckBox* chbR1Grouped = nullptr;
    QCheckBox* chbR1Compl = nullptr;
    QPushButton* btnNext = nullptr;
};
