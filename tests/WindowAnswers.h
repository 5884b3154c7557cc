#pragma once

// Answers and gestures that the window's tests give as a user would: the numbers dialog filled and
// accepted, a crop dragged with the free crop tool.

#include "MouseMove.h"

#include "app/MainFrm.h"
#include "view/Resource.h"
#include "view/VizpairView.h"

#include <QApplication>
#include <QLineEdit>
#include <QList>
#include <QTimer>
#include <QtTest>

// Fills the numbers dialog that is about to open with these values and accepts it.
inline void AnswerNumbers(QObject* pContext, const QList<int>& values)
{
    QTimer::singleShot(0, pContext, [values] {
        QWidget* pDialog = QApplication::activeModalWidget();
        if (!pDialog)
            return;
        for (int i = 0; i < values.size(); ++i)
            if (auto* pEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("IDC_%1").arg(IDC_NUMBER_FIRST + i)))
                pEdit->setText(QString::number(values[i]));
        QTest::keyClick(pDialog, Qt::Key_Return);
    });
}

// Arms the free crop and drags from one picture point to another, eye pixels at 100 %.
inline void SelectCrop(CMainFrame* pFrame, CMyVizpairView* pView, QPoint from, QPoint to)
{
    QWidget* pViewport = pView->viewport();
    const QPoint origin(pView->m_nImageLeft, pView->m_nImageTop);
    QVERIFY(pFrame->OnCommand(ID_CROP_FREE));
    MoveMouse(pViewport, origin + from);
    QTest::mousePress(pViewport, Qt::LeftButton, {}, origin + from);
    MoveMouse(pViewport, origin + to);
    QTest::mouseRelease(pViewport, Qt::LeftButton, {}, origin + to);
}
