#pragma once
// The main window: the identified machine, the status box, the scan on a worker thread and,
// after a scan, the tree of packages that can be installed.
#include <QtWidgets/QDialog>
#include <QtWidgets/QTreeWidget>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "public/Tarnwell.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class CAnchors;
class CElidedLabel;
class CHyperLink;
class CPicture;

// The package tree: check boxes that change only through the window's selection rules.
class CPackageTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CPackageTree(QWidget* parent) : QTreeWidget(parent) {}
    // The check box of `item` (in view coordinates).
    QRect CheckBoxRect(QTreeWidgetItem* item);
    // The package a package item carries (roots and categories carry none).
    static CPackageEx* PackageOf(const QTreeWidgetItem* item);
    static void SetPackage(QTreeWidgetItem* item, CPackageEx* package);

signals:
    // A click on an item's check box, or the space key on the selected item.
    void toggleRequested(QTreeWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class CTarnwellGUIDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTarnwellGUIDlg(QWidget* parent = nullptr);
    ~CTarnwellGUIDlg() override;

    bool m_bOpenSettings = false;
    bool m_bStartScanWeb = false;

    // Appends a line (or, with `bNewLine` false, a word) to the status box; from any thread.
    void AppendStatusText(const QString& text, bool bNewLine);
    // A click on "Scan system": the scan on a worker thread.
    void StartScanThread();
    // A click on "Install Selected": the install run on a worker thread.
    void StartInstallThread();
    // The end of the session: refused while packages are being installed (false), else the
    // running work is cancelled and the window closes.
    bool OnQueryEndSession();
    void OnEndSession(bool bEnding);
    // A request to end the session (the system's termination signal here).
    void OnSessionEndRequest();
    bool IsRebootPostponed() const { return m_bRebootPostponed; }
    bool IsBusy() const { return m_bBusy; }
    // The engine's status messages (on the thread that caused them).
    bool OnTarnwellMessage(eStatusMessage message, const std::vector<std::string>& parameters);

    // Package tree (selection rules and info panel).
    void PopulateTree();
    // The rules of a click on the check box of `item`; true when its box may flip.
    bool ToggleItemCheck(QTreeWidgetItem* item);
    int CountCheckedItems(bool bChecking) const;
    // The character-set check of the first tree: 3 (warning due) when more than three in ten
    // driver categories show "???", else 1.
    static int QuestionMarkState(int questionMarks, int categories);
    // Package details of the selected item.
    void ShowPackageInfo(QTreeWidgetItem* item);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    using Callback = CTarnwell::TTarnwellMsgCallback<CTarnwellGUIDlg>;

    void CreateControls();
    void OnInitDialog();
    void OnStartupTimer();
    // Runs `work` on the worker thread; the window closes afterwards when a cancel asked so.
    void StartWorker(void (CTarnwellGUIDlg::*work)());
    void ScanSystemThread();
    bool ScanSystem(bool bIgnoreCancel);
    eResult InitializeInternetMode();
    bool CheckCancelled(int nMode);
    void DisableGUI();
    void EnableGUI(bool bStart);
    void ShowScanIncomplete();
    // The white panel instead of the tree: a picture and a text (from `nTextTop` pixels down
    // the panel when not negative, else where the designed layout puts it).
    void ShowPanel(int nPicture, int nTextTop, const QString& text);
    void ShowLastScanDate();
    void OnBnClickedCheckInternet();
    void InstallThread();
    void AddSelectedHotfixPackagesToInstall();
    void AddSelectedDriverPackagesToInstall();
    void AddSelectedApplicationPackagesToInstall();
    enum eDownload { DownloadNothing, DownloadDone, DownloadCancelled };
    eDownload StartDownload();
    // The install run's progress: one step per package, and what became of each.
    void BeginInstallProgress(int packages);
    void InstallStepDone(bool bInstalled, const QString& name);
    void ReportInstallSummary();
    void ProposeInstalledVersion();
    void OpenScheduleDialog();
    void OnBnClickedCancel();
    // Stops the running work at its next check; the window closes afterwards when asked.
    void CancelAction(bool bQuitAfterCancel);
    void OnLogoDoubleClicked();
    void InitialiseImageList();
    void ResetInfoPanel();
    void SetCheckedBranch(QTreeWidgetItem* item, bool checked);
    bool IsBranchChecked(QTreeWidgetItem* root) const;
    void ToggleAndFlip(QTreeWidgetItem* item);
    // Runs `work` on the window's thread and waits for it (a worker's way to the controls).
    void OnGuiThread(const std::function<void()>& work);
    std::string SupportAddress() const;

    CTarnwell& m_engine;
    std::unique_ptr<Callback> m_pCallback;
    CHyperLink* m_pHyperLink = nullptr;
    std::unique_ptr<CAnchors> m_pAnchors;
    QRect m_infoTextGeometry;
    QMessageBox* m_pQuitQuestion = nullptr;  // open while the quit question waits

    // Controls, named after their roles.
    QLabel* m_pSystemName;
    QLabel* m_pSupportLink;
    QLabel* m_pSystemIcon;
    CPicture* m_pLogo;
    CPackageTree* m_pTree;
    QWidget* m_pWelcomeFrame;
    CPicture* m_pWelcomePicture;
    QLabel* m_pInfoText;
    QGroupBox* m_pInfoGroup;
    CElidedLabel* m_pInfoVersion;
    CElidedLabel* m_pInfoManufacturer;
    CElidedLabel* m_pInfoDate;
    CElidedLabel* m_pInfoFile;
    CElidedLabel* m_pInfoId;
    CElidedLabel* m_pInfoDeviceId;
    QCheckBox* m_pInternetCheck;
    QLabel* m_pLastScan;
    QPushButton* m_pScanButton;
    QPushButton* m_pSettingsButton;
    QPushButton* m_pInstallButton;
    QPushButton* m_pCancelButton;
    QLabel* m_pBusyLabel;
    QProgressBar* m_pProgress;
    QPlainTextEdit* m_pStatusBox;
    QTimer* m_pProgressTimer;

    // The four roots (null when not created) and the driver categories of the current tree.
    QTreeWidgetItem* m_hHotfixRoot = nullptr;
    QTreeWidgetItem* m_hDriversRoot = nullptr;
    QTreeWidgetItem* m_hSoftwareRoot = nullptr;
    QTreeWidgetItem* m_hBiosRoot = nullptr;
    struct Category {
        QTreeWidgetItem* item;
        std::string className;
        QIcon image;
    };
    std::vector<Category> m_categories;
    QIcon m_hotfixImage, m_softwareImage, m_biosImage, m_driversImage, m_otherDevicesImage;

    std::thread m_worker;
    std::atomic<bool> m_bBusy{false};
    std::atomic<bool> m_bWaitCursor{false};
    std::atomic<bool> m_bQuitAfterCancel{false};
    bool m_bClassicProgress = false;
    std::atomic<bool> m_bCatalogDownloaded{false};
    bool m_bInternetCatalogLoaded = false;
    bool m_bSystemKnownLocally = false;
    std::atomic<bool> m_bRebootPostponed{false};
    bool m_bSessionEnding = false;
    bool m_bShowMarketingName = false;
    int m_nQuestionMarkState = 0;
    bool m_bWelcomePicture = true;
    bool m_bTreeRebuilding = false;
    bool m_bStarted = false;
    std::string m_sSerialNumber;
    // Counted from the engine's messages on the worker; shown on the window's thread.
    int m_nInstallSteps = 1;
    std::atomic<int> m_nInstallStep{0};
    std::atomic<int> m_nInstalled{0};
    QStringList m_failedPackages;
    QString m_sInstalling;
    QString m_sInstallLine;

public:
    // For tests: the question-mark state (0 not checked, 1 fine, 3 warning due, 7 shown).
    int QuestionMarkState() const { return m_nQuestionMarkState; }
    bool IsInternetCatalogLoaded() const { return m_bInternetCatalogLoaded; }
};
