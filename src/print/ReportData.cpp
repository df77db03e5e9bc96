/*
 * Serves rows to the report engine by row number and field index, either from memory, where field
 * names are folded to upper case when stored and when looked up, or from a dataset.
 */
#include "print/ReportData.h"

#include "db/Dataset.h"

namespace print {

ListReportData::ListReportData(const QStringList& fields) {
    for (int i = 0; i < fields.size(); ++i) {
        fieldByName_.insert(fields.at(i).toUpper(), i);
    }
}

void ListReportData::addRow(std::vector<QVariant> values) {
    // Pads a short row with null values and cuts a long one, so value() finds every known field in
    // each row.
    values.resize(fieldByName_.size());
    rows_.push_back(std::move(values));
}

int ListReportData::fieldIndex(const QString& name) const {
    return fieldByName_.value(name.toUpper(), -1);
}

QVariant ListReportData::value(int row, int field) const {
    // at() raises std::out_of_range for a wrong row or for field -1.
    return rows_.at(size_t(row)).at(size_t(field));
}

int DatasetReportData::rowCount() const {
    return dataset_.recordCount();
}

int DatasetReportData::fieldIndex(const QString& name) const {
    return dataset_.findField(name);  // the template's fields are checked by its preparer
}

QVariant DatasetReportData::value(int row, int field) const {
    return dataset_.valueAt(row, field);
}

}  // namespace print
