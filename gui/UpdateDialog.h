#pragma once
// The progress window of a self-update (mode update) or of the product's installation from a
// downloaded copy (mode install), driving the engine's update relay.
#include <QtWidgets/QDialog>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "public/Tarnwell.h"
#include "public/Update.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CUpdateDialog : public QDialog {
    Q_OBJECT
public:
    enum eUpdateMode { ModeUpdate = 0, ModeInstall = 1 };
    CUpdateDialog(eUpdateMode mode, const std::string& sArgumentText, QWidget* parent = nullptr);
    ~CUpdateDialog() override;

    bool m_bInstantUpdate = true;
    bool OnTarnwellMessage(eStatusMessage message, const std::vector<std::string>& parameters);
    // Whether the person cancelled it (rather than the update failing).
    bool IsCancelledByUser() const { return m_bCancelledByUser; }

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the close box cancel, as the Cancel button does; the relay ends the dialog.
    void reject() override;

private:
    using Callback = CTarnwell::TTarnwellMsgCallback<CUpdateDialog>;
    void Run();

    eUpdateMode m_eUpdateMode;
    std::string m_strArgumentText;
    std::unique_ptr<Callback> m_pCallback;
    CUpdate m_update;
    std::thread m_worker;
    QLabel* m_pText;
    QProgressBar* m_pProgress;
    QPushButton* m_pCancel;
    bool m_bStarted = false;
    std::atomic<bool> m_bCancelledByUser{false};
    std::atomic<bool> m_bClosing{false};     // the window is going: no more reports shown
    std::atomic<bool> m_bWorkerDone{false};  // the relay has ended
};
