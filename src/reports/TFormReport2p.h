#pragma once

#include "reports/PreviewWindow.h"

// The preview of the inventory of scrap and waste of precious metals.
class TFormReport2p : public PreviewWindow {
    Q_OBJECT
public:
    static const QString kCaption;
    static const QString kFormName;  // the start of its file names

    explicit TFormReport2p(QWidget* parent = nullptr);
};
