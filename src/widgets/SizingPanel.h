#pragma once

#include <QWidget>

// A panel at the bottom of a window with a sizing bar along its top edge: dragging the bar
// resizes the panel; a click on the bar's hot spot (its middle fifth) collapses the panel to
// the bar and a second click restores it.
class SizingPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 10;

    SizingPanel(int height, int maximumHeight, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    bool isCollapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);
    // The height of the panel when not collapsed, the bar included.
    int openHeight() const { return openHeight_; }
    void setOpenHeight(int height);
    QRect hotSpot() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyHeight();

    QWidget* content_ = nullptr;
    int openHeight_;
    int maximumHeight_;
    bool collapsed_ = false;
    bool dragging_ = false;
    bool pressedOnHotSpot_ = false;
    int dragStartY_ = 0;
    int dragStartHeight_ = 0;
};
