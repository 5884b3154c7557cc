/*
 * Builds the batch form, starts a CBatchRunner with what the controls say, and turns the runner's
 * signals back into text. The constructor makes the controls, connects them and restores the saved
 * choices; Start() saves those choices, resets the rows and hands m_items with Options() to
 * m_runner. From then on the runner drives the dialog: itemDone rewrites one row and steps the
 * bar, finished writes the summary and unlocks the controls. List row i belongs to m_items[i]
 * throughout, and ShowRunning() decides which controls respond in each state.
 */
#include "view/BatchDialog.h"


#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// LoadSettings() and SaveSettings() share these keys. Renaming one drops the user's remembered
// value, and the next load falls back to the default.
const QString kAlignKey = QStringLiteral("Batch/Align");
const QString kMatchColourKey = QStringLiteral("Batch/MatchColour");
const QString kFloatWindowKey = QStringLiteral("Batch/FloatWindow");
const QString kFormatKey = QStringLiteral("Batch/Format");
const QString kFolderKey = QStringLiteral("Batch/Folder");
const QString kWidthKey = QStringLiteral("Batch/Width");
const QString kHeightKey = QStringLiteral("Batch/Height");
const QString kQualityKey = QStringLiteral("Batch/Quality");

// An item as the list names it: its file, or its left and right files.
QString itemName(const DeskItem& item)
{
    // The folders are left out: /a/left.jpg with /b/right.jpg reads "left.jpg + right.jpg".
    const QString first = QFileInfo(item.strFirst).fileName();
    // Both names go into one arg() call, which replaces in a single pass, so a file name that
    // contains "%2" is shown as it is.
    return item.strSecond.isEmpty() ? first
                                    : QStringLiteral("%1 + %2").arg(first, QFileInfo(item.strSecond).fileName());
}

} // namespace

