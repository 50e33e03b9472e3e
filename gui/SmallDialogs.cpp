/*
 * Builds the window's small fixed-size dialogs in code, giving every control a fixed rectangle
 * from Dlu and an object name. The helpers at the top create wrapping labels, buttons wired to
 * accept or reject, and check boxes whose text wraps. The schedule dialog reads the scheduled task
 * when it is built and writes it only on OK. The proposal dialog copies its check box when it
 * closes. The terms dialog keeps OK disabled until the needed boxes are ticked.
 */
#include "SmallDialogs.h"

#include <QtCore/QFile>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

#include "DialogUnits.h"
#include "Picture.h"
#include "StringTable.h"
#include "public/Support.h"
#include "public/Tarnwell.h"
#include "public/TaskScheduler.h"

namespace {

QLabel* Text(QWidget* parent, const char* name, QRect geometry, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setWordWrap(true);
    // The text wraps and is anchored top-left, so a longer text grows downward inside its
    // rectangle instead of being centred.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The text of a check box that may take several lines: a click on it is a click on the box.
class CBoxText : public QLabel {
public:
    CBoxText(QCheckBox* box, const QString& text, QWidget* parent)
        : QLabel(text, parent), m_pBox(box) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The click happens on release, and only if the pointer is still over the label, so
        // pressing and dragging off cancels it; a hidden or disabled box ignores the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_pBox->isEnabled() && m_pBox->isVisible())
            m_pBox->click();
    }

private:
    QCheckBox* m_pBox;
};

// A check box whose text wraps within `geometry`: the box, and its text beside it.
QCheckBox* WrappingCheckBox(QDialog* dialog, const char* name, QRect geometry,
                            const QString& text) {
    auto* box = new QCheckBox(dialog);
    box->setObjectName(name);
    box->setAccessibleName(text);
    // The box is only as wide as its indicator plus the spacing to text, so the text is drawn by a
    // separate label, which can wrap over several lines.
    const int boxWidth = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                         box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    box->setGeometry(geometry.x(), geometry.y(), boxWidth, box->fontMetrics().height() + 2);
    auto* label = new CBoxText(box, text, dialog);
    // The label is named after the box with "Text" appended; CLicenceDialog finds the data label
    // by this name.
    label->setObjectName(QByteArray(name) + "Text");
    // The label starts just after the indicator and 1 pixel lower, and fills the rest of the
    // rectangle.
    label->setGeometry(geometry.adjusted(boxWidth, 1, 0, 0));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return box;
}

QPushButton* Button(QDialog* dialog, const char* name, QRect geometry, int textId, bool ok) {
    auto* button = new QPushButton(CStringTable::Text(textId), dialog);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // OK-type buttons accept and the others reject, so the dialog's result follows the button
    // pressed.
    QObject::connect(button, &QPushButton::clicked, dialog,
                     ok ? &QDialog::accept : &QDialog::reject);
    return button;
}

}  // namespace

// ---- Schedule

CScheduleDlg::CScheduleDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(CStringTable::Text(199));
    setFixedSize(Dlu(0, 0, 280, 150).size());
    auto* picture = new CPicture(this);
    picture->setObjectName("schedulePicture");
    picture->setGeometry(Dlu(7, 7, 32, 32));
    picture->SetPicture(209);
    Text(this, "scheduleText", Dlu(45, 7, 228, 40), CStringTable::Text(117));
    Text(this, "scheduleTitle", Dlu(7, 52, 266, 10), CStringTable::Text(205));
    m_pEnabled = new QComboBox(this);
    m_pEnabled->setObjectName("scheduleEnabled");
    m_pEnabled->setGeometry(Dlu(7, 64, 266, 14));
    m_pEnabled->addItems({CStringTable::Text(206), CStringTable::Text(207)});
    m_pIntervalText = Text(this, "intervalText", Dlu(7, 87, 120, 10), CStringTable::Text(210));
    m_pInterval = new QComboBox(this);
    m_pInterval->setObjectName("scheduleInterval");
    m_pInterval->setGeometry(Dlu(130, 84, 143, 14));
    m_pInterval->addItems({CStringTable::Text(208), CStringTable::Text(209)});
    Button(this, "scheduleOk", Dlu(169, 128, 50, 14), 114, true);
    Button(this, "scheduleCancel", Dlu(223, 128, 50, 14), 119, false);

    CTaskScheduler& scheduler = CTaskScheduler::Instance();
    // The task is read before its values are used, so the combos show the stored schedule.
    scheduler.ReadSchedule();
    // Index 0 means enabled and 1 disabled; any interval other than monthly shows as weekly (index
    // 0).
    m_pEnabled->setCurrentIndex(scheduler.IsScheduledEnabled() ? 0 : 1);
    m_pInterval->setCurrentIndex(scheduler.GetScheduleInterval() == ScheduleMonthly ? 1 : 0);
    // Connected after the first indexes are set, so the handler is called once by hand to apply
    // them.
    connect(m_pEnabled, &QComboBox::currentIndexChanged, this, &CScheduleDlg::OnSelectionChanged);
    OnSelectionChanged();
}

void CScheduleDlg::OnSelectionChanged() {
    // The interval matters only for a regular search, so it is greyed out while the search is off.
    const bool regular = m_pEnabled->currentIndex() == 0;
    m_pIntervalText->setEnabled(regular);
    m_pInterval->setEnabled(regular);
}

