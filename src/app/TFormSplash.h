#pragma once

#include <QPushButton>
#include <QWidget>

// The splash window shown while the program starts; a second instance serves as the About window.
class TFormSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFormSplash(QWidget* parent = nullptr);

    QPushButton* btnClose = nullptr;
};
