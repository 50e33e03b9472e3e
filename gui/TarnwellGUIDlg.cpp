/*
 * Implements the main window. It builds its widgets in dialog units, fills them once on first
 * show, and runs a scan or an installation on one worker std::thread at a time. The worker reaches
 * the widgets only through OnGuiThread or AppendStatusText, which queues its work when called off
 * the window's thread. The engine reports progress through the callback registered in
 * OnInitDialog, which OnTarnwellMessage handles. Cancelling sets the engine's cancel flag, and
 * m_bBusy, m_bQuitAfterCancel and m_pQuitQuestion tie a close request to the end of the worker,
 * which then closes the window or dismisses the quit question.
 */
#include "TarnwellGUIDlg.h"

#include "UpdateDialog.h"

#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <chrono>
#include <cstdio>

#include "Anchors.h"
#include "DialogUnits.h"
#include "ElidedLabel.h"
#include "GuiThread.h"
#include "HyperLink.h"
#include "MessageBox.h"
#include "Picture.h"
#include "RegKey.h"
#include "SmallDialogs.h"
#include "StringTable.h"
#include "Trace.h"
#include "public/BIOSUpdate.h"
#include "public/OsDetect.h"
#include "public/ProductKey.h"
#include "public/Support.h"
#include "public/TarnwellConfig.h"
#include "public/WMI.h"
#include "public/XmlLog.h"

