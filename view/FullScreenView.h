#pragma once

#include <QImage>
#include <QWidget>

class CMyVizpairView;

// The pair over the whole screen: as the view's display mode shows it (the wiggle too), or interleaved
// for passive and interleaved 3D monitors, the pattern fixed to the screen's rows and columns (even
// rows, even columns or the even squares from the first eye), wherever the window lies, so that the
// monitor's filter gives each eye its own lines. Esc closes it.
class CFullScreenView : public QWidget {
    Q_OBJECT

public:
    enum class Pattern { None, Rows, Columns, Checkerboard };

    CFullScreenView(CMyVizpairView& view, Pattern pattern);
    Pattern GetPattern() const { return m_pattern; }

    // 0 when the screen pixel (x, y) shows the first eye in the pattern, 1 for the second.
    static int EyeAt(Pattern pattern, int x, int y);
    // What the window shows at its size, its top-left at screen position origin.
    QImage Render(QSize size, QPoint origin) const;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    // Esc is this window's own, before any shortcut of the main window's.
    bool event(QEvent* pEvent) override;

private:
    CMyVizpairView& m_view;
    Pattern m_pattern;
};
