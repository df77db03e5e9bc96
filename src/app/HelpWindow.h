#pragma once

#include <QTextBrowser>
#include <QToolButton>
#include <QWidget>

// The program's help window: shows the HTML document of a help file with contents, back and
// forward. It finds the document by its own rules (HelpLocation) and reports a missing one itself.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(const QString& programFolder, QWidget* parent = nullptr);

    // Shows the page of `topic` in the document of `helpFile` and brings the window forward;
    // a missing document or topic is told in an error box instead.
    void showHelp(const QString& helpFile, const QString& topic);

    // The last request, as the program made it.
    const QString& requestedFile() const { return requestedFile_; }
    const QString& requestedTopic() const { return requestedTopic_; }

protected:
    bool event(QEvent* event) override;

private:
    void showContents();
    void showTitle();

    QString programFolder_;
    QString requestedFile_;
    QString requestedTopic_;
    QUrl contents_;

    QTextBrowser* browser = nullptr;
    QToolButton* btnContents = nullptr;
    QToolButton* btnBack = nullptr;
    QToolButton* btnForward = nullptr;
};
