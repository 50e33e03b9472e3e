#pragma once
// The demo product, repository and machine of examples/ for one window test, with the engine of
// this process running on that machine as if the window program had been started from the
// product folder.
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "DemoCopy.h"
#include "ScopedPlatform.h"
#include "ServiceProcess.h"
#include "StringTable.h"
#include "TarnwellGUIApp.h"
#include "TestSupport.h"
#include "public/Support.h"
#include "public/Tarnwell.h"

struct GuiMachine : twtest::DemoCopy {
    std::unique_ptr<twtest::ScopedPlatform> platform;
    std::unique_ptr<twtest::ServiceProcess> service;

    ~GuiMachine() {
        // The engine outlives the test: the helper it may have started serves this machine only.
        if (platform)
            CTarnwell::Instance().Finalize();
        platform.reset();
        service.reset();
    }
    // Makes this machine the process's and starts the engine for the window.
    void Start(const std::string& language = "English") {
        platform = std::make_unique<twtest::ScopedPlatform>(machine, product + "/Tarnwell");
        CTarnwellGUIApp::InitEngine();
        // One engine serves every test of the process: what a run leaves behind goes.
        CTarnwell& engine = CTarnwell::Instance();
        engine.SetRebootRequired(false);
        engine.SetForceReboot(false);
        engine.ResetCancel();
        engine.SetInternetMode(false);
        engine.SetTarnwellStatus(StatusIdle);
        CStringTable::SetLanguage(language);
    }
    nlohmann::json Json() {
        return nlohmann::json::parse(twtest::ReadFile(machine + "/machine.json"));
    }
    void SetJson(const nlohmann::json& doc) {
        twtest::WriteFile(machine + "/machine.json", doc.dump(2));
    }
    void AddRegistry(const std::string& text) {
        twtest::WriteFile(machine + "/registry.reg",
                          twtest::ReadFile(machine + "/registry.reg") + "\r\n" + text + "\r\n");
    }
    // twservice on the repository, the product pointed at it and its certificate trusted.
    void Serve() {
        service = std::make_unique<twtest::ServiceProcess>(
            repository, dir.path(),
            std::vector<std::string>{"--url-file", product + "/TarnwellWebServiceUrls.dat"});
        twtest::WriteFile(machine + "/trusted-roots.pem", twtest::ReadFile(service->certificate()));
    }
    std::string Events() { return twtest::ReadFile(machine + "/events.log"); }
    std::string Log() { return twtest::ReadFile(product + "/Tarnwell.log.xml"); }
};

// Answers the next message boxes of the window, in turn, with the given buttons and keeps their
// texts.
class MessageBoxAnswer : public QObject {
public:
    explicit MessageBoxAnswer(QMessageBox::StandardButton button)
        : MessageBoxAnswer(std::vector<QMessageBox::StandardButton>{button}) {}
    explicit MessageBoxAnswer(std::vector<QMessageBox::StandardButton> buttons)
        : buttons_(std::move(buttons)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box answered before may still be closing; a new one can reuse its address.
            if (!box || box->property("twAnswered").toBool() ||
                static_cast<size_t>(texts_.size()) >= buttons_.size())
                return;
            box->setProperty("twAnswered", true);
            QMessageBox::StandardButton button = buttons_[texts_.size()];
            texts_ << box->text();
            if (QAbstractButton* b = box->button(button))
                b->click();
            else
                box->reject();
        });
        timer_.start();
    }
    bool answered() const { return texts_.size() == static_cast<qsizetype>(buttons_.size()); }
    // The text of the last box answered.
    QString text() const { return texts_.isEmpty() ? QString() : texts_.back(); }
    QStringList texts() const { return texts_; }

private:
    std::vector<QMessageBox::StandardButton> buttons_;
    QTimer timer_;
    QStringList texts_;
};

// The warning every internet scan against the stand-in shows first: its addresses are set in
// the product's URL file.
inline const char* const kCustomUrlWarning = "WARNING: Custom Tarnwell web service urls are set!";

// Acts on the next modal window of class `className` (a dialog of the program) when it appears,
// once, with `action`; the window is grabbed first when `picture` names a file.
class DialogAction : public QObject {
public:
    DialogAction(const char* className, std::function<void(QDialog*)> action, QString picture = {})
        : className_(className), action_(std::move(action)), picture_(std::move(picture)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || done_ || std::string(dialog->metaObject()->className()) != className_)
                return;
            done_ = true;
            timer_.stop();
            if (!picture_.isEmpty())
                dialog->grab().save(picture_);
            action_(dialog);
        });
        timer_.start();
    }
    bool done() const { return done_; }

private:
    std::string className_;
    std::function<void(QDialog*)> action_;
    QString picture_;
    QTimer timer_;
    bool done_ = false;
};

// Clicks the button named `name` of a dialog.
inline void ClickButton(QDialog* dialog, const char* name) {
    auto* button = dialog->findChild<QAbstractButton*>(name);
    if (!button)
        qFatal("no button %s", name);
    button->click();
}
