/*
 * Turns a label into a link by filtering its events. Enter, leave and focus changes restyle it,
 * and a left-button release inside it, or Space, Return or Enter, opens the address and marks it
 * visited. Restyle derives the underline and colour from the hover and visited flags and the
 * focus. Navigate asks the platform shell to open the address; when that fails, it starts the
 * browser whose path the registry gives.
 */
#include "HyperLink.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>

#include "RegKey.h"
#include "Trace.h"
#include "platform/Platform.h"

CHyperLink::CHyperLink(QLabel* label, const std::string& address)
    : QObject(label), m_pLabel(label), m_sAddress(address) {
    label->setCursor(Qt::PointingHandCursor);
    label->setFocusPolicy(Qt::TabFocus);
    label->installEventFilter(this);
    // Called once here so the colour is set before any event arrives.
    Restyle();
}

CHyperLink* CHyperLink::Attach(QLabel* label, const std::string& address) {
    return new CHyperLink(label, address);
}

void CHyperLink::Restyle() {
    QFont font = m_pLabel->font();
    // Underlined under the mouse and while it has the keyboard focus, so that Tab shows where
    // it is.
    font.setUnderline(m_bHover || m_pLabel->hasFocus());
    m_pLabel->setFont(font);
    QPalette palette = m_pLabel->palette();
    palette.setColor(QPalette::WindowText, m_bVisited ? QColor(128, 0, 128) : QColor(0, 0, 255));
    m_pLabel->setPalette(palette);
}

bool CHyperLink::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_pLabel)
        return false;
    switch (event->type()) {
        case QEvent::Enter:
            m_bHover = true;
            Restyle();
            break;
        case QEvent::Leave:
            m_bHover = false;
            Restyle();
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            Restyle();
            break;
        case QEvent::MouseButtonRelease:
            // Only a release inside the label opens the link, so dragging off it drops the click;
            // returning true keeps the event from the label.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                m_pLabel->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                Navigate(m_sAddress);
                m_bVisited = true;
                Restyle();
                return true;
            }
            break;
        case QEvent::KeyRelease:
            if (const int key = static_cast<QKeyEvent*>(event)->key();
                key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                Navigate(m_sAddress);
                m_bVisited = true;
                Restyle();
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

void CHyperLink::Navigate(const std::string& address) {
    TRACE_FUNCTION("CHyperLink::Navigate");
    TRACE_INTERNAL(::tw::trace::kInfo, "", "strURL: %s", address.c_str());
    tw::port::Platform& platform = tw::port::Platform::Get();
    if (platform.shell().OpenAddress(address))
        return;
    TRACE_INTERNAL(::tw::trace::kInfo,
                   "ShellExecute returned an error, trying to open iexplorer directly.",
                   "ShellExecute error: %d", 0);
    CCRegKey key(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE",
        tw::win::kKeyRead);
    std::string browser;
    // The key's default value holds the browser's path; an unreadable or empty value ends the
    // attempt without a message.
    if (!key.QueryString("", &browser, 260) || browser.empty())
        return;
    TRACE_INTERNAL(::tw::trace::kInfo, "Path to internet explorer.", "sPath: %s", browser.c_str());
    long error = 0;
    // The path is quoted so that spaces in it do not split the command line.
    platform.processes().Start("\"" + browser + "\" " + address, false, &error);
}
