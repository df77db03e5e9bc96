#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

// The splash window shown while the program starts; a second instance serves as the About window,
// which differs only in its visible close button.
class TFormSplash : public QWidget {
    Q_OBJECT
public:
    static const QString kPresentsText;
    static const QString kVersionText;
    static const QString kTagLine;
    static const QString kRightsNotice;

    explicit TFormSplash(QWidget* parent = nullptr);

    // Shows the close button: the window serves as the About window from now on.
    void showAsAbout();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool aboutRole() const;

    QLabel* lblPresents = nullptr;
    QLabel* lblTagLine = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblRights = nullptr;
    QPushButton* btnClose = nullptr;
};
