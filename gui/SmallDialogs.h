#pragma once
// The small questions of the window: the update-search schedule, the reboot, the proposal to
// install the product, the terms of use, and the About box.
#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The automatic update search: on or off, weekly or monthly; OK writes the scheduled task.
class CScheduleDlg : public QDialog {
    Q_OBJECT
public:
    explicit CScheduleDlg(QWidget* parent = nullptr);
    void accept() override;

private:
    void OnSelectionChanged();
    QComboBox* m_pEnabled;
    QComboBox* m_pInterval;
    QLabel* m_pIntervalText;
};

// The restart question after an installation; OK is "Reboot".
class CRebootDialog : public QDialog {
    Q_OBJECT
public:
    CRebootDialog(bool bRemainingPackages, QWidget* parent = nullptr);
};

// The offer to install the product on this machine; OK is "Yes".
class CProposeInstalledDlg : public QDialog {
    Q_OBJECT
public:
    CProposeInstalledDlg(bool bDownloadNeeded, QWidget* parent = nullptr);
    bool m_bDontAskAgain = false;
    // However the dialog ends (a button, Escape, the title bar), the box counts.
    void done(int result) override;

private:
    QCheckBox* m_pDontAsk;
};

// The terms of use (and the consent to data processing when the service wants it); OK is
// usable only when everything needed is ticked.
class CLicenceDialog : public QDialog {
    Q_OBJECT
public:
    CLicenceDialog(bool bDataConsentNeeded, QWidget* parent = nullptr);
    // The terms text of a language (empty when there is none).
    static QString TermsText(int languageId);

private:
    void UpdateOk();
    bool m_bDataConsentNeeded;
    QCheckBox* m_pTerms;
    QCheckBox* m_pData;
    QPushButton* m_pOk;
};

// Name and version of the program.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
