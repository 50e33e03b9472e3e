/*
 * Builds the download progress window and keeps it in step with the engine's status messages. The
 * constructor lays out the labels, two busy-style bars and Cancel. The first show registers a
 * callback and starts the download, the destructor removes that callback, and Cancel asks the
 * engine to stop before the dialog closes. OnTarnwellMessage runs on the download thread, turns
 * its string parameters into numbers there, and queues each widget change onto the window's
 * thread; the finish message accepts the dialog.
 */
#include "DownloadDialog.h"

#include <QtCore/QMetaObject>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <cstdlib>

#include "DialogUnits.h"
#include "ElidedLabel.h"
#include "StringTable.h"

CHttpDownloadDlg::CHttpDownloadDlg(QWidget* parent)
    : QDialog(parent), m_nDownloadCount(CTarnwell::Instance().GetDownloadPackageCount()) {
    setWindowTitle(QStringLiteral("Tarnwell Download"));
    // 264 by 110 dialog units gives a fixed 396 by 178 pixels, since 110*13/8 rounds down.
    setFixedSize(Dlu(0, 0, 264, 110).size());
    auto label = [this](const char* name, QRect geometry) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setGeometry(geometry);
        return l;
    };
    auto bar = [this](const char* name, QRect geometry) {
        auto* b = new QProgressBar(this);
        b->setObjectName(name);
        b->setGeometry(geometry);
        b->setTextVisible(false);
        // A range of 0 to 0 shows a busy animation until a size message sets a real range.
        b->setRange(0, 0);
        return b;
    };
    // Each value on a line of its own: rates and times grow long in some languages.
    m_pFileText = label("fileText", Dlu(7, 7, 250, 9));
    m_pFileName = new CElidedLabel(this);
    m_pFileName->setObjectName("fileName");
    m_pFileName->setGeometry(Dlu(7, 17, 250, 9));
    m_pFileProgress = bar("fileProgress", Dlu(7, 28, 250, 9));
    m_pOverallText = label("overallText", Dlu(7, 41, 250, 9));
    m_pOverallProgress = bar("overallProgress", Dlu(7, 51, 250, 9));
    m_pTimeLeft = label("timeLeft", Dlu(7, 64, 250, 9));
    m_pRate = label("rate", Dlu(7, 74, 250, 9));
    m_pCancel = new QPushButton(this);
    m_pCancel->setObjectName("downloadCancel");
    m_pCancel->setGeometry(Dlu(107, 89, 50, 14));
    connect(m_pCancel, &QPushButton::clicked, this, &CHttpDownloadDlg::reject);
}

CHttpDownloadDlg::~CHttpDownloadDlg() {
    if (m_pCallback)
        CTarnwell::Instance().RemoveMsgCallback(m_pCallback.get());
}

void CHttpDownloadDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show starts the download, so showing the window again neither registers the
    // callback twice nor restarts it.
    if (m_bStarted)
        return;
    m_bStarted = true;
    m_pCancel->setText(CStringTable::Text(119));
    m_pCallback = std::make_unique<Callback>(this, &CHttpDownloadDlg::OnTarnwellMessage);
    CTarnwell::Instance().AddMsgCallback(m_pCallback.get());
    CTarnwell::Instance().StartDownload(false);
}

void CHttpDownloadDlg::reject() {
    m_pCancel->setEnabled(false);
    // QDialog::reject then ends exec with Rejected, which StartDownload in the main window reads
    // as a cancelled download.
    CTarnwell::Instance().CancelDownload();
    QDialog::reject();
}

bool CHttpDownloadDlg::OnTarnwellMessage(eStatusMessage message,
                                         const std::vector<std::string>& parameters) {
    auto number = [&](size_t i) {
        // A missing parameter reads as 0, as does text that atof cannot parse.
        return i < parameters.size() ? std::atof(parameters[i].c_str()) : 0.0;
    };
    // The download thread only hands the values over; the window changes on its own thread.
    auto later = [this](std::function<void()> work) {
        // The lambdas capture copies, because parameters does not outlive this call.
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };
    const int count = m_nDownloadCount;
    switch (message) {
        case Download_Init:
            later([this, count] {
                m_pOverallText->setText(CStringTable::Text(144));
                m_pFileText->setText(CStringTable::Format(163, 1, count));
                m_pRate->setText(CStringTable::Format(164, 0.0));
                m_pTimeLeft->setText(CStringTable::Format(165, 0, 0, 0));
            });
            break;
        case Download_Init_Size: {
            // Divided by 1000 so the value fits an int range: 2500000 gives 0..2500; progress
            // values are scaled the same way.
            const int total = static_cast<int>(number(0) / 1000);
            later([this, total] { m_pOverallProgress->setRange(0, total); });
            break;
        }
        case Download_File_Init: {
            const bool both = parameters.size() >= 2;
            const int index = both ? static_cast<int>(number(0)) : 0;
            const int size = both ? static_cast<int>(number(1) / 1000) : 0;
            const QString name =
                QString::fromStdString(parameters.size() >= 3 ? parameters[2] : std::string());
            later([this, index, size, count, name] {
                m_pFileText->setText(CStringTable::Format(163, index, count));
                m_pFileName->SetFullText(name);
                // A size of 0 keeps the bar's current range, which is busy at first.
                if (size != 0)
                    m_pFileProgress->setRange(0, size);
            });
            break;
        }
        case Download_File_Progress: {
            // With fewer than five parameters every value is 0; only the first four are read.
            const bool all = parameters.size() >= 5;
            const double rate = all ? number(0) : 0;
            const long left = all ? static_cast<long>(number(1)) : 0;
            const int file = all ? static_cast<int>(number(2) / 1000) : 0;
            const int total = all ? static_cast<int>(number(3) / 1000) : 0;
            later([=, this] {
                m_pRate->setText(CStringTable::Format(164, rate));
                // Seconds left split into hours, minutes and seconds: 3725 gives 1, 2 and 5.
                m_pTimeLeft->setText(CStringTable::Format(165, static_cast<int>(left / 3600),
                                                          static_cast<int>(left / 60 % 60),
                                                          static_cast<int>(left % 60)));
                m_pFileProgress->setValue(file);
                m_pOverallProgress->setValue(total);
            });
            break;
        }
        case Download_Finished:
            // The accept goes through a one-shot timer, so it happens in a later pass of the event
            // loop.
            later([this] { QTimer::singleShot(1, this, &QDialog::accept); });
            break;
        default:
            break;
    }
    return true;
}
