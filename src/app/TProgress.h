#pragma once

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "app/InputGuard.h"
#include "seams/ProgressDisplay.h"

class TDM;

// The shared progress window of long operations: one line of text and the stop button. The
// stop request is the data module's StopRequested; the window only raises it. While an
// operation runs (StartProgress to EndProgress) user input reaches only the stop button and
// the boxes the operation shows.
class TProgress : public QWidget, public ProgressDisplay {
    Q_OBJECT
public:
    static const QString kStopCaption;

    explicit TProgress(QWidget* parent = nullptr);

    // The stop button raises `dm.StopRequested`; Start and End clear it.
    void bindDataModule(TDM& dm);

    void StartProgress(const QString& text, bool stopEnabled) override;
    // Replaces the text and lets pending input be processed, so that the text is painted and a
    // press of the stop button is seen.
    void SetProgressText(const QString& text) override;
    void EndProgress() override;

    QString text() const { return lblText->text(); }
    // True between StartProgress and EndProgress.
    bool isRunning() const { return guard_.isActive(); }

    // The stop sign of the button, drawn at 1x and 2x, normal and greyed.
    static QIcon stopIcon();

private:
    void onStop();
    void placeOnScreen();
    void standAboveModalWindow();

    TDM* dm_ = nullptr;
    InputGuard guard_;
    QPointer<QWidget> previouslyActive_;

    QLabel* lblText = nullptr;
    QPushButton* btnStop = nullptr;
};