namespace {

// Converts an engine or WMI string with QString::fromStdString, which reads it as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// The engine is the process-wide CTarnwell instance; the window keeps a reference and never owns
// it.
CTarnwellGUIDlg::CTarnwellGUIDlg(QWidget* parent)
    : QDialog(parent), m_engine(CTarnwell::Instance()) {
    CreateControls();
    setWindowIcon(QIcon(QPixmap::fromImage(CPicture::Load(164))));
    uint32_t value = 0;
    CCRegKey key(kProductKey, tw::win::kKeyRead);
    // The marketing name is shown only when the registry value can be read and is non-zero; a
    // missing key or value leaves it off.
    m_bShowMarketingName = key.QueryDWORDValue("Show412SystemNames", &value) && value != 0;
}

// The worker is joined first because it runs member functions on this object. The callback is then
// removed so the engine stops calling a window that is going away.
CTarnwellGUIDlg::~CTarnwellGUIDlg() {
    if (m_worker.joinable())
        m_worker.join();
    if (m_pCallback)
        m_engine.RemoveMsgCallback(m_pCallback.get());
}

// Every widget is a child of the dialog or of the welcome frame, so Qt deletes them with it.
// CAnchors records each widget's designed geometry together with its share, and resizeEvent
// applies those shares.
void CTarnwellGUIDlg::CreateControls() {
    setWindowTitle(QStringLiteral("Tarnwell"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    // The designed size is the least; the tree and the status box take what the window grows.
    const QSize designed = Dlu(0, 0, 476, 321).size();
    setMinimumSize(designed);
    m_pAnchors = std::make_unique<CAnchors>(designed);
    // Each share is four percentages handed to CAnchors. The tree's last 50 and the 50 in the
    // second place of every share below it are paired, so the rows under the tree follow half of
    // the extra height.
    const CAnchors::Share right{100, 0, 0, 0}, wider{0, 0, 100, 0}, below{0, 50, 0, 0},
        belowWider{0, 50, 100, 0}, belowRight{100, 50, 0, 0}, tree{0, 0, 100, 50},
        status{0, 50, 100, 50};

    // A label placed at a geometry already converted from dialog units by Dlu, with an object name
    // that lets it be found by name.
    auto label = [this](const char* name, QRect geometry, const QString& text = {}) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setGeometry(geometry);
        return l;
    };
    // Every button starts disabled. OnInitDialog and EnableGUI turn on only the ones the current
    // state allows.
    auto button = [this](const char* name, QRect geometry) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        b->setGeometry(geometry);
        b->setEnabled(false);
        // Enter in the tree or the status box must not start a scan behind the user's choices.
        b->setAutoDefault(false);
        return b;
    };
    m_pSystemName = label("systemName", Dlu(45, 13, 307, 16));
    m_pAnchors->Add(m_pSystemName, wider);
    m_pSupportLink = label("supportLink", Dlu(45, 31, 248, 11));
    m_pSystemIcon = label("systemIcon", Dlu(7, 12, 20, 20));
    m_pLogo = new CPicture(this);
    m_pLogo->setObjectName("logo");
    m_pLogo->setGeometry(Dlu(400, 5, 70, 35));
    m_pLogo->SetPicture(203);
    m_pAnchors->Add(m_pLogo, right);
    // A double-click on the logo opens the maker's website, built in OnLogoDoubleClicked.
    connect(m_pLogo, &CPicture::doubleClicked, this, &CTarnwellGUIDlg::OnLogoDoubleClicked);

    m_pTree = new CPackageTree(this);
    m_pTree->setObjectName("packageTree");
    m_pTree->setGeometry(Dlu(7, 45, 462, 144));
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(true);
    // The tree stays hidden while the welcome frame covers the same rectangle; ShowPanel hides it
    // again whenever the panel returns.
    m_pTree->hide();
    m_pAnchors->Add(m_pTree, tree);
    connect(m_pTree, &CPackageTree::toggleRequested, this, &CTarnwellGUIDlg::ToggleAndFlip);
    // A change of the current item, including one caused by clear(), shows that item's details in
    // the group below.
    connect(m_pTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { ShowPackageInfo(current); });

    // The white panel behind the picture and the info text is painted in paintEvent; the two
    // sit on it, placed from its corner.
    m_pWelcomeFrame = new QWidget(this);
    m_pWelcomeFrame->setObjectName("welcomeFrame");
    m_pWelcomeFrame->setGeometry(Dlu(7, 45, 462, 144));
    // Qt delivers no mouse events to the frame or its children, so a right-click on the panel
    // reaches the dialog's context menu.
    m_pWelcomeFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pAnchors->Add(m_pWelcomeFrame, tree);
    m_pWelcomePicture = new CPicture(m_pWelcomeFrame);
    m_pWelcomePicture->setObjectName("welcomePicture");
    m_pWelcomePicture->setGeometry(Dlu(16, 18, 137, 117));
    m_pWelcomePicture->SetPicture(212);
    m_pInfoText = new QLabel(m_pWelcomeFrame);
    m_pInfoText->setObjectName("infoText");
    m_pInfoText->setGeometry(Dlu(166, 46, 288, 88));
    m_pInfoText->setWordWrap(true);
    m_pInfoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Three rows of two values below the box's title, wherever the style puts it.
    m_pInfoGroup = new QGroupBox(this);
    m_pInfoGroup->setObjectName("infoGroup");
    m_pInfoGroup->setGeometry(Dlu(7, 192, 462, 46));
    m_pAnchors->Add(m_pInfoGroup, belowWider);
    // The margins come from dialog units: 8 on the left, 4 on the right, 2 at the bottom and none
    // at the top. The stretch 125:316 gives the left column about 28% of the width.
    auto* rows = new QGridLayout(m_pInfoGroup);
    rows->setContentsMargins(Dlu(8, 0, 0, 0).x(), 0, Dlu(4, 0, 0, 0).x(), Dlu(0, 2, 0, 0).y());
    rows->setVerticalSpacing(0);
    rows->setColumnStretch(0, 125);
    rows->setColumnStretch(1, 316);
    // Each value is an elided label placed in the grid at row and column; row 0 holds version and
    // manufacturer, row 1 date and file, row 2 the two ids.
    auto value = [this, rows](const char* name, int row, int column) {
        auto* l = new CElidedLabel(m_pInfoGroup);
        l->setObjectName(name);
        rows->addWidget(l, row, column);
        return l;
    };
    m_pInfoVersion = value("infoVersion", 0, 0);
    m_pInfoManufacturer = value("infoManufacturer", 0, 1);
    m_pInfoDate = value("infoDate", 1, 0);
    m_pInfoFile = value("infoFile", 1, 1);
    m_pInfoId = value("infoId", 2, 0);
    m_pInfoDeviceId = value("infoDeviceId", 2, 1);

    m_pInternetCheck = new QCheckBox(this);
    m_pInternetCheck->setObjectName("internetCheck");
    m_pInternetCheck->setGeometry(Dlu(7, 241, 213, 10));
    // Hidden until OnInitDialog finds that an internet scan is possible.
    m_pInternetCheck->hide();
    m_pAnchors->Add(m_pInternetCheck, below);
    connect(m_pInternetCheck, &QCheckBox::clicked, this,
            &CTarnwellGUIDlg::OnBnClickedCheckInternet);
    m_pLastScan = label("lastScan", Dlu(236, 242, 233, 9));
    m_pLastScan->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Shown only by ShowLastScanDate, and only for a running installed copy with a stored date.
    m_pLastScan->hide();
    m_pAnchors->Add(m_pLastScan, belowRight);

    m_pScanButton = button("scanButton", Dlu(7, 255, 95, 14));
    m_pAnchors->Add(m_pScanButton, below);
    connect(m_pScanButton, &QPushButton::clicked, this, &CTarnwellGUIDlg::StartScanThread);
    m_pSettingsButton = button("settingsButton", Dlu(224, 255, 95, 14));
    // Unlike the other buttons it is enabled from the start; OnInitDialog decides only whether it
    // is visible.
    m_pSettingsButton->setEnabled(true);
    m_pSettingsButton->hide();
    m_pInstallButton = button("installButton", Dlu(321, 255, 95, 14));
    connect(m_pInstallButton, &QPushButton::clicked, this, &CTarnwellGUIDlg::StartInstallThread);
    connect(m_pSettingsButton, &QPushButton::clicked, this, &CTarnwellGUIDlg::OpenScheduleDialog);
    m_pCancelButton = button("cancelButton", Dlu(418, 255, 51, 14));
    connect(m_pCancelButton, &QPushButton::clicked, this, &CTarnwellGUIDlg::OnBnClickedCancel);
    for (QWidget* w : {m_pSettingsButton, m_pInstallButton, m_pCancelButton})
        m_pAnchors->Add(w, belowRight);
    m_pBusyLabel = label("busyLabel", Dlu(9, 272, 246, 9));
    m_pBusyLabel->hide();
    m_pAnchors->Add(m_pBusyLabel, below);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("progress");
    m_pProgress->setGeometry(Dlu(258, 273, 211, 9));
    m_pProgress->setTextVisible(false);
    m_pProgress->hide();
    m_pAnchors->Add(m_pProgress, belowWider);
    m_pProgressTimer = new QTimer(this);
    // Used only in classic mode, on a 0 to 30000 range with a 100 ms tick from DisableGUI. Each
    // tick adds 300, so one sweep takes 100 ticks, about ten seconds. Worked through: 29700
    // becomes 30000 because it is not above 29999, and the next tick wraps to 0.
    connect(m_pProgressTimer, &QTimer::timeout, this, [this] {
        m_pProgress->setValue(m_pProgress->value() > 29999 ? 0 : m_pProgress->value() + 300);
    });
    m_pStatusBox = new QPlainTextEdit(this);
    m_pStatusBox->setObjectName("statusBox");
    m_pStatusBox->setGeometry(Dlu(9, 285, 460, 29));
    m_pStatusBox->setReadOnly(true);
    m_pAnchors->Add(m_pStatusBox, status);

    // Top to bottom, left to right, as the eye goes.
    QWidget* order[] = {m_pSupportLink,    m_pTree,          m_pInternetCheck, m_pScanButton,
                        m_pSettingsButton, m_pInstallButton, m_pCancelButton,  m_pStatusBox};
    // Chains consecutive pairs, so 8 widgets need 7 setTabOrder calls; the logo, labels and info
    // values are left out of the chain.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // A few more lines of status than the least size shows, where the screen has room.
    resize(designed.width(), designed.height() + Dlu(0, 0, 0, 48).height());
}

void CTarnwellGUIDlg::resizeEvent(QResizeEvent* event) {
    // The base class runs first, then the anchors move and resize the widgets for the new size.
    QDialog::resizeEvent(event);
    m_pAnchors->Apply(size());
}

void CTarnwellGUIDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs again after a hide and show. The flag keeps the initialisation and the
    // start-up actions to the first show.
    if (m_bStarted)
        return;
    m_bStarted = true;
    OnInitDialog();
    // The 1 ms single shot runs OnStartupTimer from the event loop after this show has been
    // handled, so a settings dialog or a scan starts over a visible window.
    QTimer::singleShot(1, this, &CTarnwellGUIDlg::OnStartupTimer);
}

