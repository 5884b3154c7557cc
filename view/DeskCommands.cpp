#include "view/DeskCommands.h"

#include "framework/FolderDialog.h"
#include "framework/FrameWnd.h"
#include "framework/WinApp.h"
#include "view/BatchDialog.h"
#include "view/DeskView.h"
#include "view/FileFlows.h"
#include "view/FirstPicture.h"
#include "view/Resource.h"
#include "view/VizpairView.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLayout>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QSettings>

namespace {

// What stays the window's own while the desk stands in the editor's place.
bool IsWindowCommand(unsigned nID)
{
    switch (nID) {
    case ID_FILE_OPEN:
    case ID_FILE_OPEN_PAIR:
    case ID_APP_EXIT:
    case ID_APP_ABOUT:
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_STATUS_BAR:
    case ID_FILE_PRINT_SETUP:
        return true;
    }
    return nID >= ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_LAST;
}

const QString kFolderKey = QStringLiteral("Desk/Folder");

} // namespace

CDeskCommands::CDeskCommands(CFrameWnd* pFrame, CMyVizpairView* pView)
    : QObject(pFrame)
    , m_pFrame(pFrame)
    , m_pView(pView)
{
    connect(pFrame, &CFrameWnd::commandRouted, this, [this](unsigned nID, bool) { OnCommandRouted(nID); });
    if (pView) {
        connect(pView, &CMyVizpairView::folderGiven, this, &CDeskCommands::ShowFolder);
        // Before the view, which takes only files.
        pView->viewport()->installEventFilter(this);
    }
}

bool CDeskCommands::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Drop && m_pView && pWatched == m_pView->viewport()) {
        auto* pDrop = static_cast<QDropEvent*>(pEvent);
        const QList<QUrl> urls = pDrop->mimeData()->urls();
        if (urls.size() == 1 && urls.first().isLocalFile() && QFileInfo(urls.first().toLocalFile()).isDir()) {
            pDrop->acceptProposedAction();
            OnDrop({ urls.first().toLocalFile() });
            return true;
        }
    }
    return QObject::eventFilter(pWatched, pEvent);
}

bool CDeskCommands::OnDrop(const QStringList& paths)
{
    if (paths.size() == 1 && !paths.first().isEmpty() && QFileInfo(paths.first()).isDir()) {
        ShowFolder(paths.first());
        return true;
    }
    if (!IsDeskShown() || !m_pView)
        return false;
    // Opened as a drop on the editor opens it (with its messages), then shown there.
    const QString strBefore = m_pView->m_strPath;
    m_pView->Files().OnDropFiles(paths);
    if ((m_pView->m_strPath != strBefore && !m_pView->m_strPath.isEmpty())
        || m_pView->FirstPicture().IsFullPicturePending())
        ShowEditor();
    return true;
}

void CDeskCommands::ShowItemMenu(const QPoint& globalPos)
{
    if (!m_pItemMenu) {
        m_pItemMenu = new QMenu(m_pFrame);
        m_pItemMenu->setObjectName(QStringLiteral("DeskItemMenu"));
        m_pFrame->LoadPopupMenu(IDR_DESK_MENU, m_pItemMenu);
    }
    m_pItemMenu->popup(globalPos);
}

bool CDeskCommands::IsDeskShown() const
{
    return m_pDesk && m_pFrame->centralWidget() == m_pDesk;
}

bool CDeskCommands::IsEditorFromDesk() const
{
    return m_pDesk && !IsDeskShown() && m_pView && !m_strShownPath.isEmpty()
        && (m_pView->m_strPath == m_strShownPath || m_pView->FirstPicture().IsFullPicturePending());
}

void CDeskCommands::ShowFolder(const QString& strFolder)
{
    if (!m_pDesk) {
        m_pDesk = new CDeskView(m_pFrame);
        m_pDesk->hide();
        connect(m_pDesk, &CDeskView::openRequested, this, [this](const DeskItem& item) { OpenItem(item); });
        connect(m_pDesk, &CDeskView::selectionChanged, m_pFrame, &CFrameWnd::UpdateCommandUI);
        connect(m_pDesk, &CDeskView::pathsDropped, this, &CDeskCommands::OnDrop);
        connect(m_pDesk, &CDeskView::contextMenuWanted, this, &CDeskCommands::ShowItemMenu);
    }
    QSettings().setValue(kFolderKey, QDir(strFolder).absolutePath());
    m_strShownPath.clear();
    m_pDesk->OpenFolder(strFolder);
    ShowDesk();
}

