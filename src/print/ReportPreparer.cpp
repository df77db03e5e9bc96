#include "print/ReportPreparer.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "db/Error.h"
#include "print/ValueText.h"

namespace print {

namespace {

// The smallest size a value is shrunk to, in tenths of a point (the step of the reference
// resolution's pixel sizes).
constexpr int kSmallestShrunkTenths = 60;
// The room between the bottom margin's top and the page notice, in millimetres.
constexpr double kNoticeGap = 1.5;

double widestLine(const FontMeasure& measure, const QStringList& lines) {
    double widest = 0;
    for (const QString& line : lines) {
        widest = std::max(widest, measure.width(line));
    }
    return widest;
}

}  // namespace

// A template object with its field names turned into positions in the data.
struct ReportPreparer::Object {
    const TextObject* source = nullptr;
    std::vector<int> partFields;  // per part: a field position, a sum position, or -1
    int boldField = -1;
    int widthField = -1;
    quint16 font = 0;
    quint16 boldFont = 0;
    bool countsPages = false;  // shows the page count, known only after the last page
};

// The text lines of an object that shows the page count, to be laid out again once it is known.
struct ReportPreparer::Deferred {
    int page = 0;          // index of its page
    size_t firstText = 0;  // its first text line, in the page (or, until placed, in the band)
    size_t textCount = 0;
    double y = 0;  // the top of its band on the page
    int row = -1;
    Measured measured;
};

// A band laid out at y 0, before it is placed on a page.
struct ReportPreparer::LaidBand {
    double height = 0;
    std::vector<PreparedText> texts;
    std::vector<PreparedLine> lines;
    std::vector<Deferred> deferred;
    void clear() {
        texts.clear();
        lines.clear();
        deferred.clear();
    }
};

ReportPreparer::ReportPreparer(const Template& report, const ReportData& data,
                               PreparedReport& target, const QDate& date, const QLocale& locale)
    : template_(report),
      data_(data),
      target_(target),
      dateText_(locale.toString(date, QLocale::ShortFormat)),
      locale_(locale),
      laid_(std::make_unique<LaidBand>()) {
    target_.setPageSize(report.page.size);
    title_ = resolveBand(template_.reportTitle);
    header_ = resolveBand(template_.pageHeader);
    master_ = resolveBand(template_.masterData);
    summary_ = resolveBand(template_.reportSummary);
    footer_ = resolveBand(template_.pageFooter);
    sums_.assign(sumFields_.size(), 0.0L);
    if (!report.pageNotice.isEmpty()) {
        FontSpec notice;
        notice.bold = true;
        noticeFont_ = target_.fontIndex(notice);
    }
    footerTop_ = report.page.size.height() - report.page.margins.bottom() -
                 (report.pageFooter ? report.pageFooter->height : 0);
    openPage();
}

ReportPreparer::~ReportPreparer() = default;

int ReportPreparer::requireField(const QString& name) const {
    const int field = data_.fieldIndex(name);
    if (field < 0) {
        throw db::AppError(QStringLiteral("Шаблон отчёта «%1»: в данных отчёта нет поля «%2»")
                               .arg(template_.name, name));
    }
    return field;
}

std::vector<ReportPreparer::Object> ReportPreparer::resolveBand(const std::optional<Band>& band) {
    std::vector<Object> objects;
    if (!band) {
        return objects;
    }
    for (const TextObject& source : band->objects) {
        Object object;
        object.source = &source;
        for (const TextPart& part : source.parts) {
            int position = -1;
            if (part.kind == TextPart::Kind::Field) {
                position = requireField(part.text);
            } else if (part.kind == TextPart::Kind::Sum) {
                const int field = requireField(part.text);
                const auto known = std::find(sumFields_.begin(), sumFields_.end(), field);
                position = int(known - sumFields_.begin());
                if (known == sumFields_.end()) {
                    sumFields_.push_back(field);
                }
            }
            object.partFields.push_back(position);
            object.countsPages = object.countsPages || part.kind == TextPart::Kind::PageCount;
        }
        if (source.boldWhen) {
            object.boldField = requireField(source.boldWhen->field);
        }
        if (source.widthWhen) {
            object.widthField = requireField(source.widthWhen->field);
        }
        FontSpec bold = source.font;
        bold.bold = true;
        object.font = target_.fontIndex(source.font);
        object.boldFont = target_.fontIndex(bold);
        objects.push_back(std::move(object));
    }
    return objects;
}

FontMeasure& ReportPreparer::measureOf(quint16 font) {
    if (measures_.size() <= font) {
        measures_.resize(size_t(font) + 1);
    }
    std::unique_ptr<FontMeasure>& measure = measures_[font];
    if (!measure) {
        measure = std::make_unique<FontMeasure>(target_.fonts().at(font));
    }
    return *measure;
}

// Measures for the sizes tried while shrinking; only the size chosen joins the report's fonts.
const FontMeasure& ReportPreparer::trialMeasure(const FontSpec& font) {
    const auto key =
        std::make_tuple(font.family, int(std::lround(font.pointSize * 10)), font.bold, font.italic);
    std::unique_ptr<FontMeasure>& measure = trials_[key];
    if (!measure) {
        measure = std::make_unique<FontMeasure>(font);
    }
    return *measure;
}

QString ReportPreparer::evaluate(const Object& object, int row, int page) const {
    QString text;
    const std::vector<TextPart>& parts = object.source->parts;
    for (size_t i = 0; i < parts.size(); ++i) {
        switch (parts[i].kind) {
            case TextPart::Kind::Literal:
                text += parts[i].text;
                break;
            case TextPart::Kind::Field:
                text += valueText(data_.value(row, object.partFields[i]), locale_);
                break;
            case TextPart::Kind::PageNumber:
                text += QString::number(page);
                break;
            case TextPart::Kind::PageCount:
                text += pageCount_ > 0 ? QString::number(pageCount_) : QStringLiteral("…");
                break;
            case TextPart::Kind::Date:
                text += dateText_;
                break;
            case TextPart::Kind::Sum:
                text += numberText(sums_[size_t(object.partFields[i])], locale_);
                break;
        }
    }
    return text;
}

bool ReportPreparer::holds(const RowCondition& condition, int field, int row) const {
    const QVariant value = data_.value(row, field);
    bool wantedIsNumber = false;
    const double wanted = condition.value.toDouble(&wantedIsNumber);
    bool valueIsNumber = false;
    const double number = value.toDouble(&valueIsNumber);
    if (wantedIsNumber && valueIsNumber && !value.isNull()) {
        return number == wanted;
    }
    return value.toString() == condition.value;
}

ReportPreparer::Measured ReportPreparer::measure(const Object& object, int row) {
    const TextObject& source = *object.source;
    Measured measured;
    measured.object = &object;
    measured.box = source.box;
    if (object.widthField >= 0 && holds(*source.widthWhen, object.widthField, row)) {
        measured.box.setWidth(source.conditionalWidth);
    }
    const bool bold = object.boldField >= 0 && holds(*source.boldWhen, object.boldField, row);
    measured.ownFont = bold ? object.boldFont : object.font;
    fitLines(measured, evaluate(object, row, pageNumber_));
    return measured;
}

// Breaks the text into lines of the box; a shrinking value stays on one line in the largest
// size that fits.
void ReportPreparer::fitLines(Measured& measured, const QString& text) {
    const TextObject& source = *measured.object->source;
    const double width = measured.box.width() - 2 * template_.padding;
    measured.font = source.shrinks ? shrunkFont(measured.ownFont, text, width) : measured.ownFont;
    measured.lines = measureOf(measured.font).breakLines(text, width, source.wordWrap);
}

// `font` when every line of the text fits `width`, else the same font in the largest size,
// down to 6 pt, in which they do (6 pt when even that is too wide).
quint16 ReportPreparer::shrunkFont(quint16 font, const QString& text, double width) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    const double widest = widestLine(measureOf(font), lines);
    if (widest <= width) {
        return font;
    }
    FontSpec spec = target_.fonts().at(font);
    const int largest = int(std::lround(spec.pointSize * 10));
    const int smallest = std::min(kSmallestShrunkTenths, largest);
    const auto fits = [&](int tenths) {
        FontSpec trial = spec;
        trial.pointSize = tenths / 10.0;
        return widestLine(trialMeasure(trial), lines) <= width;
    };
    // Text width grows with the size nearly in proportion: start from that estimate.
    int tenths = std::clamp(int(std::floor(largest * width / widest)), smallest, largest - 1);
    while (tenths > smallest && !fits(tenths)) {
        --tenths;
    }
    while (tenths + 1 < largest && fits(tenths + 1)) {
        ++tenths;
    }
    spec.pointSize = tenths / 10.0;
    return target_.fontIndex(spec);
}

