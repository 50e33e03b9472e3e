#pragma once
// A text control that acts as a link: blue (purple once visited), underlined while the mouse is
// over it, the hand cursor, and a click or the space key opens its address.
#include <QtCore/QObject>
#include <string>

class QLabel;

class CHyperLink : public QObject {
    Q_OBJECT
public:
    // Attaches to `label` (which owns the link from then on) with `address`.
    static CHyperLink* Attach(QLabel* label, const std::string& address);
    const std::string& Address() const { return m_sAddress; }
    bool IsVisited() const { return m_bVisited; }
    bool IsHover() const { return m_bHover; }
    // Opens an address with the default browser, else with the browser the system registers.
    static void Navigate(const std::string& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CHyperLink(QLabel* label, const std::string& address);
    void Restyle();

    QLabel* m_pLabel;
    std::string m_sAddress;
    bool m_bHover = false;
    bool m_bVisited = false;
};
