#pragma once

#include <QDate>
#include <QLocale>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "print/PreparedReport.h"
#include "print/ReportData.h"
#include "print/Template.h"
#include "print/TextMeasure.h"

namespace print {

// Lays the rows of a report out in pages by its template: the report title at the top of the
// first page, the page header on every page, one master data band per row (grown to its tallest
// text, never split across pages), the summary after the last row (on a new page when it does
// not fit, taking the last row with it) and the page footer at the foot of every page but the
// last of a report of two or more pages, and the template's page notice, if any, on every page.
// Column sums add every row once, in long double,
// wherever the rows fall. A text that shows the page count is laid out again once the last page
// is known.
//
// Preparation runs in steps, so that a preview can show the first pages while the rest is
// prepared: each prepareRows() lays out some rows and adds the pages it has finished.
class ReportPreparer {
public:
    // Keeps a copy of the template. Field names of the template are looked up in `data` here: a
    // missing one raises AppError.
    ReportPreparer(const Template& report, const ReportData& data, PreparedReport& target,
                   const QDate& date = QDate::currentDate(), const QLocale& locale = QLocale());
    ~ReportPreparer();
    ReportPreparer(const ReportPreparer&) = delete;
    ReportPreparer& operator=(const ReportPreparer&) = delete;

    // Lays out up to `rowLimit` further rows; after the last row, the summary and the last page.
    // Returns true once the report is complete.
    bool prepareRows(int rowLimit);
    bool isComplete() const { return target_.isComplete(); }
    int rowsDone() const { return nextRow_; }

private:
    struct Object;
    struct LaidBand;
    struct Deferred;

    std::vector<Object> resolveBand(const std::optional<Band>& band);
    int requireField(const QString& name) const;
    void layBand(const std::optional<Band>& band, const std::vector<Object>& objects, int row,
                 bool lastPage = false);
    // An object's box, font and lines in one row, before the band's height is known.
    struct Measured {
        const Object* object = nullptr;
        QRectF box;
        quint16 ownFont = 0;  // the object's font in this row
        quint16 font = 0;     // the font drawn: ownFont, or a smaller one for a shrinking value
        std::vector<TextLine> lines;
    };
    // Where the texts of the current page stood before a data row was placed.
    struct RowMark {
        size_t texts = 0;
        size_t lines = 0;
        double y = 0;
        double height = 0;
    };
    Measured measure(const Object& object, int row);
    void fitLines(Measured& measured, const QString& text);
    quint16 shrunkFont(quint16 font, const QString& text, double width);
    FontMeasure& measureOf(quint16 font);
    const FontMeasure& trialMeasure(const FontSpec& font);
    void layText(const Measured& measured, std::vector<PreparedText>& texts);
    void layFrame(const QRectF& box, const FrameSides& frame);
    QString evaluate(const Object& object, int row, int page) const;
    bool holds(const RowCondition& condition, int field, int row) const;
    void addToSums(int row);
    void placeLaid(double y);
    void placeRow();
    void dropLastRow();
    void openPage();
    void closePage(bool last);
    void layPageNotice();
    void finish();
    void layPageCounts();
    bool fitsOnPage(double height) const { return y_ + height <= footerTop_ + 1e-9; }

    const Template template_;
    const ReportData& data_;
    PreparedReport& target_;
    QString dateText_;
    QLocale locale_;
    std::vector<std::unique_ptr<FontMeasure>> measures_;  // by font index
    std::map<std::tuple<QString, int, bool, bool>, std::unique_ptr<FontMeasure>> trials_;
    std::vector<Object> title_, header_, master_, summary_, footer_;
    std::vector<int> sumFields_;
    std::vector<long double> sums_;
    std::unique_ptr<LaidBand> laid_;
    std::vector<Measured> measured_;
    std::vector<Deferred> deferred_;  // texts that show the page count, by page
    PreparedPage page_;
    RowMark lastRow_;
    quint16 noticeFont_ = 0;
    int pageNumber_ = 0;
    int pageCount_ = 0;  // known once the last page is closed
    double y_ = 0;
    double footerTop_ = 0;
    int rowsOnPage_ = 0;
    int nextRow_ = 0;
};

// Prepares the whole report at once.
PreparedReport prepareReport(const Template& report, const ReportData& data,
                             const QDate& date = QDate::currentDate(),
                             const QLocale& locale = QLocale());

}  // namespace print
