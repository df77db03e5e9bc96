#pragma once

#include "db/Dataset.h"

namespace db {

// What grids, record views and navigators bind to: a named link to one dataset.
class DataSource {
public:
    explicit DataSource(Dataset* dataset) : dataset_(dataset) {}
    Dataset* dataset() const { return dataset_; }

private:
    Dataset* dataset_;
};

}  // namespace db
