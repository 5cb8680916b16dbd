#pragma once
// Shared by the form-layer and main-window tests: the application object (made once per test
// program, offscreen, without scaling) and answering modal message boxes from a timer.

#include <functional>

#include <QApplication>
#include <QPointer>
#include <QTimer>

class QMessageBox;

namespace tavrel::test_support {

// Polls for the next visible application-modal dialog of type Dialog and hands it to `answer`,
// which must close it. The returned timer stops itself after answering; delete it at the end of
// the test in case no dialog came.
template <typename Dialog>
QPointer<QTimer> answerNextModal(std::function<void(Dialog&)> answer) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        answer(*dialog);
        poll->deleteLater();
    });
    poll->start();
    return poll;
}

// answerNextModal for message boxes; `answer` closes the box (e.g. clicks a button).
QPointer<QTimer> answerNextMessageBox(std::function<void(QMessageBox&)> answer);

// Clicks the box's button with this text (UTF-8).
void clickButton(QMessageBox& box, const char* text);

}  // namespace tavrel::test_support
