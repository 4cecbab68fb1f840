#pragma once

// Drives the file picker's dialog as a user would: Qt's widget file dialog, which the tests'
// offscreen platform always gets (it has no desktop dialog of its own).

#include <QtTest/QtTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace vintrell::testing {

/// The visible file dialog, waited for up to `ms`; null when none opened.
inline QFileDialog *WaitForFileDialog(int ms = 10000)
{
    QFileDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    }, ms);
    return found;
}

/// The dialog's name box.
inline QLineEdit *FileNameBox(QFileDialog *dialog)
{
    return dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
}

/// The dialog's accept button ("Save" or "Open").
inline QPushButton *AcceptButton(QFileDialog *dialog)
{
    auto *buttons = dialog ? dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")) : nullptr;
    if (!buttons)
        return nullptr;
    for (QAbstractButton *button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

/// Replaces what the name box holds with `text` (a name or a whole path) and clicks the accept
/// button.
inline bool TypeIntoFileDialog(QFileDialog *dialog, const QString &text)
{
    QLineEdit *box = FileNameBox(dialog);
    if (!box)
        return false;
    // Put in whole, as a paste would: offscreen, the completer's list takes the keys typed one
    // by one (the desktop suite types them for real).
    box->setFocus();
    box->setText(text);
    // The completer's list may be open over the dialog; a click elsewhere would only close it.
    if (QCompleter *completer = box->completer(); completer && completer->popup()->isVisible())
        completer->popup()->hide();
    QPushButton *accept = AcceptButton(dialog);
    if (!accept || !accept->isEnabled())
        return false;
    QTest::mouseClick(accept, Qt::LeftButton);
    return true;
}

} // namespace vintrell::testing
