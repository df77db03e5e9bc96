#pragma once

#include <QString>
#include <functional>

namespace db {

// A table object with no database of its own: works on one closed table file named by the caller.
class TableFile {
public:
    void setFileName(const QString& file) { file_ = file; }
    const QString& fileName() const { return file_; }

    // Rewrites the file compactly (VACUUM). Refuses when the disk lacks room for rebuilding it.
    // `whileRunning`, when given, is called now and then while the file is rewritten.
    void optimize(const std::function<void()>& whileRunning = {}) const;

private:
    QString file_;
};

// The free room that rebuilding a file of `fileSize` bytes takes at its peak.
qint64 roomForRebuild(qint64 fileSize);
// Throws when the disk of `file` has less free room than rebuilding it takes.
void checkRoomForCopy(const QString& file);

// Asks the system to read the whole of `file` into its page cache, front to back, without
// waiting for it: walks over the file's indexes that follow find their pages in memory instead
// of reading them one at a time in the order of the keys. Costs next to nothing when the file
// is already cached; a file that cannot be read is left to the reads that follow to report.
void readAhead(const QString& file);

}  // namespace db
