#pragma once

#include <QLabel>
#include <QWidget>

// The shared progress window: one line of text that long operations rewrite.
class TProgress : public QWidget {
    Q_OBJECT
public:
    explicit TProgress(QWidget* parent = nullptr);

    // Replaces the text and lets pending input be processed, so that the text is painted.
    void SetProgressText(const QString& text);
    QString text() const { return label_->text(); }

private:
    QLabel* label_;
};
