#pragma once

#include <QFont>
#include <QImage>
#include <QScrollArea>

#include "print/CharPreparer.h"

namespace print {

// Shows one page of a character report at a time as the printer puts it on the sheet: the text
// in a fixed-pitch font, one cell per character, on a white sheet. The pages are only looked at.
class CharPreviewPane : public QScrollArea {
    Q_OBJECT
public:
    explicit CharPreviewPane(QWidget* parent = nullptr);

    // The font of the pages: Courier New 8 pt, or its metric twin where it is missing.
    static QFont pageFont();

    void setReport(CharReport report);  // shows the first page
    const CharReport& report() const { return report_; }
    int pageCount() const { return int(report_.pages.size()); }

    int currentPage() const { return current_; }
    void setCurrentPage(int index);  // kept within the pages

    // The current page as drawn on the screen.
    QImage pageImage() const;

signals:
    void currentPageChanged(int index);

private:
    class Sheet;

    CharReport report_;
    int current_ = 0;
    Sheet* sheet_ = nullptr;
};

}  // namespace print
