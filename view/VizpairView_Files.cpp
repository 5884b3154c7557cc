// The file flows: open, open a left and a right picture, save, drop and the command line.
#include "view/VizpairView.h"

#include "framework/CommandIds.h"
#include "framework/FileDialog.h"
#include "framework/FileErrorReport.h"
#include "framework/MessageBox.h"
#include "framework/WaitCursor.h"
#include "framework/WinApp.h"
#include "view/LoadErrorText.h"
#include "view/SaveOptionsDlg.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kOpenPatterns = QStringLiteral("*.vzp;*.jpg;*.jpeg;*.bmp;*.gif;*.png");
const QString kPairPatterns = QStringLiteral("*.jpg;*.jpeg;*.bmp;*.gif;*.png");

QString OpenFilter()
{
    return CMyVizpairView::tr("All Photo files|%1|All files|*.*||").arg(kOpenPatterns);
}

QString PairFilter()
{
    return CMyVizpairView::tr("All Photo files|%1|All files|*.*||").arg(kPairPatterns);
}

QString SaveFilter()
{
    return CMyVizpairView::tr("vzp文件(*.vzp)|*.vzp||");
}
const QString kStereoExt = QStringLiteral("vzp");
const QString kCaptionPrefix = QStringLiteral("Vizpair - ");

// Only A to Z are folded: other characters stay as they are whatever the locale.
QString AsciiLower(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

// Drops and the command line look at the last three characters of the path only.
QString PathExt(const QString& strPath)
{
    return AsciiLower(strPath.right(3));
}

QString PathCaption(const QString& strPath)
{
    return strPath.left(qMax(0, int(strPath.size()) - 4)) + QLatin1Char('.') + PathExt(strPath);
}

// Says why the last load left the pair as it was; true when it took the new picture(s).
bool LoadSucceeded(const CStereoPair& pair)
{
    if (pair.LastLoadError() == LoadError::None)
        return true;
    AfxMessageBox(LoadErrorText(pair.LastLoadError(), pair.LastLoadErrorPath()), MB_ICONSTOP);
    return false;
}

// strPath with the stereo photo file reader when the lower-cased extension is "vzp", else with the
// side-by-side loader. A failure is reported here and leaves the pair as it was; gives true when
// the pair holds the new picture. All our rasters share one pixel format, so a plain context stands
// for the window's.
bool LoadByExtension(CStereoPair& pair, const QString& strPath, const QString& strLowerExt)
{
    CWaitCursor wait;
    CDC windowDC;
    if (strLowerExt != kStereoExt) {
        pair.LoadSideBySide(strPath, &windowDC);
        return LoadSucceeded(pair);
    }
    try {
        pair.LoadStereoFile(strPath, &windowDC);
    } catch (const CFileException&) {
        // The pair knows why better than the file error does (a folder is not "access denied").
        if (pair.LastLoadError() == LoadError::None)
            throw;
    }
    return LoadSucceeded(pair);
}

// The whole command line after the program's name is one path, as the shell's "open with" gives it.
QString CommandLinePath()
{
    const CWinApp* pApp = AfxGetApp();
    QString strPath = pApp ? pApp->GetArguments().join(QLatin1Char(' ')) : QString();
    if (strPath.size() > 2 && strPath.at(0) == QLatin1Char('"'))
        strPath = strPath.mid(1, strPath.size() - 2);
    return strPath;
}

} // namespace

QStringList CMyVizpairView::OpenPatterns()
{
    return kOpenPatterns.split(QLatin1Char(';'));
}

void CMyVizpairView::SetFileCaption(const QString& strName)
{
    GetParentFrame()->setWindowTitle(kCaptionPrefix + strName + QStringLiteral("[*]"));
}

