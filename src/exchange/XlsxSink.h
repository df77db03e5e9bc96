#pragma once

#include <locale.h>
#include <QHash>
#include <QTemporaryFile>
#include <memory>
#include <vector>

#include "exchange/SheetSink.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace exchange {

// A workbook written in the library's constant-memory mode: each row goes to disk when the
// next begins. The library writes a number with 16 significant digits, which is the whole
// value of every number typed with up to 16 digits; a computed one may lose its last digit. The
// workbook is assembled in a temporary file and copied into the target through print::OutputFile on
// commit(); without commit() nothing reaches the target.
class XlsxSink : public SheetSink {
public:
    // Checks the target at once (a refused folder raises print::OutputRefused).
    explicit XlsxSink(const QString& target);
    ~XlsxSink() override;
    XlsxSink(const XlsxSink&) = delete;
    XlsxSink& operator=(const XlsxSink&) = delete;

    void beginSheet(const QString& name, const std::vector<double>& columnWidths) override;
    void text(int row, int col, const QString& text, const CellStyle& style) override;
    void number(int row, int col, double value, const CellStyle& style) override;
    void date(int row, int col, const QDate& date, const CellStyle& style) override;
    void total(int row, int col, int firstRow, int lastRow, double value,
               const CellStyle& style) override;
    void blank(int row, int col, const CellStyle& style) override;
    void mergedText(int firstRow, int firstCol, int lastRow, int lastCol, const QString& text,
                    const CellStyle& style) override;
    void setRowHeight(int row, double points) override;
    void setHeadingRows(int first, int last) override;
    void setLandscapeA4() override;

    // Assembles the workbook and puts it in place of the target, whole.
    void commit();

private:
    struct Merge {
        int firstRow, firstCol, lastRow, lastCol;
        QString text;
        CellStyle style;
    };
    struct WorkbookFree {
        void operator()(lxw_workbook* workbook) const;
    };

    lxw_format* format(const CellStyle& style, bool date = false);
    void goTo(int row);
    void enterRow();
    void leaveRow();
    void finishSheet();
    void check(int error, const char* what) const;

    // The library prints numbers with the C library, which writes a decimal comma under a
    // Russian locale: the sink's thread uses the C locale's numbers while the sink lives.
    class CNumbers {
    public:
        CNumbers();
        ~CNumbers();
        CNumbers(const CNumbers&) = delete;
        CNumbers& operator=(const CNumbers&) = delete;

    private:
        locale_t c_;
        locale_t previous_;
    };

    CNumbers numbers_;
    QString target_;
    QTemporaryFile assembly_;
    std::unique_ptr<lxw_workbook, WorkbookFree> workbook_;
    lxw_worksheet* sheet_ = nullptr;
    int row_ = -1;               // the row being written
    std::vector<Merge> merges_;  // joined areas still to be closed
    QHash<quint64, lxw_format*> formats_;
};

}  // namespace exchange
