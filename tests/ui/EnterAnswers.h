#pragma once
// Answers every message box the window shows by pressing Enter, as a hurried scorer does, and
// keeps each box's text and default button.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <vector>

class EnterAnswers {
public:
    struct Box {
        QString text;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    EnterAnswers()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { PressEnter(); });
        m_timer.start(20);
    }

    std::vector<Box> boxes;

private:
    void PressEnter()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box == m_answered)
            return;
        m_answered = box;
        Box shown{box->text()};
        for (QAbstractButton* button : box->buttons())
            if (auto* push = qobject_cast<QPushButton*>(button); push != nullptr && push->isDefault())
                shown.defaultButton = box->standardButton(push);
        boxes.push_back(shown);
        QTest::keyClick(box, Qt::Key_Return);
    }

    QTimer m_timer;
    QPointer<QMessageBox> m_answered;
};
