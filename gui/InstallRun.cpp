// The install run of the main window, the end of the session and the offer to install the
// product on closing.
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <set>

#include "DownloadDialog.h"
#include "MessageBox.h"
#include "RegKey.h"
#include "SmallDialogs.h"
#include "StringTable.h"
#include "TarnwellGUIDlg.h"
#include "Trace.h"
#include "UpdateDialog.h"
#include "platform/Platform.h"
#include "public/BIOSUpdate.h"
#include "public/DetectFx.h"
#include "public/FileOperation.h"
#include "public/OsDetect.h"
#include "public/Support.h"

namespace {

// A ProposeInstalled value of 0 under this key stops the offer to install the product; a missing
// value counts as 1.
constexpr const char* kProposeKey = "HKEY_CURRENT_USER\\SOFTWARE\\Veyra\\Tarnwell";

// Shown before a BIOS update when the BIOS package gives no text of its own.
const char* const kBiosWarning =
    "The system BIOS will be updated, if you press the <OK> button. Please consider these points "
    "before:\n\n1. After updating the BIOS an immediate system reboot might be necessary. Please "
    "save your documents now and close all applications.\n\n2. If your computer only gets the "
    "power from a battery, please connect the AC adapter.\n\n3. The device may look like frozen "
    "during the update. This is quite normal. Do NOT press the power button and do not reboot "
    "the system until the whole update is complete.\n\n4. In rare cases updating the system BIOS "
    "may take up to 30 minutes.\n\n";

// The checked package items among the children of `parent`.
void CollectChecked(QTreeWidgetItem* parent, std::set<CPackageEx*>* packages) {
    // A null parent yields nothing; only direct children are read, and an item with no package is
    // skipped.
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        QTreeWidgetItem* item = parent->child(i);
        if (item->checkState(0) == Qt::Checked && CPackageTree::PackageOf(item))
            packages->insert(CPackageTree::PackageOf(item));
    }
}

}  // namespace

void CTarnwellGUIDlg::StartInstallThread() {
    StartWorker(&CTarnwellGUIDlg::InstallThread);
}

void CTarnwellGUIDlg::BeginInstallProgress(int packages) {
    // At least one step, so the bar never gets the range 0..0, which would make it busy again.
    m_nInstallSteps = std::max(packages, 1);
    m_nInstallStep = m_nInstalled = 0;
    m_failedPackages.clear();
    // The timer that animates the classic bar stops before the bar gets a counted range.
    OnGuiThread([this] {
        if (m_bClassicProgress)
            m_pProgressTimer->stop();
        m_pProgress->setRange(0, m_nInstallSteps);
        m_pProgress->setValue(0);
    });
}

void CTarnwellGUIDlg::InstallStepDone(bool bInstalled, const QString& name) {
    if (bInstalled)
        ++m_nInstalled;
    else if (!m_failedPackages.contains(name))  // a package that failed early fails again later
        m_failedPackages << name;
    // Capped at m_nInstallSteps so the value never passes the bar's maximum.
    QMetaObject::invokeMethod(
        this, [this] { m_pProgress->setValue(std::min(m_nInstallStep.load(), m_nInstallSteps)); },
        Qt::QueuedConnection);
}

void CTarnwellGUIDlg::ReportInstallSummary() {
    // Text 231 takes the installed and failed counts; the %s in text 232 becomes the failed names
    // joined by commas.
    AppendStatusText(
        CStringTable::Format(231, m_nInstalled.load(), static_cast<int>(m_failedPackages.size())),
        true);
    if (!m_failedPackages.isEmpty())
        AppendStatusText(
            CStringTable::Text(232).replace(QStringLiteral("%s"), m_failedPackages.join(", ")),
            true);
    OnGuiThread([this] {
        m_pProgress->setRange(0, m_bClassicProgress ? 30000 : 0);  // busy again for the rescan
        if (m_bClassicProgress)
            m_pProgressTimer->start(100);
    });
}

void CTarnwellGUIDlg::AddSelectedHotfixPackagesToInstall() {
    std::set<CPackageEx*> packages;
    // The tree is read on the window's thread, but the packages go to the engine from the worker.
    OnGuiThread([&] { CollectChecked(m_hHotfixRoot, &packages); });
    m_engine.AddPackagesToInstall(packages, false, true);
}

void CTarnwellGUIDlg::AddSelectedDriverPackagesToInstall() {
    std::set<CPackageEx*> packages;
    // Drivers sit one level deeper: each child of the driver root is a group whose children are
    // packages.
    OnGuiThread([&] {
        for (int i = 0; m_hDriversRoot && i < m_hDriversRoot->childCount(); ++i)
            CollectChecked(m_hDriversRoot->child(i), &packages);
    });
    m_engine.AddPackagesToInstall(packages, true, true);
}

void CTarnwellGUIDlg::AddSelectedApplicationPackagesToInstall() {
    std::set<CPackageEx*> packages;
    OnGuiThread([&] { CollectChecked(m_hSoftwareRoot, &packages); });
    m_engine.AddPackagesToInstall(packages, true, true);
}

