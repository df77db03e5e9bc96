#pragma once

#include <QLabel>
#include <QTimer>

// Status panes that keep themselves current: the share of free memory and the date and time.
class FreeMemoryPane : public QLabel {
    Q_OBJECT
public:
    explicit FreeMemoryPane(QWidget* parent = nullptr);
    void refresh();
    // Free memory in per cent of the total, or -1 when the system does not tell.
    static int freeMemoryPercent();

private:
    QTimer timer_;
};

class ClockPane : public QLabel {
    Q_OBJECT
public:
    explicit ClockPane(QWidget* parent = nullptr);
    void refresh();

private:
    QTimer timer_;
};
