#pragma once
// The progress window of the package download: file count, the current file's and the overall
// progress, time left and transfer rate; Cancel stops the download.
#include <QtWidgets/QDialog>
#include <memory>
#include <string>
#include <vector>

#include "public/Tarnwell.h"

class CElidedLabel;
class QLabel;
class QProgressBar;
class QPushButton;

class CHttpDownloadDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHttpDownloadDlg(QWidget* parent = nullptr);
    ~CHttpDownloadDlg() override;
    // The download messages (on the download thread).
    bool OnTarnwellMessage(eStatusMessage message, const std::vector<std::string>& parameters);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    using Callback = CTarnwell::TTarnwellMsgCallback<CHttpDownloadDlg>;
    std::unique_ptr<Callback> m_pCallback;
    int m_nDownloadCount;
    QLabel* m_pFileText;
    CElidedLabel* m_pFileName;
    QProgressBar* m_pFileProgress;
    QLabel* m_pOverallText;
    QProgressBar* m_pOverallProgress;
    QLabel* m_pTimeLeft;
    QLabel* m_pRate;
    QPushButton* m_pCancel;
    bool m_bStarted = false;
};
