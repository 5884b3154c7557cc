#pragma once

// What the window's tests do as a user would: start the program, fill and accept the numbers dialog,
// drag a crop with the free crop tool.

#include "MouseMove.h"

#include "app/MainFrm.h"
#include "app/VizpairApp.h"
#include "view/Resource.h"
#include "view/VizpairView.h"

#include <QApplication>
#include <QLineEdit>
#include <QList>
#include <QTimer>
#include <QtTest>

// The program as main() starts it with these arguments, its window of this size (when valid) shown and
// active.
inline bool StartProgram(const QStringList& arguments, QSize size = QSize())
{
    auto* pApp = static_cast<CMyVizpairApp*>(AfxGetApp());
    pApp->SetArguments(arguments);
    if (!pApp->InitInstance())
        return false;
    auto* pFrame = static_cast<CMainFrame*>(pApp->m_pMainWnd);
    if (size.isValid())
        pFrame->resize(size);
    pFrame->show();
    pFrame->activateWindow();
    return QTest::qWaitForWindowActive(pFrame);
}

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