void CScheduleDlg::accept() {
    const bool regular = m_pEnabled->currentIndex() == 0;
    // Turning the search on also grants web permission; turning it off leaves that permission as
    // it was.
    if (regular)
        CTarnwell::Instance().SetWebPermissionStatus(true);
    CTaskScheduler& scheduler = CTaskScheduler::Instance();
    scheduler.SetScheduledEnabled(regular);
    // The interval is written even while the search is off, and the constructor shows it again the
    // next time.
    scheduler.SetScheduleInterval(m_pInterval->currentIndex() == 1 ? ScheduleMonthly
                                                                   : ScheduleWeekly);
    scheduler.WriteSchedule();
    QDialog::accept();
}

// ---- Reboot

CRebootDialog::CRebootDialog(bool bRemainingPackages, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tarnwell"));
    setFixedSize(Dlu(0, 0, 260, 110).size());
    QLabel* first = Text(this, "rebootFirst", Dlu(7, 7, 246, 24), CStringTable::Text(139));
    QFont prominent = first->font();
    prominent.setBold(true);
    prominent.setPointSize(prominent.pointSize() + 2);
    first->setFont(prominent);
    Text(this, "rebootSecond", Dlu(7, 34, 246, 24), CStringTable::Text(141));
    QLabel* remaining = Text(this, "rebootRemaining", Dlu(7, 61, 246, 24), CStringTable::Text(104));
    // The note is hidden rather than removed, so its space stays blank when nothing remains.
    remaining->setVisible(bRemainingPackages);
    QPushButton* reboot = Button(this, "rebootOk", Dlu(141, 89, 56, 14), 118, true);
    reboot->setDefault(true);
    Button(this, "rebootCancel", Dlu(201, 89, 52, 14), 119, false);
}

// ---- Proposal

CProposeInstalledDlg::CProposeInstalledDlg(bool bDownloadNeeded, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(CStringTable::Text(212));
    setFixedSize(Dlu(0, 0, 260, 90).size());
    Text(this, "proposalText", Dlu(7, 7, 246, 48),
         CStringTable::Text(211) + "\n\n" + CStringTable::Text(bDownloadNeeded ? 214 : 213));
    m_pDontAsk = new QCheckBox(CStringTable::Text(215), this);
    m_pDontAsk->setObjectName("dontAskAgain");
    m_pDontAsk->setGeometry(Dlu(7, 58, 246, 10));
    Button(this, "proposalYes", Dlu(149, 70, 50, 14), 216, true);
    Button(this, "proposalNo", Dlu(203, 70, 50, 14), 217, false);
}

void CProposeInstalledDlg::done(int result) {
    m_bDontAskAgain = m_pDontAsk->isChecked();
    QDialog::done(result);
}

// ---- Terms

QString CLicenceDialog::TermsText(int languageId) {
    // The file is chosen by language id; a missing file gives an empty text, and the view then
    // stays empty.
    QFile file(QStringLiteral(":/license/%1.txt").arg(languageId));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

CLicenceDialog::CLicenceDialog(bool bDataConsentNeeded, QWidget* parent)
    : QDialog(parent), m_bDataConsentNeeded(bDataConsentNeeded) {
    setWindowTitle(QStringLiteral("Tarnwell"));
    setFixedSize(Dlu(0, 0, 300, 230).size());
    Text(this, "termsIntro", Dlu(7, 7, 286, 18), CStringTable::Text(128));
    auto* terms = new QPlainTextEdit(TermsText(CStringTable::LanguageId()), this);
    terms->setObjectName("termsText");
    terms->setGeometry(Dlu(7, 28, 286, 120));
    terms->setReadOnly(true);
    // People consent to what they can read: the texts wrap instead of being cut.
    m_pTerms = WrappingCheckBox(this, "termsAgreed", Dlu(7, 152, 286, 18), CStringTable::Text(129));
    m_pData = WrappingCheckBox(this, "dataAgreed", Dlu(7, 172, 286, 28), CStringTable::Text(130));
    m_pData->setVisible(m_bDataConsentNeeded);
    // The data box and its separate label are hidden together. The label is looked up by the name
    // WrappingCheckBox gave it, so this must come after that call.
    findChild<QLabel*>("dataAgreedText")->setVisible(m_bDataConsentNeeded);
    m_pOk = Button(this, "termsOk", Dlu(189, 208, 50, 14), 114, true);
    Button(this, "termsCancel", Dlu(243, 208, 50, 14), 119, false);
    // OK starts disabled because both boxes start unticked.
    m_pOk->setEnabled(false);
    // clicked is also emitted when a click on a wrapped label calls click(), so either way of
    // ticking updates OK.
    connect(m_pTerms, &QCheckBox::clicked, this, &CLicenceDialog::UpdateOk);
    connect(m_pData, &QCheckBox::clicked, this, &CLicenceDialog::UpdateOk);
}

void CLicenceDialog::UpdateOk() {
    m_pOk->setEnabled(m_pTerms->isChecked() && (!m_bDataConsentNeeded || m_pData->isChecked()));
}

// ---- About

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Info"));
    setFixedSize(Dlu(0, 0, 200, 70).size());
    auto* logo = new CPicture(this);
    logo->setGeometry(Dlu(7, 7, 70, 35));
    logo->SetPicture(203);
    Text(this, "aboutName", Dlu(85, 12, 108, 10), QStringLiteral("Tarnwell"));
    Text(this, "aboutVersion", Dlu(85, 24, 108, 10),
         CStringTable::Format(228, CSupport().GetProductVersionString().c_str()));
    Button(this, "aboutOk", Dlu(143, 50, 50, 14), 114, true);
}
