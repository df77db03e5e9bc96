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

}  // namespace db
