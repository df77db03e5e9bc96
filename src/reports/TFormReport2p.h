#pragma once

#include "reports/PreviewWindow.h"

// The preview of the inventory of scrap and waste of precious metals.
class TFormReport2p : public PreviewWindow {
    Q_OBJECT
public:
    static const QString kCaption;

    explicit TFormReport2p(QWidget* parent = nullptr);
};
