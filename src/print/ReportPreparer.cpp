#include "print/ReportPreparer.h"

#include <algorithm>

#include "db/Error.h"
#include "print/ValueText.h"

namespace print {

// A template object with its field names turned into positions in the data.
struct ReportPreparer::Object {
    const TextObject* source = nullptr;
    std::vector<int> partFields;  // per part: a field position, a sum position, or -1
    int boldField = -1;
    int widthField = -1;
    quint16 font = 0;
    quint16 boldFont = 0;
};

// A band laid out at y 0, before it is placed on a page.
struct ReportPreparer::LaidBand {
    double height = 0;
    std::vector<PreparedText> texts;
    std::vector<PreparedLine> lines;
    void clear() {
        texts.clear();
        lines.clear();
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
    measures_.resize(target_.fonts().size());
    for (size_t i = 0; i < measures_.size(); ++i) {
        if (!measures_[i]) {
            measures_[i] = std::make_unique<FontMeasure>(target_.fonts()[i]);
        }
    }
    return objects;
}

QString ReportPreparer::evaluate(const Object& object, int row) const {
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
                text += QString::number(pageNumber_);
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

ReportPreparer::Measured ReportPreparer::measure(const Object& object, int row) const {
    const TextObject& source = *object.source;
    Measured measured;
    measured.object = &object;
    measured.box = source.box;
    if (object.widthField >= 0 && holds(*source.widthWhen, object.widthField, row)) {
        measured.box.setWidth(source.conditionalWidth);
    }
    const bool bold = object.boldField >= 0 && holds(*source.boldWhen, object.boldField, row);
    measured.font = bold ? object.boldFont : object.font;
    measured.lines = measures_[measured.font]->breakLines(
        evaluate(object, row), measured.box.width() - 2 * template_.padding, source.wordWrap);
    return measured;
}

void ReportPreparer::layBand(const std::optional<Band>& band, const std::vector<Object>& objects,
                             int row) {
    laid_->clear();
    // The band grows to its tallest growing object; those objects then reach its foot.
    double height = band->height;
    measured_.clear();
    for (const Object& object : objects) {
        measured_.push_back(measure(object, row));
        if (object.source->grows) {
            const double lines = double(measured_.back().lines.size());
            height = std::max(height, object.source->box.top() +
                                          lines * measures_[measured_.back().font]->lineHeight());
        }
    }
    laid_->height = height;
    for (Measured& measured : measured_) {
        if (measured.object->source->grows) {
            measured.box.setBottom(height);
        }
        layText(measured);
        layFrame(measured.box, measured.object->source->frame);
    }
}

void ReportPreparer::layText(const Measured& measured) {
    const TextObject& source = *measured.object->source;
    const QRectF& box = measured.box;
    const double lineHeight = measures_[measured.font]->lineHeight();
    // Lines that do not fit a box of fixed height are cut off; the first always shows.
    const size_t fitting = source.grows
                               ? measured.lines.size()
                               : std::max<size_t>(1, size_t((box.height() + 1e-6) / lineHeight));
    const size_t shown = std::min(measured.lines.size(), fitting);
    const double textHeight = double(shown) * lineHeight;
    double top = box.top();
    if (source.vAlign == VAlign::Centre) {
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
        laid_->texts.push_back({slot, line.text, float(line.width), measured.font, source.hAlign});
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

void ReportPreparer::closePage(bool last) {
    if (template_.pageFooter && (!last || pageNumber_ == 1)) {
        layBand(template_.pageFooter, footer_, -1);
        placeLaid(footerTop_);
    }
    target_.addPage(std::move(page_));
    page_ = PreparedPage();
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
        const double height = laid_->height;
        placeLaid(y_);
        y_ += height;
        ++rowsOnPage_;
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
            closePage(false);
            openPage();
            layBand(template_.reportSummary, summary_, -1);
        }
        const double height = laid_->height;
        placeLaid(y_);
        y_ += height;
    }
    closePage(true);
    target_.setComplete();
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