void ReportPreparer::layBand(const std::optional<Band>& band, const std::vector<Object>& objects,
                             int row, bool lastPage) {
    laid_->clear();
    // The band grows to its tallest growing object; those objects then reach its foot.
    double height = band->height;
    measured_.clear();
    for (const Object& object : objects) {
        if (lastPage && object.source->notOnLastPage) {
            continue;
        }
        measured_.push_back(measure(object, row));
        if (object.source->grows) {
            const double lines = double(measured_.back().lines.size());
            height = std::max(height, object.source->box.top() +
                                          lines * measureOf(measured_.back().font).lineHeight());
        }
    }
    laid_->height = height;
    for (Measured& measured : measured_) {
        if (measured.object->source->grows) {
            measured.box.setBottom(height);
        }
        const size_t first = laid_->texts.size();
        layText(measured, laid_->texts);
        if (measured.object->countsPages) {
            laid_->deferred.push_back({0, first, laid_->texts.size() - first, 0, row, measured});
        }
        layFrame(measured.box, measured.object->source->frame);
    }
}

void ReportPreparer::layText(const Measured& measured, std::vector<PreparedText>& texts) {
    const TextObject& source = *measured.object->source;
    const QRectF& box = measured.box;
    const double lineHeight = measureOf(measured.font).lineHeight();
    // Lines that do not fit a box of fixed height are cut off; the first always shows.
    const size_t fitting = source.grows
                               ? measured.lines.size()
                               : std::max<size_t>(1, size_t((box.height() + 1e-6) / lineHeight));
    const size_t shown = std::min(measured.lines.size(), fitting);
    const double textHeight = double(shown) * lineHeight;
    double top = box.top();
    if (source.vAlign == VAlign::Top && measured.font != measured.ownFont) {
        // A shrunk value keeps the baseline of its row's other texts.
        top += measureOf(measured.ownFont).ascent() - measureOf(measured.font).ascent();
    } else if (source.vAlign == VAlign::Centre) {
        top += (box.height() - textHeight) / 2;
    } else if (source.vAlign == VAlign::Bottom) {
        top += box.height() - textHeight;
    }
    for (size_t l = 0; l < shown; ++l) {
        const TextLine& line = measured.lines[l];
        if (line.text.isEmpty()) {
            continue;
        }
        const QRectF slot(box.left() + template_.padding, top + double(l) * lineHeight,
                          box.width() - 2 * template_.padding, lineHeight);
        texts.push_back({slot, line.text, float(line.width), measured.font, source.hAlign});
    }
}