CTarnwellGUIDlg::eDownload CTarnwellGUIDlg::StartDownload() {
    TRACE_FUNCTION("CTarnwellGUIDlg::StartDownload");
    const int count = m_engine.GetDownloadPackageCount();
    if (count < 1) {
        // Everything chosen comes from a local source: there is nothing to fetch, and nothing
        // was cancelled.
        TRACE_INTERNAL(::tw::trace::kInfo, "", "GetDownloadPackageCount: %d", count);
        return DownloadNothing;
    }
    // The main window's callback is off while the download window runs and back on afterwards, so
    // only that window handles the download messages.
    m_engine.RemoveMsgCallback(m_pCallback.get());
    AppendStatusText(CStringTable::Text(171), true);
    bool downloaded = false;
    OnGuiThread([&] {
        CHttpDownloadDlg dialog(this);
        // Only Accepted counts as downloaded; closing the dialog any other way is a cancel.
        downloaded = dialog.exec() == QDialog::Accepted;
    });
    if (downloaded)
        AppendStatusText(CStringTable::Text(135), false);
    m_engine.AddMsgCallback(m_pCallback.get());
    return downloaded ? DownloadDone : DownloadCancelled;
}

void CTarnwellGUIDlg::InstallThread() {
    TRACE_FUNCTION("CTarnwellGUIDlg::InstallThread");
    bool bios = false;
    int checked = 0;
    OnGuiThread([&] {
        bios = IsBranchChecked(m_hBiosRoot);
        checked = CountCheckedItems(true);
    });
    m_engine.ResetDownloadFiles();
    m_engine.ResetInstallationFiles();
    CBIOSUpdate* biosUpdate = m_engine.GetBIOSUpdate();
    CBIOSPackage* biosPackage = biosUpdate ? biosUpdate->GetPackage() : nullptr;
    // A BIOS update needs BitLocker to be off, and then an OK to the package's warning or the
    // built-in one; either refusal ends the run with text 204.
    if (bios) {
        if (CTarnwell::IsBitLockerActive()) {
            ShowMessageBox(this, CStringTable::Text(221), QMessageBox::Warning);
            AppendStatusText(CStringTable::Text(204), true);
            TRACE_INTERNAL(::tw::trace::kInfo, "Bitlocker is active", "%s", "");
            return;
        }
        std::string before = biosPackage ? biosPackage->GetMessageBefore() : std::string();
        if (ShowMessageBox(this, QString::fromStdString(before.empty() ? kBiosWarning : before),
                           QMessageBox::Warning,
                           QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
            AppendStatusText(CStringTable::Text(204), true);
            return;
        }
    }
    if (checked == 1) {
        AppendStatusText(CStringTable::Text(160), true);
        return;
    }
    // Cancellation is checked only between steps, so a cancel takes effect at these points.
    if (CheckCancelled(1))
        return;
    if (m_engine.IsNotebook()) {
        const eACStatus condition = m_engine.CheckNotebookCondition();
        // A low or unknown battery state asks Yes or No with text 197 or 198; any other state
        // short of sufficient ends the run without a message.
        if (condition == ACStatusBatteryLow || condition == ACStatusUnknown) {
            if (ShowMessageBox(
                    this, CStringTable::Text(condition == ACStatusBatteryLow ? 197 : 198),
                    QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
                return;
        } else if (condition != ACStatusSufficient) {
            return;
        }
    }
    const bool internet = m_engine.IsInternetMode();
    if (internet) {
        bool agreed = false;
        const bool dataConsent = m_engine.IsHELog();
        OnGuiThread([&] {
            CLicenceDialog terms(dataConsent, this);
            agreed = terms.exec() == QDialog::Accepted;
        });
        if (!agreed) {
            AppendStatusText(CStringTable::Text(131), true);
            return;
        }
    }
    DisableGUI();
    if (CheckCancelled(1))
        return;
    // A checked BIOS branch installs only the BIOS package; the other selections are added only
    // without it.
    if (bios) {
        if (biosPackage)
            m_engine.AddBIOSUpdateToInstall(biosPackage);
    } else {
        AddSelectedHotfixPackagesToInstall();
        AddSelectedDriverPackagesToInstall();
        AddSelectedApplicationPackagesToInstall();
    }
    if (CheckCancelled(1))
        return;
    if (m_engine.GetInstallPackageCount() >= 1) {
        // Only internet mode downloads. A cancelled download stops the run and re-enables the
        // interface unless a quit is pending; DownloadNothing goes on like DownloadDone.
        if (internet && StartDownload() == DownloadCancelled) {
            AppendStatusText(CStringTable::Text(172), false);
            CancelAction(false);  // keeps a quit that a session end or a close asked for
            CheckCancelled(2);
            if (!m_bQuitAfterCancel)
                EnableGUI(false);
            return;
        }
        if (CheckCancelled(2))
            return;
        // A restore point is set before any package is installed; then the bar switches to counted
        // steps.
        m_engine.SetSystemRestorePoint();
        BeginInstallProgress(m_engine.GetInstallPackageCount());
        m_engine.Install();
        ReportInstallSummary();
        // A cancel stops the run after the package at hand; what that package needs (a restart)
        // is still asked for below.
        if (CheckCancelled(2)) {
            // After a cancel, the restart question is still reached only when a restart is needed
            // and no quit is pending; the rescan is skipped either way.
            if (m_bQuitAfterCancel || !m_engine.IsRebootRequired())
                return;
        } else {
            ScanSystem(true);
            EnableGUI(false);
        }
        TRACE_INTERNAL(::tw::trace::kInfo, "", "IsRebootRequired=%s, ForceReboot=%s",
                       m_engine.IsRebootRequired() ? "true" : "false",
                       m_engine.ForceReboot() ? "true" : "false");
        if (m_engine.IsRebootRequired()) {
            // A forced reboot passes 60 and the shutdown choice to InitiateReboot, cancels the
            // engine and marks the window to quit.
            if (m_engine.ForceReboot()) {
                QString text = CStringTable::Text(220);
                // Before major version 6, the double line breaks in text 220 become single ones.
                if (COsDetect::GetMajorVersion() < 6)
                    text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
                CSupport::InitiateReboot(text.toStdString(), 60,
                                         !m_engine.DoShutdownInsteadOfReboot());
                m_engine.Cancel();
                m_bQuitAfterCancel = true;
                return;
            }
            CBIOSUpdate* left = m_engine.GetBIOSUpdate();
            // The reboot dialog is told whether compatible packages remain; the BIOS update counts
            // only in internet mode.
            const bool remaining =
                !m_engine.GetCompatibleHotfixes().empty() ||
                !m_engine.GetCompatibleDriverPackagesWithoutDependencies().empty() ||
                !m_engine.GetCompatibleApplicationPackagesWithoutDependencies().empty() ||
                (internet && left && left->GetPackage());
            bool reboot = false;
            OnGuiThread([&] {
                CRebootDialog dialog(remaining, this);
                reboot = dialog.exec() == QDialog::Accepted;
            });
            if (reboot) {
                // If the reboot cannot be started, the run falls through to EnableGUI with the
                // window still open.
                if (CSupport::Reboot()) {
                    m_engine.Cancel();
                    m_bQuitAfterCancel = true;
                    return;
                }
            } else {
                // Postponing lets ProposeInstalledVersion make its offer despite the pending
                // restart.
                m_bRebootPostponed = true;
            }
        }
    }
    EnableGUI(false);
}

bool CTarnwellGUIDlg::OnQueryEndSession() {
    // The session may end at any engine status except installing.
    const bool agree = m_engine.GetTarnwellStatus() != StatusInstalling;
    TRACE_FUNCTION("CTarnwellGUIDlg::OnQueryEndSession");
    TRACE_INTERNAL(::tw::trace::kInfo, "", "%s", agree ? "true" : "false");
    return agree;
}

void CTarnwellGUIDlg::OnEndSession(bool bEnding) {
    if (!bEnding)
        return;
    m_bSessionEnding = true;  // no questions while the session ends
    // A dialog open over the window goes first, so that the window's own loop can end.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog != this && dialog->isVisible())
            dialog->reject();
    }
    if (m_bBusy)
        CancelAction(true);  // the worker closes the window when it has stopped
    else
        close();
}

void CTarnwellGUIDlg::ProposeInstalledVersion() {
    // No offer when the product is installed, when a restart is pending and was not postponed, or
    // when IsNetfx20Installed reports false.
    if (m_engine.IsInstalled() || (m_engine.IsRebootRequired() && !m_bRebootPostponed) ||
        !CDetectFx::IsNetfx20Installed())
        return;
    uint32_t propose = 1;
    {
        CCRegKey key(kProposeKey, tw::win::kKeyRead);
        // A failed read keeps the default of 1, so the offer is made until a 0 is stored.
        if (!key.QueryDWORDValue("ProposeInstalled", &propose))
            propose = 1;
    }
    if (propose == 0)
        return;
    const std::string setup = CTarnwell::GetApplicationDirectory() + "/setup.exe";
    const bool exists = CFileOperation::FileExists(setup);
    // The offer needs a local setup.exe or a downloaded catalog; with neither there is nothing to
    // install from.
    if (!m_bCatalogDownloaded && !exists)
        return;
    CProposeInstalledDlg dialog(!exists, this);
    const bool yes = dialog.exec() == QDialog::Accepted;
    // Don't-ask-again is stored whatever the answer; the value is written only if Create succeeds.
    if (dialog.m_bDontAskAgain) {
        CCRegKey key(kProposeKey,
                     tw::win::kKeyRead | tw::win::kKeyCreateSubKey | tw::win::kKeySetValue);
        if (key.Create())
            key.SetDWORDValue("ProposeInstalled", 0);
    }
    if (!yes)
        return;
    // A local setup.exe is started without waiting; otherwise the update dialog runs in update
    // mode with instant update off.
    if (exists) {
        long error = 0;
        tw::port::Platform::Get().processes().Start("\"" + setup + "\"", false, &error);
    } else {
        CUpdateDialog update(CUpdateDialog::ModeUpdate, std::string(), this);
        update.m_bInstantUpdate = false;
        update.exec();
    }
}