// Every text is taken from the string table here rather than in the constructor; by this point
// InitInstance has chosen the language.
void CTarnwellGUIDlg::OnInitDialog() {
    TRACE_FUNCTION("CTarnwellGUIDlg::OnInitDialog");
    m_pInfoGroup->setTitle(CStringTable::Text(107));
    m_pInfoVersion->SetFullText(CStringTable::Text(125));
    m_pInfoManufacturer->SetFullText(CStringTable::Text(124));
    m_pInfoDate->SetFullText(CStringTable::Text(126));
    m_pInfoFile->SetFullText(CStringTable::Text(127));
    m_pInfoDeviceId->SetFullText({});
    m_pBusyLabel->setText(CStringTable::Text(121));
    m_pScanButton->setText(CStringTable::Text(111));
    m_pScanButton->setEnabled(false);
    m_pInstallButton->setText(CStringTable::Text(151));
    m_pInstallButton->setEnabled(false);
    m_pCancelButton->setText(CStringTable::Text(119));
    m_pCancelButton->setEnabled(false);
    m_pSettingsButton->setText(CStringTable::Text(150));

    const std::string product = CWMI::GetComputerSystemProductName();
    const std::string board = CWMI::GetBaseBoardProduct();
    // Shows the product alone when the board name is empty, otherwise "product (board)". A product
    // X with board Y gives "X (Y)".
    m_pSystemName->setText(Q(board.empty() ? product : product + " (" + board + ")"));

    // Only this version pair uses the stepped bar driven by the timer; every other system gets the
    // 0..0 range, which Qt draws as a busy indicator.
    if (COsDetect::GetMajorVersion() < 6 && COsDetect::GetMinorVersion() == 0) {
        m_bClassicProgress = true;
        m_pProgress->setRange(0, 30000);
    } else {
        m_pProgress->setRange(0, 0);  // the busy (marquee) style
    }

    m_pInternetCheck->setText(CStringTable::Text(167));
    // The callback stays registered until the destructor removes it; CleanUp runs only after it is
    // registered.
    m_pCallback = std::make_unique<Callback>(this, &CTarnwellGUIDlg::OnTarnwellMessage);
    m_engine.AddMsgCallback(m_pCallback.get());
    m_engine.CleanUp();

    QString info = CStringTable::Text(149);
    if (m_engine.IsInstalledRunning())
        info += "\n\n" + CStringTable::Text(219);
    m_pInfoText->setText(info);
    // The first geometry of the info text is kept as the base that ShowPanel restores or moves.
    m_infoTextGeometry = m_pInfoText->geometry();
    m_pSettingsButton->setVisible(m_engine.IsInstalledRunning());
    m_pInternetCheck->hide();

    // Only when both the computer system and the board are unsupported does this branch run. The
    // scan button then stays disabled from CreateControls, and the panel explains why.
    if (!CTarnwell::IsSupportedComputerSystem() && !CTarnwell::IsSupportedBaseBoard()) {
        g_log.Write(XmlLogError, "System is not supported.");
        m_pInternetCheck->setEnabled(false);
        m_pSupportLink->hide();
        AppendStatusText(CStringTable::Text(166), false);
        m_pInfoText->setText(CStringTable::Text(166));  // there is nothing to scan
    } else {
        m_sSerialNumber = CWMI::GetSerialNumber();
        TRACE_INTERNAL(::tw::trace::kInfo, "", "sSerialNumber=%s", m_sSerialNumber.c_str());
        if (!m_sSerialNumber.empty()) {
            m_pSupportLink->setText((CStringTable::Text(155) + Q(m_sSerialNumber)).trimmed());
            m_pSupportLink->show();
        } else {
            m_pSupportLink->hide();
        }
        const std::string name = m_engine.GetMarketingName();
        // Internet mode needs the engine's internet switch and a supported computer system; a
        // supported board alone is not enough.
        const bool internetPossible =
            m_engine.IsInternetEnabled() && CTarnwell::IsSupportedComputerSystem();
        // There are three outcomes. A name known locally enables the scan, and the check box shows
        // the start switch. With no local name but internet possible, the box is forced on, since
        // only the web can identify the system. With neither, the scan button stays disabled.
        if (!name.empty()) {
            if (m_bShowMarketingName) {
                m_pSystemName->setText(Q(name));
            } else {
                const std::string shown = product + " (" + board + ")";
                m_pSystemName->setText(Q(shown));
                g_log.Write(XmlLogInformation,
                            "Marketing Name = " + name +
                                " WMI:ComputerSystemProduct (WMI:BaseBoardProduct) = " + shown);
            }
            m_pScanButton->setEnabled(true);
            m_bSystemKnownLocally = true;
            if (internetPossible) {
                m_pInternetCheck->show();
                m_pInternetCheck->setChecked(m_bStartScanWeb);
            }
        } else if (internetPossible) {
            m_pScanButton->setEnabled(true);
            m_pInternetCheck->show();
            m_pInternetCheck->setChecked(true);
            if (!m_bStartScanWeb)
                AppendStatusText(CStringTable::Text(152), true);
        } else {
            AppendStatusText(CStringTable::Text(153), true);
            m_pInfoText->setText(CStringTable::Text(153));
        }

        // The link always points at SupportAddress. Without a serial number it shows the bare
        // support site, because there is no serial text to display.
        const std::string address = SupportAddress();
        if (m_sSerialNumber.empty()) {
            m_pSupportLink->setText(Q(m_engine.GetConfig()->GetSupportSiteUrl()));
            m_pSupportLink->show();
        }
        TRACE_INTERNAL(::tw::trace::kInfo, "", "sPath=%s", address.c_str());
        m_pHyperLink = CHyperLink::Attach(m_pSupportLink, address);

        if (COsDetect::IsOsMappingActive()) {
            AppendStatusText(Q("WARNING: Custom operating system mapping is active! " +
                               COsDetect::GetOSMappingActiveMessage()),
                             true);
        }
        if (internetPossible && m_engine.IsTarnwellWebServiceCustomUrl()) {
            AppendStatusText(Q("WARNING: Custom Tarnwell web service urls are set!\r\n" +
                               m_engine.GetTarnwellWebServiceUrl() + "\r\n" +
                               m_engine.GetTarnwellWebServiceSessionUrl()),
                             true);
        }
    }

    // The system name gets a fixed 20 px font whatever the window's point size.
    QFont nameFont(QStringLiteral("MS Shell Dlg"));
    nameFont.setPixelSize(20);
    m_pSystemName->setFont(nameFont);
    // The height taken one further from zero: a slightly larger copy of the window's font.
    QFont infoFont = m_pInfoText->font();
    // QFontInfo gives the resolved pixel size even when the font was set in points, where
    // QFont::pixelSize would answer -1.
    infoFont.setPixelSize(QFontInfo(infoFont).pixelSize() + 1);
    m_pInfoText->setFont(infoFont);
    m_pSystemIcon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(30, 30));
    ShowLastScanDate();
}