void ReportPreparer::layFrame(const QRectF& box, const FrameSides& frame) {
    const float width = float(frame.width);
    if (frame.left) {
        laid_->lines.push_back({QLineF(box.topLeft(), box.bottomLeft()), width});
    }
    if (frame.top) {
        laid_->lines.push_back({QLineF(box.topLeft(), box.topRight()), width});
    }
    if (frame.right) {
        laid_->lines.push_back({QLineF(box.topRight(), box.bottomRight()), width});
    }
    if (frame.bottom) {
        laid_->lines.push_back({QLineF(box.bottomLeft(), box.bottomRight()), width});
    }
}

void ReportPreparer::placeLaid(double y) {
    for (Deferred& deferred : laid_->deferred) {
        deferred.page = pageNumber_ - 1;
        deferred.firstText += page_.texts.size();
        deferred.y = y;
        deferred_.push_back(std::move(deferred));
    }
    for (PreparedText& text : laid_->texts) {
        text.box.translate(0, y);
        page_.texts.push_back(std::move(text));
    }
    for (PreparedLine& line : laid_->lines) {
        line.line.translate(0, y);
        page_.lines.push_back(line);
    }
    laid_->clear();
}

void ReportPreparer::openPage() {
    ++pageNumber_;
    page_ = PreparedPage();
    rowsOnPage_ = 0;
    y_ = template_.page.margins.top();
    if (pageNumber_ == 1 && template_.reportTitle) {
        layBand(template_.reportTitle, title_, -1);
        placeLaid(y_);
        y_ += template_.reportTitle->height;
    }
    if (template_.pageHeader) {
        layBand(template_.pageHeader, header_, -1);
        placeLaid(y_);
        y_ += template_.pageHeader->height;
    }
}

// Places the data row laid out in laid_ below the rows of the page.
void ReportPreparer::placeRow() {
    lastRow_ = {page_.texts.size(), page_.lines.size(), y_, laid_->height};
    const double height = laid_->height;
    placeLaid(y_);
    y_ += height;
    ++rowsOnPage_;
}