void CDeskCommands::ShowDesk()
{
    if (!m_pDesk || IsDeskShown())
        return;
    // The view stays the frame's, hidden, with its pair and history as they were.
    if (QWidget* pOld = m_pFrame->takeCentralWidget()) {
        pOld->setParent(m_pFrame);
        pOld->hide();
    }
    m_pFrame->setCentralWidget(m_pDesk);
    m_pDesk->show();
    m_pDesk->SetMeasuring(true);
    if (QLayout* pLayout = m_pFrame->layout())
        pLayout->activate();
    // A file opened meanwhile is fitted to the window it will be shown in.
    m_pView->setGeometry(m_pDesk->geometry());
    m_pDesk->setFocus();
    // The item last seen in the editor is the current one, as the walk left it.
    const int nRow = m_pDesk->RowOf(m_shown);
    if (nRow >= 0 && nRow != m_pDesk->CurrentRow())
        m_pDesk->SetCurrentRow(nRow);
    m_strEditorCaption = m_pFrame->windowTitle();
    m_bEditorModified = m_pFrame->isWindowModified();
    m_pFrame->setWindowTitle(
        QStringLiteral("Vizpair - %1[*]").arg(QDir::toNativeSeparators(m_pDesk->Folder())));
    m_pFrame->setWindowModified(false);
    m_pFrame->UpdateCommandUI();
}

void CDeskCommands::ShowEditor()
{
    if (!IsDeskShown())
        return;
    QWidget* pDesk = m_pFrame->takeCentralWidget();
    pDesk->setParent(m_pFrame);
    pDesk->hide();
    m_pDesk->SetMeasuring(false);
    m_pFrame->setCentralWidget(m_pView);
    m_pView->show();
    if (QLayout* pLayout = m_pFrame->layout())
        pLayout->activate();
    m_pView->setFocus();
    m_pFrame->UpdateCommandUI();
}

bool CDeskCommands::OpenItem(const DeskItem& item)
{
    if (!m_pView)
        return false;
    // The item the editor still holds comes back as it was left, its unsaved work and history too.
    if (IsDeskShown() && item.strFirst == m_shown.strFirst && item.strSecond == m_shown.strSecond
        && m_pView->m_strPath == m_strShownPath && !m_strShownPath.isEmpty()) {
        ShowEditor();
        SetEditorCaption();
        return true;
    }
    if (!m_pView->SaveModified())
        return false;
    // The editor first, so that the picture is fitted to the window it will be seen in.
    const bool bFromDesk = IsDeskShown();
    ShowEditor();
    const bool bOpened = item.strSecond.isEmpty() ? m_pView->OpenFile(item.strFirst)
                                                  : m_pView->OpenFiles({ item.strFirst, item.strSecond });
    if (!bOpened) {
        if (bFromDesk)
            ShowDesk();
        return false;
    }
    m_shown = item;
    // The view names a pair by its left picture; a large JPEG takes its name once fully decoded.
    m_strShownPath = item.strFirst;
    if (CWinApp* pApp = AfxGetApp())
        pApp->AddToRecentFileList(item.strSecond.isEmpty() ? QStringList { item.strFirst }
                                                           : QStringList { item.strFirst, item.strSecond });
    return true;
}

void CDeskCommands::SetEditorCaption()
{
    m_pFrame->setWindowTitle(m_strEditorCaption);
    m_pFrame->setWindowModified(m_bEditorModified);
}

void CDeskCommands::Walk(int nStep)
{
    const int nRow = m_pDesk->RowOf(m_shown);
    const int nNext = nRow + nStep;
    if (nRow < 0 || nNext < 0 || nNext >= m_pDesk->ItemCount())
        return;
    const DeskItem next = m_pDesk->ItemAt(nNext);
    if (OpenItem(next))
        m_pDesk->SetCurrentRow(nNext);
}

