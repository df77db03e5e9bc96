#pragma once

#include "reports/PreviewWindow.h"

// The page-printer preview of the list of items containing precious metals.
class TFormReport1 : public PreviewWindow {
    Q_OBJECT
public:
    static const QString kCaption;

    explicit TFormReport1(QWidget* parent = nullptr);
};
