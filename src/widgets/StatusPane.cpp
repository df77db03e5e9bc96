/*
 * Builds a sunken label for a status bar; panes without a positive width share the spare room
 * equally through their stretch.
 */
#include "widgets/StatusPane.h"

QLabel* addStatusPane(QStatusBar* bar, const QString& name, int width) {
    auto* pane = new QLabel(bar);
    pane->setObjectName(name);
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    if (width > 0) {
        pane->setFixedWidth(width);
        bar->addWidget(pane);
    } else {
        bar->addWidget(pane, 1);
    }
    return pane;
}