void CDeskCommands::OnOpenFolder()
{
    const QString strFolder = ChooseFolder(
        m_pFrame, tr("打开文件夹"), m_pDesk ? m_pDesk->Folder() : QSettings().value(kFolderKey).toString());
    if (!strFolder.isEmpty() && QFileInfo(strFolder).isDir())
        ShowFolder(strFolder);
}

bool CDeskCommands::OnCmdMsg(unsigned nID)
{
    if (nID == ID_FILE_OPEN_FOLDER) {
        OnOpenFolder();
        return true;
    }
    if (nID == ID_BACK_TO_DESK) {
        ShowDesk();
        return m_pDesk != nullptr;
    }
    if (IsDeskShown()) {
        switch (nID) {
        case ID_DESK_PAIR:
            m_pDesk->PairSelected();
            return true;
        case ID_DESK_UNPAIR:
            m_pDesk->UnpairSelected();
            return true;
        case ID_DESK_OPEN:
            m_pDesk->OpenCurrent();
            return true;
        case ID_EDIT_UNDO:
            m_pDesk->UndoPairing();
            return true;
        case ID_FILE_BATCH:
            // 批量处理 on the desk takes its selection: the stereo files and pairs chosen.
            if (const QList<DeskItem> items = m_pDesk->SelectedItems(); !items.isEmpty()) {
                CBatchDialog dialog(items, m_pFrame);
                dialog.exec();
            }
            return true;
        case ID_PREV_IMAGE:
        case ID_NEXT_IMAGE:
            m_pDesk->SetCurrentRow(std::max(0, m_pDesk->CurrentRow() + (nID == ID_NEXT_IMAGE ? 1 : -1)));
            return true;
        }
        if (!IsWindowCommand(nID))
            return true; // the editor's commands have no picture to act on here
        m_strPathBefore = m_pView ? m_pView->m_strPath : QString();
        return false;
    }
    if ((nID == ID_PREV_IMAGE || nID == ID_NEXT_IMAGE) && IsEditorFromDesk()) {
        Walk(nID == ID_NEXT_IMAGE ? 1 : -1);
        return true;
    }
    return nID == ID_DESK_PAIR || nID == ID_DESK_UNPAIR || nID == ID_DESK_OPEN;
}

void CDeskCommands::OnCommandRouted(unsigned nID)
{
    // A file opened from the desk by the window's own commands shows in the editor.
    if (IsDeskShown() && IsWindowCommand(nID) && m_pView
        && ((m_pView->m_strPath != m_strPathBefore && !m_pView->m_strPath.isEmpty())
            || m_pView->FirstPicture().IsFullPicturePending()))
        ShowEditor();
}

bool CDeskCommands::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    const bool bDesk = IsDeskShown();
    switch (pCmdUI->m_nID) {
    case ID_FILE_OPEN_FOLDER:
        pCmdUI->Enable(true);
        return true;
    case ID_BACK_TO_DESK:
        pCmdUI->Enable(m_pDesk && !bDesk);
        return true;
    case ID_DESK_PAIR:
        pCmdUI->Enable(bDesk && m_pDesk->CanPair());
        return true;
    case ID_DESK_UNPAIR:
        pCmdUI->Enable(bDesk && m_pDesk->CanUnpair());
        return true;
    case ID_DESK_OPEN:
        pCmdUI->Enable(bDesk && m_pDesk->CurrentRow() >= 0);
        return true;
    }
    if (!bDesk)
        return false;
    if (pCmdUI->m_nID == ID_EDIT_UNDO) {
        pCmdUI->Enable(m_pDesk->CanUndoPairing());
        return true;
    }
    if (pCmdUI->m_nID == ID_FILE_BATCH) {
        pCmdUI->Enable(!m_pDesk->SelectedItems().isEmpty());
        return true;
    }
    if (pCmdUI->m_nID == ID_PREV_IMAGE || pCmdUI->m_nID == ID_NEXT_IMAGE) {
        pCmdUI->Enable(m_pDesk->ItemCount() > 0);
        return true;
    }
    if (IsWindowCommand(pCmdUI->m_nID))
        return false;
    pCmdUI->Enable(false);
    return true;
}