// The paths are appended straight to the configured site address with no separator, so that
// address must supply any trailing slash. Without a serial the result is the download page; with
// one it is the crosslink page, carrying the serial, the OS short name and the language suffix.
std::string CTarnwellGUIDlg::SupportAddress() const {
    std::string address = m_engine.GetConfig()->GetSupportSiteUrl();
    if (m_sSerialNumber.empty())
        return address + "download/index.asp?lng=" + CSupport::GetDomainSuffix();
    return address + "crosslink.asp?idnr=" + m_sSerialNumber + "&os=" + COsDetect::GetShortName() +
           "&lng=" + CSupport::GetDomainSuffix();
}

// The settings switch wins over the web-scan switch; only one start-up action runs.
void CTarnwellGUIDlg::OnStartupTimer() {
    if (m_bSessionEnding || !isVisible())
        return;  // closed before the start-up actions
    // Puts the caret after the start-up lines so that later appends begin at the end of the box.
    m_pStatusBox->moveCursor(QTextCursor::End);
    if (m_bOpenSettings) {
        OpenScheduleDialog();
    } else if (m_bStartScanWeb) {
        StartScanThread();
    }
}

// Hands work to the window's thread through RunOnThreadOf; the worker thread calls this before
// touching any widget.
void CTarnwellGUIDlg::OnGuiThread(const std::function<void()>& work) {
    RunOnThreadOf(this, work);
}

// The lambda captures the text by value, so a queued copy outlives the caller's string. A new line
// starts a new block, while an entry without one joins the last line after a space.
void CTarnwellGUIDlg::AppendStatusText(const QString& text, bool bNewLine) {
    auto append = [this, text, bNewLine] {
        QString box = m_pStatusBox->toPlainText();
        // This is the block number where the new entry starts. It is the count of newlines plus
        // one when the box is not empty, so a box "a\nb" gives 2. An entry that joins the last
        // line gets -1, which skips the scroll-back below.
        const int firstNewLine = bNewLine || box.isEmpty()
                                     ? static_cast<int>(box.count('\n')) + (box.isEmpty() ? 0 : 1)
                                     : -1;
        if (!box.isEmpty())
            box += bNewLine ? QStringLiteral("\n") : QStringLiteral(" ");
        // \r\n becomes \n so that block numbers match the newline count used above.
        box += QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_pStatusBox->setPlainText(box);
        m_pStatusBox->verticalScrollBar()->setValue(m_pStatusBox->verticalScrollBar()->maximum());
        // An entry of several lines shows from its first one ("WARNING: ..." above addresses).
        if (firstNewLine >= 0) {
            QTextCursor start(m_pStatusBox->document()->findBlockByNumber(firstNewLine));
            if (m_pStatusBox->cursorRect(start).top() < 0) {
                m_pStatusBox->setTextCursor(start);
                m_pStatusBox->ensureCursorVisible();
            }
        }
    };
    // On the window's thread the text is added at once; from the worker it is queued to this
    // object's thread.
    if (QThread::currentThread() == thread())
        append();
    else
        QMetaObject::invokeMethod(this, append, Qt::QueuedConnection);
}

// Called from the worker at the start of a scan. It locks every choice and leaves Cancel as the
// only active button.
void CTarnwellGUIDlg::DisableGUI() {
    OnGuiThread([this] {
        m_pBusyLabel->show();
        m_pScanButton->setEnabled(false);
        m_pInstallButton->setEnabled(false);
        m_pInternetCheck->setEnabled(false);
        m_pTree->setEnabled(false);  // no choices while the work runs
        m_pCancelButton->setEnabled(true);
        m_pCancelButton->setFocus();
        // The classic bar restarts from 0 on every run.
        if (m_bClassicProgress) {
            m_pProgress->setValue(0);
            m_pProgressTimer->start(100);
        }
        m_pProgress->show();
    });
}

// bStart true is the path for a scan that did not finish: the tree and its packages are dropped
// and the panel returns. false keeps the tree and re-enables installation from its check marks.
void CTarnwellGUIDlg::EnableGUI(bool bStart) {
    OnGuiThread([this, bStart] {
        if (m_bClassicProgress)
            m_pProgressTimer->stop();
        m_pProgress->hide();
        m_pBusyLabel->hide();
        m_pScanButton->setEnabled(true);
        m_pScanButton->setFocus();
        if (bStart) {
            // clear() can emit currentItemChanged while items are being deleted, so the flag is
            // raised around it for the handlers that run during the clear.
            m_bTreeRebuilding = true;
            m_pTree->clear();
            m_bTreeRebuilding = false;
            // The category roots were items of the cleared tree, so their pointers must not
            // outlive it.
            m_hHotfixRoot = m_hDriversRoot = m_hSoftwareRoot = m_hBiosRoot = nullptr;
            m_categories.clear();
            m_pInstallButton->setEnabled(false);
            ShowScanIncomplete();
        } else {
            // Install is enabled only when the count reaches two or more.
            m_pInstallButton->setEnabled(CountCheckedItems(true) >= 2);
        }
        m_pInternetCheck->setEnabled(true);
        m_pTree->setEnabled(true);
        m_pCancelButton->setEnabled(false);
    });
}

