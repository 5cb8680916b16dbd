/*
 * Registers a global gtest environment that runs once before any test. It calls
 * forms::prepareToolkit, picks the offscreen platform unless QT_QPA_PLATFORM is already set,
 * creates the one QApplication and installs a handler that drops the offscreen plugin's notices
 * about unsupported features. TearDown deletes the application. The message-box helpers wrap
 * answerNextModal and find a box's buttons by their exact text.
 */
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include "forms/form_layer.h"

namespace tavrel::test_support {
namespace {

// The handler that was installed before quietMessages. Messages that are not filtered go on to it,
// and none are passed on while it is null.
QtMessageHandler previousHandler = nullptr;

// The offscreen platform lists what it cannot do (size hints, raising, grabbing); nothing to learn.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (previousHandler) previousHandler(type, context, message);
}

// One application object for the whole test program.
class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        forms::prepareToolkit();
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = new QApplication(argc_, argv_);
        previousHandler = qInstallMessageHandler(quietMessages);
    }
    void TearDown() override {
        delete application_;
        application_ = nullptr;
    }

private:
    // argc_, name_ and argv_ live in the environment object, which outlives the application,
    // because QApplication keeps referring to them. argv_ ends with a null entry.
    int argc_ = 1;
    char name_[16] = "tavrel-tests";
    char* argv_[2] = {name_, nullptr};
    QApplication* application_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QPointer<QTimer> answerNextMessageBox(std::function<void(QMessageBox&)> answer) {
    return answerNextModal<QMessageBox>(std::move(answer));
}

void clickButton(QMessageBox& box, const char* text) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == QString::fromUtf8(text)) {
            button->click();
            return;
        }
    }
    // Records a non-fatal failure and rejects the box, so the modal loop waiting on it still ends
    // and the test goes on.
    ADD_FAILURE() << "no button " << text;
    box.reject();
}

}  // namespace tavrel::test_support
