#pragma once

#include "framework/CmdTarget.h"

#include <QAbstractScrollArea>
#include <QSize>
#include <QString>
#include <QStringList>

class CDocument;

// A view: the frame's client window. Commands reach the active view before anyone else.
class CView : public QAbstractScrollArea, public CCmdTarget {
    Q_OBJECT
public:
    explicit CView(QWidget* pParent = nullptr);

    // Called by the document template once the view exists, and again whenever the document is
    // re-initialised.
    virtual void OnInitialUpdate();
    // Shows the file named (a chosen recent file and the like); false when it could not be opened,
    // after saying why.
    virtual bool OpenFile(const QString& strPathName);
    // Shows files opened together (a recent entry of several); one path is OpenFile. False when they
    // could not be opened, after saying why, or when the view opens no such set.
    virtual bool OpenFiles(const QStringList& paths);
    // Before the picture is closed or replaced: asks whether to save edited work and saves it when
    // told to. True when the caller may go on; false keeps everything as it is.
    virtual bool SaveModified();

    CDocument* GetDocument() const { return m_pDocument; }
    void SetDocument(CDocument* pDocument) { m_pDocument = pDocument; }

    // The frame window that holds the view (the top-level window); the caption is set on it and the
    // status text goes to it.
    QWidget* GetParentFrame() const;

    // Invalidates the whole view; the frame then brings its menu entries and buttons up to date.
    void Invalidate();

signals:
    // Something the commands' states may depend on has changed.
    void changed();

private:
    CDocument* m_pDocument = nullptr;
};

// A scrolling view: scroll ranges in pixels from a total size, with page and line steps.
class CScrollView : public CView {
    Q_OBJECT
public:
    explicit CScrollView(QWidget* pParent = nullptr);

    // A scroll bar shows only where the total is larger than the client area. An empty page or line
    // size takes the defaults: a tenth of the total, and a tenth of the page.
    void SetScrollSizes(QSize sizeTotal, QSize sizePage = QSize(), QSize sizeLine = QSize());
    QSize GetTotalSize() const { return m_totalSize; }
    int GetScrollPosX() const;
    int GetScrollPosY() const;
    QSize GetClientSize() const;
    // The client size that the scroll bars needed for a content of this size would leave. A bar takes
    // room from the other direction, so a content that fits only without the other bar brings both.
    QSize ClientSizeFor(QSize sizeContent) const;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void scrollContentsBy(int dx, int dy) override;
    // The client area changed size; by default the scroll ranges follow it. A view whose total
    // depends on the client size lays itself out again here.
    virtual void OnClientResized();

private:
    void UpdateScrollBars();

    QSize m_totalSize;
    QSize m_pageSize;
    QSize m_lineSize;
};
