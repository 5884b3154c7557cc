#include "view/FileFlows.h"

#include "engine/export/StereoExport.h"
#include "engine/formats/DepthMap.h"
#include "engine/formats/RecordedOffset.h"
#include "engine/formats/SpatialHeic.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/pair/PairLoading.h"
#include "framework/CommandIds.h"
#include "framework/FileDialog.h"
#include "framework/FileErrorReport.h"
#include "framework/MessageBox.h"
#include "framework/ReasonTexts.h"
#include "framework/WaitCursor.h"
#include "framework/WinApp.h"
#include "view/DepthCommands.h"
#include "view/FileIdentity.h"
#include "view/FirstPicture.h"
#include "view/SaveOptionsDlg.h"
#include "view/ViewDepth.h"
#include "view/ViewHistory.h"
#include "view/VizpairView.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

namespace {

// Every picture type the codec reads (TIFF and WebP through Qt's image format plugins).
const QString kOpenPatterns = QStringLiteral(
    "*.vzp;*.mpo;*.jps;*.pns;*.jpg;*.jpeg;*.bmp;*.gif;*.png;*.tif;*.tiff;*.webp;*.heic;*.heif");
const QString kPairPatterns = QStringLiteral("*.jpg;*.jpeg;*.bmp;*.gif;*.png;*.tif;*.tiff;*.webp");

// The open dialog's third type: pictures taken as RGB-D whatever their name.
constexpr int kRgbdOpenType = 2;
const QString kRgbdPatterns = QStringLiteral("*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.webp");

QString OpenFilter()
{
    QString filter = CMyVizpairView::tr("All Photo files|%1|All files|*.*||").arg(kOpenPatterns);
    filter.chop(1); // the closing bar: one more type follows
    return filter + CMyVizpairView::tr("RGB-D图片（彩色与深度并排）")
        + QStringLiteral("|%1||").arg(kRgbdPatterns);
}

QString PairFilter()
{
    return CMyVizpairView::tr("All Photo files|%1|All files|*.*||").arg(kPairPatterns);
}

QString SaveFilter()
{
    return CMyVizpairView::tr("vzp文件(*.vzp)|*.vzp||");
}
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

// The extension of the path's file name, after its last point; empty when the name has none.
int ExtensionStart(const QString& strPath)
{
    const int dot = strPath.lastIndexOf(QLatin1Char('.'));
    return dot > strPath.lastIndexOf(QLatin1Char('/')) ? dot + 1 : -1;
}

// The path with its extension lower-cased. A three-letter extension keeps the older form, which cuts
// four characters and puts back the last three whatever stood there; any other extension is given
// whole, so that "photo.heic" is not shown as "photo..eic".
QString PathCaption(const QString& strPath)
{
    const int start = ExtensionStart(strPath);
    if (start >= 0 && strPath.size() - start == 3)
        return strPath.left(qMax(0, int(strPath.size()) - 4)) + QLatin1Char('.') + PathExt(strPath);
    if (start < 0)
        return strPath;
    return strPath.left(start) + AsciiLower(strPath.mid(start));
}

// What a save or an export could not carry into its file (metadata the file cannot hold) goes where a
// program's warnings go: no dialog interrupts a save that worked.
void TellLeftOut(const CWarningLog& log)
{
    for (const QString& text : log.Texts())
        std::fprintf(stderr, "vizpair: warning: %s\n", text.toLocal8Bit().constData());
}

// Says why the last load left the pair as it was; true when it took the new picture(s).
bool LoadSucceeded(const CStereoPair& pair)
{
    if (pair.LastLoadError() == LoadError::None)
        return true;
    AfxMessageBox(LoadErrorText(pair.LastLoadError(), pair.LastLoadErrorPath()), MB_ICONSTOP);
    return false;
}

// The stereo photo file writer's own messages, one per eye that could not be written, in its words.
void ShowWriteErrors(const CStereoPair& pair)
{
    for (const FileResult& error : pair.LastWriteErrors())
        AfxMessageBox(error.Sentence(), MB_OK);
}

// strPath with the reader its content and lower-cased extension choose: a multi-picture JPEG whatever
// its name, then the stereo photo file for "vzp", a cross-eyed picture for "jps" and "pns", else the
// side-by-side loader. A failure leaves the pair as it was, with the reason in its last load result.
void LoadByExtension(CStereoPair& pair, const QString& strPath, const QString& strLowerExt, bool bRgbd)
{
    CWaitCursor wait;
    try {
        if (bRgbd)
            PairLoading::Load(pair, strPath, StereoInterchange::Reader::Rgbd);
        else
            PairLoading::Load(pair, strPath, strLowerExt);
    } catch (const CFileException&) {
        // The reader has recorded why, and knows it better than the file error does (a folder is not
        // "access denied"): that record is the one report.
    }
}

// The export dialog's file types, one per export format in the engine's order. A format without a row
// here is offered under its own name.
struct ExportType {
    const char* format;
    const char* text;
};
const ExportType kExportTypes[] = {
    { "vzp", QT_TRANSLATE_NOOP("CMyVizpairView", "vzp文件") },
    { "mpo", QT_TRANSLATE_NOOP("CMyVizpairView", "MPO立体图") },
    { "jps", QT_TRANSLATE_NOOP("CMyVizpairView", "JPS交叉立体图") },
    { "sbs", QT_TRANSLATE_NOOP("CMyVizpairView", "左右并排图") },
    { "cross", QT_TRANSLATE_NOOP("CMyVizpairView", "交叉并排图") },
    { "over-under", QT_TRANSLATE_NOOP("CMyVizpairView", "上下图") },
    { "anaglyph", QT_TRANSLATE_NOOP("CMyVizpairView", "红蓝图") },
    { "dubois", QT_TRANSLATE_NOOP("CMyVizpairView", "Dubois 红蓝图") },
    { "gray", QT_TRANSLATE_NOOP("CMyVizpairView", "灰度红蓝图") },
    { "left", QT_TRANSLATE_NOOP("CMyVizpairView", "左图") },
    { "right", QT_TRANSLATE_NOOP("CMyVizpairView", "右图") },
    { "heic", QT_TRANSLATE_NOOP("CMyVizpairView", "HEIC空间照片") },
    { "wiggle", QT_TRANSLATE_NOOP("CMyVizpairView", "摆动动画") },
    { "half-sbs", QT_TRANSLATE_NOOP("CMyVizpairView", "半宽左右图（3D电视）") },
    { "half-over-under", QT_TRANSLATE_NOOP("CMyVizpairView", "半高上下图（3D电视）") },
    { "rows", QT_TRANSLATE_NOOP("CMyVizpairView", "隔行立体图") },
    { "columns", QT_TRANSLATE_NOOP("CMyVizpairView", "隔列立体图") },
    { "checkerboard", QT_TRANSLATE_NOOP("CMyVizpairView", "棋盘格立体图") },
    { "vr180", QT_TRANSLATE_NOOP("CMyVizpairView", "VR180照片") },
    { "depth", QT_TRANSLATE_NOOP("CMyVizpairView", "深度图（左眼，白色为近）") },
    { "rgbd", QT_TRANSLATE_NOOP("CMyVizpairView", "RGB-D图（彩色与深度并排）") },
};

// The patterns of a format's file type: its own extension; JPEG or PNG for the pictures, GIF or WebP
// for the wiggle.
QStringList ExportPatterns(const StereoExport::Format& format)
{
    if (format.kind == StereoExport::Format::Animation)
        return { QStringLiteral("*.gif"), QStringLiteral("*.webp") };
    if (format.kind != StereoExport::Format::Picture)
        return { QStringLiteral("*.%1").arg(QLatin1String(format.extension)) };
    if (QLatin1String(format.extension) == QLatin1String("jps"))
        return { QStringLiteral("*.jps"), QStringLiteral("*.pns") };
    // Depth maps are grey levels that JPEG would blur: PNG first.
    if (QLatin1String(format.extension) == QLatin1String("png"))
        return { QStringLiteral("*.png"), QStringLiteral("*.jpg") };
    return { QStringLiteral("*.jpg"), QStringLiteral("*.png") };
}

QString ExportFilter()
{
    QString filter;
    for (const StereoExport::Format& format : StereoExport::Formats()) {
        QString text = QString::fromLatin1(format.name);
        for (const ExportType& type : kExportTypes)
            if (qstrcmp(type.format, format.name) == 0)
                text = CMyVizpairView::tr(type.text);
        const QStringList patterns = ExportPatterns(format);
        filter += QStringLiteral("%1(%2)|%3|")
                      .arg(text, patterns.join(QLatin1Char(' ')), patterns.join(QLatin1Char(';')));
    }
    return filter + QLatin1Char('|');
}

// The chosen name, completed with the extension when it has none.
QString CompletedPath(const CFileDialog& dlg, const QString& strExt)
{
    const QString strChosen = dlg.GetPathName();
    return dlg.GetFileExt().isEmpty() ? QStringLiteral("%1.%2").arg(strChosen, strExt) : strChosen;
}

const QString kExportFormatKey = QStringLiteral("Settings/Export Format");

// The export format last used, as the index of its file type; the stereo photo file at first.
int SavedExportIndex()
{
    const StereoExport::Format* pFormat = StereoExport::Find(QSettings().value(kExportFormatKey).toString());
    const std::vector<StereoExport::Format>& formats = StereoExport::Formats();
    for (size_t i = 0; pFormat && i < formats.size(); ++i)
        if (&formats[i] == pFormat)
            return int(i);
    return 0;
}

// The format a typed extension names, whatever file type the dialog shows: the stereo formats by
// their own extensions, a wiggle by GIF or WebP, a flat picture by JPEG or PNG (the type shown when it
// is a flat picture, else side by side). Null when the extension names no format.
const StereoExport::Format* FormatOfExtension(const QString& strLowerExt, const StereoExport::Format& shown)
{
    auto named = [](const char* name) { return StereoExport::Find(QLatin1String(name)); };
    if (strLowerExt == QLatin1String("vzp") || strLowerExt == QLatin1String("mpo")
        || strLowerExt == QLatin1String("jps") || strLowerExt == QLatin1String("heic")
        || strLowerExt == QLatin1String("heif"))
        return &StereoExport::ForPath(QStringLiteral("x.") + strLowerExt);
    if (strLowerExt == QLatin1String("pns"))
        return named("jps");
    if (strLowerExt == QLatin1String("gif") || strLowerExt == QLatin1String("webp"))
        return named("wiggle");
    if (strLowerExt == QLatin1String("jpg") || strLowerExt == QLatin1String("jpeg")
        || strLowerExt == QLatin1String("png")) {
        const bool bFlat = shown.kind == StereoExport::Format::Picture
            && (QLatin1String(shown.extension) == QLatin1String("jpg")
                || QLatin1String(shown.extension) == QLatin1String("png"));
        return bFlat ? &shown : named("sbs");
    }
    return nullptr;
}

// The file a save or an export offers: the open file's base name followed by strTail (".vzp"), in its
// folder; none for a picture that came from no file.
QString SuggestedPath(const QString& strOpenPath, const QString& strTail)
{
    if (strOpenPath.isEmpty())
        return QString();
    const QFileInfo info(strOpenPath);
    QString strBase = info.fileName();
    if (const int dot = strBase.lastIndexOf(QLatin1Char('.')); dot > 0)
        strBase.truncate(dot);
    return info.dir().filePath(strBase + strTail);
}

// Asks before an existing file at strPath is replaced, unless the dialog already asked about it (a
// name chosen in it, when it prompts); false when the user keeps the file.
bool MayReplace(const CFileDialog& dlg, const QString& strPath, bool bDialogAsked)
{
    if ((bDialogAsked && strPath == dlg.GetPathName()) || !QFileInfo::exists(strPath))
        return true;
    const QString question
        = CMyVizpairView::tr("%1 已存在。\n要替换它吗？").arg(QFileInfo(strPath).fileName());
    return AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

// The save options, proposed at quality 99 and the visible eye size; false when cancelled.
bool AskSaveOptions(const CStereoPair& pair, CSaveOptionsDlg& options)
{
    options.m_nSaveQuality = 99;
    options.m_nSaveWidth = pair.m_nOutWidth;
    options.m_nSaveHeight = pair.m_nOutHeight;
    return options.DoModal() == IDOK;
}

QStringList CommandLineArguments()
{
    const CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->GetArguments() : QStringList();
}

// The whole command line after the program's name is one path, as the shell's "open with" gives it;
// two arguments are a left and a right picture instead.
QString CommandLinePath()
{
    QString strPath = CommandLineArguments().join(QLatin1Char(' '));
    if (strPath.size() > 2 && strPath.at(0) == QLatin1Char('"'))
        strPath = strPath.mid(1, strPath.size() - 2);
    return strPath;
}

} // namespace

CFileFlows::CFileFlows(CMyVizpairView& view)
    : m_view(view)
    , m_pair(view.m_pair)
{ }

QStringList CFileFlows::OpenPatterns()
{
    return kOpenPatterns.split(QLatin1Char(';'));
}

void CFileFlows::SetFileCaption(const QString& strName)
{
    m_view.GetParentFrame()->setWindowTitle(kCaptionPrefix + strName + QStringLiteral("[*]"));
}

void CFileFlows::OnOpenFile()
{
    AfxGuard([this] {
        CFileDialog dlg(true, OpenFilter());
        dlg.SetTitle(tr("打开"));
        if (dlg.DoModal() != IDOK || !m_view.SaveModified())
            return;
        const QString ext = AsciiLower(dlg.GetFileExt());
        OpenAs(dlg.GetPathName(), ext, dlg.GetFileTitle() + QLatin1Char('.') + ext,
            dlg.GetFilterIndex() == kRgbdOpenType);
    });
}

void CFileFlows::OnOpenPair()
{
    AfxGuard([this] {
        CFileDialog dlg(true, PairFilter());
        dlg.SetTitle(tr("左图"));
        if (dlg.DoModal() != IDOK)
            return;
        const QString strLeft = dlg.GetPathName();
        const QString strCaption = dlg.GetFileTitle() + QLatin1Char('.') + AsciiLower(dlg.GetFileExt());
        // A dialog of its own: it starts in the left picture's folder (the last one chosen) with the
        // same file type, but with no name chosen, since the left picture is never the right one.
        CFileDialog right(true, PairFilter());
        right.SetTitle(tr("右图"));
        right.SetFilterIndex(dlg.GetFilterIndex());
        if (right.DoModal() == IDOK && m_view.SaveModified())
            OpenPairAs(strLeft, right.GetPathName(), strCaption);
        m_view.Invalidate();
    });
}

bool CFileFlows::OpenPairAs(const QString& strLeft, const QString& strRight, const QString& strCaption)
{
    m_view.FirstPicture().Cancel();
    if (m_view.FirstPicture().OpenPair(strLeft, strRight, strCaption))
        return true;
    CWarningLog log;
    {
        CWaitCursor wait;
        CDC windowDC;
        m_pair.LoadPair(strLeft, strRight, &windowDC);
    }
    if (!TakeOpenedPair(strLeft, strRight, strCaption))
        return false;
    ShowLoadWarnings(log.Warnings());
    return true;
}

bool CFileFlows::TakeOpenedPair(
    const QString& strLeft, const QString& strRight, const QString& strCaption)
{
    if (!LoadSucceeded(m_pair))
        return false;
    // The left picture stands for the pair: its name in the caption, its folder for Page Up/Down.
    m_view.m_strPath = strLeft;
    m_sourcePaths = QStringList { strLeft, strRight };
    m_strTitle = QFileInfo(strLeft).fileName();
    m_view.History().OnPictureLoaded(true);
    SetFileCaption(strCaption);
    m_view.Invalidate();
    return true;
}

void CFileFlows::OnSaveFile()
{
    if (!m_pair.m_bLoaded)
        return;
    AfxGuard([this] {
        CFileDialog dlg(false, SaveFilter());
        dlg.SetTitle(tr("保存"));
        dlg.SetPathName(SuggestedPath(m_view.m_strPath, QStringLiteral(".vzp")));
        if (dlg.DoModal() != IDOK)
            return;
        const QString strPath = CompletedPath(dlg, QStringLiteral("vzp"));
        if (!MayReplace(dlg, strPath, true))
            return;

        CSaveOptionsDlg options;
        if (!AskSaveOptions(m_pair, options))
            return;

        {
            CWaitCursor wait;
            CWarningLog log;
            const int nSaved
                = m_pair.SaveStereoFile(strPath, options.m_nSaveWidth, options.m_nSaveHeight, options.m_nSaveQuality);
            TellLeftOut(log);
            if (!nSaved) {
                ShowWriteErrors(m_pair);
                return;
            }
        }
        // Only a save that worked moves the view to its file. The pair keeps its edits and the history
        // its steps, so the work before the save can still be undone; the saved state is the clean one.
        // The file is now one of the pair's sources too: no export replaces it.
        m_view.m_strPath = strPath;
        if (!m_sourcePaths.contains(strPath))
            m_sourcePaths << strPath;
        m_strTitle = QFileInfo(m_view.m_strPath).fileName();
        m_view.History().Steps().SetClean();
        SetFileCaption(m_view.m_strPath);
        emit m_view.statusText(
            CMyVizpairView::MessagePane, tr("已保存 %1").arg(QFileInfo(m_view.m_strPath).fileName()));
        m_view.Invalidate();
    });
}

void CFileFlows::OnExportFile()
{
    if (!m_pair.m_bLoaded)
        return;
    AfxGuard([this] {
        const std::vector<StereoExport::Format>& formats = StereoExport::Formats();
        CFileDialog dlg(false, ExportFilter());
        dlg.SetTitle(tr("导出"));
        dlg.SetFilterIndex(SavedExportIndex());
        const StereoExport::Format& last = formats.at(size_t(dlg.GetFilterIndex()));
        QString strSuggested
            = SuggestedPath(m_view.m_strPath, QStringLiteral(".%1").arg(QLatin1String(last.extension)));
        // Never an original itself (a side-by-side JPEG exported side by side): a name beside it.
        for (const QString& strSource : m_sourcePaths)
            if (!strSuggested.isEmpty() && IsSameFile(strSuggested, strSource))
                strSuggested = SuggestedPath(m_view.m_strPath,
                    QStringLiteral("-%1.%2").arg(QLatin1String(last.name), QLatin1String(last.extension)));
        dlg.SetPathName(strSuggested);
        // Whether the name may be replaced at all is known only below.
        dlg.SetOverwritePrompt(false);
        if (dlg.DoModal() != IDOK)
            return;
        const StereoExport::Format& shown
            = formats.at(size_t(qBound(0, dlg.GetFilterIndex(), int(formats.size()) - 1)));
        // A typed extension that names a format chooses it, so that photo.jpg is a JPEG whatever type
        // the dialog showed; a name without one (or with one that names nothing) takes the type shown
        // and its extension.
        // A VR180 photo's two-part extension ends as a JPEG's does.
        const StereoExport::Format* pNamed
            = dlg.GetPathName().endsWith(QLatin1String(".vr.jpg"), Qt::CaseInsensitive)
            ? StereoExport::Find(QStringLiteral("vr180"))
            : FormatOfExtension(AsciiLower(dlg.GetFileExt()), shown);
        const StereoExport::Format& format = pNamed ? *pNamed : shown;
        const QString strPath = pNamed
            ? dlg.GetPathName()
            : QStringLiteral("%1.%2").arg(dlg.GetPathName(), QLatin1String(format.extension));
        // What the file is written as, decided once: the format and the encoding the name asks for.
        const StereoExport::Output output = StereoExport::OutputFor(strPath, format);
        // An export is a copy in another form: it never takes the place of an original.
        for (const QString& strSource : m_sourcePaths) {
            if (IsSameFile(strPath, strSource)) {
                AfxMessageBox(tr("%1 是当前立体图的原始文件，导出不能覆盖它。请换一个文件名。")
                                  .arg(QFileInfo(strPath).fileName()),
                    MB_OK | MB_ICONEXCLAMATION);
                return;
            }
        }
        if (!MayReplace(dlg, strPath, false))
            return;
        CSaveOptionsDlg options;
        if (!AskSaveOptions(m_pair, options))
            return;

        // Export is not Save: the pair, its path, its history and the caption stay as they are.
        CWaitCursor wait;
        CWarningLog log;
        const FileResult written = StereoExport::Write(
            m_pair, strPath, output, options.m_nSaveWidth, options.m_nSaveHeight, options.m_nSaveQuality);
        TellLeftOut(log);
        if (written.Ok()) {
            QSettings().setValue(kExportFormatKey, QLatin1String(format.name));
            emit m_view.statusText(
                CMyVizpairView::MessagePane, tr("已导出 %1").arg(QFileInfo(strPath).fileName()));
            return;
        }
        // A path that cannot take the file is told as every file error is; that writer's other
        // failures in its own words.
        if (written.FileCause() != CFileException::none)
            AfxReportFileException(written.AsFileException());
        else if (format.kind == StereoExport::Format::StereoFile)
            ShowWriteErrors(m_pair);
        else
            AfxMessageBox(tr("无法导出 %1。").arg(QFileInfo(strPath).fileName()), MB_OK | MB_ICONEXCLAMATION);
    });
}

bool CFileFlows::OpenAs(
    const QString& strPath, const QString& strLowerExt, const QString& strCaption, bool bRgbd)
{
    m_view.FirstPicture().Cancel();
    // A right eye drawn from a depth takes the budget set now.
    DepthMap::SetBudgetPermille(CViewDepth::SavedDepthBudget());
    m_bOpenedAsRgbd = bRgbd;
    m_strOpenedExt = strLowerExt;
    m_strOpenedCaption = strCaption;
    if (!bRgbd && m_view.FirstPicture().Open(strPath, strLowerExt, strCaption))
        return true;
    CWarningLog log;
    LoadByExtension(m_pair, strPath, strLowerExt, bRgbd);
    if (!TakeOpenedFile(strPath, strCaption))
        return false;
    ShowLoadWarnings(log.Warnings());
    return true;
}

void CFileFlows::ForgetFile()
{
    m_view.m_strPath.clear();
    m_sourcePaths.clear();
    m_strTitle.clear();
}

void CFileFlows::ShowLoadWarnings(const std::vector<CWarningLog::Warning>& warnings)
{
    QStringList texts;
    for (const CWarningLog::Warning& warning : warnings) {
        if (warning.kind == CWarningLog::Kind::MissingRows)
            texts << tr("图片已损坏：缺少 %1 行。").arg(warning.nCount);
        else
            std::fprintf(stderr, "vizpair: warning: %s\n", CWarningLog::Text(warning).toLocal8Bit().constData());
    }
    if (texts.isEmpty() && !m_bLoadWarningShown)
        return;
    m_bLoadWarningShown = !texts.isEmpty();
    emit m_view.statusText(CMyVizpairView::MessagePane, texts.join(QLatin1Char(' ')));
}

bool CFileFlows::TakeOpenedFile(const QString& strPath, const QString& strCaption)
{
    if (!LoadSucceeded(m_pair))
        return false;
    m_view.m_strPath = strPath;
    m_sourcePaths = QStringList { strPath };
    m_strTitle = QFileInfo(strPath).fileName();
    m_view.History().OnPictureLoaded(true);
    TakeRecordedOffset(strPath);
    SetFileCaption(strCaption);
    m_view.Invalidate();
    return true;
}

void CFileFlows::TakeRecordedOffset(const QString& strPath)
{
    const StereoInterchange::Reader reader = StereoInterchange::ReaderFor(strPath);
    if (!m_pair.m_bLoaded
        || (reader != StereoInterchange::Reader::Mpo && reader != StereoInterchange::Reader::Heif))
        return;
    const std::optional<int> offset
        = RecordedOffset(m_pair.m_metadataLeft, m_pair.m_metadataRight, m_pair.m_nWidth);
    if (!offset)
        return;
    // The pair's own loads have set it already, the first picture's way not: the step starts from
    // the eyes unshifted either way.
    StereoPairEdits opened = m_pair.Edits();
    opened.m_nShiftX = *offset;
    StereoPairEdits unshifted = opened;
    unshifted.m_nShiftX = 0;
    m_pair.SetEdits(unshifted);
    m_view.History().PushEdit(std::make_unique<EditsCommand>(m_pair, opened));
    m_view.History().Steps().SetClean();
    m_view.Depth().DepthMayHaveChanged();
}

bool CFileFlows::ReopenDrawnFromDepth()
{
    if (!m_pair.m_bLoaded || m_sourcePaths.size() != 1 || m_sourcePaths[0] != m_view.m_strPath)
        return false;
    const StereoInterchange::Reader reader = m_bOpenedAsRgbd
        ? StereoInterchange::Reader::Rgbd
        : StereoInterchange::ReaderFor(m_view.m_strPath, m_strOpenedExt);
    bool bFromDepth
        = reader == StereoInterchange::Reader::Rgbd || reader == StereoInterchange::Reader::DepthPhoto;
    if (reader == StereoInterchange::Reader::Heif) {
        // A one-picture HEIF with a depth image; a damaged one would not have opened.
        QFile file(m_view.m_strPath);
        if (file.open(QIODevice::ReadOnly)) {
            const ResultOf<QImage> depth = SpatialHeic::ReadDepth(file.readAll(), qint64(1) << 30);
            bFromDepth = !depth || !depth->isNull();
        } else {
            bFromDepth = false;
        }
    }
    if (!bFromDepth || !m_view.SaveModified())
        return false;
    const QString strPath = m_view.m_strPath, strExt = m_strOpenedExt, strCaption = m_strOpenedCaption;
    bool bDone = false;
    AfxGuard([&] { bDone = OpenAs(strPath, strExt, strCaption, m_bOpenedAsRgbd); });
    return bDone;
}

bool CFileFlows::OpenFile(const QString& strPathName)
{
    bool bDone = false;
    AfxGuard([&] { bDone = OpenAs(strPathName, PathExt(strPathName), PathCaption(strPathName)); });
    return bDone;
}

bool CFileFlows::OpenPairFiles(const QStringList& paths)
{
    bool bDone = false;
    AfxGuard([&] { bDone = OpenPairAs(paths[0], paths[1], PathCaption(paths[0])); });
    return bDone;
}

void CFileFlows::OnDropFiles(const QStringList& paths)
{
    if (paths.size() != 1 || paths.constFirst().isEmpty() || !m_view.SaveModified())
        return;
    m_view.OpenFile(paths.constFirst());
}

void CFileFlows::OpenCommandLine()
{
    const QStringList arguments = CommandLineArguments();
    const QString strPath = CommandLinePath();
    if (strPath.isEmpty())
        return;
    // The window first, so that a message about the file stands over it and a long load shows its
    // wait cursor in it.
    if (QWidget* pWindow = m_view.window(); pWindow && !pWindow->isVisible())
        pWindow->show();
    // A folder is shown as a desk of its pairs, which the frame keeps.
    if (arguments.size() == 1 && QFileInfo(strPath).isDir()) {
        emit m_view.folderGiven(strPath);
        return;
    }
    // A left and a right picture: one entry of the recent-file list, which opens them as a pair.
    if (arguments.size() == 2) {
        if (m_view.OpenFiles(arguments))
            if (CWinApp* pApp = AfxGetApp())
                pApp->AddToRecentFileList(arguments);
        return;
    }
    // A name that cannot be opened is reported and the window stays, empty.
    if (!m_view.OpenFile(strPath))
        return;
    if (CWinApp* pApp = AfxGetApp())
        pApp->AddToRecentFileList(strPath);
}
