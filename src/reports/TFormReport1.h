#pragma once

#include "reports/PreviewWindow.h"

// The page-printer preview of the list of items containing precious metals.
class TFormReport1 : public PreviewWindow {
    Q_OBJECT
public:
    static const QString kCaption;
    static const QString kFormName;  // the start of its file names

    explicit TFormReport1(QWidget* parent = nullptr);
};
