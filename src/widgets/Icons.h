#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>

// The program's pictures, drawn at run time with QPainter in one flat palette.
//
// Every icon holds pixmaps of 16, 24 and 32 pixels, each also at device pixel ratio 2, for the
// normal look and for a greyed disabled look.

// The numbers that `commandIcon` knows, in ascending order.
QList<int> commandIconNumbers();

// The icon of a command by its number in the main window's icon list: 1 group selection, 2 exit,
// 8 supplier filter, 28 quantity entry, 30 clear marks, 31 mark, 32 mark all, 36 import,
// 43 zero quantity, 45 report. Commands with the same number show the same picture. Throws
// std::invalid_argument for any other number.
QIcon commandIcon(int number);

// The binoculars of the search button.
QIcon findIcon();

// The pictures of the report preview's commands.
enum class PreviewPicture {
    FirstPage,
    PriorPage,
    NextPage,
    LastPage,
    FindNext,
    PageSetup,
    Open,
    Save,
    Pdf,
};
QList<PreviewPicture> previewPictures();
QIcon previewIcon(PreviewPicture picture);

// The background of a tool bar: a soft vertical gradient with a thin line along the bottom edge.
// `size` is in device-independent pixels; the pixmap carries `devicePixelRatio`.
QPixmap toolBarBackground(const QSize& size, qreal devicePixelRatio);

// A small triangle pointing up, 9 by 9 device-independent pixels, for the title of the grid
// column by which the table is ordered.
QPixmap sortMarker(qreal devicePixelRatio);
