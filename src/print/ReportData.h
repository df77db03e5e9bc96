#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace db {
class Dataset;
}

namespace print {

// The rows a report is prepared from: a table of named fields. The engine sees nothing else.
class ReportData {
public:
    virtual ~ReportData() = default;
    virtual int rowCount() const = 0;
    // Position of a field, -1 when the data has no such field; names ignore letter case.
    virtual int fieldIndex(const QString& name) const = 0;
    // Value of a field at a row (from 0); an empty value is a null QVariant.
    virtual QVariant value(int row, int field) const = 0;
};

// Rows held in memory: fixtures of the tests and generated rows of the benchmark.
class ListReportData : public ReportData {
public:
    explicit ListReportData(const QStringList& fields);
    void addRow(std::vector<QVariant> values);
    int rowCount() const override { return int(rows_.size()); }
    int fieldIndex(const QString& name) const override;
    QVariant value(int row, int field) const override;

private:
    QHash<QString, int> fieldByName_;
    std::vector<std::vector<QVariant>> rows_;
};

// The rows of an open dataset in the order of its view, read through its page cache.
class DatasetReportData : public ReportData {
public:
    explicit DatasetReportData(db::Dataset& dataset) : dataset_(dataset) {}
    int rowCount() const override;
    int fieldIndex(const QString& name) const override;
    QVariant value(int row, int field) const override;

private:
    db::Dataset& dataset_;
};

}  // namespace print
