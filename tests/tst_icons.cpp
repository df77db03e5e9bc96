/*
 * Judges the drawn icons, the tool bar background and the sort marker by their pixels, without
 * comparing them to stored pictures. The helpers turn an icon into an image of one fixed format
 * and reduce it to a number, such as its mean saturation or the opaque pixels in a row. The cases
 * then compare these numbers with each other, so a picture may be redrawn as long as the relations
 * hold. Sizes passed in are logical, while pixels are counted in device pixels: logical size times
 * ratio.
 */
#include <QtTest>
#include <stdexcept>

#include "widgets/Icons.h"

namespace {

// The common format matters for comparing images: two pictures then differ by their pixels and not
// by how they are stored.
QImage imageOf(const QIcon& icon, int size, qreal ratio = 1.0, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(size, size), ratio, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// The mean saturation of the visible pixels, weighted by their opacity.
double meanSaturation(const QImage& image) {
    double weighted = 0;
    double weight = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            // An opaque pixel of saturation 0.8 and a half transparent one of 0.2 give (0.8 + 0.1)
            // / 1.5 = 0.6. Faint edge pixels therefore count little.
            weighted += color.hsvSaturationF() * color.alphaF();
            weight += color.alphaF();
        }
    }
    // The image must have at least one pixel that is not fully transparent, as the sum of
    // opacities is the divisor.
    return weighted / weight;
}

int opaqueInRow(const QImage& image, int y) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    }
    return count;
}

}  // namespace

class TestIcons : public QObject {
    Q_OBJECT
private slots:
    void iconsHavePicturesAndRoom_data();
    void iconsHavePicturesAndRoom();
    void everyNumberHasItsOwnPicture();
    void unknownNumberThrows();
    void toolBarBackgroundIsAGradientOverABottomLine();
    void sortMarkerPointsUp();
};

void TestIcons::iconsHavePicturesAndRoom_data() {
    QTest::addColumn<QIcon>("icon");
    // The list is fixed here with its order, so adding an icon means changing this line too. The
    // parentheses keep the macro from splitting the braces at their commas.
    QCOMPARE(commandIconNumbers(), (QList<int>{1, 2, 8, 28, 30, 31, 32, 36, 43, 45}));
    for (const int number : commandIconNumbers()) {
        QTest::addRow("%d", number) << commandIcon(number);
    }
    QTest::addRow("find") << findIcon();
}

void TestIcons::iconsHavePicturesAndRoom() {
    QFETCH(QIcon, icon);
    QVERIFY(!icon.isNull());
    for (const int size : {16, 24, 32}) {
        const QPixmap single = icon.pixmap(QSize(size, size), 1.0);
        QCOMPARE(single.size(), QSize(size, size));
        QCOMPARE(single.devicePixelRatio(), 1.0);
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            // A 16 pixel icon at ratio 2 must come as 32 x 32 pixels that still report ratio 2.
            // The disabled picture is asked for separately, since it is a different pixmap.
            const QPixmap twice = icon.pixmap(QSize(size, size), 2.0, mode);
            QCOMPARE(twice.size(), QSize(2 * size, 2 * size));
            QCOMPARE(twice.devicePixelRatio(), 2.0);
        }
    }
    for (const int size : {16, 32}) {
        const QImage image = imageOf(icon, size);
        bool transparent = false;
        bool opaque = false;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                transparent = transparent || alpha == 0;
                opaque = opaque || alpha == 255;
            }
        }
        // A fully transparent pixel shows that the picture leaves room around it, and a fully
        // opaque one that something is drawn.
        QVERIFY(transparent);
        QVERIFY(opaque);
        const double normal = meanSaturation(image);
        const double disabled = meanSaturation(imageOf(icon, size, 1.0, QIcon::Disabled));
        // A normal mean of 0.6 requires a disabled one below 0.3. A picture without colour would
        // fail, as 0 is not less than 0.
        QVERIFY2(disabled < normal / 2,
                 qPrintable(QStringLiteral("%1 against %2").arg(disabled).arg(normal)));
    }
}

void TestIcons::everyNumberHasItsOwnPicture() {
    // The find icon takes index 0, so index 1 in a failure message is the first command number.
    // Eleven pictures make 55 pairs.
    QList<QImage> pictures{imageOf(findIcon(), 32)};
    for (const int number : commandIconNumbers()) {
        pictures.append(imageOf(commandIcon(number), 32));
    }
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        for (qsizetype j = i + 1; j < pictures.size(); ++j) {
            QVERIFY2(pictures[i] != pictures[j],
                     qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
    }
}

void TestIcons::unknownNumberThrows() {
    // 3 lies in a gap between known numbers and 48 above the highest, 45.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, commandIcon(3));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, commandIcon(48));
}

void TestIcons::toolBarBackgroundIsAGradientOverABottomLine() {
    const QPixmap background = toolBarBackground(QSize(300, 42), 2.0);
    QCOMPARE(background.size(), QSize(600, 84));
    QCOMPARE(background.devicePixelRatio(), 2.0);
    const QImage image = background.toImage();
    // The image has 84 rows. Row 4 is near the top of the gradient, 78 near its lower end, and 83
    // is the last row, where the dark line must be.
    const int top = qGray(image.pixel(100, 4));
    const int lower = qGray(image.pixel(100, 78));
    const int line = qGray(image.pixel(100, 83));
    QVERIFY(top > lower);
    QVERIFY(lower - line > 30);
    QCOMPARE(qAlpha(image.pixel(599, 0)), 255);
}

void TestIcons::sortMarkerPointsUp() {
    QCOMPARE(sortMarker(1.0).size(), QSize(9, 9));
    const QPixmap marker = sortMarker(2.0);
    QCOMPARE(marker.size(), QSize(18, 18));
    QCOMPARE(marker.devicePixelRatio(), 2.0);
    const QImage image = marker.toImage();
    QVERIFY(opaqueInRow(image, 5) > 0);
    // Fewer opaque pixels in the upper row than in the lower one mean that the tip is at the top.
    // At ratio 2 these are logical rows 2 and 6.
    QVERIFY(opaqueInRow(image, 5) < opaqueInRow(image, 13));
    QCOMPARE(opaqueInRow(image, 0), 0);
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