void CMyVizpairView::OnOpenFile()
{
    AfxGuard([this] {
        CFileDialog dlg(true, OpenFilter());
        dlg.SetTitle(tr("打开"));
        if (dlg.DoModal() != IDOK || !SaveModified())
            return;
        const QString ext = AsciiLower(dlg.GetFileExt());
        if (!LoadByExtension(m_pair, dlg.GetPathName(), ext))
            return;
        m_strPath = dlg.GetPathName();
        m_strTitle = dlg.GetFileName();
        OnPictureLoaded(true);
        SetFileCaption(dlg.GetFileTitle() + QLatin1Char('.') + ext);
        Invalidate();
    });
}

void CMyVizpairView::OnOpenPair()
{
    AfxGuard([this] {
        // One dialog object, so the second showing starts where the first choice left it.
        CFileDialog dlg(true, PairFilter());
        QString strLeft;
        QString strRight;
        dlg.SetTitle(tr("左图"));
        if (dlg.DoModal() == IDOK)
            strLeft = dlg.GetPathName();
        dlg.SetTitle(tr("右图"));
        if (dlg.DoModal() == IDOK)
            strRight = dlg.GetPathName();
        if (!strLeft.isEmpty() && !strRight.isEmpty() && SaveModified()) {
            CWaitCursor wait;
            CDC windowDC;
            m_pair.LoadPair(strLeft, strRight, &windowDC);
            if (LoadSucceeded(m_pair)) {
                m_strTitle = QFileInfo(strLeft).fileName();
                OnPictureLoaded(true);
            }
        }
        Invalidate();
    });
}

void CMyVizpairView::OnSaveFile()
{
    if (!m_pair.m_bLoaded)
        return;
    AfxGuard([this] {
        CFileDialog dlg(false, SaveFilter());
        dlg.SetTitle(tr("保存"));
        if (dlg.DoModal() != IDOK)
            return;
        const QString strChosen = dlg.GetPathName();
        if (dlg.GetFileExt().isEmpty()) {
            m_strPath = QStringLiteral("%1.vzp").arg(strChosen);
            // The dialog only asked about the name chosen in it, not about the completed one.
            if (m_strPath != strChosen && QFileInfo::exists(m_strPath)) {
                const QString question = tr("%1 已存在。\n要替换它吗？").arg(QFileInfo(m_strPath).fileName());
                if (AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                    return;
            }
        } else {
            m_strPath = strChosen;
        }

        CSaveOptionsDlg options;
        options.m_nSaveQuality = 99;
        options.m_nSaveWidth = m_pair.m_nOutWidth;
        options.m_nSaveHeight = m_pair.m_nOutHeight;
        if (options.DoModal() != IDOK)
            return;

        {
            CWaitCursor wait;
            if (!m_pair.SaveStereoFile(
                    m_strPath, options.m_nSaveWidth, options.m_nSaveHeight, options.m_nSaveQuality))
                return;
            // Show what was written, not what was held.
            CDC windowDC;
            m_pair.LoadStereoFile(m_strPath, &windowDC);
            if (m_pair.LastLoadError() == LoadError::None) {
                m_strTitle = QFileInfo(m_strPath).fileName();
                OnPictureLoaded(false);
            }
        }
        SetFileCaption(m_strPath);
        Invalidate();
    });
}

bool CMyVizpairView::OpenFile(const QString& strPathName)
{
    bool bDone = false;
    AfxGuard([&] {
        if (!LoadByExtension(m_pair, strPathName, PathExt(strPathName)))
            return;
        m_strPath = strPathName;
        m_strTitle = QFileInfo(m_strPath).fileName();
        OnPictureLoaded(true);
        SetFileCaption(PathCaption(m_strPath));
        Invalidate();
        bDone = true;
    });
    return bDone;
}

void CMyVizpairView::OnDropFiles(const QStringList& paths)
{
    if (paths.size() != 1 || paths.constFirst().isEmpty() || !SaveModified())
        return;
    OpenFile(paths.constFirst());
}

void CMyVizpairView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
    const QString strPath = CommandLinePath();
    if (strPath.isEmpty())
        return;
    // A name that cannot be opened is reported and the window stays, empty.
    if (!OpenFile(strPath))
        return;
    if (CWinApp* pApp = AfxGetApp())
        pApp->AddToRecentFileList(strPath);
}