CBatchDialog::CBatchDialog(const QList<DeskItem>& items, QWidget* pParent)
    : QDialog(pParent)
    , m_items(items)
{
    setObjectName(QStringLiteral("BatchDialog"));
    setWindowTitle(tr("批量处理"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pCount = new QLabel(tr("%n 项", nullptr, int(items.size())), this);
    pCount->setObjectName(QStringLiteral("Count"));
    pLayout->addWidget(pCount);

    auto* pForm = new QFormLayout;
    m_pAlign = new QCheckBox(tr("自动对齐"), this);
    m_pAlign->setObjectName(QStringLiteral("Align"));
    m_pMatchColour = new QCheckBox(tr("匹配颜色"), this);
    m_pMatchColour->setObjectName(QStringLiteral("MatchColour"));
    m_pFloatWindow = new QCheckBox(tr("浮动窗口（自动）"), this);
    m_pFloatWindow->setObjectName(QStringLiteral("FloatWindow"));
    pForm->addRow(m_pAlign);
    pForm->addRow(m_pMatchColour);
    pForm->addRow(m_pFloatWindow);

    m_pFormat = new QComboBox(this);
    m_pFormat->setObjectName(QStringLiteral("Format"));
    // The name is stored as the entry's data as well as its text. Options() passes that data to
    // StereoExport::Find, and the settings remember it.
    for (const StereoExport::Format& format : StereoExport::Formats())
        m_pFormat->addItem(QLatin1String(format.name), QLatin1String(format.name));
    pForm->addRow(tr("输出格式："), m_pFormat);

    auto* pFolderRow = new QHBoxLayout;
    m_pFolder = new QLineEdit(this);
    m_pFolder->setObjectName(QStringLiteral("Folder"));
    m_pBrowse = new QPushButton(tr("浏览..."), this);
    m_pBrowse->setObjectName(QStringLiteral("Browse"));
    pFolderRow->addWidget(m_pFolder, 1);
    pFolderRow->addWidget(m_pBrowse);
    pForm->addRow(tr("输出文件夹："), pFolderRow);

    auto* pSizeRow = new QHBoxLayout;
    m_pWidth = new QSpinBox(this);
    m_pWidth->setObjectName(QStringLiteral("Width"));
    m_pHeight = new QSpinBox(this);
    m_pHeight->setObjectName(QStringLiteral("Height"));
    for (QSpinBox* pSide : { m_pWidth, m_pHeight }) {
        // A spin box shows its special text at its minimum, so the range has to start at 0 for the
        // text to stand for 0.
        pSide->setRange(0, 65535);
        // 0: the size the edits leave visible.
        pSide->setSpecialValueText(tr("原始"));
    }
    pSizeRow->addWidget(m_pWidth);
    pSizeRow->addWidget(new QLabel(QStringLiteral("×"), this));
    pSizeRow->addWidget(m_pHeight);
    pSizeRow->addStretch(1);
    pForm->addRow(tr("每眼尺寸："), pSizeRow);

    m_pQuality = new QSpinBox(this);
    m_pQuality->setObjectName(QStringLiteral("Quality"));
    m_pQuality->setRange(1, 100);
    pForm->addRow(tr("质量："), m_pQuality);
    pLayout->addLayout(pForm);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("Progress"));
    // One step per item whatever its outcome: failed and unstarted items move the bar too.
    m_pProgress->setRange(0, int(items.size()));
    m_pProgress->setValue(0);
    m_pProgress->setFormat(tr("%v / %m"));
    pLayout->addWidget(m_pProgress);
    m_pOutcomes = new QListWidget(this);
    m_pOutcomes->setObjectName(QStringLiteral("Outcomes"));
    // Rows are added in the order of m_items and must stay so, because OnItemDone() uses one index
    // for both. Sorting the list would put outcomes on the wrong rows.
    for (const DeskItem& item : items)
        m_pOutcomes->addItem(itemName(item));
    pLayout->addWidget(m_pOutcomes, 1);
    m_pSummary = new QLabel(this);
    m_pSummary->setObjectName(QStringLiteral("Summary"));
    m_pSummary->setWordWrap(true);
    pLayout->addWidget(m_pSummary);

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    m_pStart = new QPushButton(tr("开始"), this);
    m_pStart->setObjectName(QStringLiteral("Start"));
    m_pStart->setDefault(true);
    m_pCancel = new QPushButton(tr("取消"), this);
    m_pCancel->setObjectName(QStringLiteral("Cancel"));
    m_pClose = new QPushButton(tr("关闭"), this);
    m_pClose->setObjectName(QStringLiteral("Close"));
    pButtons->addWidget(m_pStart);
    pButtons->addWidget(m_pCancel);
    pButtons->addWidget(m_pClose);
    pLayout->addLayout(pButtons);

    connect(m_pStart, &QPushButton::clicked, this, &CBatchDialog::Start);
    connect(m_pCancel, &QPushButton::clicked, this, &CBatchDialog::Cancel);
    connect(m_pClose, &QPushButton::clicked, this, &CBatchDialog::reject);
    connect(m_pBrowse, &QPushButton::clicked, this, &CBatchDialog::ChooseFolder);
    // The runner emits both signals on its own object's thread, which is the dialog's, so the
    // slots may touch widgets directly.
    connect(&m_runner, &CBatchRunner::itemDone, this, &CBatchDialog::OnItemDone);
    connect(&m_runner, &CBatchRunner::finished, this, &CBatchDialog::OnFinished);

    // This has to follow the filling of the format list and the setting of the ranges. With a spin
    // box's default maximum of 99, a saved width of 1920 would be cut to 99.
    LoadSettings();
    m_pStart->setEnabled(!items.isEmpty());
    ShowRunning(false);
    resize(sizeHint().expandedTo(QSize(520, 420)));
}

CliOptions CBatchDialog::Options() const
{
    CliOptions options;
    options.bAlign = m_pAlign->isChecked();
    options.bMatchColour = m_pMatchColour->isChecked();
    // A default-constructed FloatWindowOption asks for the automatic window; unchecked, the field
    // stays as CliOptions sets it up.
    if (m_pFloatWindow->isChecked())
        options.floatWindow = FloatWindowOption();
    options.pFormat = StereoExport::Find(m_pFormat->currentData().toString());
    // Trimmed just as Start() trims it for its check, then encoded to the bytes the file system
    // uses for names.
    options.directory = QFile::encodeName(m_pFolder->text().trimmed());
    // Both sides must be given. 1920 × 1080 sets the size, while 1920 × 0 leaves it unset, as 0 ×
    // 0 does.
    if (m_pWidth->value() > 0 && m_pHeight->value() > 0)
        options.size = QSize(m_pWidth->value(), m_pHeight->value());
    options.nQuality = m_pQuality->value();
    return options;
}

void CBatchDialog::Start()
{
    if (m_runner.IsRunning() || m_items.isEmpty())
        return;
    // A folder of nothing but spaces counts as empty, and neither the rows nor the settings are
    // touched.
    if (m_pFolder->text().trimmed().isEmpty()) {
        m_pSummary->setText(tr("请选择输出文件夹。"));
        return;
    }
    // Saved before the runner is asked, so the choices are kept even when the start is refused.
    SaveSettings();
    // A second batch in the same dialog would otherwise begin with the outcomes of the first still
    // in its rows.
    for (int i = 0; i < m_pOutcomes->count(); ++i)
        m_pOutcomes->item(i)->setText(itemName(m_items[i]));
    m_nDone = 0;
    m_pProgress->setValue(0);
    m_pSummary->setText(tr("正在处理..."));
    const CliStatus started = m_runner.Start(m_items, Options());
    if (!started.Ok()) {
        m_pSummary->setText(started.Reason());
        return;
    }
    // Outcomes reach this thread as queued calls, so even a batch that ends at once cannot run
    // OnFinished() before this line and then be locked again by it. A refused start returns
    // earlier and leaves the controls usable.
    ShowRunning(true);
}

void CBatchDialog::Cancel()
{
    // Without a running batch there will be no finished signal, and "正在取消..." would stay in place
    // of the last summary.
    if (!m_runner.IsRunning())
        return;
    m_runner.Cancel();
    // This only asks the runner to stop. Jobs in progress still report, and OnFinished() replaces
    // the text once they have.
    m_pCancel->setEnabled(false);
    m_pSummary->setText(tr("正在取消..."));
}

// QDialog sends Escape and the window's close button here as well, so overriding this one method
// covers them along with 关闭.
void CBatchDialog::reject()
{
    // Closing while a batch runs cancels it first; the dialog closes once nothing is written any more.
    if (m_runner.IsRunning()) {
        Cancel();
        // The request to close is not kept: OnFinished() leaves the dialog open, and closing it
        // takes another request after the batch has ended.
        return;
    }
    QDialog::reject();
}

void CBatchDialog::OnItemDone(int nIndex, int nOutcome, const QString& strName, const QString& strReason)
{
    // Items can finish out of order, so the bar counts arrivals rather than using nIndex. If the
    // third of three items ends first, the bar shows 1 / 3 and the third row changes.
    m_pProgress->setValue(++m_nDone);
    // item() gives null for an index outside the list, which also guards the m_items lookup below,
    // as both have the same length.
    QListWidgetItem* pItem = m_pOutcomes->item(nIndex);
    if (!pItem)
        return;
    const QString name = itemName(m_items[nIndex]);
    switch (nOutcome) {
    case CBatchRunner::Written:
        pItem->setText(tr("%1：已写入 %2").arg(name, strName));
        break;
    case CBatchRunner::Failed:
        // strName is the file the failure concerns, which need not be the item's first file.
        pItem->setText(tr("%1：失败：%2").arg(name, QStringLiteral("%1: %2").arg(strName, strReason)));
        break;
    // NotStarted also covers a conversion that was under way and gave up because of the cancel.
    default:
        pItem->setText(tr("%1：未处理").arg(name));
        break;
    }
}

void CBatchDialog::OnFinished(int nWritten, int nFailed, int nNotStarted, bool bCancelled)
{
    ShowRunning(false);
    // A cancel that comes too late to stop anything still gives the cancelled text, for example
    // with 3 written, 0 failed and 0 not processed.
    m_pSummary->setText(bCancelled
            ? tr("已取消：%1 项已写入，%2 项失败，%3 项未处理。").arg(nWritten).arg(nFailed).arg(nNotStarted)
            : tr("完成：%1 项已写入，%2 项失败。").arg(nWritten).arg(nFailed));
}

void CBatchDialog::ChooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("输出文件夹"), m_pFolder->text());
    // The picker returns an empty string when dismissed, and the folder already entered is kept.
    if (!folder.isEmpty())
        m_pFolder->setText(folder);
}

