#pragma once

#include "view/BatchRunner.h"
#include "view/DeskItem.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;

// 批量处理: the items written into one folder with the converter's options (align, match colours,
// the automatic floating window, the format, the size and the quality), in the background, with a
// progress bar and 取消, each item's outcome and a summary at the end. What it writes is what
// vizpair-cli -d writes with the same options. The choices are remembered for the next batch.
class CBatchDialog : public QDialog {
    Q_OBJECT
public:
    explicit CBatchDialog(const QList<DeskItem>& items, QWidget* pParent = nullptr);

    // The options the controls give, as the converter takes them (-d the folder chosen).
    CliOptions Options() const;
    CBatchRunner& Runner() { return m_runner; }

    void Start();
    void Cancel();

protected:
    void reject() override;

private:
    void OnItemDone(int nIndex, int nOutcome, const QString& strName, const QString& strReason);
    void OnFinished(int nWritten, int nFailed, int nNotStarted, bool bCancelled);
    void ChooseFolder();
    void ShowRunning(bool bRunning);
    void LoadSettings();
    void SaveSettings() const;

    QList<DeskItem> m_items;
    CBatchRunner m_runner;
    int m_nDone = 0;

    QCheckBox* m_pAlign = nullptr;
    QCheckBox* m_pMatchColour = nullptr;
    QCheckBox* m_pFloatWindow = nullptr;
    QComboBox* m_pFormat = nullptr;
    QLineEdit* m_pFolder = nullptr;
    QPushButton* m_pBrowse = nullptr;
    QSpinBox* m_pWidth = nullptr;
    QSpinBox* m_pHeight = nullptr;
    QSpinBox* m_pQuality = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QListWidget* m_pOutcomes = nullptr;
    QLabel* m_pSummary = nullptr;
    QPushButton* m_pStart = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pClose = nullptr;
};
