/*
 * Shows a line of text and a stop button while a long operation runs, and restricts user input for
 * that time. The operation calls StartProgress(), then SetProgressText() as it advances, then
 * EndProgress(); each of them processes pending input, which gives a press of the button its
 * chance to arrive. onStop() only sets StopRequested on the bound data module, so the operation
 * has to look at that flag itself. The guard's active state doubles as the running state, so a
 * repeated StartProgress() changes the text and the button without opening the window again.
 */
#include "app/TProgress.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "catalogue/TDM.h"
#include "db/PendingInput.h"

const QString TProgress::kStopCaption = QStringLiteral("Остановить");

namespace {

constexpr int kWidth = 308;
constexpr int kHeight = 63;
constexpr int kTextHeight = 29;
constexpr int kButtonWidth = 130;
constexpr int kButtonHeight = 25;
constexpr int kIconSize = 16;

// An octagonal stop sign with a white bar, `scale` device pixels per pixel.
QPixmap stopSign(qreal scale, bool greyed) {
    QPixmap pixmap(QSize(kIconSize, kIconSize) * scale);
    // Set before the painter opens, so that all drawing uses 16 by 16 coordinates: at scale 2 the
    // pixmap holds 32 by 32 device pixels.
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(kIconSize / 2.0, kIconSize / 2.0);
    const double radius = kIconSize / 2.0 - 0.5;
    QPainterPath octagon;
    for (int corner = 0; corner < 8; ++corner) {
        // Corners lie at 22.5, 67.5 and so on up to 337.5 degrees; the half step gives the sign
        // flat sides at the top, bottom, left and right.
        const double angle = (22.5 + 45.0 * corner) * M_PI / 180.0;
        const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (corner == 0) {
            octagon.moveTo(point);
        } else {
            octagon.lineTo(point);
        }
    }
    octagon.closeSubpath();
    painter.setPen(QPen(greyed ? QColor(0x80, 0x80, 0x80) : QColor(0x80, 0x00, 0x00), 1.0));
    painter.setBrush(greyed ? QColor(0xa0, 0xa0, 0xa0) : QColor(0xd0, 0x10, 0x10));
    painter.drawPath(octagon);
    painter.setPen(Qt::NoPen);
    painter.setBrush(greyed ? QColor(0xe0, 0xe0, 0xe0) : Qt::white);
    // Spans 3.5 to 12.5 across and 6.5 to 9.5 down, so the bar is centred on (8, 8).
    painter.drawRect(QRectF(3.5, 6.5, kIconSize - 7.0, 3.0));
    return pixmap;
}

}  // namespace

QIcon TProgress::stopIcon() {
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        icon.addPixmap(stopSign(scale, false), QIcon::Normal);
        icon.addPixmap(stopSign(scale, true), QIcon::Disabled);
    }
    return icon;
}

TProgress::TProgress(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TProgress"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::NonModal);
    setAccessibleName(QStringLiteral("Ход операции"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    setPalette(silver);

    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setAlignment(Qt::AlignCenter);
    lblText->setWordWrap(false);
    lblText->setTextFormat(Qt::PlainText);
    // A fixed box: a text wider than the window is cut instead of widening it.
    lblText->setGeometry(0, 0, kWidth, kTextHeight);
    lblText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    btnStop = new QPushButton(kStopCaption, this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setIcon(stopIcon());
    btnStop->setIconSize(QSize(kIconSize, kIconSize));
    // Centred in the space below the text: left is (308 - 130) / 2 = 89, top is 29 + (63 - 29 -
    // 25) / 2 = 33, the half pixel being dropped.
    btnStop->setGeometry((kWidth - kButtonWidth) / 2,
                         kTextHeight + (kHeight - kTextHeight - kButtonHeight) / 2, kButtonWidth,
                         kButtonHeight);
    connect(btnStop, &QPushButton::clicked, this, [this] { onStop(); });
}

// Keeps a pointer without owning it, so `dm` must outlive its use here. Until this is called the
// window works, but the stop button raises no flag.
void TProgress::bindDataModule(TDM& dm) {
    dm_ = &dm;
}

void TProgress::onStop() {
    if (dm_) {
        dm_->StopRequested = true;
    }
    db::processPendingInput();
}

void TProgress::StartProgress(const QString& text, bool stopEnabled) {
    // Read before guard_.begin() changes the answer. A repeated call must not record the active
    // window again, or EndProgress() would return to the wrong one.
    const bool first = !isRunning();
    if (first) {
        // Restricted before any pending input is processed, so that no second command starts.
        previouslyActive_ = QApplication::activeWindow();
        guard_.begin(this, btnStop);
    }
    if (dm_) {
        // Cleared before input is processed below, so that a press meant for this operation is not
        // wiped out.
        dm_->StopRequested = false;
    }
    btnStop->setEnabled(stopEnabled);
    lblText->setText(text);
    db::processPendingInput();
    if (first) {
        standAboveModalWindow();
        placeOnScreen();
        show();
        raise();
        db::processPendingInputNow();  // painted at once
    }
}

void TProgress::SetProgressText(const QString& text) {
    lblText->setText(text);
    db::processPendingInput();
}

void TProgress::EndProgress() {
    hide();
    if (dm_) {
        dm_->StopRequested = false;
    }
    // Read before guard_.end(), because isRunning() asks the guard.
    const bool wasRunning = isRunning();
    guard_.end();
    // The QPointer reads as null if that window was destroyed during the operation.
    if (wasRunning && previouslyActive_ && previouslyActive_->isVisible()) {
        previouslyActive_->activateWindow();
    }
    previouslyActive_.clear();
    db::processPendingInput();
}

void TProgress::placeOnScreen() {
    const QWidget* active = previouslyActive_.data();
    QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->geometry();
    // On a 1920 by 1080 screen at the origin, the centre (959, 539) less (154, 31) puts the corner
    // at (805, 508).
    move(area.center() - QPoint(kWidth / 2, kHeight / 2));
}

void TProgress::standAboveModalWindow() {
    // A window shown modally (a dialog running a search) blocks every window that is not its
    // own; as its transient the progress window keeps its stop button usable.
    winId();
    QWindow* handle = windowHandle();
    if (!handle) {
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    // Null clears a transient parent left from an earlier operation.
    handle->setTransientParent(modal && modal != this ? modal->windowHandle() : nullptr);
}