void CBatchDialog::ShowRunning(bool bRunning)
{
    // The list's type is spelled out because the pointers are of different widget classes, from
    // which no common type would be deduced.
    for (QWidget* pControl : std::initializer_list<QWidget*> { m_pAlign, m_pMatchColour, m_pFloatWindow, m_pFormat,
             m_pFolder, m_pBrowse, m_pWidth, m_pHeight, m_pQuality, m_pStart, m_pClose })
        pControl->setEnabled(!bRunning);
    // The loop above enables the start button with the rest, so it is set again here to stay off
    // when there are no items.
    m_pStart->setEnabled(!bRunning && !m_items.isEmpty());
    m_pCancel->setEnabled(bRunning);
}

void CBatchDialog::LoadSettings()
{
    QSettings settings;
    m_pAlign->setChecked(settings.value(kAlignKey, true).toBool());
    m_pMatchColour->setChecked(settings.value(kMatchColourKey, false).toBool());
    m_pFloatWindow->setChecked(settings.value(kFloatWindowKey, false).toBool());
    // findData() gives -1 for a name the list does not hold; the first entry is chosen then.
    const int nFormat = m_pFormat->findData(settings.value(kFormatKey, QStringLiteral("sbs")).toString());
    m_pFormat->setCurrentIndex(std::max(nFormat, 0));
    m_pFolder->setText(settings.value(kFolderKey).toString());
    m_pWidth->setValue(settings.value(kWidthKey, 0).toInt());
    m_pHeight->setValue(settings.value(kHeightKey, 0).toInt());
    m_pQuality->setValue(settings.value(kQualityKey, 95).toInt());
}

void CBatchDialog::SaveSettings() const
{
    QSettings settings;
    settings.setValue(kAlignKey, m_pAlign->isChecked());
    settings.setValue(kMatchColourKey, m_pMatchColour->isChecked());
    settings.setValue(kFloatWindowKey, m_pFloatWindow->isChecked());
    // The name is saved rather than the row, so a change in the order of the formats does not
    // change the user's choice.
    settings.setValue(kFormatKey, m_pFormat->currentData().toString());
    settings.setValue(kFolderKey, m_pFolder->text().trimmed());
    settings.setValue(kWidthKey, m_pWidth->value());
    settings.setValue(kHeightKey, m_pHeight->value());
    settings.setValue(kQualityKey, m_pQuality->value());
}