// The scan's reset took the packages of the former tree with it: the panel says why it is empty.
void CTarnwellGUIDlg::ShowScanIncomplete() {
    ShowPanel(212, -1, CStringTable::Text(230));
    ResetInfoPanel();
    update();
}

// A negative nTextTop restores the stored geometry. Otherwise setTop moves only the top edge and
// keeps the bottom, so the text gets taller or shorter.
void CTarnwellGUIDlg::ShowPanel(int nPicture, int nTextTop, const QString& text) {
    m_pTree->hide();
    m_pWelcomeFrame->show();
    m_pWelcomePicture->SetPicture(nPicture);
    m_pWelcomePicture->show();
    QRect geometry = m_infoTextGeometry;
    if (nTextTop >= 0)
        geometry.setTop(nTextTop);
    m_pInfoText->setGeometry(geometry);
    m_pInfoText->setText(text);
    m_pInfoText->show();
}

// Only one worker runs at a time: a call while busy is dropped. A finished thread is joined before
// the std::thread is assigned again, because assigning to a joinable thread calls std::terminate.
void CTarnwellGUIDlg::StartWorker(void (CTarnwellGUIDlg::*work)()) {
    if (m_bBusy)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_bBusy = true;
    m_bQuitAfterCancel = false;
    // Reset here, not on the worker: a cancel or close that comes before the worker runs must
    // not be lost.
    m_engine.ResetCancel();
    m_worker = std::thread([this, work] {
        (this->*work)();
        // m_bBusy drops before the queued close, so closeEvent accepts the close instead of asking
        // again.
        m_bBusy = false;
        if (m_engine.IsCancel() && m_bQuitAfterCancel)
            QMetaObject::invokeMethod(this, &QDialog::close, Qt::QueuedConnection);
        // A quit question asked during the work has no more work to cancel.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_pQuitQuestion)
                    m_pQuitQuestion->done(QMessageBox::Cancel);
            },
            Qt::QueuedConnection);
    });
}

// Runs ScanSystemThread on the worker through StartWorker, so the click handler returns at once.
void CTarnwellGUIDlg::StartScanThread() {
    StartWorker(&CTarnwellGUIDlg::ScanSystemThread);
}

// A true result keeps the tree (mode 1) and a false one drops it (mode 0). CheckCancelled restores
// the controls itself when a cancel is pending, so EnableGUI is called here only when there was
// none.
void CTarnwellGUIDlg::ScanSystemThread() {
    g_log.Write(XmlLogInformation, "Start scanning system...");
    DisableGUI();
    if (ScanSystem(false)) {
        if (!CheckCancelled(1))
            EnableGUI(false);
    } else if (!CheckCancelled(0)) {
        EnableGUI(true);
    }
}

