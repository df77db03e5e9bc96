// A saved prepared report opened as the preview opens it, then drawn and searched. The input is
// the whole file, or its body, framed with a valid header and digest (compressed here or given
// compressed), so that the checks past the digest are reached. A report that opens must draw,
// be found in and save to a file that opens again.

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "db/Error.h"
#include "print/PageRenderer.h"
#include "print/ReportFile.h"
#include "print/TextSearch.h"

namespace {

constexpr int kPagesDrawn = 3;
constexpr int kHitsPlaced = 5;

QByteArray framed(const QByteArray& body) {
    QByteArray header(8, '\0');
    qToLittleEndian<quint32>(1, header.data());
    qToLittleEndian<quint32>(quint32(body.size()), header.data() + 4);
    return QByteArrayLiteral("TARVIX-PREPARED-REPORT\n") + header +
           QCryptographicHash::hash(body, QCryptographicHash::Sha256) + body;
}

QByteArray fileFrom(fuzz::FuzzInput& in) {
    switch (in.byte() % 3) {
        case 0:
            return in.rest();
        case 1:
            return framed(qCompress(in.rest()));
        default:
            return framed(in.rest());
    }
}

void lookAt(const print::PreparedReport& report, const QString& needle) {
    QImage image(120, 90, QImage::Format_RGB32);
    QPainter painter(&image);
    print::PageRenderer renderer(report);
    for (int page = 0; page < std::min(report.pageCount(), kPagesDrawn); ++page) {
        renderer.drawPage(painter, page, QRectF(image.rect()));
    }
    painter.end();
    print::TextSearch search(report);
    const std::vector<print::TextHit> hits = search.find(needle);
    for (size_t i = 0; i < hits.size() && i < size_t(kHitsPlaced); ++i) {
        search.box(hits[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    fuzz::FuzzInput in(data, size);
    const QString needle = QString::fromUtf8(in.bytes(in.byte() % 4));
    const QString file = QDir(fuzz::processFolder()).filePath(QStringLiteral("report.tpr"));
    fuzz::writeFile(file, fileFrom(in));
    print::PreparedReport report;
    try {
        report = print::openReport(file);
    } catch (const db::AppError&) {
        return 0;  // the preview shows this message
    }
    lookAt(report, needle.isEmpty() ? QStringLiteral("а") : needle);
    const QString saved = QDir(fuzz::processFolder()).filePath(QStringLiteral("saved.tpr"));
    print::saveReport(report, saved);
    try {
        print::openReport(saved);
    } catch (const db::AppError& error) {
        fprintf(stderr, "a saved report does not open: %s\n", error.what());
        abort();
    }
    return 0;
}
