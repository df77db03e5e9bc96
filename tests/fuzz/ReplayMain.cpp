// Runs a fuzz target once over every file of the folders (or files) named on the command line,
// without the fuzzing engine: the corpus as a plain test.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

QStringList inputsOf(const QString& path) {
    if (!QFileInfo(path).isDir()) {
        return {path};
    }
    QStringList files;
    for (const QString& name : QDir(path).entryList(QDir::Files, QDir::Name)) {
        files << QDir(path).filePath(name);
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList inputs;
    for (int i = 1; i < argc; ++i) {
        inputs << inputsOf(QString::fromLocal8Bit(argv[i]));
    }
    if (inputs.isEmpty()) {
        fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    for (const QString& input : inputs) {
        const QByteArray bytes = fuzz::readFile(input);
        fprintf(stderr, "%s\n", qPrintable(QFileInfo(input).fileName()));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                               size_t(bytes.size()));
    }
    fprintf(stderr, "%lld inputs replayed\n", static_cast<long long>(inputs.size()));
    return 0;
}