// Takes the last row placed off the current page.
void ReportPreparer::dropLastRow() {
    page_.texts.erase(page_.texts.begin() + qsizetype(lastRow_.texts), page_.texts.end());
    page_.lines.erase(page_.lines.begin() + qsizetype(lastRow_.lines), page_.lines.end());
    while (!deferred_.empty() && deferred_.back().page == pageNumber_ - 1 &&
           deferred_.back().firstText >= lastRow_.texts) {
        deferred_.pop_back();
    }
    y_ = lastRow_.y;
    --rowsOnPage_;
}

void ReportPreparer::closePage(bool last) {
    if (template_.pageFooter && (!last || pageNumber_ == 1)) {
        layBand(template_.pageFooter, footer_, -1, last);
        placeLaid(footerTop_);
    }
    if (!template_.pageNotice.isEmpty()) {
        layPageNotice();
    }
    target_.addPage(std::move(page_));
    page_ = PreparedPage();
}

// The notice just below the text area, centred across the sheet; on the sheet's last line
// when the bottom margin is too narrow for it.
void ReportPreparer::layPageNotice() {
    const FontMeasure& measure = measureOf(noticeFont_);
    const QSizeF sheet = template_.page.size;
    const double top = std::min(sheet.height() - template_.page.margins.bottom() + kNoticeGap,
                                sheet.height() - measure.lineHeight());
    const QString& text = template_.pageNotice;
    page_.texts.push_back({QRectF(0, top, sheet.width(), measure.lineHeight()), text,
                           float(measure.width(text)), noticeFont_, HAlign::Centre});
}

void ReportPreparer::addToSums(int row) {
    for (size_t i = 0; i < sumFields_.size(); ++i) {
        bool isNumber = false;
        const double value = data_.value(row, sumFields_[i]).toDouble(&isNumber);
        if (isNumber) {
            sums_[i] += value;
        }
    }
}

bool ReportPreparer::prepareRows(int rowLimit) {
    if (isComplete()) {
        return true;
    }
    const int end = std::min(data_.rowCount(), nextRow_ + std::max(0, rowLimit));
    for (; nextRow_ < end; ++nextRow_) {
        addToSums(nextRow_);
        layBand(template_.masterData, master_, nextRow_);
        // A band that does not fit goes whole to the next page; one taller than a whole page
        // is placed on a page of its own and runs over its foot.
        if (!fitsOnPage(laid_->height) && rowsOnPage_ > 0) {
            closePage(false);
            openPage();
            layBand(template_.masterData, master_, nextRow_);
        }
        placeRow();
    }
    if (nextRow_ >= data_.rowCount()) {
        finish();
    }
    return isComplete();
}

void ReportPreparer::finish() {
    if (template_.reportSummary) {
        layBand(template_.reportSummary, summary_, -1);
        if (!fitsOnPage(laid_->height) && rowsOnPage_ > 0) {
            // The summary goes to a new page, and the last row with it, so that the totals do
            // not stand alone under the heading; unless that leaves a page without rows or the
            // two do not fit a page together.
            const double headerBottom = template_.page.margins.top() +
                                        (template_.pageHeader ? template_.pageHeader->height : 0);
            const bool takeLastRow =
                rowsOnPage_ > 1 &&
                headerBottom + lastRow_.height + laid_->height <= footerTop_ + 1e-9;
            if (takeLastRow) {
                dropLastRow();
            }
            closePage(false);
            openPage();
            if (takeLastRow) {
                layBand(template_.masterData, master_, data_.rowCount() - 1);
                placeRow();
            }
            layBand(template_.reportSummary, summary_, -1);
        }
        const double height = laid_->height;
        placeLaid(y_);
        y_ += height;
    }
    closePage(true);
    layPageCounts();
    target_.setComplete();
}

// Now that the page count is known, lays out again the texts that show it.
void ReportPreparer::layPageCounts() {
    pageCount_ = pageNumber_;
    // From the last, so that replacing a text keeps the places of those before it.
    for (auto it = deferred_.rbegin(); it != deferred_.rend(); ++it) {
        Measured measured = it->measured;
        fitLines(measured, evaluate(*measured.object, it->row, it->page + 1));
        std::vector<PreparedText> texts;
        layText(measured, texts);
        for (PreparedText& text : texts) {
            text.box.translate(0, it->y);
        }
        target_.replaceTexts(it->page, it->firstText, it->textCount, std::move(texts));
    }
    deferred_.clear();
}

PreparedReport prepareReport(const Template& report, const ReportData& data, const QDate& date,
                             const QLocale& locale) {
    PreparedReport prepared;
    ReportPreparer preparer(report, data, prepared, date, locale);
    while (!preparer.prepareRows(1000)) {
    }
    return prepared;
}

}  // namespace print
