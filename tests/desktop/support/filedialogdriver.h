#pragma once

// Drives the file picker's dialog as a user would: Qt's widget file dialog, which the tests'
// offscreen platform always gets (it has no desktop dialog of its own).

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

namespace vintrell::testing {

/// The visible file dialog, waited for up to `ms`; null when none opened.
inline QFileDialog *WaitForFileDialog(int ms = 10000)
{
    QFileDialog *found = nullptr;
    QTest::qWaitFor([&] {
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

/// Replaces what the name box holds with `text` (a name or a whole path), key by key, and
/// presses Return.
inline bool TypeIntoFileDialog(QFileDialog *dialog, const QString &text)
{
    QLineEdit *box = FileNameBox(dialog);
    if (!box)
        return false;
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    return true;
}

} // namespace vintrell::testing