// Returns false when the scan did not get far enough to keep a tree, and true when it finished or
// an error was already reported. bIgnoreCancel makes the engine and this function carry on despite
// a pending cancel.
bool CTarnwellGUIDlg::ScanSystem(bool bIgnoreCancel) {
    TRACE_FUNCTION("CTarnwellGUIDlg::ScanSystem");
    try {
        // Reset comes before SetIgnoreCancel, so each scan starts from a cleared engine state.
        m_engine.Reset();
        if (bIgnoreCancel)
            m_engine.SetIgnoreCancel(true);
        auto cancelled = [&] { return !bIgnoreCancel && m_engine.IsCancel(); };
        auto finish = [&] {
            if (bIgnoreCancel)
                m_engine.SetIgnoreCancel(false);
            return true;
        };
        bool internet = false;
        // The check box is read on the window's thread because this runs on the worker.
        OnGuiThread([&] { internet = m_pInternetCheck->isChecked(); });
        // The web-scan start switch forces internet mode even with the box unchecked, until the
        // box is clicked.
        if (internet || m_bStartScanWeb) {
            if (m_engine.IsTarnwellWebServiceCustomUrl()) {
                ShowMessageBox(this,
                               Q("WARNING: Custom Tarnwell web service urls are set!\n\n" +
                                 m_engine.GetTarnwellWebServiceUrl() + "\n" +
                                 m_engine.GetTarnwellWebServiceSessionUrl()),
                               QMessageBox::Warning);
            }
            eResult r = InitializeInternetMode();
            // For a blocked version, No ends the scan with text 175; Yes goes down the same update
            // path as a new version.
            if (r == ResultVersionBlocked) {
                if (ShowMessageBox(this, CStringTable::Text(183), QMessageBox::Information,
                                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
                    AppendStatusText(CStringTable::Text(175), true);
                    return false;
                }
                r = ResultNewVersionStop;
            }
            if (r == ResultNewVersionStop) {
                AppendStatusText(CStringTable::Text(194), true);
                bool updated = false, cancelled = false;
                // The update dialog is modal on the window's thread. Its instant mode is on when
                // no installed copy is running.
                OnGuiThread([&] {
                    CUpdateDialog dialog(CUpdateDialog::ModeUpdate, std::string(), this);
                    dialog.m_bInstantUpdate = !m_engine.IsInstalledRunning();
                    updated = dialog.exec() == QDialog::Accepted;
                    cancelled = dialog.IsCancelledByUser();
                });
                // A failed update is no cancel: it says so, and the window stays usable.
                AppendStatusText(CStringTable::Text(updated ? 135 : cancelled ? 195 : 229), false);
                if (updated)
                    CancelAction(true);  // the new version takes over
                return false;
            }
            if (r != ResultSuccess)
                return false;
        }
        if (cancelled())
            return false;
        // The board lookup needs the main XML file; when it cannot be opened, the lookup is
        // skipped and the scan goes on.
        if (m_engine.OpenMainXMLFile())
            m_engine.FindSystem_Win32BaseBoard();
        if (cancelled())
            return false;
        // A -1 from GetAllPackages ends the scan as finished, without scanning or filling the
        // tree.
        if (m_engine.GetAllPackages(false) == -1)
            return finish();

        // steady_clock is used so that a change of the wall clock cannot distort the measured
        // time.
        const auto start = std::chrono::steady_clock::now();
        AppendStatusText(CStringTable::Text(105), true);
        AppendStatusText(CStringTable::Text(135), false);
        AppendStatusText(CStringTable::Text(106), true);
        m_engine.ScanSystem();
        if (cancelled())
            return false;
        AppendStatusText(CStringTable::Text(135), false);

        // The counts are cast to int because Format is variadic and its format expects int, not
        // size_t.
        QString result = CStringTable::Format(
            116, static_cast<int>(m_engine.GetCompatibleDriverPackagesWithoutDependencies().size()),
            static_cast<int>(m_engine.GetCompatibleApplicationPackagesWithoutDependencies().size()),
            static_cast<int>(m_engine.GetCompatibleHotfixes().size()));
        if (m_engine.IsInternetMode()) {
            CBIOSUpdate* bios = m_engine.GetBIOSUpdate();
            // Adds one more count, 1 when the engine has a BIOS package and 0 otherwise, only in
            // internet mode.
            result += CStringTable::Format(227, bios && bios->GetPackage() ? 1 : 0);
        }
        AppendStatusText(result, true);
        // duration_cast truncates, so 2.9 seconds is reported as 2.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        AppendStatusText(CStringTable::Format(142, static_cast<int>(seconds)), false);
        if (cancelled())
            return false;

        // The tree is built on the window's thread. The warning appears only in state 3, and
        // setting 7 keeps this branch from running again until something sets 3 once more.
        OnGuiThread([this] {
            PopulateTree();
            if (m_nQuestionMarkState == 3) {
                ShowMessageBox(
                    this,
                    QStringLiteral("Some characters might be displayed incorrect.\nThis can be "
                                   "fixed with setting the fallback character set for "
                                   "non-unicode applications to the operating system language "
                                   "in the region and language settings."),
                    QMessageBox::Warning);
                m_nQuestionMarkState = 7;
            }
            ShowLastScanDate();
        });
        return finish();
    } catch (const std::exception& e) {
        ShowMessageBox(this, QString::fromUtf8(e.what()), QMessageBox::Critical);
    } catch (...) {
        AppendStatusText(CStringTable::Text(108), true);
        ShowMessageBox(this, CStringTable::Text(108), QMessageBox::Critical);
    }
    if (bIgnoreCancel)
        m_engine.SetIgnoreCancel(false);
    return true;
}

// The catalog is downloaded once per window. Later internet scans reuse "twmain.xml" through
// FindXmlDB and report success without going online.
eResult CTarnwellGUIDlg::InitializeInternetMode() {
    m_engine.SetInternetMode(true);
    if (m_bInternetCatalogLoaded) {
        m_engine.FindXmlDB("twmain.xml");
        return ResultSuccess;
    }
    eResult r = m_engine.GetXMLFromInternet();
    switch (r) {
        case ResultSuccess:
            m_bInternetCatalogLoaded = true;
            break;
        case ResultNoInternetConnection:
            AppendStatusText(CStringTable::Text(170), false);
            break;
        case ResultNoWebServiceConnection:
            AppendStatusText(CStringTable::Text(182) + Q(m_engine.GetLastFailureMessage()), true);
            break;
        case ResultWebServiceDisabled:
            AppendStatusText(CStringTable::Text(173), true);
            ShowMessageBox(this, CStringTable::Text(173), QMessageBox::Information);
            break;
        case ResultSystemNotSupported:
        case ResultOsNotSupported: {
            // An unsupported system and an unsupported OS share the flow but not the text (177 or
            // 180); Yes opens SupportAddress in the browser.
            const int id = r == ResultSystemNotSupported ? 177 : 180;
            AppendStatusText(CStringTable::Text(id), false);
            if (ShowMessageBox(this, CStringTable::Text(id), QMessageBox::Question,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
                CHyperLink::Navigate(SupportAddress());
            break;
        }
        case ResultDownloadDenied:
            ShowMessageBox(this, CStringTable::Text(147), QMessageBox::Information);
            AppendStatusText(CStringTable::Text(147), true);
            break;
        default:
            break;
    }
    return r;
}

// Returns false and does nothing when no cancel is pending. Mode 0 drops the tree, mode 1 keeps
// it, mode 2 rescans while ignoring the cancel and then keeps it, and any other value restores
// nothing.
bool CTarnwellGUIDlg::CheckCancelled(int nMode) {
    if (!m_engine.IsCancel())
        return false;
    // "Finished." closes the "Canceling action..." line, or, when other lines came between,
    // stands on a line of its own with it.
    bool lineOpen = false;
    OnGuiThread([&] {
        const QString box = m_pStatusBox->toPlainText();
        // The line is open when the box's last line is exactly text 184, for example "...\n<184>".
        // "Finished" is then added after a space; otherwise both texts go on a new line.
        lineOpen = box.endsWith("\n" + CStringTable::Text(184)) || box == CStringTable::Text(184);
    });
    if (lineOpen)
        AppendStatusText(CStringTable::Text(185), false);
    else
        AppendStatusText(CStringTable::Text(184) + " " + CStringTable::Text(185), true);
    // When a quit was asked for, the controls are left locked, because the worker's end closes the
    // window.
    if (!m_bQuitAfterCancel) {
        if (nMode == 0) {
            EnableGUI(true);
        } else if (nMode == 1) {
            EnableGUI(false);
        } else if (nMode == 2) {
            ScanSystem(true);
            EnableGUI(false);
        }
    }
    m_bWaitCursor = false;
    OnGuiThread([this] { unsetCursor(); });
    return true;
}

void CTarnwellGUIDlg::OnBnClickedCancel() {
    CancelAction(false);
}

// Called from the Cancel button and from the worker during an update, so the cursor and button
// changes go through OnGuiThread.
void CTarnwellGUIDlg::CancelAction(bool bQuitAfterCancel) {
    m_bWaitCursor = true;
    // A quit once asked for (a session end, a confirmed close) is never taken back.
    m_bQuitAfterCancel = m_bQuitAfterCancel || bQuitAfterCancel;
    // This only sets the engine's flag. The worker stops at its next IsCancel check, and
    // StartWorker's ending decides whether the window then closes.
    m_engine.Cancel();
    AppendStatusText(CStringTable::Text(184), true);
    OnGuiThread([this] {
        setCursor(Qt::WaitCursor);
        m_pCancelButton->setEnabled(false);
    });
}

// The schedule dialog is modal and owned by this call; it runs while the window is idle.
void CTarnwellGUIDlg::OpenScheduleDialog() {
    CScheduleDlg dialog(this);
    dialog.exec();
}

// The system menu's "Information..." has no place in this window's frame: the window's own
// context menu carries it.
void CTarnwellGUIDlg::contextMenuEvent(QContextMenuEvent* event) {
    // An empty text 101 means no menu at all.
    const QString information = CStringTable::Text(101);
    if (information.isEmpty())
        return;
    QMenu menu(this);
    QAction* about = menu.addAction(information);
    if (menu.exec(event->globalPos()) == about) {
        CAboutDlg dialog(this);
        dialog.exec();
    }
}

// OnQueryEndSession decides whether the session may end now; only on its consent does
// OnEndSession(true) run.
void CTarnwellGUIDlg::OnSessionEndRequest() {
    if (!OnQueryEndSession()) {
        g_log.Write(XmlLogInformation, "End of session refused: packages are being installed.");
        return;
    }
    OnEndSession(true);
}

// An idle window closes at once, offering the installed version first unless the session is
// ending. A busy window never closes here: the worker's end closes it later.
void CTarnwellGUIDlg::closeEvent(QCloseEvent* event) {
    if (!m_bBusy) {
        if (!m_bSessionEnding)
            ProposeInstalledVersion();
        event->accept();
        return;
    }
    event->ignore();
    // When a cancel is already running, the close only arms quit-after-cancel; no question is
    // asked.
    if (m_engine.IsCancel()) {
        m_bQuitAfterCancel = true;
        return;
    }
    // A second close while the question is open is ignored, leaving that question in charge.
    if (m_pQuitQuestion)
        return;
    QMessageBox question(QMessageBox::Information, QStringLiteral("Tarnwell"),
                         CStringTable::Text(143), QMessageBox::Yes | QMessageBox::No, this);
    CaptionButtons(question);
    // The pointer lets StartWorker's ending answer the box with Cancel once the work is over; it
    // is cleared as soon as exec returns.
    m_pQuitQuestion = &question;
    const int answer = question.exec();
    m_pQuitQuestion = nullptr;
    if (!m_bBusy) {
        // The work ended while the question was open: the window closes, as was asked.
        QMetaObject::invokeMethod(this, &QDialog::close, Qt::QueuedConnection);
        return;
    }
    // Only Yes cancels, with quit-after-cancel, so the window closes when the worker stops; No
    // leaves the work running.
    if (answer == QMessageBox::Yes)
        CancelAction(true);
}

// Escape must not end the window behind the worker's back: it is a close request.
void CTarnwellGUIDlg::reject() {
    // While busy, Escape goes through close() and closeEvent's question instead of ending exec.
    if (m_bBusy) {
        close();
        return;
    }
    QDialog::reject();
}

// The panel is painted on the dialog behind the transparent frame: a black 1 px outline filled
// with the Base colour.
void CTarnwellGUIDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!m_pWelcomeFrame->isVisible())
        return;
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(palette().color(QPalette::Base));
    // Shrinking by one pixel on the right and bottom keeps the outline inside the frame's
    // rectangle, since a 1 px pen draws on the far edges.
    painter.drawRect(m_pWelcomeFrame->geometry().adjusted(0, 0, -1, -1));
}

// Checking the box always enables the scan. Unchecking disables it only when the system has no
// locally known name, since such a system can be scanned only online.
void CTarnwellGUIDlg::OnBnClickedCheckInternet() {
    m_bStartScanWeb = false;  // from now on the box decides, not the start switch
    if (m_pInternetCheck->isChecked())
        m_pScanButton->setEnabled(true);
    else if (!m_bSystemKnownLocally)
        m_pScanButton->setEnabled(false);
}

// Only a running installed copy shows the date. The label is visible when the value could be read
// and is not empty after trimming.
void CTarnwellGUIDlg::ShowLastScanDate() {
    if (!m_engine.IsInstalledRunning())
        return;
    CCRegKey key(kProductKey, tw::win::kKeyRead);
    std::string date;
    bool read = key.QueryString("LastScanDate", &date, 20);
    date = QString::fromStdString(date).trimmed().toStdString();
    m_pLastScan->setVisible(read && !date.empty());
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The text changes only when all six numbers parse; they are passed to text 218 as day, month,
    // year, hour, minute, second.
    if (std::sscanf(date.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute,
                    &second) == 6)
        m_pLastScan->setText(CStringTable::Format(218, day, month, year, hour, minute, second));
}

void CTarnwellGUIDlg::OnLogoDoubleClicked() {
    std::string suffix = CSupport::GetDomainSuffix();
    std::string address = "http://";
    if (suffix != "com")
        address += suffix + ".";
    address += m_engine.GetConfig()->GetMakerWebHost() + "/";
    CHyperLink::Navigate(address);
}

// The engine's caller goes on when this returns true. Only NewTWVersionAvailable can answer false,
// and only when the user accepts the new version. Widgets are reached only through
// AppendStatusText and OnGuiThread.
bool CTarnwellGUIDlg::OnTarnwellMessage(eStatusMessage message,
                                        const std::vector<std::string>& parameters) {
    // After a cancel only the end of the package at hand is still told (a cancel waits for it).
    const bool endOfPackage =
        message == SoftwareInstallationFinished || message == DriverInstallationFinished ||
        message == HotfixInstallationFinished || message == SoftwareInstallationFailed ||
        message == DriverInstallationFailed || message == HotfixInstallationFailed;
    // Every other message after a cancel is swallowed, with true, so the status does not go on
    // after "Canceling".
    if (m_engine.IsCancel() && !endOfPackage)
        return true;
    // A missing parameter reads as an empty string instead of indexing past the vector.
    auto parameter = [&](size_t i) {
        return i < parameters.size() ? parameters[i] : std::string();
    };
    // A package's description for "name" in a text, or what the message carried.
    auto named = [&](int id, const std::string& name) {
        return CStringTable::Text(id).replace(QStringLiteral("name"), Q(name));
    };
    // Falls back to the given text when the engine finds no package. For the dependency messages
    // the fallback is the word "name", so the placeholder is replaced by itself.
    auto description = [&](const std::string& id, const std::string& fallback) {
        CPackageEx* package = m_engine.FindMessagePackage(id);
        return package ? package->GetDescription() : fallback;
    };
    // Expects [package id, step, count]. With fewer than three parameters it uses 0, 0 and an
    // empty name. The first "%i" takes the step and the next the count, so "Installing %i of %i:
    // name" with 2 and 5 becomes "Installing 2 of 5: <description>".
    auto installInit = [&](int id) {
        int i = 0, n = 0;
        std::string name;
        if (parameters.size() >= 3) {
            name = description(parameters[0], parameters[0]);
            i = std::atoi(parameters[1].c_str());
            n = std::atoi(parameters[2].c_str());
        }
        // The numbers go in before the description, which may itself hold "%i" or "name".
        QString text = CStringTable::Text(id);
        for (int value : {i, n}) {
            qsizetype at = text.indexOf(QStringLiteral("%i"));
            if (at >= 0)
                text.replace(at, 2, QString::number(value));
        }
        text.replace(QStringLiteral("name"), Q(name));
        AppendStatusText(text, true);
        // The line and the name are kept for the package's end: endOfLine repeats the line after a
        // cancel, and InstallStepDone receives the name.
        m_sInstallLine = text;
        m_sInstalling = Q(name);
        ++m_nInstallStep;
    };
    // The end of a package closes its line; after a cancel other lines came between, so the
    // package is named again.
    auto endOfLine = [&](int id) {
        if (m_engine.IsCancel())
            AppendStatusText(m_sInstallLine + " " + CStringTable::Text(id), true);
        else
            AppendStatusText(CStringTable::Text(id), false);
    };
    switch (message) {
        case CheckingInternetConnection:
            AppendStatusText(CStringTable::Text(168), true);
            break;
        case CheckingInternetConnectionFinished:
        case Dependencies_Finished:
        case PreparingFinished:
            AppendStatusText(CStringTable::Text(135), false);
            break;
        case SoftwareInstallationFinished:
        case DriverInstallationFinished:
        case HotfixInstallationFinished:
            endOfLine(135);
            InstallStepDone(true, m_sInstalling);
            break;
        case NewTWVersionAvailable:
            return ShowMessageBox(this, CStringTable::Text(174), QMessageBox::Question,
                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes;
        case StartingSystemIdentification:
            AppendStatusText(CStringTable::Text(176), true);
            break;
        // The name comes from the message, and the WMI names are read again here. With the
        // marketing-name setting off, both are logged and the WMI form is shown.
        case SetSystemName: {
            const std::string name = parameter(0);
            const std::string product = CWMI::GetComputerSystemProductName();
            const std::string board = CWMI::GetBaseBoardProduct();
            const std::string shown = board.empty() ? product : product + " (" + board + ")";
            OnGuiThread([&] { m_pSystemName->setText(Q(m_bShowMarketingName ? name : shown)); });
            if (!m_bShowMarketingName) {
                g_log.Write(XmlLogInformation,
                            "System Name = " + name +
                                " WMI:ComputerSystemProduct (WMI:BaseBoardProduct) = " + shown);
            }
            AppendStatusText(CStringTable::Text(135), false);
            AppendStatusText(CStringTable::Text(178) + Q(name), true);
            AppendStatusText(CStringTable::Text(179), true);
            break;
        }
        case DownloadingXmlCatalogFinished:
            m_bCatalogDownloaded = true;
            AppendStatusText(CStringTable::Text(135), false);
            break;
        // Pre- and post-dependency messages differ only in the text, 161 or 162.
        case Dependencies_PrePackageFound:
        case Dependencies_PostPackageFound:
            AppendStatusText(named(message == Dependencies_PrePackageFound ? 161 : 162,
                                   description(parameter(0), "name")),
                             true);
            break;
        case Dependencies_Failed:
            AppendStatusText(CStringTable::Text(138), false);
            break;
        case SoftwareInstallationFailed:
        case DriverInstallationFailed:
            endOfLine(138);
            InstallStepDone(false, m_sInstalling);
            break;
        case PreparingInstallation:
            AppendStatusText(named(122, parameter(0)), true);
            m_sInstalling = Q(parameter(0));
            break;
        case PreparingExtractionFailed:
            AppendStatusText(CStringTable::Text(137), false);
            InstallStepDone(false, m_sInstalling);
            break;
        // Software and driver packages differ only in their line's text; hotfixes also add two
        // lines of their own first.
        case SoftwareInstallationInit:
            installInit(158);
            break;
        case DriverInstallationInit:
            installInit(136);
            break;
        case HotfixInstallationInit:
            AppendStatusText(CStringTable::Text(133), true);
            AppendStatusText(CStringTable::Text(135), false);
            installInit(134);
            break;
        // A failed hotfix gets a line of its own with "%t" replaced by the message's first
        // parameter, instead of closing the install line.
        case HotfixInstallationFailed:
            AppendStatusText(CStringTable::Text(123).replace(QStringLiteral("%t"), Q(parameter(0))),
                             true);
            InstallStepDone(false, m_sInstalling);
            break;
        // A missing code reads as -1. An empty text selects text 223, which takes only the code;
        // otherwise 222 takes the text as a C string, then the code.
        case BiosUpdateFailed: {
            const std::string text = parameter(0);
            const int code = parameters.size() >= 2 ? std::atoi(parameters[1].c_str()) : -1;
            ShowMessageBox(this,
                           text.empty() ? CStringTable::Format(223, code)
                                        : CStringTable::Format(222, text.c_str(), code),
                           QMessageBox::Critical);
            break;
        }
        default:
            // The download messages reach the download dialog; the rest has no text here.
            break;
    }
    return true;
}
