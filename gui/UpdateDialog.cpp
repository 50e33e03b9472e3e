/*
 * Shows the progress of an engine update relay that runs on a worker thread. The constructor
 * builds the controls and registers a message callback. The first show schedules Run, which starts
 * the worker calling Update or Install and then posts done() back to the window's thread. Engine
 * reports arrive on the relay's threads and are applied to the controls through RunOnThreadOf; the
 * answer to the final question goes back to the relay. Cancelling only asks the relay to stop, and
 * the destructor waits for the worker before unregistering the callback.
 */
#include "UpdateDialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <cstdlib>

namespace {
// Milliseconds given to each event-processing pass while the destructor waits for the worker to
// finish.
constexpr int kClosingPollMs = 10;
}  // namespace

#include "GuiThread.h"
#include "MessageBox.h"
#include "Picture.h"
#include "StringTable.h"

CUpdateDialog::CUpdateDialog(eUpdateMode mode, const std::string& sArgumentText, QWidget* parent)
    : QDialog(parent), m_eUpdateMode(mode), m_strArgumentText(sArgumentText) {
    setWindowTitle(QStringLiteral("Tarnwell Update"));
    setWindowIcon(QIcon(QPixmap::fromImage(CPicture::Load(164))));
    setFixedSize(375, 88);
    m_pText = new QLabel(this);
    m_pText->setObjectName("updateText");
    m_pText->setGeometry(10, 8, 355, 30);
    m_pText->setAlignment(Qt::AlignCenter);
    m_pText->setWordWrap(true);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("updateProgress");
    m_pProgress->setGeometry(10, 42, 355, 14);
    m_pProgress->setRange(0, 100);
    m_pProgress->setTextVisible(false);
    m_pCancel = new QPushButton(CStringTable::Text(119), this);
    m_pCancel->setObjectName("updateCancel");
    m_pCancel->setGeometry(280, 62, 85, 22);
    connect(m_pCancel, &QPushButton::clicked, this, &CUpdateDialog::reject);
    // The callback stays registered for the dialog's whole life and is removed only in the
    // destructor, after the worker has been joined.
    m_pCallback = std::make_unique<Callback>(this, &CUpdateDialog::OnTarnwellMessage);
    CTarnwell::Instance().AddMsgCallback(m_pCallback.get());
}

CUpdateDialog::~CUpdateDialog() {
    // The relay may be waiting for this window's thread at this moment (a report it shows): the
    // thread keeps serving until the relay, told to stop, has ended.
    m_bClosing = true;
    // A worker exists only once Run has started it; a dialog that was never shown has nothing to
    // cancel or wait for.
    if (m_worker.joinable()) {
        m_update.CancelUpdate();
        // Events are processed here rather than calling join straight away, so a report the relay
        // is waiting to show on this thread can still finish. Otherwise join could block while the
        // relay waits on this thread.
        while (!m_bWorkerDone)
            QCoreApplication::processEvents(QEventLoop::AllEvents, kClosingPollMs);
        m_worker.join();
    }
    CTarnwell::Instance().RemoveMsgCallback(m_pCallback.get());
}

void CUpdateDialog::reject() {
    // QDialog::reject is not called, so the window stays open until the worker posts done() with
    // the result.
    m_bCancelledByUser = true;
    m_update.CancelUpdate();
    // Disabling the button stops repeated cancel requests while the relay winds down.
    m_pCancel->setEnabled(false);
}

void CUpdateDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_bStarted)
        return;
    // The flag keeps a second show from starting a second worker.
    m_bStarted = true;
    // The single-shot timer lets the window appear before the work begins.
    QTimer::singleShot(1, this, &CUpdateDialog::Run);
}

// The relay runs on a thread of its own: its download reports from yet another thread and is
// waited for, so the window's thread must stay free to show the progress and the questions.
void CUpdateDialog::Run() {
    m_worker = std::thread([this] {
        bool ok = m_eUpdateMode == ModeUpdate ? m_update.Update(m_bInstantUpdate)
                                              : m_update.Install(m_strArgumentText);
        QMetaObject::invokeMethod(
            this,
            [this, ok] {
                // A dialog already being destroyed must not be ended through done().
                if (!m_bClosing)
                    done(ok ? QDialog::Accepted : QDialog::Rejected);
            },
            Qt::QueuedConnection);
        m_bWorkerDone = true;
    });
}

// Called on the relay's threads; the window changes on its own thread.
bool CUpdateDialog::OnTarnwellMessage(eStatusMessage message,
                                      const std::vector<std::string>& parameters) {
    // Returning true without showing anything lets the relay continue after the window starts
    // closing or after a cancel.
    if (m_bClosing || CTarnwell::Instance().IsCancel())
        return true;
    auto number = [&](size_t i) {
        // A missing or non-numeric parameter counts as 0.
        return i < parameters.size() ? std::atoll(parameters[i].c_str()) : 0LL;
    };
    bool answer = true;
    RunOnThreadOf(this, [&] {
        switch (message) {
            case Download_File_Init:
                m_pText->setText(CStringTable::Text(190));
                if (parameters.size() >= 2 && number(1) != 0)
                    m_pProgress->setRange(0, static_cast<int>(number(1) / 1000));
                break;
            case Download_File_Progress:
                m_pProgress->setValue(parameters.size() >= 3 ? static_cast<int>(number(2) / 1000)
                                                             : 0);
                break;
            case Download_Finished:
                m_pProgress->setValue(m_pProgress->maximum() - 1);
                m_pProgress->setValue(m_pProgress->maximum());
                break;
            case Update_ConnectingDownloadServer:
                m_pText->setText(CStringTable::Text(186));
                break;
            case Update_DownloadFailed:
                ShowMessageBox(this, CStringTable::Text(187), QMessageBox::Warning);
                break;
            case Update_StartingExtraction:
                m_pText->setText(CStringTable::Text(188));
                break;
            case Update_ExtractionFailed:
                ShowMessageBox(this, CStringTable::Text(189), QMessageBox::Warning);
                break;
            case Update_Restarting_Tarnwell:
                m_pCancel->hide();
                m_pText->setText(CStringTable::Text(191));
                break;
            case Update_Starting_Installation:
                m_pText->setText(CStringTable::Text(193));
                break;
            case Update_Installation_Finished: {
                hide();
                QString text = CStringTable::Text(192);
                // The %s placeholder receives the first parameter, or nothing when there are no
                // parameters.
                text.replace(QStringLiteral("%s"),
                             QString::fromStdString(parameters.empty() ? "" : parameters[0]));
                // The Yes or No choice becomes the callback's result, which is returned to the
                // relay.
                answer = ShowMessageBox(this, text, QMessageBox::Question,
                                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
                break;
            }
            default:
                break;
        }
    });
    if (message == Update_Restarting_Tarnwell)
        QThread::msleep(500);
    return answer;
}
