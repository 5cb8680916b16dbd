/*
 * Asks for one whole number in an application-modal dialog that has a prompt label, a line edit
 * that takes digits only, and 确定 and 取消 buttons. The validator limits the input to as many digits
 * as the maximum has. A refresh lambda runs on every text change and once before exec, and it
 * turns 确定 on only while the text parses and is no greater than the maximum. The accept slot and
 * the final check repeat that test, so a value above the maximum is never returned.
 */
#include "forms/input_box.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tavrel::forms {

std::optional<std::int64_t> inputWholeNumber(const std::string& prompt, const std::string& title, std::int64_t initial,
                                             std::int64_t maximum) {
    // Widgets cannot be built without a QApplication, so the function gives nothing instead.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::nullopt;
    // The dialog's parent is the active window; when there is none, the parent is nullptr.
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QString::fromStdString(title));
    dialog.setWindowModality(Qt::ApplicationModal);
    // The layout, label, edit, validator and buttons all have the dialog as a parent, so they are
    // freed when the stack dialog goes out of scope.
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QString::fromStdString(prompt), &dialog);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("numberEdit"));
    // Digits only, and no more of them than the largest value has: letters, signs and absurd
    // lengths never get in; a value above the largest with as many digits keeps 确定 off.
    const int digits = static_cast<int>(QString::number(maximum).size());
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), edit));
    // A negative initial value leaves the box empty, and an empty box reads as 0.
    if (initial >= 0) edit->setText(QString::number(initial));
    edit->selectAll();
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    layout->addWidget(buttons);
    const auto valueOf = [edit]() -> std::optional<std::int64_t> {
        bool read = false;
        // An empty box gives 0 without parsing. Digits that overflow a 64-bit value fail to parse
        // and give nothing.
        const qlonglong value = edit->text().isEmpty() ? 0 : edit->text().toLongLong(&read);
        if (!edit->text().isEmpty() && !read) return std::nullopt;
        return value;
    };
    const auto refresh = [&] {
        const std::optional<std::int64_t> value = valueOf();
        ok->setEnabled(value && *value <= maximum);
    };
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, refresh);
    // Acceptance is checked against 确定's state, so the dialog cannot accept while the value is out
    // of range.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (ok->isEnabled()) dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    refresh();
    // 取消, Escape or closing the dialog gives nothing.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const std::optional<std::int64_t> value = valueOf();
    if (!value || *value > maximum) return std::nullopt;
    return value;
}

}  // namespace tavrel::forms
