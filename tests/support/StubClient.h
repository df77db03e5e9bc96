#pragma once

#include "catalogue/DataModuleClient.h"

// The windows' side of the data module for tests that do not watch it: it holds the group keys
// and the supplier filter and takes every value it is given silently. Tests override the calls
// they record.
class StubClient : public DataModuleClient {
public:
    QString keys;
    bool filterOn = false;
    int filterCode = 0;

    QString selectedGroupKeys() const override { return keys; }
    void setSelectedGroupKeys(const QString& value) override { keys = value; }
    void setSelectedGroupCount(int) override {}
    void showSelectedGroupCount() override {}
    void setGroupPositionText(const QString&) override {}
    bool supplierFilterOn() const override { return filterOn; }
    int filterSupplierCode() const override { return filterCode; }
    void setMarkedCount(int) override {}
    void showMarkedCount() override {}
    void setRecordCountText(const QString&) override {}
    void selectFirstSearchField() override {}
    void refreshItemCursor() override {}
    void setProgressText(const QString&) override {}
};
